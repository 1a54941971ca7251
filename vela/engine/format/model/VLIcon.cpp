/*
 * Shows a picture described by JSON text, either one of four drawn hands or an image loaded by
 * address, placed in a box supplied by the host. setup() fills the fields, load() obtains the
 * picture, adds it to the host's container, positions it and sends COMPLETE, and rePosition()
 * places it again from the host's current box. While a picture or a request is held, load()
 * returns at once, so clear() must come before another source can be loaded.
 */
#include "vela/engine/format/model/VLIcon.h"

#include <cmath>
#include <functional>
#include <vector>

#include "rt/data/Json.h"
#include "rt/display/Bitmap.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

namespace {

// The match is exact and case-sensitive; an unknown or empty value gives def.
std::string oneOf(const std::string& v, std::initializer_list<const char*> allowed, const char* def) {
  for (const char* a : allowed)
    if (v == a) return v;
  return def;
}

// The right-pointing hand in a 40 x 30 box: cuff, palm, thumb and the pointing finger.
struct Part {
  std::uint32_t color;
  std::vector<rt::Point> pts;
};
// The table is built once, on the first call. Parts are drawn in list order, so later ones cover
// earlier ones.
const std::vector<Part>& rightHand() {
  static const std::vector<Part> parts = {
      {0x3C698A, {{0, 10}, {5, 10}, {5, 27}, {0, 27}}},
      {0xFFD2A6, {{4, 8}, {22, 8}, {24, 12}, {24, 30}, {6, 30}, {4, 27}}},
      {0xFFD2A6, {{9, 9}, {14, 0}, {18, 2}, {16, 11}}},
      {0xFFD2A6, {{21, 12}, {38, 12}, {40, 15.5}, {38, 19}, {21, 19}}},
      {0xC98A55, {{10, 20}, {22, 20}, {22, 21.5}, {10, 21.5}}},
      {0xC98A55, {{10, 25}, {22, 25}, {22, 26.5}, {10, 26.5}}},
  };
  return parts;
}

// Each point passes through turn before it is drawn, so the direction is part of the drawing and
// the clip's own position and scale stay free for place().
std::shared_ptr<rt::Sprite> handClip(const char* name, const std::function<rt::Point(rt::Point)>& turn) {
  auto s = rt::make<rt::Sprite>();
  s->setName(name);
  auto& g = s->graphics();
  for (const auto& part : rightHand()) {
    g.beginFill(part.color);
    rt::Point p = turn(part.pts[0]);
    g.moveTo(p.x, p.y);
    for (size_t i = 1; i < part.pts.size(); ++i) {
      p = turn(part.pts[i]);
      g.lineTo(p.x, p.y);
    }
    g.endFill();
  }
  return s;
}

}  // namespace

VLIcon::~VLIcon() { clear(); }

// Each mapping keeps the coordinates at 0 or above, because load() takes the right and bottom
// bounds as the size. The fingertip at (40, 15.5) moves to (0, 15.5) for the left hand, (15.5, 0)
// for the top one and (15.5, 40) for the bottom one. load() finds the clips by these names.
std::shared_ptr<rt::Sprite> VLIcon::makeTapHint() {
  auto hint = rt::make<rt::Sprite>();
  hint->addChild(handClip("hand_left", [](rt::Point p) { return rt::Point{40 - p.x, p.y}; }));
  hint->addChild(handClip("hand_right", [](rt::Point p) { return p; }));
  hint->addChild(handClip("hand_top", [](rt::Point p) { return rt::Point{p.y, 40 - p.x}; }));
  hint->addChild(handClip("hand_bottom", [](rt::Point p) { return rt::Point{p.y, p.x}; }));
  return hint;
}

void VLIcon::setup(const std::string& text) {
  rt::Json j = rt::Json::object();
  // Text that does not parse, or is not a JSON object, leaves the empty object, so the fields take
  // their defaults.
  if (auto parsed = rt::parseJson(text); parsed && parsed->is_object()) j = *parsed;
  auto member = [&](const char* k) { return j.contains(k) ? j[k] : rt::Json(); };
  m_src = StrUtil::nteString(member("src"), "");
  m_autoSize = StrUtil::nteBool(member("autoSize"), true);
  m_x = StrUtil::nteInt(member("x"), 0);
  m_y = StrUtil::nteInt(member("y"), 0);
  m_width = m_autoSize ? 0 : StrUtil::nteInt(member("width"), 0);
  m_height = m_autoSize ? 0 : StrUtil::nteInt(member("height"), 0);
  double a = StrUtil::nteFloat(member("alpha"), 1);
  // A value out of range is replaced by 1, not moved to the nearest bound: -0.2 gives 1, while 0
  // is kept.
  m_alpha_org = std::isnan(a) || a < 0 || a > 1 ? 1 : a;
  m_alpha = m_alpha_org;
  m_posBase_hor = oneOf(StrUtil::nteString(member("posBase_hor"), ""), {"left", "center", "right"}, "left");
  m_posBase_ver = oneOf(StrUtil::nteString(member("posBase_ver"), ""), {"top", "middle", "bottom"}, "middle");
  m_dir_hor = oneOf(StrUtil::nteString(member("dir_hor"), ""), {"left", "center", "right"}, "right");
  m_dir_ver = oneOf(StrUtil::nteString(member("dir_ver"), ""), {"top", "middle", "bottom"}, "middle");
}

bool VLIcon::isIcon() const {
  return m_src == DEFAULT_LEFT || m_src == DEFAULT_RIGHT || m_src == DEFAULT_TOP || m_src == DEFAULT_BOTTOM;
}

// The pointer is borrowed; it is null until load() has obtained a picture and again after clear().
rt::DisplayObject* VLIcon::displayObj() const {
  if (m_clip) return m_clip.get();
  return m_image.get();
}

void VLIcon::setAlpha(double a) {
  // The value is stored even without a picture, so that putOnTop() can apply it to one that
  // arrives later.
  m_alpha = a;
  if (auto* d = displayObj()) d->setAlpha(a);
}

void VLIcon::sendComplete() {
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void VLIcon::putOnTop(const std::shared_ptr<rt::DisplayObject>& pic) {
  rt::DisplayObjectContainer* parent = m_host ? m_host->iconParent() : nullptr;
  if (!parent) return;
  // A picture already in this container is not added again and keeps its place among the children.
  if (pic->parent() != parent) parent->addChild(pic);
  pic->setAlpha(m_alpha);
}

void VLIcon::load() {
  // An empty source counts as finished, so a listener waiting for COMPLETE still gets it.
  if (m_src.empty()) {
    sendComplete();
    return;
  }
  if (m_clip || m_image || m_loading) return;
  if (isIcon()) {
    if (!m_tapHint) m_tapHint = makeTapHint();
    const std::string names[] = {"hand_left", "hand_right", "hand_top", "hand_bottom"};
    const char* srcs[] = {DEFAULT_LEFT, DEFAULT_RIGHT, DEFAULT_TOP, DEFAULT_BOTTOM};
    for (int i = 0; i < 4; ++i)
      if (m_src == srcs[i]) m_clip = m_tapHint->getChildByName(names[i]);
    if (!m_clip) {
      sendComplete();
      return;
    }
    auto it = m_natural.find(m_clip.get());
    if (it == m_natural.end()) {
      // Measuring in the clip's own coordinates leaves out any scale set by place(). The left and
      // right hands give 40 x 30, the top and bottom ones 30 x 40.
      rt::Rectangle b = m_clip->getBounds(m_clip.get());
      it = m_natural.emplace(m_clip.get(), std::make_pair(VLFormatUtil::roundHalfUp(b.right()), VLFormatUtil::roundHalfUp(b.bottom()))).first;
    }
    m_clipW = it->second.first;
    m_clipH = it->second.second;
    // One missing side replaces both: width 80 with height 0 becomes 40 x 30 for the right hand.
    if (!m_autoSize && (m_width <= 0 || m_height <= 0)) {
      m_width = static_cast<std::int32_t>(m_clipW);
      m_height = static_cast<std::int32_t>(m_clipH);
    }
    putOnTop(m_clip);
    rePosition();
    sendComplete();
    return;
  }
  m_loading = true;
  // The callback can run after the icon is gone, so it tests this weak pointer before touching a
  // member. The pointer is empty unless a shared_ptr owns the icon, and the callback then does
  // nothing.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  const std::string url = m_host ? m_host->iconAbsUrl(m_src) : m_src;
  auto request = VLImageSource::load(url, [this, self](rt::BitmapDataPtr bmp) {
    if (self.expired()) return;
    m_loading = false;
    // A failed load leaves no picture but still ends in COMPLETE, and a later load() can try
    // again.
    if (bmp) {
      m_image = rt::make<rt::Bitmap>(bmp, false);
      if (!m_autoSize && (m_width <= 0 || m_height <= 0)) {
        m_width = bmp->width();
        m_height = bmp->height();
      }
      putOnTop(m_image);
      rePosition();
    }
    sendComplete();
  });
  m_loader = std::move(request);
}

// Both natural sizes must be non-zero, since a fixed size is reached by dividing by them;
// rePosition() checks this before calling.
void VLIcon::place(rt::DisplayObject& pic, double naturalW, double naturalH) {
  double w = naturalW, h = naturalH;
  if (m_autoSize) {
    pic.setScaleX(1);
    pic.setScaleY(1);
  } else {
    w = m_width;
    h = m_height;
    pic.setScaleX(w / naturalW);
    pic.setScaleY(h / naturalH);
  }
  const rt::Rectangle box = m_host ? m_host->iconBox() : rt::Rectangle{};
  const double W = box.width, H = box.height;
  // posBase picks the anchor in the box, dir names the picture edge or middle laid on it, and m_x
  // shifts the result. With m_x 10, a 40 wide picture, a 200 wide box and "right" for both, left
  // is 10 - 40 + 200 = 170.
  const double left = m_x - (m_dir_hor == "center" ? w / 2 : m_dir_hor == "right" ? w : 0) +
                      (m_posBase_hor == "center" ? W / 2 : m_posBase_hor == "right" ? W : 0);
  const double top = m_y - (m_dir_ver == "middle" ? h / 2 : m_dir_ver == "bottom" ? h : 0) +
                     (m_posBase_ver == "middle" ? H / 2 : m_posBase_ver == "bottom" ? H : 0);
  pic.setX(left);
  pic.setY(top);
}

void VLIcon::rePosition() {
  if (m_clip) {
    double nw = m_clipW, nh = m_clipH;
    if (nw == 0 || nh == 0) {
      nw = m_clip->width();
      nh = m_clip->height();
    }
    // With no size from either source the clip is hidden, because place() would divide by zero.
    if (nw == 0 || nh == 0) {
      m_clip->setVisible(false);
      return;
    }
    m_clip->setVisible(true);
    place(*m_clip, nw, nh);
  } else if (m_image) {
    auto bmp = m_image->bitmapData();
    const double nw = bmp ? bmp->width() : 0, nh = bmp ? bmp->height() : 0;
    if (nw == 0 || nh == 0) {
      m_image->setVisible(false);
      return;
    }
    m_image->setVisible(true);
    place(*m_image, nw, nh);
  }
}

void VLIcon::clear() {
  if (m_clip) {
    // The hand goes back into the asset, which keeps its four clips.
    if (auto* p = m_clip->parent()) p->removeChild(m_clip.get());
    // Without this the next load() would not find the hand by name.
    if (m_tapHint) m_tapHint->addChild(m_clip);
    m_clip.reset();
  }
  if (m_image) {
    if (auto* p = m_image->parent()) p->removeChild(m_image.get());
    m_image.reset();
  }
  // The fields read by setup() and the measured clip sizes stay, so load() can follow directly
  // with the same settings.
  m_loader.reset();
  m_loading = false;
}

}  // namespace vela
