/*
 * Turns a role's JSON into an icon path, a border thickness and four colours, fetches the icon,
 * and draws balloons and boxes with those values. A load borrows a pooled image loader and ends in
 * settle, which records the outcome before it runs the waiting callback. After a success the
 * loader is kept, because iconData() reads the bitmap from it; unload and the destructor give it
 * back.
 */
#include "vela/engine/element/activity/VLTalkConfig.h"

#include "rt/core/Strings.h"
#include "rt/display/Graphics.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/engine/format/model/IGeomElement.h"

namespace vela {

namespace {
enum : std::uintptr_t { T_DONE = 1, T_FAILED };

std::uint32_t colorOf(const Json& role, const char* key, std::uint32_t def) {
  if (!role.is_object() || !role.contains(key)) return def;
  // The fallback of -1 stands for no usable colour, so black (0) is still accepted while a
  // negative result gives the default.
  std::int32_t c = StrUtil::getColor(StrUtil::textForm(role[key]), -1);
  return c < 0 ? def : static_cast<std::uint32_t>(c);
}
}  // namespace

VLTalkConfig::~VLTalkConfig() { releaseLoader(); }

void VLTalkConfig::setup(const Json& role) {
  if (!role.is_object()) return;
  std::string icon = role.contains("icon") ? StrUtil::textForm(role["icon"]) : std::string();
  // Compared before m_icon is overwritten: an unchanged path keeps its bitmap, or the load under
  // way.
  if (icon != m_icon) unload();
  m_icon = icon;
  m_brdThick = role.contains("brdThick") ? StrUtil::nteUInt(role["brdThick"], 0) : 0;
  m_brdColor_N = colorOf(role, "brdColor_N", DEFAULT_COLOR);
  m_bgColor_N = colorOf(role, "bgColor_N", DEFAULT_COLOR);
  m_brdColor_F = colorOf(role, "brdColor_F", DEFAULT_COLOR);
  m_bgColor_F = colorOf(role, "bgColor_F", DEFAULT_COLOR);
}

void VLTalkConfig::load(const IGeomElement* page, Callback callback) {
  if (m_loader && m_loader->bmpData()) {
    m_state = LoadState::LOADED;
    if (callback) callback();
    return;
  }
  if (m_icon.empty()) {
    m_state = LoadState::ERROR;
    if (callback) callback();
    return;
  }
  m_state = LoadState::LOADING;
  releaseLoader();
  m_callBack = nullptr;
  // The extension of the path alone: a query or fragment does not hide a picture's type.
  const std::string ext = rt::lower(StrUtil::getFileExt(m_icon));
  if (ext != "jpg" && ext != "png" && ext != "gif") {
    m_state = LoadState::ERROR;
    if (callback) callback();
    return;
  }
  m_callBack = std::move(callback);
  m_loader = VLImgLoader::getInstance(page ? page->absUrl(m_icon) : m_icon);
  // The callback and both listeners are in place before load() runs, so a loader that finishes
  // inside that call is still heard.
  m_conns += m_loader->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, T_DONE}, [this](rt::Event&) {
    if (m_loader && m_loader->bmpData()) {
      settle(LoadState::LOADED);
    } else {
      // Completion without a bitmap counts as a failure. The loader goes back first, so iconData()
      // is null when the callback runs.
      releaseLoader();
      settle(LoadState::ERROR);
    }
  });
  m_conns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, T_FAILED}, [this](rt::Event&) {
    releaseLoader();
    settle(LoadState::ERROR);
  });
  m_loader->load();
}

void VLTalkConfig::settle(std::uint32_t state) {
  m_state = state;
  if (m_loader) m_loader->removeListenersOf(this);
  // Moved to a local and the member emptied before the call, so the callback may start another
  // load here without its new callback being wiped.
  Callback cb = std::move(m_callBack);
  m_callBack = nullptr;
  if (cb) cb();
}

void VLTalkConfig::unload() {
  m_icon.clear();
  releaseLoader();
  m_state = LoadState::UNLOAD;
  m_callBack = nullptr;
}

void VLTalkConfig::releaseLoader() {
  if (!m_loader) return;
  // The listeners come off before the loader returns to the pool, where its next user's events
  // would otherwise reach this object.
  m_loader->removeListenersOf(this);
  VLImgLoaderPtr l = std::move(m_loader);
  m_loader.reset();
  VLImgLoader::returnInstance(l);
}

void VLTalkConfig::lineStyle(CustomGraphics& pen, std::uint32_t color) const {
  // A thickness of 0 also gets an alpha of 0, so no border shows.
  pen.myLineStyle(static_cast<double>(m_brdThick), color, m_brdThick == 0 ? 0 : 1, true, rt::LineScaleMode::None);
}

void VLTalkConfig::drawBaloon(rt::Graphics* g, bool focused, double x, double y, double w, double h, double tailX,
                              double tailY, double radius, bool clear) const {
  if (!g) return;
  if (clear) g->clear();
  auto pen = CustomGraphics::getInstance(CustomGraphics::SOLID, g);
  lineStyle(*pen, focused ? m_brdColor_F : m_brdColor_N);
  pen->myBeginFill(focused ? m_bgColor_F : m_bgColor_N, 1);
  pen->drawSpeechBubbleRect(x, y, w, h, tailX, tailY, radius);
  pen->myEndFill();
  CustomGraphics::returnInstance(pen);
}

void VLTalkConfig::drawRect(rt::Graphics* g, double x, double y, double w, double h, double radius, bool clear) const {
  if (!g) return;
  if (clear) g->clear();
  auto pen = CustomGraphics::getInstance(CustomGraphics::SOLID, g);
  lineStyle(*pen, m_brdColor_N);
  pen->myBeginFill(m_bgColor_N, 1);
  // The radius value is the corner ellipse's width and height: corners of half of it.
  pen->drawRoundRect(x, y, w, h, radius / 2);
  pen->myEndFill();
  CustomGraphics::returnInstance(pen);
}

}  // namespace vela
