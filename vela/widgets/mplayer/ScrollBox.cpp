/*
 * Draws a seek bar over a player and turns pointer input into seeks. Player events and resize feed
 * a layout in which m_tfW, the width kept for the time text, fixes m_progW, the bar length; either
 * is NaN when there is nothing to lay out. Drags, taps and section markers pass the seek policy
 * before they reach the player, and a refusal blinks the knob. Positions on the bar count from the
 * player's starttime, while points and sections carry absolute times, so starttime is subtracted
 * from those. initUI must supply the knob before resize can draw.
 */
#include "vela/widgets/mplayer/ScrollBox.h"

#include <algorithm>
#include <cmath>

#include "rt/display/Stage.h"
#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {

// The drawing of a look that is a container with exactly one child, a vector shape.
std::unique_ptr<rt::Graphics> capture(const rt::DisplayObjectPtr& look) {
  auto* c = dynamic_cast<rt::DisplayObjectContainer*>(look.get());
  // Any other structure gives null, and markers using that look are then drawn empty.
  if (!c || c->numChildren() != 1) return nullptr;
  auto* shape = dynamic_cast<rt::Shape*>(c->getChildAt(0).get());
  if (!shape) return nullptr;
  auto g = std::make_unique<rt::Graphics>();
  g->copyFrom(shape->graphics());
  return g;
}

// A round-capped line of thickness th along (x0,y) .. (x1,y), with a vertical gradient over a
// square of side th whose lower edge lies on the line's centre.
void gradientLine(rt::Graphics& g, double x0, double x1, double y, double th, const std::vector<std::uint32_t>& colors,
                  const std::vector<double>& alphas, const std::vector<double>& ratios) {
  rt::GradientSpec spec;
  spec.colors = colors;
  spec.alphas = alphas;
  spec.ratios = ratios;
  spec.matrix.createGradientBox(th, th, M_PI / 2, x0, y - th);
  g.lineStyle(th, 0, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Round);
  g.lineGradientStyle(spec);
  g.moveTo(x0, y);
  g.lineTo(x1, y);
  g.noLine();
}

}  // namespace

// No knob or text exists yet, so the drawing calls below return at once; _durationChange still
// sets m_tfW if the player already knows its duration.
ScrollBox::ScrollBox(MPRBase* player)
    : m_progH(static_cast<int>(PlayerConfig::progressBarHeight)), m_player(player) {
  m_curShape = rt::make<rt::Shape>();
  addChild(m_curShape);
  m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ScrollBox::_mouseDown);
  m_conns += addEventListener(rt::MouseEvent::MOUSE_UP, this, &ScrollBox::_mouseUp);
  m_conns += addEventListener(rt::Event::REMOVED_FROM_STAGE, this, &ScrollBox::_removed);
  listenPlayer(true);
  _durationChange(nullptr);
  _drawProgress();
  _setProgText();
}

ScrollBox::~ScrollBox() {
  listenStage(false);
  listenPlayer(false);
}

// m_listeningPlayer makes repeated calls harmless: unload and the destructor may both switch
// listening off.
void ScrollBox::listenPlayer(bool on) {
  if (!m_player || on == m_listeningPlayer) return;
  m_listeningPlayer = on;
  if (on) {
    // A lambda cannot be named again for removal, so the pair of this and 11 identifies it; both
    // branches must use the same key.
    m_conns += m_player->addEventListener(MPRTimeEvent::MPR_DURATION_CHANGE, rt::ListenerKey{this, 11},
                               [this](rt::Event& e) { _durationChange(&e); });
    m_conns += m_player->addEventListener(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE, this, &ScrollBox::_timeChange);
    m_conns += m_player->addEventListener(MPRTimeEvent::MPR_COMPLETED, this, &ScrollBox::_completed);
  } else {
    m_player->removeEventListener(MPRTimeEvent::MPR_DURATION_CHANGE, rt::ListenerKey{this, 11});
    m_player->removeEventListener(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE, this, &ScrollBox::_timeChange);
    m_player->removeEventListener(MPRTimeEvent::MPR_COMPLETED, this, &ScrollBox::_completed);
  }
}

SectionList* ScrollBox::sections() const {
  return m_player && m_player->config() ? m_player->config()->sections.get() : nullptr;
}
// Without a configuration seeking counts as free, but controlsOn is then false and the pointer
// handlers ignore input anyway.
int ScrollBox::policy() const {
  return m_player && m_player->config() ? m_player->config()->typeOfPosByMouse : PlayerConfig::CAN_ALL_DIR;
}
bool ScrollBox::controlsOn() const { return m_player && m_player->config() && m_player->config()->controlBox; }
// The furthest time a forward-restricted seek may reach, counted from starttime; once playback has
// ended the whole duration is open.
double ScrollBox::limit() const { return m_player->isPlayEnd() ? m_player->duration() : m_maxTime; }

void ScrollBox::initUI(rt::DisplayObjectPtr btn, rt::DisplayObjectPtr popupPoint, rt::DisplayObjectPtr usedPoint,
                       std::shared_ptr<rt::TextField> timer, rt::DisplayObjectPtr sectionOff,
                       rt::DisplayObjectPtr sectionOn) {
  // A look captured once is kept, so a later call replaces the knob and text but not the marker
  // drawings.
  if (!m_pointLook) m_pointLook = capture(popupPoint);
  if (!m_usedLook) m_usedLook = capture(usedPoint);
  if (!m_sectionOff) m_sectionOff = capture(sectionOff);
  if (!m_sectionOnLook) m_sectionOnLook = capture(sectionOn);
  m_btn = std::move(btn);
  if (m_btn) {
    MPRUtil::resetTransform(m_btn.get());
    if (auto* s = dynamic_cast<rt::Sprite*>(m_btn.get())) {
      s->setButtonMode(true);
      s->setUseHandCursor(true);
      s->setTabChildren(false);
    }
    m_btn->setAlpha(1);
  }
  m_tf = std::move(timer);
  if (m_tf) {
    MPRUtil::resetTransform(m_tf.get());
    m_tf->setAutoSize(rt::TextFieldAutoSize::Right);
    m_tf->setText("");
  }
  // The new text field may have another font size, which changes m_tfW. The resize after it also
  // covers an unknown duration, where _durationChange lays nothing out and resize takes the knob
  // and text off.
  _durationChange(nullptr);
  if (!std::isnan(m_width) && !std::isnan(m_height)) resize(m_width, m_height);
}

std::string ScrollBox::timeText(double ms) {
  // Rounds half up: 59500 ms becomes 60 s and reads "1:00", and 3661000 ms reads "1:01:01".
  double s = std::floor(ms / 1000 + 0.5);
  // The negated test also catches NaN, which must not reach the integer cast.
  if (!(s > 0)) s = 0;
  const long total = static_cast<long>(s);
  const long h = total / 3600, m = (total % 3600) / 60, sec = total % 60;
  auto two = [](long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(sec);
  return std::to_string(m) + ":" + two(sec);
}

// Stores the size even when it cannot draw yet, so that initUI, _durationChange and addPopupPoint
// can repeat the layout later.
void ScrollBox::resize(double width, double height) {
  m_width = width;
  m_height = height;
  if (!m_btn || !(width > 0) || !(height > 0)) return;
  graphics().clear();
  m_curShape->graphics().clear();
  m_curShape->setPosition(m_progH / 2.0, height / 2);
  // With no known duration, or no room beyond the text, both text and knob go; NaN in m_progW
  // tells the drawing and pointer code that there is no bar.
  if (std::isnan(m_tfW) || m_tfW >= width) {
    m_progW = NAN;
    MPRUtil::detach(m_tf);
    MPRUtil::detach(m_btn);
    return;
  }
  // The field must be a child before _setProgText will fill it, and filled before its width is
  // used to place it 5 from the right edge.
  if (m_tf) {
    if (m_tf->parent() != this) addChild(m_tf);
    _setProgText();
    m_tf->setPosition(width - m_tf->fieldWidth() - 5, 1 + (height - m_tf->fieldHeight()) / 2);
  }
  // The round caps reach half of m_progH past each end, hence the subtraction: width 400, text 65
  // and thickness 10 leave 325, running from x 5 to 330.
  m_progW = width - m_tfW - m_progH;
  // A bar shorter than three knob widths is not worth dragging, so the knob and bar are left out
  // while the text stays.
  if (m_progW < 3 * m_btn->width()) {
    m_progW = NAN;
    MPRUtil::detach(m_btn);
    return;
  }
  m_btn->setY((height - m_btn->height()) / 2);
  // The knob has to be a child before the markers are drawn, since they are inserted at its child
  // index.
  MPRUtil::attach(this, m_btn);
  setChildIndex(m_btn.get(), numChildren() - 1);
  auto& g = graphics();
  // A fully transparent rectangle lets the bar take presses over the whole height, not just on the
  // thin line.
  g.beginFill(0, 0);
  g.drawRect(m_progH / 2.0, 0, m_progW, height);
  g.endFill();
  gradientLine(g, m_progH / 2.0, m_progH / 2.0 + m_progW, height / 2, m_progH, PlayerConfig::progressBarColors_bg,
               PlayerConfig::progressBarAlphas_bg, PlayerConfig::progressBarRatios_bg);
  _drawPoints();
  _drawSections();
  _drawProgress();
}

void ScrollBox::_drawPointLook(PopupPoint& p, PointMark& m) {
  // Remembers which look is drawn, so that later passes redraw a marker only when its used flag
  // changes.
  m.drawnUsed = p.used();
  auto& g = m.shape->graphics();
  g.clear();
  const rt::Graphics* look = p.used() && m_usedLook ? m_usedLook.get() : m_pointLook.get();
  if (look) g.copyFrom(*look);
}

void ScrollBox::_drawPoints() {
  const double dur = m_player->duration();
  if (m_points.empty() || !(dur > 0) || std::isnan(m_progW)) return;
  const double start = m_player->starttime(), end = m_player->endtime();
  // Each new marker goes directly below the knob and above those already there, so walking
  // backwards leaves earlier points on top of later ones.
  for (auto it = m_points.rbegin(); it != m_points.rend(); ++it) {
    PopupPoint& p = **it;
    PointMark& m = m_pointMarks[&p];
    if (!m.shape) {
      m.shape = rt::make<rt::Shape>();
      _drawPointLook(p, m);
    } else if (m.drawnUsed != p.used()) {
      _drawPointLook(p, m);
    }
    if (m.shape->parent() != this) addChildAt(m.shape, getChildIndex(m_btn.get()));
    // Points outside the played range are pinned to its ends; the inner max keeps the bounds
    // ordered, as std::clamp requires.
    const double t = std::clamp(p.time(), start, std::max(start, end));
    // With start 10000, duration 100000 and a 300 long bar, a point at 40000 is centred 90 from
    // the bar's start.
    m.shape->setX(m_progH / 2.0 + m_progW * (t - start) / dur - m.shape->width() / 2);
    m.shape->setY((m_height - m_progH) / 2 - m.shape->height());
  }
}

void ScrollBox::_drawSections() {
  SectionList* list = sections();
  // Marks of sections that left the list (a new configuration) go.
  for (auto it = m_sectionMarks.begin(); it != m_sectionMarks.end();) {
    if (it->second.section.expired()) {
      MPRUtil::detach(it->second.sprite);
      it = m_sectionMarks.erase(it);
    } else {
      ++it;
    }
  }
  const double dur = m_player->duration();
  if (!list || list->empty() || !(dur > 0) || policy() == PlayerConfig::CAN_NOT_ALL_DIR) return;
  const double start = m_player->starttime(), end = m_player->endtime();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const SectionPointPtr& s = (*list)[i];
    // Only sections of positive length lying wholly inside the played range get a marker.
    if (!(s->end() > s->start() && s->start() >= start && s->end() <= end)) continue;
    SectionMark& m = m_sectionMarks[s.get()];
    // A new mark, or one whose place in the list has changed, starts again in the off look.
    if (!m.sprite || m.idx != static_cast<int>(i)) {
      m.section = s;
      m.idx = static_cast<int>(i);
      m.on = false;
      if (!m.sprite) {
        m.sprite = rt::make<rt::Sprite>();
        m.sprite->setButtonMode(true);
        m.sprite->setUseHandCursor(true);
        // The listener holds the section weakly; a strong reference would keep it alive and the
        // expiry test above would never succeed.
        std::weak_ptr<SectionPoint> weak = s;
        m.sprite->addEventListener(rt::MouseEvent::MOUSE_DOWN, [](rt::Event& e) { MPRUtil::stopEvent(e); });
        m_conns += m.sprite->addEventListener(rt::MouseEvent::MOUSE_UP, [this, weak](rt::Event& e) {
          MPRUtil::stopEvent(e);
          if (auto sec = weak.lock()) _sectionUp(sec);
        });
      }
      m.sprite->graphics().clear();
      if (m_sectionOff) m.sprite->graphics().copyFrom(*m_sectionOff);
    }
    if (m.sprite->parent() != this) addChildAt(m.sprite, getChildIndex(m_btn.get()));
    m.sprite->setX(m_progH / 2.0 + m_progW * (s->start() - start) / dur - m.sprite->width() / 2);
    m.sprite->setY((m_height - m.sprite->height()) / 2);
  }
}

void ScrollBox::_setSectionOn(SectionMark& m, bool on) {
  if (m.on == on || !m.sprite) return;
  m.on = on;
  auto& g = m.sprite->graphics();
  g.clear();
  const rt::Graphics* look = on ? m_sectionOnLook.get() : m_sectionOff.get();
  if (look) g.copyFrom(*look);
}

// Redraws the filled part from the player's time and moves the knob unless a drag owns it.
void ScrollBox::_drawProgress() {
  if (!m_btn) return;
  m_curShape->graphics().clear();
  const double dur = m_player->duration();
  double t = m_player->isPlayEnd() ? dur : m_player->currentTime();
  // Without a bar or a usable duration there is no fraction to show, and the division below must
  // not run.
  if (std::isnan(m_progW) || std::isnan(t) || std::isnan(dur) || dur == 0) {
    m_btn->setX(-m_btn->width() / 2);
    return;
  }
  if (t < 0) t = 0;
  // At 30000 of 120000 on a 300 long bar the fill is 75 long.
  const double len = m_progW * t / dur;
  gradientLine(m_curShape->graphics(), 0, len, 0, m_progH, PlayerConfig::progressBarColors,
               PlayerConfig::progressBarAlphas, PlayerConfig::progressBarRatios);
  // State 2 is a running drag, which leaves the knob to the pointer. State 1, set on release,
  // skips one redraw so the knob stays where it was dropped, then returns to 0, where it follows
  // playback.
  if (m_nBtnDrag == 0) m_btn->setX(m_progH / 2.0 + len - m_btn->width() / 2);
  else if (m_nBtnDrag == 1) m_nBtnDrag = 0;
  // Activity markers whose used flag changed take their other look.
  for (auto& p : m_points) {
    auto it = m_pointMarks.find(p.get());
    if (it != m_pointMarks.end() && it->second.shape && it->second.drawnUsed != p->used())
      _drawPointLook(*p, it->second);
  }
}

void ScrollBox::_setProgText() {
  if (!m_tf) return;
  const double dur = m_player->duration(), cur = m_player->currentTime();
  if (std::isnan(dur) || std::isnan(cur)) {
    m_tf->setText("");
    return;
  }
  // Text is written only while the field is shown; resize calls this again after attaching it.
  if (m_tf->parent() != this) return;
  m_tf->setText(timeText(cur) + "/" + timeText(dur));
}

// Reserves text width by the longest time to show, scaled from a size 12 font: 65 below ten
// minutes, 75 from there, 90 from one hour. At size 18 a five-minute video gets 97.5.
void ScrollBox::_durationChange(rt::Event*) {
  double k = PlayerConfig::progressFontSize;
  if (m_tf && m_tf->defaultTextFormat().size) k = *m_tf->defaultTextFormat().size;
  const double dur = m_player ? m_player->duration() : NAN;
  if (std::isnan(dur)) m_tfW = NAN;
  else if (dur >= 3600000) m_tfW = 90 * k / 12;
  else if (dur >= 600000) m_tfW = 75 * k / 12;
  else m_tfW = 65 * k / 12;
  if (!std::isnan(m_tfW) && !std::isnan(m_width) && !std::isnan(m_height)) resize(m_width, m_height);
}

void ScrollBox::_timeChange(rt::Event&) {
  // m_maxTime only grows here; a NaN current time fails std::max's comparison and leaves it
  // unchanged.
  if (policy() == PlayerConfig::CAN_NOT_NEXT_DIR) m_maxTime = std::max(m_maxTime, m_player->currentTime());
  _drawProgress();
  _setProgText();
  // The section's end is absolute, hence currentTime_real. The section stays current after the
  // pause, until clearCurSection runs.
  if (m_curSection && m_player->currentTime_real() >= m_curSection->end() && m_player->playing()) m_player->pause();
}

void ScrollBox::_completed(rt::Event&) {
  if (policy() == PlayerConfig::CAN_NOT_NEXT_DIR) m_maxTime = std::max(m_maxTime, m_player->duration());
  _drawProgress();
  _setProgText();
}

// Inverse of the knob placement: with thickness 10, length 300 and duration 120000, x 80 gives
// 30000. Callers first rule out a NaN duration or length.
double ScrollBox::_targetAt(double localX) const {
  const double dur = m_player->duration();
  return std::clamp(dur * (localX - m_progH / 2.0) / m_progW, 0.0, dur);
}

void ScrollBox::_mouseDown(rt::Event& e) {
  if (!m_btn || !controlsOn()) return;
  // When seeking is forbidden the press only blinks the knob, and the event is left to travel on.
  if (policy() == PlayerConfig::CAN_NOT_ALL_DIR) {
    startBlink();
    return;
  }
  MPRUtil::stopEvent(e);
  if (std::isnan(m_player->duration()) || std::isnan(m_progW)) return;
  auto* target = dynamic_cast<rt::DisplayObject*>(e.target());
  auto* knob = dynamic_cast<rt::DisplayObjectContainer*>(m_btn.get());
  const bool onKnob = target == m_btn.get() || (knob && knob->contains(target));
  // Only a press on the knob or something inside it starts a drag; a press elsewhere waits for
  // _mouseUp to seek.
  if (onKnob && stage()) {
    auto& me = static_cast<rt::MouseEvent&>(e);
    m_nBtnDrag = 2;
    // Both start positions are kept so the knob moves by the pointer's travel and does not jump to
    // centre itself under it.
    m_downPt = globalToLocal({me.stageX, me.stageY});
    m_downPos = {m_btn->x(), m_btn->y()};
    listenStage(true);
  }
}

void ScrollBox::listenStage(bool on) {
  // m_stage is weak, so a drag does not keep the stage alive.
  MPRUtil::holdScreenPointer(*this, m_stage, on, [this](rt::Event& e) { _dragMove(e); },
                             [this](rt::Event& e) { _dragUp(e); });
}

// Moves the knob only; the player is not asked to seek until _dragUp.
void ScrollBox::_dragMove(rt::Event& e) {
  if (!m_btn || !controlsOn() || policy() == PlayerConfig::CAN_NOT_ALL_DIR) return;
  auto& me = static_cast<rt::MouseEvent&>(e);
  const rt::Point p = globalToLocal({me.stageX, me.stageY});
  const double half = m_btn->width() / 2;
  // A 20 wide knob that began at x 50, with the pointer 30 further right, gets its centre at 90.
  double centre = m_downPos.x + (p.x - m_downPt.x) + half;
  centre = std::clamp(centre, m_progH / 2.0, m_progH / 2.0 + m_progW);
  if (policy() == PlayerConfig::CAN_NOT_NEXT_DIR) {
    const double dur = m_player->duration();
    // With 40000 of 100000 reached, length 300 and thickness 10, the knob stops at x 125 and
    // blinks while the pointer is beyond it.
    const double lim = m_progH / 2.0 + m_progW * (dur > 0 ? limit() / dur : 0);
    if (centre > lim) {
      centre = lim;
      startBlink();
    } else {
      stopBlink();
    }
  }
  m_btn->setX(centre - half);
}

void ScrollBox::_dragUp(rt::Event& e) {
  m_nBtnDrag = 1;
  listenStage(false);
  if (!m_btn) return;
  MPRUtil::stopEvent(e);
  if (std::isnan(m_player->duration()) || std::isnan(m_progW)) return;
  auto& me = static_cast<rt::MouseEvent&>(e);
  // The target comes from the pointer, not from the knob, so it may lie past the limit; _seekTo
  // applies the policy again.
  _seekTo(_targetAt(globalToLocal({me.stageX, me.stageY}).x));
}

void ScrollBox::_mouseUp(rt::Event& e) {
  // A nonzero drag state means _dragUp handles this release, so one release cannot seek twice,
  // whichever handler runs first.
  if (m_nBtnDrag != 0 || !m_btn || !controlsOn() || policy() == PlayerConfig::CAN_NOT_ALL_DIR) return;
  if (std::isnan(m_player->duration()) || std::isnan(m_progW)) return;
  MPRUtil::stopEvent(e);
  auto& me = static_cast<rt::MouseEvent&>(e);
  _seekTo(_targetAt(globalToLocal({me.stageX, me.stageY}).x));
}

void ScrollBox::_seekTo(double t) {
  if (policy() == PlayerConfig::CAN_NOT_NEXT_DIR) {
    if (t > limit()) {
      startBlink();
      // A refused jump still goes as far as allowed: with 40000 reached and playback at 25000, a
      // request for 60000 lands on 40000; already at 40000, nothing happens.
      if (m_player->currentTime() < m_maxTime) t = m_maxTime;
      else return;
    } else {
      stopBlink();
    }
  }
  if (m_curSection) {
    const double s = m_curSection->start() - m_player->starttime(), en = m_curSection->end() - m_player->starttime();
    // Leaving the section, its two edges included, ends section play; otherwise _timeChange would
    // pause at once after a seek beyond its end.
    if (t <= s || t >= en) clearCurSection();
  }
  m_player->seekMilliSecond(t);
}

void ScrollBox::_sectionUp(const SectionPointPtr& s) {
  const double t = s->start() - m_player->starttime();
  // Only the section's start is checked against the furthest point reached.
  if (policy() == PlayerConfig::CAN_NOT_NEXT_DIR && t > m_maxTime) {
    startBlink();
    return;
  }
  for (auto& [_, m] : m_sectionMarks) _setSectionOn(m, false);
  // Set before playback starts, so that time events raised from then on are checked against this
  // section's end.
  m_curSection = s;
  auto it = m_sectionMarks.find(s.get());
  if (it != m_sectionMarks.end()) _setSectionOn(it->second, true);
  m_player->playFrom(t, -1, -1);
}

void ScrollBox::clearCurSection() {
  for (auto& [_, m] : m_sectionMarks) _setSectionOn(m, false);
  m_curSection.reset();
}

void ScrollBox::_removed(rt::Event& e) {
  // Ignores events whose target is another object. Being taken off the stage drops a running drag
  // without seeking.
  if (e.target() != this) return;
  m_nBtnDrag = 0;
  stopBlink();
  listenStage(false);
}

void ScrollBox::startBlink() {
  // A count of -1 means idle; a blink already running is not restarted, so repeated drag moves do
  // not hold it at its first frame.
  if (m_blinkCnt >= 0 || !m_btn) return;
  m_blinkCnt = 0;
  m_conns += addEventListener(rt::Event::ENTER_FRAME, this, &ScrollBox::_blinkHandler);
}

void ScrollBox::stopBlink() {
  if (m_blinkCnt < 0) return;
  m_blinkCnt = -1;
  // The blink may be cut short while the knob is hidden.
  if (m_btn) m_btn->setVisible(true);
  removeEventListener(rt::Event::ENTER_FRAME, this, &ScrollBox::_blinkHandler);
}

void ScrollBox::_blinkHandler(rt::Event&) {
  if (!m_btn) return stopBlink();
  // Hides the knob at counts 4, 12, 20, 28 and 36 and shows it at the multiples of 8, ending
  // visible at 40.
  if (m_blinkCnt % 8 == 0) m_btn->setVisible(true);
  else if (m_blinkCnt % 4 == 0) m_btn->setVisible(false);
  if (m_blinkCnt >= 40) stopBlink();
  else ++m_blinkCnt;
}

rt::Sprite* ScrollBox::sectionMarker(const SectionPoint* s) const {
  auto it = m_sectionMarks.find(s);
  return it == m_sectionMarks.end() || it->second.idx < 0 ? nullptr : it->second.sprite.get();
}
rt::Shape* ScrollBox::pointMarker(const PopupPoint* p) const {
  auto it = m_pointMarks.find(p);
  return it == m_pointMarks.end() ? nullptr : it->second.shape.get();
}
bool ScrollBox::sectionOn(const SectionPoint* s) const {
  auto it = m_sectionMarks.find(s);
  return it != m_sectionMarks.end() && it->second.on;
}

void ScrollBox::addPopupPoint(const PopupPointList& points) {
  // The marks are keyed by the old points' addresses, so they go before the list that holds those
  // points is replaced.
  dropPointMarks();
  m_points = points;
  if (!std::isnan(m_width) && !std::isnan(m_height)) resize(m_width, m_height);
}

void ScrollBox::dropPointMarks() {
  for (auto& [_, m] : m_pointMarks) {
    if (!m.shape) continue;
    m.shape->graphics().clear();
    MPRUtil::detach(m.shape);
  }
  m_pointMarks.clear();
}

void ScrollBox::dropSectionMarks() {
  for (auto& [_, m] : m_sectionMarks) {
    m.idx = -1;
    m.on = false;
    if (m.sprite) {
      m.sprite->graphics().clear();
      MPRUtil::detach(m.sprite);
    }
  }
  m_sectionMarks.clear();
}

// Forgets the reached time and the current section but keeps the markers, which clear also drops.
void ScrollBox::reset() {
  m_maxTime = 0;
  clearCurSection();
}

void ScrollBox::clear() {
  clearCurSection();
  m_maxTime = 0;
  dropPointMarks();
  m_points.clear();
  dropSectionMarks();
}

// Stops the blink while the knob still exists, so it is made visible again before release. With
// m_btn null afterwards, resize and the pointer handlers return early.
void ScrollBox::unload() {
  clear();
  listenPlayer(false);
  listenStage(false);
  removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ScrollBox::_mouseDown);
  removeEventListener(rt::MouseEvent::MOUSE_UP, this, &ScrollBox::_mouseUp);
  removeEventListener(rt::Event::REMOVED_FROM_STAGE, this, &ScrollBox::_removed);
  stopBlink();
  graphics().clear();
  MPRUtil::detach(m_curShape);
  m_curShape->graphics().clear();
  MPRUtil::detach(m_tf);
  m_tf.reset();
  if (m_btn) {
    MPRUtil::unloadDisplayObj(m_btn.get());
    MPRUtil::detach(m_btn);
    m_btn.reset();
  }
}

}  // namespace vela
