#pragma once
// VLTalkConfig: the look of one speaker role of a dialogue: the speaker's icon and the border and
// fill colours of the role's balloons, normal and focused. Owned by the talk box, read by its lines.
#include <cstdint>
#include <functional>
#include <string>

#include "rt/core/Connection.h"
#include "rt/display/BitmapData.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace rt {
class Graphics;
}

namespace vela {

class IGeomElement;

class VLTalkConfig {
public:
  using Callback = std::function<void()>;
  static constexpr std::uint32_t DEFAULT_COLOR = 0xCCCCCC;

  VLTalkConfig() = default;
  ~VLTalkConfig();
  VLTalkConfig(const VLTalkConfig&) = delete;
  VLTalkConfig& operator=(const VLTalkConfig&) = delete;

  // Reads the role object's keys; a changed icon first unloads the look.
  void setup(const Json& role);
  // Loads the icon, resolved by the page's URL rules (as written without a page), and calls back
  // exactly once: at once, or when the load settles.
  void load(const IGeomElement* page, Callback callback);
  void unload();

  rt::BitmapDataPtr iconData() const { return m_loader ? m_loader->bmpData() : nullptr; }
  std::uint32_t state() const { return m_state; }
  bool settled() const { return m_state > LoadState::LOADING; }
  const std::string& icon() const { return m_icon; }
  std::uint32_t brdThick() const { return m_brdThick; }

  // A line's balloon: a speech-bubble rectangle whose tail points at (tailX, tailY).
  void drawBaloon(rt::Graphics* g, bool focused, double x, double y, double w, double h, double tailX,
                  double tailY, double radius, bool clear) const;
  // A hint row's box: a rounded rectangle whose corner ellipse is radius wide and high.
  void drawRect(rt::Graphics* g, double x, double y, double w, double h, double radius, bool clear) const;

private:
  void settle(std::uint32_t state);
  void releaseLoader();
  void lineStyle(class CustomGraphics& pen, std::uint32_t color) const;

  std::string m_icon;
  std::uint32_t m_brdThick = 0;
  std::uint32_t m_brdColor_N = DEFAULT_COLOR;
  std::uint32_t m_bgColor_N = DEFAULT_COLOR;
  std::uint32_t m_brdColor_F = DEFAULT_COLOR;
  std::uint32_t m_bgColor_F = DEFAULT_COLOR;
  VLImgLoaderPtr m_loader;
  Callback m_callBack;
  std::uint32_t m_state = LoadState::UNLOAD;
  rt::Connections m_conns;
};

}  // namespace vela
