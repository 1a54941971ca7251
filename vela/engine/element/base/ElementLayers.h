#pragma once
// The element's two decoration layers as the element drives them: the background layer (its
// fill, image and borders) and the icon. The element waits for each to report complete before
// it completes itself. The layers here do the reporting only; the format model's background
// and icon take their places through the same calls.
#include <functional>
#include <memory>
#include <string>

#include "rt/display/Sprite.h"
#include "vela/engine/format/model/IGeomElement.h"

namespace vela {

class VLStyle;

// Sends "complete" on itself after each paint: after the image (when the style names one) has
// arrived or failed; nothing for a box without width or height, or for a second paint of the
// same size and focus until reset.
class ElementBackground : public rt::Sprite, public IFadeLayer {
public:
  // Fetches a picture: calls done(true) when it arrived, done(false) when it failed. Tests
  // install a fake; the engine installs its image loader.
  using ImageLoader = std::function<void(const std::string& url, std::function<void(bool ok)> done)>;
  static void setImageLoader(ImageLoader loader);

  // Resolves the image URL for the element (its page's base URL).
  using UrlResolver = std::function<std::string(const std::string& url)>;
  void setup(const VLStyle* style, UrlResolver resolve);
  void paint(const rt::Rectangle& box, bool focused);
  void reset();
  void unload();
  const std::string& imageUrl() const { return m_url; }
  bool hasFillOrImage() const { return m_hasFill || !m_url.empty(); }

  double alphaOrg() const override { return m_alphaOrg; }
  void setAlphaOrg(double a);
  void setLayerAlpha(double a) override { setAlpha(a); }

private:
  void report();
  std::string m_url;
  bool m_hasFill = false;
  double m_alphaOrg = 1;
  enum class Image { None, Loading, Done } m_image = Image::None;
  bool m_painted = false, m_pendingReport = false;
  rt::Rectangle m_lastBox;
  bool m_lastFocus = false;
  std::uint64_t m_generation = 0;  // drops answers of loads started before a reset
};

// Sends "complete" on itself when its picture has arrived or failed, at once without one.
class ElementIcon : public rt::Sprite, public IFadeLayer {
public:
  void setup(const std::string& iconText);
  void load();
  void clear();
  void rePosition(const rt::Rectangle& /*box*/) {}
  double alphaOrg() const override { return 1; }
  void setLayerAlpha(double a) override { setAlpha(a); }
};

}  // namespace vela
