/*
 * Keeps one cursor service in static state: init() builds the single instance, whose constructor
 * registers the bitmap pictures with the device, and setCursor() turns an id into a registered
 * name and shows it. Turned and tinted variants are drawn on first use and then found again in the
 * device by names that carry the angle or colour. The follow bitmap and the tooltip label are
 * children of the stage, each moved by its own mouse-move listener, with a flag telling whether
 * that listener is attached. setColor() and bNotChg() only change state that the next setCursor()
 * reads.
 */
#include "vela/common/cursors/CustomCursor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/device/Device.h"
#include "rt/display/Bitmap.h"
#include "vela/common/cursors/CursorArt.h"

namespace vela {

namespace {
constexpr const char* PREFIX = "customcursor_";
// Cannot clash with cursorName(), which puts a number after the prefix.
const std::string HIDDEN = std::string(PREFIX) + "hidden";  // a blank cursor for hide()

// The address is unique to this code and the number tells the two listeners apart; adding and
// removing must use the same key.
const rt::ListenerKey BMP_KEY{&PREFIX, 1};
const rt::ListenerKey TIP_KEY{&PREFIX, 2};

struct BitmapCursor {
  int id;
  const char* asset;
  // Hot spot: the pixel of the picture that lies on the pointer.
  double hx, hy;
};
// Registered at the first init, in this order.
const BitmapCursor BITMAP_CURSORS[] = {
    {CustomCursor::TEXTCAPTURE, "CurTextCaptureClass", 3, 2}, {CustomCursor::IMGCAPTURE, "CurImgCaptureClass", 0, 0},
    {CustomCursor::WAIT, "CurWaitClass", 7, 11},              {CustomCursor::MOVE, "CurMoveClass", 14, 13},
    {CustomCursor::ROTATE, "CurRotateClass", 15, 13},         {CustomCursor::POSTIT, "CurPostItClass", 9, 3},
    {CustomCursor::PEN, "CurPenClass", 1, 18},                {CustomCursor::ERASER, "CurEraserClass", 0, 19},
    {CustomCursor::FILL, "CurFillClass", 3, 23},              {CustomCursor::ZOOMIN, "CurZoomInClass", 8, 8},
    {CustomCursor::ZOOMOUT, "CurZoomOutClass", 8, 8},         {CustomCursor::ZOOMEND, "CurZoomEndClass", 8, 8},
    {CustomCursor::IMGADD, "CurImgAddClass", 0, 0},           {CustomCursor::BLINDERADD, "CurcurBlinderAddClass", 9, 3},
};

// Reads hex digits up to the first other character: "ff" gives 15 * 16 + 15 = 255, "1g" gives 1
// and "zz" gives 0. With two characters the result stays in 0..255, so it never looks like the -1
// that means no tint.
int hexPrefix(const std::string& pair) {
  int v = 0;
  for (char ch : pair) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) break;
    v = v * 16 + (std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10);
  }
  return v;
}
}  // namespace

std::string CustomCursor::cursorName(int id) { return PREFIX + std::to_string(id); }

// Looked up anew on each call and null without a runtime, so callers test the result.
rt::Device* CustomCursor::device() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  return r ? r->service<rt::Device>() : nullptr;
}

void CustomCursor::registerBitmap(const std::string& name, const rt::BitmapData& source, rt::Point hotSpot) {
  rt::Device* dev = device();
  if (!dev) return;
  rt::CursorData data;
  data.frames.push_back(source.clone());  // the device keeps its own copy
  data.hotSpot = hotSpot;
  dev->registerCursor(name, std::move(data));
}

// Runs inside init(), after the device check. The size picture must be in place before the
// sizeCursor() calls at the end, since without it they return a name and register nothing.
CustomCursor::CustomCursor() {
  for (const BitmapCursor& c : BITMAP_CURSORS)
    if (auto pic = CursorArt::picture(c.asset)) registerBitmap(cursorName(c.id), *pic, rt::Point(c.hx, c.hy));
  rt::BitmapData blank(1, 1, true, 0x00000000);
  registerBitmap(HIDDEN, blank, rt::Point(0, 0));

  // The size picture, centred on a square canvas when it is not square.
  auto h = CursorArt::picture("CurSizeHClass");
  if (h->width() == h->height()) {
    m_sizeBmpdata = h;
  } else {
    // One spare pixel on each side of the longer dimension. A 20 x 11 picture gets a 22 x 22
    // canvas and lands at (1, 5); the square shape lets sizeCursor() turn it about its centre on a
    // canvas of the same size.
    const int side = std::max(h->width(), h->height()) + 2;
    m_sizeBmpdata = std::make_shared<rt::BitmapData>(side, side, true, 0x00000000);
    m_sizeBmpdata->copyPixels(*h, h->rect(), rt::Point((side - h->width()) / 2, (side - h->height()) / 2));
  }
  // Kept untinted as the sources from which tintedCursor() makes each colour.
  m_penBmpdata = CursorArt::picture("CurPenClass");
  m_fillBmpdata = CursorArt::picture("CurFillClass");
  // Covers the four size cursors at angle 0; other angles are drawn when first asked for.
  for (int a : {0, 45, 90, 135}) sizeCursor(a);
}

CustomCursor::~CustomCursor() = default;

bool CustomCursor::init(const std::shared_ptr<rt::Stage>& stage, int transColor, bool guideView, bool toolTipView) {
  rt::Device* dev = device();
  if (!dev || !dev->cursorsSupported()) return true;  // no mouse cursors here: the service stays absent
  // Must come before the settings below, because reset() puts them back to their defaults.
  if (m_cursor && m_stage.expired()) reset();          // the stage of an earlier run is gone: start over
  m_bNotChg = false;
  m_transColor = transColor;
  m_guideView = guideView;
  m_bToolTipView = toolTipView;
  if (!m_cursor) {
    if (!stage) {
      rt::trace("CustomCursor init error stg==null");
      return false;
    }
    // Set only when the instance is made: a later call keeps the first stage, even if it is given
    // another one.
    m_stage = stage;
    m_cursor.reset(new CustomCursor());
  }
  if (m_bToolTipView && !m_label) {
    m_label = rt::make<rt::TextField>();
    m_label->setAutoSize(rt::TextFieldAutoSize::Left);
    m_label->setMultiline(true);  // so that it can wrap once the tip is wide
    m_label->setWordWrap(false);
    m_label->setWidth(0);
    m_label->setBackground(true);
    m_label->setBorder(true);
    m_label->setCacheAsBitmap(true);
    // The label sits close to the pointer and must not become the target of mouse events itself.
    m_label->setMouseEnabled(false);
    rt::TextFieldFormat f;
    f.font = tipFont;
    f.leftMargin = 8;
    f.rightMargin = 8;
    f.size = 14;
    m_label->setDefaultTextFormat(f);
    m_label->setText("");
  } else if (m_label) {
    // The label outlives repeated calls, so it is emptied and taken off the stage, also when
    // tooltips are now switched off.
    m_label->setText("");
    m_label->setWordWrap(false);
    m_label->setWidth(0);
    takeOff(m_label);
    stopTipListener();
  }
  m_penColor_r = m_penColor_g = m_penColor_b = -1;
  m_cursor->m_current = AUTO;
  m_notChgCursor = AUTO;
  m_cursor->m_tip.clear();
  m_cursor->m_guidView = true;
  return true;
}

// Listeners and display objects go first, while m_stage, m_bmp and m_label still point to them.
// Cursors already registered with the device are left there.
void CustomCursor::reset() {
  stopBmpListener();
  stopTipListener();
  takeOff(m_bmp);
  takeOff(m_label);
  m_cursor.reset();
  m_sizeBmpdata.reset();
  m_penBmpdata.reset();
  m_fillBmpdata.reset();
  m_bNotChg = false;
  m_notChgCursor = AUTO;
  m_bToolTipView = true;
  m_transColor = -1;
  m_guideView = false;
  m_penColor_r = m_penColor_g = m_penColor_b = -1;
  m_bmp.reset();
  m_bmpX = m_bmpY = 0;
  m_label.reset();
  m_stage.reset();
}

int CustomCursor::current() { return m_cursor ? m_cursor->m_current : AUTO; }

const std::string& CustomCursor::tip() {
  // Gives the returned reference something lasting to point to when there is no instance.
  static const std::string none;
  return m_cursor ? m_cursor->m_tip : none;
}

// The device serves as the cache: angle 45 is named "customcursor_300_45" and drawn only if that
// name is not registered yet.
std::string CustomCursor::sizeCursor(int angle) {
  const std::string name = cursorName(SIZE) + "_" + std::to_string(angle);
  rt::Device* dev = device();
  if (!dev || dev->isCursorRegistered(name) || !m_sizeBmpdata) return name;
  const int side = m_sizeBmpdata->width();
  const double c = side / 2.0;
  auto turned = std::make_shared<rt::BitmapData>(side, side, true, 0x00000000);
  // A plain copy keeps the pixels exact; the turned pictures go through smoothing.
  if (angle == 0) {
    turned->copyPixels(*m_sizeBmpdata, m_sizeBmpdata->rect(), rt::Point(0, 0));
  } else {
    auto picture = rt::make<rt::Bitmap>(m_sizeBmpdata, true);
    rt::Matrix m;
    // Moves the centre to the origin, turns, and moves it back. The hot spot is the same centre,
    // so it holds for all angles.
    m.translate(-c, -c);
    m.rotate(angle * M_PI / 180.0);
    m.translate(c, c);
    turned->draw(*picture, m, nullptr, nullptr, true);
  }
  registerBitmap(name, *turned, rt::Point(c, c));
  return name;
}

// An unset channel (-1) gives the plain cursor. Red on the pen gives "customcursor_104_255_0_0",
// so each colour is drawn once and stays registered beside the others.
std::string CustomCursor::tintedCursor(int id) {
  if (m_penColor_r < 0 || m_penColor_g < 0 || m_penColor_b < 0) return cursorName(id);
  const std::string name = cursorName(id) + "_" + std::to_string(m_penColor_r) + "_" + std::to_string(m_penColor_g) +
                           "_" + std::to_string(m_penColor_b);
  rt::Device* dev = device();
  const rt::BitmapDataPtr& source = id == PEN ? m_penBmpdata : m_fillBmpdata;
  if (!dev || dev->isCursorRegistered(name) || !source) return name;
  auto tinted = tintPicture(*source, m_penColor_r, m_penColor_g, m_penColor_b);
  // The same hot spots as in BITMAP_CURSORS; keep the two in step, or the pointer jumps when a
  // tint is set.
  registerBitmap(name, *tinted, id == PEN ? rt::Point(1, 18) : rt::Point(3, 23));
  return name;
}

// Works on a clone, so the source can be tinted again in another colour. For v = 200 and c = 255
// the result is 400 + 255 - 510 = 145; for c = 100 it is -10, held at 0.
rt::BitmapDataPtr CustomCursor::tintPicture(const rt::BitmapData& source, int r, int g, int b) {
  auto tinted = source.clone();
  // White takes the colour exactly; half brightness and darker turn black.
  auto channel = [](int v, int c) { return static_cast<std::uint32_t>(std::clamp(2 * v + c - 510, 0, 255)); };
  for (int y = 0; y < tinted->height(); ++y)
    for (int x = 0; x < tinted->width(); ++x) {
      const std::uint32_t p = tinted->getPixel32(x, y);
      const std::uint32_t a = p >> 24;
      if (!a) continue;
      tinted->setPixel32(x, y, (a << 24) | (channel((p >> 16) & 255, r) << 16) | (channel((p >> 8) & 255, g) << 8) |
                                   channel(p & 255, b));
    }
  return tinted;
}

void CustomCursor::setCursor(int cur, bool guidView, const std::string& tip, bool bForce, double angle,
                             const std::shared_ptr<rt::DisplayObject>& bmp, int bmpX, int bmpY) {
  if (!m_cursor) return;
  auto stage = m_stage.lock();
  rt::Device* dev = device();
  if (!stage || !dev) return;
  // A freeze replaces only the cursor id and guidView; the tip, the bitmap and the angle of the
  // request still apply.
  if (m_bNotChg && !bForce) {
    cur = m_notChgCursor;
    guidView = m_cursor->m_guidView;
  }
  // Rounds halves upward for negative angles too: -10.5 becomes -10.
  const int a = static_cast<int>(std::floor(angle + 0.5));

  std::string name;
  switch (cur) {
    case AUTO: name = rt::Device::CURSOR_AUTO; break;
    case ARROW: name = rt::Device::CURSOR_ARROW; break;
    case HAND: name = rt::Device::CURSOR_HAND; break;
    case BUTTON: name = rt::Device::CURSOR_BUTTON; break;
    case IBEAM_VV: name = rt::Device::CURSOR_IBEAM; break;
    case SIZE_EW: case SIZE_NS: case SIZE_WNES: case SIZE_WSEN: {
      // Adds the base angle of the id and brings the sum into 0..180, so that half turns share one
      // picture: SIZE_NS at 120 gives 210, then 30. A sum of exactly 180 is kept and has its own
      // name.
      int turned = a + (cur == SIZE_EW ? 0 : cur == SIZE_NS ? 90 : cur == SIZE_WNES ? 45 : 135);
      while (turned > 180) turned -= 180;
      while (turned < 0) turned += 180;
      name = sizeCursor(turned);
      break;
    }
    case PEN: case FILL: name = tintedCursor(cur); break;
    default: name = cursorName(cur); break;
  }
  dev->setCursor(name);
  m_cursor->m_shown = name;

  // The bitmap that follows the pointer.
  if (bmp) {
    // A new bitmap is placed at the pointer at once, as the listener acts only on the next move.
    // The listener reads m_bmp, so one registration serves when bitmaps are swapped.
    if (bmp != m_bmp) {
      takeOff(m_bmp);
      const rt::Point p = stage->pointer();
      bmp->setPosition(p.x + bmpX, p.y + bmpY);
      stage->addChild(bmp);
      if (!m_bmpListening) {
        m_bmpListening = true;
        stage->addEventListener(rt::MouseEvent::MOUSE_MOVE, BMP_KEY, &CustomCursor::stgBMPMouseMove, {.useCapture = true});
      }
    }
  } else if (m_bmp) {
    stopBmpListener();
    takeOff(m_bmp);
  }
  // Stored only now, because the steps above still need the old bitmap to take it off.
  m_bmp = bmp;
  m_bmpX = bmpX;
  m_bmpY = bmpY;

  if (m_bToolTipView && m_label && tip != PREVTIP && tip != m_label->text()) setTip(tip);

  m_cursor->m_current = cur;
  m_cursor->m_guidView = guidView;
  m_cursor->m_tip = tip;
}

// Called only with a label present. Wrapping and width are undone before the text is set, so a
// wide earlier tip does not shape the new one; stgTipMouseMove() decides on wrapping again.
void CustomCursor::setTip(const std::string& tip) {
  auto stage = m_stage.lock();
  m_label->setWordWrap(false);
  m_label->setWidth(0);
  m_label->setText(tip);
  if (tip.empty() || !stage) {
    takeOff(m_label);
    stopTipListener();
    return;
  }
  const rt::Point p = stage->pointer();
  m_label->setPosition(p.x + 6, p.y + 24);
  stage->addChild(m_label);  // on top
  if (!m_tipListening) {
    m_tipListening = true;
    stage->addEventListener(rt::MouseEvent::MOUSE_MOVE, TIP_KEY, &CustomCursor::stgTipMouseMove, {.useCapture = true});
  }
}

// Detaches itself once there is no bitmap left to move.
void CustomCursor::stgBMPMouseMove(rt::Event& e) {
  auto* me = dynamic_cast<rt::MouseEvent*>(&e);
  if (!m_bmp || !me) {
    stopBmpListener();
    return;
  }
  m_bmp->setPosition(me->stageX + m_bmpX, me->stageY + m_bmpY);
}

void CustomCursor::stgTipMouseMove(rt::Event& e) {
  auto* me = dynamic_cast<rt::MouseEvent*>(&e);
  if (!m_label || m_label->text().empty() || !me) {
    takeOff(m_label);
    stopTipListener();
    return;
  }
  // Wraps once per tip: a tip 320 wide is set to 200 and breaks into lines, while one of exactly
  // 200 stays as it is. The wordWrap() test skips this on later moves.
  if (!m_label->wordWrap() && m_label->fieldWidth() > 200) {
    m_label->setWordWrap(true);
    m_label->setWidth(200);
  }
  m_label->setPosition(me->stageX + 6, me->stageY + 22);
}

void CustomCursor::stopBmpListener() {
  if (!m_bmpListening) return;
  // Cleared even if the stage is gone, so that a listener can be added to the next stage.
  m_bmpListening = false;
  if (auto stage = m_stage.lock()) stage->removeEventListener(rt::MouseEvent::MOUSE_MOVE, BMP_KEY, true);
}

void CustomCursor::stopTipListener() {
  if (!m_tipListening) return;
  m_tipListening = false;
  if (auto stage = m_stage.lock()) stage->removeEventListener(rt::MouseEvent::MOUSE_MOVE, TIP_KEY, true);
}

void CustomCursor::takeOff(const std::shared_ptr<rt::DisplayObject>& o) {
  if (o && o->parent()) o->removeFromParent();
}

// Opposite grid positions share a cursor. The empty tip and absent bitmap also remove a tooltip or
// follow bitmap that is showing; positions outside 1..10 change nothing.
void CustomCursor::setCursorByPos(int position, bool force, double angle) {
  switch (position) {
    case 1: case 9: setCursor(SIZE_WNES, false, "", force, angle); break;
    case 2: case 8: setCursor(SIZE_NS, false, "", force, angle); break;
    case 3: case 7: setCursor(SIZE_WSEN, false, "", force, angle); break;
    case 4: case 6: setCursor(SIZE_EW, false, "", force, angle); break;
    case 5: setCursor(MOVE, false, "", force); break;
    case 10: setCursor(ROTATE, false, "", force); break;
    default: break;
  }
}

// Only the change from off to on records the cursor, so repeated calls keep the first one. If PEN
// is frozen and WAIT is then forced, an ordinary request for HAND shows PEN again. Switching off
// leaves the shown cursor until the next setCursor().
void CustomCursor::bNotChg(bool on) {
  if (!m_cursor) return;
  if (on && !m_bNotChg) m_notChgCursor = m_cursor->m_current;
  else if (!on && m_bNotChg) m_notChgCursor = AUTO;
  m_bNotChg = on;
}

// Short texts are padded, not expanded: "#f80" becomes "000f80", that is (0, 15, 128). Characters
// that are not hex digits count as in hexPrefix() and still leave a tint set.
void CustomCursor::setColor(const std::string& text) {
  if (!m_cursor) return;
  std::string s = text;
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  // Cleared before the length test, so a text that is too long also drops the earlier tint.
  m_penColor_r = m_penColor_g = m_penColor_b = -1;
  if (s.size() < 6) s.insert(0, 6 - s.size(), '0');
  if (s.size() != 6) return;  // a longer text leaves no tint
  m_penColor_r = hexPrefix(s.substr(0, 2));
  m_penColor_g = hexPrefix(s.substr(2, 2));
  m_penColor_b = hexPrefix(s.substr(4, 2));
}

// m_shown is left alone for show(). A setCursor() call in between also ends the hiding, since it
// sets a device cursor itself.
void CustomCursor::hide() {
  if (!m_cursor) return;
  stopBmpListener();
  stopTipListener();
  takeOff(m_bmp);
  takeOff(m_label);
  if (rt::Device* dev = device()) dev->setCursor(HIDDEN);
}

void CustomCursor::show() {
  if (!m_cursor) return;
  // Empty until the first setCursor(). Only the device cursor is restored here, not the tooltip or
  // the bitmap.
  if (rt::Device* dev = device()) dev->setCursor(m_cursor->m_shown.empty() ? rt::Device::CURSOR_AUTO : m_cursor->m_shown);
}

}  // namespace vela
