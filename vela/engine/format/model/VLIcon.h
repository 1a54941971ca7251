#pragma once
// VLIcon: the optional small picture an element's "data-icon" lays over it: one of four built-in
// tap-hint hands or an image from the content, placed against a reference point of the
// element's outer box and moved with it on every resize.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/display/Sprite.h"
#include "vela/engine/format/model/IGeomElement.h"
#include "vela/engine/format/model/VLImageSource.h"

namespace rt {
class Bitmap;
}

namespace vela {

// What the icon asks of its element.
class IIconHost {
public:
  virtual ~IIconHost() = default;
  // The element as the display container the picture goes on top of.
  virtual rt::DisplayObjectContainer* iconParent() = 0;
  // The element's outer box (its width and height place the icon).
  virtual rt::Rectangle iconBox() const = 0;
  // A content URL resolved against the element's page.
  virtual std::string iconAbsUrl(const std::string& url) const { return url; }
};

class VLIcon : public rt::EventDispatcher, public IFadeLayer {
public:
  static constexpr const char* DEFAULT_LEFT = "default_left";
  static constexpr const char* DEFAULT_RIGHT = "default_right";
  static constexpr const char* DEFAULT_TOP = "default_top";
  static constexpr const char* DEFAULT_BOTTOM = "default_bottom";

  explicit VLIcon(IIconHost* host) : m_host(host) {}
  ~VLIcon() override;

  // Reads the "data-icon" JSON text; anything that is not such an object gives no icon.
  void setup(const std::string& text);
  // Makes or loads the picture, puts it on the element and sends COMPLETE (at once when there
  // is nothing to load, and also when the load fails); nothing while a picture is held.
  void load();
  // Sizes and places the picture for the element's current box.
  void rePosition();
  // Takes the picture off the element and drops the image request.
  void clear();

  rt::DisplayObject* displayObj() const;
  bool isIcon() const;
  const std::string& src() const { return m_src; }
  double alpha_org() const { return m_alpha_org; }
  double alpha() const { return m_alpha; }
  void setAlpha(double a);

  // IFadeLayer
  double alphaOrg() const override { return m_alpha_org; }
  void setLayerAlpha(double a) override { setAlpha(a); }

  // The built-in hands, one child clip a direction ("hand_left", ...); shared artwork.
  static std::shared_ptr<rt::Sprite> makeTapHint();

private:
  void place(rt::DisplayObject& pic, double naturalW, double naturalH);
  void putOnTop(const std::shared_ptr<rt::DisplayObject>& pic);
  void sendComplete();

  IIconHost* m_host;
  std::string m_src;
  bool m_autoSize = true;
  std::int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  double m_alpha_org = 1, m_alpha = 1;
  std::string m_posBase_hor = "left", m_posBase_ver = "middle", m_dir_hor = "right", m_dir_ver = "middle";

  std::shared_ptr<rt::Sprite> m_tapHint;
  std::shared_ptr<rt::DisplayObject> m_clip;
  // Natural sizes measured once per hand clip.
  std::map<const rt::DisplayObject*, std::pair<double, double>> m_natural;
  double m_clipW = 0, m_clipH = 0;
  std::unique_ptr<VLImageSource::Request> m_loader;
  bool m_loading = false;
  std::shared_ptr<rt::Bitmap> m_image;
};

using VLIconPtr = std::shared_ptr<VLIcon>;

}  // namespace vela
