/*
 * Lets the user trace a list of points over an image and judges the trace as it is drawn. initVars
 * reads the points and the look from the page's activity, playElement shows the first guide, and a
 * press in drawStart hooks move and release on the stage. Press, move and release all end in
 * checkInput, which compares the pen with the current guide, adds ink, and moves the guide, the
 * blinking and the error sound. m_guideIdx (the point whose guide is shown) and m_inputIdx (the
 * next point to reach) carry the progress between calls. drawEnd reports each judged release to
 * the page.
 */
#include "vela/engine/element/activity/VLDraw.h"

#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "rt/sound/SoundChannel.h"
#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/common/draw/LineInfo.h"
#include "vela/common/draw/LinePointObj.h"
#include "vela/common/draw/LineStraight.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/loader/VLZPKManager.h"

namespace vela {

namespace {
// Listener keys under the same owner. The capture and at-target variants of move and up need
// different numbers because both are registered on the stage at once.
constexpr std::uint64_t kPress = 1, kMove = 2, kUp = 3, kRemoved = 4, kBlink = 5, kSoundDone = 6, kMoveAt = 7, kUpAt = 8;
constexpr double kGuideAlpha = 0.6;

// An integer from a point's field: numbers cut toward zero, numeric texts read, else 0.
int coordinate(const Json& v) {
  double d = 0;
  if (v.is_number()) d = v.get<double>();
  else if (v.is_string()) d = StrUtil::nteFloat(v.get<std::string>(), 0);
  if (!std::isfinite(d)) return 0;
  // The clamp keeps the value inside the int range, since casting a larger double is undefined.
  // 12.9 gives 12 and -3.7 gives -3.
  return static_cast<int>(std::clamp(std::trunc(d), -1e9, 1e9));
}

bool truth(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  // A text counts as true when it is not empty, so "0" and "false" are true as well.
  if (v.is_string()) return !v.get<std::string>().empty();
  return false;
}
}  // namespace

VLDraw::VLDraw() : m_draw(rt::make<rt::Shape>()), m_guide(rt::make<rt::Shape>()) {
  // Neither layer may become the target of a press; the press listener sits on the element itself.
  m_draw->setMouseEnabled(false);
  m_guide->setMouseEnabled(false);
}

VLDraw::~VLDraw() = default;

VLPage* VLDraw::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

// False without a page or an activity, so callers need no null check of their own.
bool VLDraw::inputAllowed() const {
  VLPage* p = page();
  return p && p->activity() && p->activity()->canUserInput();
}

SetupResult VLDraw::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLImage::init(node, owner);
  if (!r.ok()) return r;
  m_isError = m_isError_prev = false;
  // Stays connected from init to returnMe, across unloads; drawStart therefore checks the load
  // state itself.
  m_pressConn = addEventListener(rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, kPress},
                                 [this](rt::Event& e) { drawStart(static_cast<rt::MouseEvent&>(e)); });
  initVars();
  return r;
}

void VLDraw::initVars() {
  VLPage* p = page();
  VLActivity* a = p ? p->activity() : nullptr;
  // Yields -1 when there is no activity, so the range tests below then pick the VLConfig values.
  auto num = [a](const char* key) { return a ? StrUtil::nteInt(a->getValue(key), -1) : -1; };
  std::int32_t v = num("line-thick");
  m_thick = v > 0 ? v : static_cast<int>(VLConfig::drawingThick);
  v = num("line-color");
  m_color = v >= 0 ? static_cast<std::uint32_t>(v) : VLConfig::drawingColor;
  v = num("ln-offset");
  // Only 5 to 50 is accepted: 60 falls back to the configured radius instead of being cut to 50.
  m_radius = v >= 5 && v <= 50 ? v : static_cast<int>(VLConfig::drawingRadius);
  v = num("circle_line_thick");
  m_circleThick = v >= 0 ? v : static_cast<int>(VLConfig::drawingCircleThick);
  v = num("circle_line_color");
  m_circleLine = v >= 0 ? static_cast<std::uint32_t>(v) : VLConfig::drawingCircleLine;
  v = num("circle_bgcolor");
  m_circleBG = v >= 0 ? static_cast<std::uint32_t>(v) : VLConfig::drawingCircleBG;
  const std::string hint = a ? StrUtil::nteString(a->getValue("activity_show_hint"), "") : "";
  m_showArrow = hint == "y" ? true : hint == "n" ? false : VLConfig::drawingShowArrow;
  v = num("activity_hint_color");
  m_arrowColor = v >= 0 ? static_cast<std::uint32_t>(v) : VLConfig::drawingArrowColor;
  v = num("activity_hint_thick");
  // Defaults to half the pen thickness rounded up (5 gives 3), so m_thick must be set before this.
  m_arrowThick = v >= 0 ? v : (m_thick + 1) / 2;
  m_errorSound = a ? StrUtil::trim(StrUtil::nteString(a->getValue("error_sound"), "")) : "";
  m_corrects.clear();
  if (a) {
    Json list = a->getCorrects();
    if (list.is_array())
      for (const Json& o : list) {
        if (!o.is_object()) continue;  // an entry that is not a point is skipped
        PTInfo pt;
        pt.x = o.contains("x") ? coordinate(o["x"]) : 0;
        pt.y = o.contains("y") ? coordinate(o["y"]) : 0;
        pt.move = o.contains("move") && truth(o["move"]);
        m_corrects.push_back(pt);
      }
  }
  m_draw->graphics().clear();
  m_guide->graphics().clear();
  m_guide->setVisible(true);
  m_inputIdx = 0;
  // -1 means that no guide has been shown yet. drawStart refuses presses in that state and
  // playElement leaves it.
  m_guideIdx = -1;
  m_dist = 0;
}

bool VLDraw::load() {
  if (!VLImage::load()) return false;
  m_isError = m_isError_prev = false;
  prepareErrorSound();
  return true;
}

void VLDraw::contentLoadComplete() {
  addPrevIcon(m_draw);
  addPrevIcon(m_guide);
  VLImage::contentLoadComplete();
}

void VLDraw::playElement(bool userStarted) {
  VLImage::playElement(userStarted);
  // Playing again in the middle of a trace keeps the progress; only a reset to -1 lets it start
  // over. With an empty point list drawGuide returns early and the index stays at -1.
  if (m_guideIdx < 0) {
    m_inputIdx = 0;
    drawGuide(0);
  }
}

// Restarts the trace but keeps the points and settings, which are read once in init.
void VLDraw::initElement() {
  m_inputIdx = 0;
  m_guideIdx = -1;
  m_guide->graphics().clear();
  m_guide->setVisible(true);
  stopBlink();
  m_isError = m_isError_prev = false;
  stopError();
  m_draw->graphics().clear();
  VLImage::initElement();
}

void VLDraw::unload() {
  stopError();
  m_sound_e.reset();
  ++*m_use;
  m_guide->graphics().clear();
  m_guide->setVisible(true);
  stopBlink();
  m_draw->graphics().clear();
  VLImage::unload();
}

// Undoes init before the object goes back to the pool: points, sound and listeners must not reach
// its next use, so the base call comes last.
void VLDraw::returnMe() {
  m_corrects.clear();
  m_isError = m_isError_prev = false;
  stopError();
  m_sound_e.reset();
  ++*m_use;
  stopBlink();
  m_pressConn.disconnect();
  removePenListeners();
  VLPooled::returnMe();
}

// --- pen ----------------------------------------------------------------------------------------

rt::Point VLDraw::penPosition() const {
  // Uses the stage's pointer, not event coordinates, because the pen listeners sit on the stage
  // and the event target varies. Gives (0, 0) when off the stage.
  rt::Stage* s = stage();
  return s ? globalToLocal(s->pointer()) : rt::Point{};
}

void VLDraw::refresh() {
  if (rt::Runtime* r = rt::Runtime::currentOrNull()) r->invalidate();
}

void VLDraw::drawStart(rt::MouseEvent& e) {
  const int n = static_cast<int>(m_corrects.size());
  // A press before the first guide (g < 0) has nothing to be judged against: refused.
  if (loadState() != LoadState::LOADED || !inputAllowed() || m_inputIdx >= n || m_guideIdx < 0) return;
  // Reached only by an accepted press; a refused one has returned above and goes on to other
  // listeners.
  e.preventDefault();
  e.stopImmediatePropagation();
  rt::Stage* s = stage();
  if (!s) return;
  removePenListeners();
  // In the capture phase for events aimed below the stage, at the stage itself for the rest;
  // each event is handled once and goes no further.
  for (bool capture : {true, false}) {
    m_penConns += s->addEventListener(rt::MouseEvent::MOUSE_MOVE, rt::ListenerKey{this, capture ? kMove : kMoveAt},
                                      [this, capture](rt::Event& ev) {
                                        if (!penPhase(ev, capture)) return;
                                        ev.stopImmediatePropagation();
                                        drawMove(static_cast<rt::MouseEvent&>(ev));
                                      }, capture);
    m_penConns += s->addEventListener(rt::MouseEvent::MOUSE_UP, rt::ListenerKey{this, capture ? kUp : kUpAt},
                                      [this, capture](rt::Event& ev) {
                                        if (!penPhase(ev, capture)) return;
                                        ev.stopImmediatePropagation();
                                        drawEnd(ev);
                                      }, capture);
  }
  m_penConns += addEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, kRemoved}, [this](rt::Event& ev) {
    // Only the removal of this element itself ends the stroke, not an event that comes from
    // another target.
    if (ev.target() == this) removePenListeners();
  });
  m_stroking = true;
  CustomGraphicsPtr pen = CustomGraphics::getInstance(CustomGraphics::SOLID, &m_draw->graphics());
  pen->myLineStyle(m_thick, m_color, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Round);
  m_lastPen = penPosition();
  pen->myMoveTo(m_lastPen.x, m_lastPen.y);
  CustomGraphics::returnInstance(pen);
  m_checked = false;
  // The press is judged at once, so a tap without any move can still reach a start point or a
  // single dot.
  checkInput(false);
  refresh();
}

void VLDraw::drawMove(rt::MouseEvent& e) {
  // A move with the button up means the release was not seen, so it is handled as the release. If
  // input has been closed meanwhile, drawEnd only drops the listeners.
  if (loadState() != LoadState::LOADED || !e.buttonDown || !inputAllowed()) {
    drawEnd(e);
    return;
  }
  checkInput(false);
  refresh();
}

void VLDraw::drawEnd(rt::Event&) {
  if (!stage()) return;
  removePenListeners();
  if (loadState() != LoadState::LOADED || !inputAllowed()) return;
  auto self = shared();  // the page's answer may reset or release the page
  checkInput(true);
  m_checked = false;
  const bool complete = m_inputIdx == static_cast<int>(m_corrects.size());
  if (VLPage* p = page()) {
    p->userInputs("", complete, complete);
    // The answer counts as complete in its record only once the trace is.
    if (complete && p->activity()) p->activity()->setUserInputAll();
  }
  refresh();
}

// A listener registered without capture also hears bubbling events. Those have been handled by the
// capture listener, so only the at-target phase passes here.
bool VLDraw::penPhase(const rt::Event& e, bool capture) {
  return capture ? e.eventPhase() == rt::EventPhase::Capturing : e.eventPhase() == rt::EventPhase::AtTarget;
}

void VLDraw::removePenListeners() {
  m_penConns.clear();
  removeEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, kRemoved});
  m_stroking = false;
}

// --- judgement ----------------------------------------------------------------------------------

rt::Matrix VLDraw::frameOf(int k, double& d) const {
  rt::Matrix m;
  d = 0;
  if (k < 0 || k >= static_cast<int>(m_corrects.size())) return m;
  const PTInfo& p = m_corrects[k];
  if (k + 1 < static_cast<int>(m_corrects.size()) && !m_corrects[k + 1].move) {
    const PTInfo& q = m_corrects[k + 1];
    const double dx = q.x - p.x, dy = q.y - p.y;
    d = std::hypot(dx, dy);
    m.rotate(std::atan2(dy, dx));
  }
  m.translate(p.x, p.y);
  return m;
}

// One judging step. With i == g the start of segment g is awaited, with i == g + 1 its end.
// Example with radius 20 and points (0,0), (100,0): a press at (5,3) makes i 1 and the guide asks
// for the end; at x = 80 the guide index becomes 1 and i becomes 2, so every point is reached.
void VLDraw::checkInput(bool penUp) {
  const int n = static_cast<int>(m_corrects.size());
  const int g = m_guideIdx;
  if (g >= n || g < 0) return;
  m_isError = false;
  const int g0 = g, i0 = m_inputIdx;
  enum { LINE, DOT, JUMP } ink = LINE;
  int t = g;
  bool blink = false;
  const bool remaining = m_inputIdx < n;
  const bool endsStroke = g + 1 < n ? m_corrects[g + 1].move : true;
  const double r = m_radius;
  const rt::Point pen = penPosition();
  double d = 0;
  // The pen in the segment's frame: f.x is the distance along it, f.y the distance across, so the
  // zones below are plain ranges whatever the slope.
  const rt::Point f = frameOf(g, d).inverted().transformPoint(pen);
  const bool yIn = -r <= f.y && f.y < r;
  const bool inStart = yIn && -r <= f.x && f.x <= r;
  const bool inEnd = yIn && d - r <= f.x && f.x <= d + r;
  const bool inCorridor = yIn && -r <= f.x && f.x <= d + r;
  auto error = [&] {
    m_isError = true;
    blink = true;
  };
  // A reference on purpose: drawGuide reads m_inputIdx further down and must see the new value.
  int& i = m_inputIdx;
  if (i == g) {
    if (inStart) {
      if (endsStroke) {
        // The last point of a stroke is accepted only when the pen lifts. Until then m_checked
        // remembers that it was touched, and lifting a little outside the zone still counts.
        if (penUp) {
          if (remaining) ++i;
          t = i;
          blink = true;
          // A dot is drawn only for a point that opens its own stroke, as a tap leaves no visible
          // line.
          if (m_corrects[g].move) ink = DOT;
        } else {
          m_checked = true;
        }
      } else {
        m_checked = false;
        if (remaining) ++i;
      }
    } else {
      // Away from the awaited start the pen moves without ink. The user may slide into the zone
      // and begin from there.
      ink = JUMP;
      if (penUp && m_checked) {
        if (remaining) ++i;
        t = i;
        blink = true;
      } else {
        error();
      }
    }
  } else if (i == g + 1) {
    if (inEnd) {
      if (endsStroke) {
        if (penUp) {
          t = i;
          blink = true;
        } else {
          m_checked = true;
        }
      } else {
        m_checked = false;
        t = i;
        // An inner point is passed without lifting: its end zone becomes the start of the next
        // segment, so both indices advance together.
        if (remaining) ++i;
      }
    } else {
      if (m_checked) ink = JUMP;
      if (penUp) {
        if (m_checked) {
          t = i;
          blink = true;
        } else {
          // Lifting midway sends the user back to the segment's start; earlier segments stay done.
          // Once all points are reached nothing is taken back.
          if (remaining) i = g;
          error();
        }
      } else if (!inCorridor) {
        // Leaving the corridor while the pen is down only warns. Ink and progress continue, and
        // the pen may return.
        error();
      }
    }
  }
  // Ink at the pen position.
  CustomGraphicsPtr p = CustomGraphics::getInstance(CustomGraphics::SOLID, &m_draw->graphics());
  if (ink == DOT) {
    p->myLineStyle(0, m_color, 1);
    p->myBeginFill(m_color, 1);
    m_draw->graphics().drawCircle(pen.x, pen.y, m_thick / 2.0);
    p->myEndFill();
    // The dot was filled with a zero-width line, so the pen style and position are set again for
    // whatever is drawn next.
    p->myLineStyle(m_thick, m_color, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Round);
    p->myMoveTo(pen.x, pen.y);
  } else if (ink == LINE) {
    p->myLineTo(pen.x, pen.y);
  } else {
    p->myMoveTo(pen.x, pen.y);
  }
  CustomGraphics::returnInstance(p);
  m_lastPen = pen;
  // Guide.
  if (t < n && i < n && (t != g0 || i != i0)) {
    drawGuide(t);
  } else {
    m_guideIdx = t;
    // Nothing is left to aim at when the pen only has to lift or the trace is done, so the guide
    // is wiped. An index equal to n makes later calls return at the top.
    if (m_checked || t >= n || i >= n) {
      blink = false;
      m_guide->graphics().clear();
      m_guide->setVisible(true);
    }
  }
  // Blinking.
  if (blink && remaining) {
    // Started only from rest, so a stream of moves does not keep resetting the rhythm.
    if (m_blinkCnt == 0) startBlink();
  } else if (m_blinkCnt > 0) {
    stopBlink();
  }
  // Error sound.
  if (m_isError && remaining) {
    if (!m_isError_prev) playError();
  } else {
    stopError();
  }
  // Remembers this step's state so that a lasting error does not start the sound on every move.
  // playError may have cleared m_isError by now.
  m_isError_prev = m_isError;
}

void VLDraw::drawCircle(rt::Graphics& g, double x, double y) {
  CustomGraphicsPtr p = CustomGraphics::getInstance(CustomGraphics::SOLID, &g);
  p->myLineStyle(m_circleThick, m_circleLine, kGuideAlpha);
  p->myBeginFill(m_circleBG, kGuideAlpha);
  g.drawCircle(x, y, m_radius);
  p->myEndFill();
  CustomGraphics::returnInstance(p);
}

void VLDraw::drawGuide(int k) {
  rt::Graphics& g = m_guide->graphics();
  g.clear();
  m_guide->setVisible(true);
  stopBlink();
  const int n = static_cast<int>(m_corrects.size());
  // An index outside the list clears the guide but leaves m_guideIdx as it was.
  if (k < 0 || k >= n) return;
  double d = 0;
  const rt::Matrix frame = frameOf(k, d);
  m_dist = d;
  const bool segment = k + 1 < n && !m_corrects[k + 1].move;
  if (!segment) {
    drawCircle(g, 0, 0);
  } else if (m_showArrow) {
    drawCircle(g, 0, 0);
    drawCircle(g, d, 0);
    LineDesc desc;
    desc.type = LineInfo::TYPE_STRAIGHT;
    desc.startCap = CapUtil::CAP_NONE;
    desc.endCap = CapUtil::CAP_LINE_ARROW;
    desc.lineStyle = CustomGraphics::SOLID;
    // The width is unsigned, so a negative value would turn into a huge one.
    desc.lineWidth = static_cast<std::uint32_t>(std::max(0, m_arrowThick));
    desc.lineColor = m_arrowColor;
    LineInfo arrow(desc, std::make_shared<LinePointObj>(std::nullopt, std::nullopt, "", rt::Point{0, 0}),
                   std::make_shared<LinePointObj>(std::nullopt, std::nullopt, "", rt::Point{d, 0}));
    LineStraight::draw(&g, arrow, false, kGuideAlpha);
  } else if (m_inputIdx > k) {
    drawCircle(g, d, 0);
  } else {
    drawCircle(g, 0, 0);
  }
  // The shapes above are drawn in segment coordinates; this places and turns them over the image.
  m_guide->setMatrix(frame);
  m_guideIdx = k;
}

// --- blinking -----------------------------------------------------------------------------------

void VLDraw::startBlink() {
  // Starting at 4 makes the first switch come on the third frame; later ones follow every six
  // frames.
  m_blinkCnt = 4;
  m_blinkConn = addEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, kBlink}, [this](rt::Event&) { onBlinkFrame(); });
}

void VLDraw::stopBlink() {
  m_blinkCnt = 0;
  m_blinkConn.disconnect();
  m_guide->setVisible(true);
}

void VLDraw::onBlinkFrame() {
  if (!inputAllowed()) {
    stopBlink();
    return;
  }
  if (m_blinkCnt == 6) {
    m_guide->setVisible(!m_guide->visible());
    // The increment below turns this into 1. The counter never rests at 0 while blinking, because
    // 0 means stopped.
    m_blinkCnt = 0;
  }
  ++m_blinkCnt;
}

// --- error sound --------------------------------------------------------------------------------

void VLDraw::prepareErrorSound() {
  if (m_errorSound.empty()) return;
  const std::string url = absUrl(m_errorSound);
  if (url.empty()) return;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (VLZPKManager::length(url) > 0) bytes = VLZPKManager::load(url);
  m_sound_e = SoundCache::getInstance(url, bytes ? &*bytes : nullptr);
  std::weak_ptr<int> use = m_use;
  m_sound_e->load([this, use] {
    // An error that arose before the sound was loaded is still standing here, so it is played
    // late.
    if (!use.expired() && m_isError) playError();
  });
}

void VLDraw::playError() {
  if (m_channel_e || !m_sound_e) return;
  m_channel_e = m_sound_e->play();
  if (!m_channel_e) return;
  // Cleared only once a channel exists. If play gives none, the flag stays set for the load
  // callback.
  m_isError = false;
  m_channelConn = m_channel_e->addEventListener(rt::Event::SOUND_COMPLETE, rt::ListenerKey{this, kSoundDone},
                                                [this](rt::Event&) {
                                                  m_channelConn.release();
                                                  // Dropping the finished channel lets a later error
                                                  // play again; playError does nothing while one is
                                                  // held.
                                                  m_channel_e.reset();
                                                });
}

void VLDraw::stopError() {
  if (!m_channel_e) return;
  // Disconnected first, so that stopping cannot run the completion handler.
  m_channelConn.disconnect();
  m_channel_e->stop();
  m_channel_e.reset();
}

}  // namespace vela
