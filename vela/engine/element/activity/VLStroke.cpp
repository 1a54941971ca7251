/*
 * Draws strokes one after another over time, as a layer under the picture. initVar turns the
 * element's JSON into strokes, each an outline that masks a drawn centre line. playFrom picks the
 * range and starts the timer; each tick goes to onTick, which lets animate advance the current
 * stroke and repaints it in the normal colour when done. m_infoIdx is the zero-based current
 * stroke and, at a pass's end, the number of the last one drawn. Play asked for before the picture
 * has arrived is remembered and carried out by placeBox.
 */
#include "vela/engine/element/activity/VLStroke.h"

#include <algorithm>
#include <cmath>

#include "rt/data/Json.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"

namespace vela {

namespace {
constexpr std::uint64_t kTick = 1, kButton = 2;
constexpr int kMaxDepth = 64;
// Coordinates beyond this are not a picture's: a longer run of digits is cut here.
constexpr std::int64_t kMaxCoordinate = 1000000000;

// The leading base-36 digits of a text (a sign allowed); none when there are none.
std::optional<double> base36(const std::string& s) {
  // Reading stops at the first character that is no digit: "2s" is 2 * 36 + 28 = 100, "-z" is -35
  // and "1.5" is 1.
  std::size_t i = 0;
  bool negative = false;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::int64_t v = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : -1;
    if (d < 0) break;
    any = true;
    // Cut at each digit, not at the end, so the product stays far below the 64-bit limit however
    // long the text.
    v = std::min<std::int64_t>(v * 36 + d, kMaxCoordinate);
  }
  if (!any) return std::nullopt;
  return static_cast<double>(negative ? -v : v);
}

std::uint32_t colour(const Json& o, const char* key) {
  const Json* v = rt::jsonMember(o, key);
  if (!v) return 0;
  // A missing, unreadable or out-of-range colour becomes 0, which is black.
  double d = v->is_number() ? v->get<double>() : v->is_string() ? StrUtil::nteFloat(v->get<std::string>(), -1) : -1;
  return std::isfinite(d) && d >= 0 && d <= 0xFFFFFF ? static_cast<std::uint32_t>(d) : 0;
}

std::vector<rt::Point> pointsOf(const Json* list) {
  std::vector<rt::Point> out;
  if (!list || !list->is_array()) return out;
  for (const Json& v : *list) {
    if (!v.is_string()) continue;  // only point texts are points
    if (auto p = VLStroke::parsePoint(v.get<std::string>())) out.push_back(*p);
  }
  return out;
}
}  // namespace

int VLStroke::segmentSteps(double len, double longest) {
  // Every centre line of no length: no steps (the ratio would divide 0 by 0).
  if (!(longest > 0) || !std::isfinite(len) || len <= 0) return 0;
  // The longest segment gets 10 steps and shorter ones their share, rounded up: 50 against 200
  // gives 2.5, hence 3. The pen thus moves at a roughly even pace.
  return static_cast<int>(std::ceil(10 * std::min(len, longest) / longest));
}

std::optional<rt::Point> VLStroke::parsePoint(const std::string& text) {
  const std::size_t comma = text.find(',');
  // Exactly one comma is required. "2s,a" is the point (100, 10); with one side unreadable that
  // side is 0, so "5," is (5, 0), and with both unreadable there is no point.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
  auto x = base36(text.substr(0, comma)), y = base36(text.substr(comma + 1));
  if (!x && !y) return std::nullopt;
  return rt::Point{x.value_or(0), y.value_or(0)};
}

VLStroke::VLStroke() : m_box(rt::make<rt::Sprite>()), m_timer(std::make_shared<rt::Timer>(DEFAULT_SPEED, 0)) {
  // The layer takes no mouse events, so the strokes do not get in the way of taps on the element.
  m_box->setMouseEnabled(false);
  m_box->setMouseChildren(false);
  m_tickConn = m_timer->addEventListener(rt::TimerEvent::TIMER, rt::ListenerKey{this, kTick}, [this](rt::Event&) { onTick(); });
}

VLStroke::~VLStroke() {
  // The tick listener holds a bare this, so the timer must not run on after the element.
  if (m_timer) m_timer->stop();
}

SetupResult VLStroke::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLImage::init(node, owner);
  if (!r.ok()) return r;
  m_infoIdx = -1;
  m_timer->stop();
  std::optional<Json> data = rt::parseJson(node.attribute("data").value(), nullptr, {kMaxDepth});
  // JSON that is no object is treated like no data: initVar then works with defaults and no
  // strokes.
  if (data && !data->is_object()) data.reset();
  initVar(data);
  return r;
}

void VLStroke::destroyStrokes() {
  for (MyInfo& s : m_infos) {
    if (s.m_draw) {
      s.m_draw->graphics().clear();
      // The mask is released before the outline serving as the mask is taken away.
      s.m_draw->setMask(nullptr);
      s.m_draw->removeFromParent();
    }
    if (s.m_outline) {
      s.m_outline->graphics().clear();
      s.m_outline->removeFromParent();
    }
  }
  m_infos.clear();
}

void VLStroke::initVar(const std::optional<Json>& data) {
  destroyStrokes();
  static const Json kEmpty = Json::object();
  const Json& o = data ? *data : kEmpty;
  const Json* autoplay = rt::jsonMember(o, "autoplay");
  m_autoPlay = autoplay ? StrUtil::nteBool(*autoplay, false) : false;
  const Json* loop = rt::jsonMember(o, "loop");
  // 0 stands for endless and 1 for a single pass; onTick uses it when play was started without a
  // pass count of its own.
  m_loop = loop && StrUtil::nteBool(*loop, false) ? 0 : 1;
  m_color = colour(o, "line-color-normal");
  m_focusColor = colour(o, "line-color");
  m_playBtnID = rt::jsonStringOr(o, "data-centerPlayBtn", "");
  double speed = DEFAULT_SPEED;
  if (const Json* s = rt::jsonMember(o, "data-speed")) {
    std::int32_t v = StrUtil::nteInt(*s, -1);
    // A tick of 0 ms would fire without end; 1 ms is the shortest.
    if (v >= 0) speed = std::max(1, v);
  }
  m_timer->setDelay(speed);
  m_isPlaying = m_autoPlay;
  m_startIdx = m_endIdx = m_loopTmp = -1;
  m_loopCnt = 0;
  m_state = "uninitialized";
  m_maxLen = 0;
  if (const Json* list = rt::jsonArray(o, "data")) {
    for (const Json& so : *list) {
      if (!so.is_object()) continue;
      MyInfo info;
      info.m_lines = pointsOf(rt::jsonMember(so, "lines"));
      // At least four readable outline points are needed. Stroke numbers in play ranges and events
      // therefore count only the strokes kept.
      if (info.m_lines.size() <= 3) continue;  // not a shape: dropped from the numbering
      info.m_dirs = pointsOf(rt::jsonMember(so, "dirs"));
      if (const Json* t = rt::jsonMember(so, "thick")) info.m_thick = StrUtil::nteUInt(*t, 10);
      info.m_outline = rt::make<rt::Shape>();
      info.m_draw = rt::make<rt::Shape>();
      m_box->addChild(info.m_outline);
      m_box->addChild(info.m_draw);
      rt::Graphics& g = info.m_outline->graphics();
      g.lineStyle(0, 0);
      g.beginFill(0);
      g.moveTo(info.m_lines[0].x, info.m_lines[0].y);
      for (std::size_t i = 1; i < info.m_lines.size(); ++i) g.lineTo(info.m_lines[i].x, info.m_lines[i].y);
      g.lineTo(info.m_lines[0].x, info.m_lines[0].y);
      g.endFill();
      // The centre line is drawn with a thick round pen, and the mask trims it to the stroke's
      // shape.
      info.m_draw->setMask(info.m_outline);
      for (std::size_t i = 1; i < info.m_dirs.size(); ++i) {
        const rt::Point a = info.m_dirs[i - 1], b = info.m_dirs[i];
        // One longest segment is taken over all strokes, not per stroke, so that they share the
        // same pace in segmentSteps.
        m_maxLen = std::max(m_maxLen, std::hypot(b.x - a.x, b.y - a.y));
      }
      m_infos.push_back(std::move(info));
    }
  }
}

bool VLStroke::load() {
  if (!VLImage::load()) return false;
  m_isPlaying = m_autoPlay;
  m_infoIdx = -1;
  m_startIdx = m_endIdx = m_loopTmp = -1;
  m_loopCnt = 0;
  m_state = "loading";
  // The button is looked up anew at each load and the former listener dropped first; m_playBtn is
  // a weak hold, so the button may go away before this element.
  m_btnConn.disconnect();
  m_playBtn.reset();
  if (!m_playBtnID.empty() && owner())
    if (auto* b = dynamic_cast<VLButton*>(owner()->getChildByID(m_playBtnID, false))) {
      m_playBtn = std::static_pointer_cast<VLButton>(b->shared());
      m_btnConn = b->addEventListener(VLButton::CHANGED_STATE, rt::ListenerKey{this, kButton}, [this](rt::Event&) { onPlayButton(); });
    }
  return true;
}

bool VLStroke::isBmpLoaded() const {
  auto d = m_bmp ? m_bmp->bitmapData() : nullptr;
  return d && d->width() > 0;
}

void VLStroke::contentLoadComplete() {
  VLImage::contentLoadComplete();
  placeBox();
}

// Under the picture once it is the element's own child; the first time for a picture that
// has arrived, a play asked for meanwhile is carried out.
void VLStroke::placeBox() {
  if (!m_bmp || m_bmp->parent() != this) return;
  // Must be worked out before the layer is added, as it then has a parent and a later call no
  // longer counts as the arrival.
  const bool arrived = m_box->parent() != this && isBmpLoaded();
  // Nothing is moved if the layer already lies directly beneath the picture.
  if (m_box->parent() != this || getChildIndex(m_box.get()) + 1 != getChildIndex(m_bmp.get()))
    addChildAt(m_box, getChildIndex(m_bmp.get()));
  // Stroke points are in the picture's own coordinates, so the layer copies its position and scale
  // to stay in line with it.
  m_box->setPosition(m_bmp->x(), m_bmp->y());
  m_box->setScaleX(m_bmp->scaleX());
  m_box->setScaleY(m_bmp->scaleY());
  if (arrived && playState() == "playing") {
    // Uses the range and pass count that playFrom stored while there was no picture.
    if (m_isPlaying) playFrom(m_startIdx, m_endIdx, m_loopTmp);
    else stopAt();
  }
}

rt::Point VLStroke::myResizeHandler(bool withChildren, double, double) {
  rt::Point r = VLImage::myResizeHandler(withChildren);
  placeBox();
  return r;
}

void VLStroke::playElement(bool userStarted) {
  VLImage::playElement(userStarted);
  if (playState() != "playing") return;
  if (stage() && (userStarted || m_isPlaying)) playFrom();
  else stopAt();
}

void VLStroke::pauseElement() {
  VLImage::pauseElement();
  // stopAt clears the wish to play; putting it back lets a later playElement go on by itself.
  const bool wanted = m_isPlaying;
  stopAt();
  m_isPlaying = wanted;
}

void VLStroke::initElement() {
  VLImage::initElement();
  m_isPlaying = m_autoPlay;
  m_infoIdx = -1;
  m_startIdx = m_endIdx = m_loopTmp = -1;
  m_loopCnt = 0;
  m_state = "ready";
  // The timer is stopped directly and not through stopAt, so a reset sends no "paused" event.
  m_timer->stop();
  for (MyInfo& s : m_infos) {
    s.m_draw->graphics().clear();
    s.m_idx = -1;
  }
}

void VLStroke::returnMe() {
  VLImage::returnMe();
  destroyStrokes();
  m_timer->stop();
  m_isPlaying = false;
  m_state = "uninitialized";
  m_btnConn.disconnect();
  m_playBtn.reset();
  m_box->removeChildren();
  m_box->removeFromParent();
  m_autoPlay = false;
  m_loop = 1;
  m_color = m_focusColor = 0;
  m_playBtnID.clear();
}

std::string VLStroke::state() const { return m_state == "playing" ? "playing" : "paused"; }

// Counts from 1 for listeners; -1 means that no stroke has been reached yet.
int VLStroke::currentTime() const { return m_infoIdx < 0 ? -1 : m_infoIdx + 1; }

void VLStroke::sendState(const char* state) {
  ActionPlayerEvent e(ActionPlayerEvent::STATE_CHANGE, state, currentTime());
  dispatchEvent(e);
}

void VLStroke::playRange(double start, double end, int loop) {
  // Limited before the cast, because converting NaN or a huge double to int is undefined; NaN and
  // infinity become -1, meaning no bound.
  auto toInt = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0, 1e9)) : -1; };
  playFrom(toInt(start), toInt(end), loop);
}

void VLStroke::playFrom(int start, int end, int passes) {
  m_isPlaying = true;
  if (!isBmpLoaded()) {
    m_startIdx = start;
    m_endIdx = end;
    m_loopTmp = passes;
    return;
  }
  m_state = "playing";
  if (auto b = m_playBtn.lock()) b->setDisplay(false, false);
  const int n = static_cast<int>(m_infos.size());
  // Bounds count from 1 and a bad one is dropped, not corrected: with 5 strokes, a start of 9 or
  // an end of 2 after a start of 3 becomes -1.
  if (start < 1 || start > n) start = -1;
  if (end <= 0 || end < start || end > n) end = -1;
  m_startIdx = start;
  m_endIdx = end;
  m_loopTmp = passes;
  m_loopCnt = 0;
  // Without a start, play goes on from the current stroke; if there is none, or the last pass ran
  // to the end, it begins with the first.
  if (start > 0) m_infoIdx = start - 1;
  if (m_infoIdx < 0 || m_infoIdx >= n) m_infoIdx = 0;
  // Start 3 shows strokes 1 and 2 finished and clears the others; a stroke that was half drawn
  // begins again.
  drawToIdx(m_infoIdx);
  // A timer already running just carries on with the new range, and no second "playing" event is
  // sent.
  if (!m_timer->running()) {
    m_timer->reset();
    m_timer->start();
    sendState("playing");
  }
}

void VLStroke::stopAt(int n) {
  m_isPlaying = false;
  if (auto b = m_playBtn.lock()) b->setDisplay(true, false);
  m_state = "paused";
  m_startIdx = m_endIdx = m_loopTmp = -1;
  const int count = static_cast<int>(m_infos.size());
  // A number out of range leaves the drawing as it stands, and 0 means 1. For 3, strokes 1 and 2
  // are shown finished and the third becomes the current one, still blank.
  if (n < 0 || n > count) n = -1;
  if (n == 0) n = 1;
  if (n >= 1) {
    m_infoIdx = n - 1;
    drawToIdx(m_infoIdx);
  }
  // The event goes out only if the timer was running, so a stop while already stopped is silent.
  if (m_timer->running()) {
    m_timer->stop();
    sendState("paused");
  }
}

void VLStroke::onPlayButton() {
  auto b = m_playBtn.lock();
  if (!b || b->state() != 2) return;
  // The button drops any remembered range, so play resumes at the current stroke under the
  // element's own loop setting.
  m_startIdx = m_endIdx = m_loopTmp = -1;
  playFrom();
}

void VLStroke::onTick() {
  auto self = shared();  // a listener of the pass's end may release the element
  const int n = static_cast<int>(m_infos.size());
  // The index has moved past the last stroke wanted: in a range of 2 to 4 it is 4 once the fourth
  // stroke is done. With no strokes at all, playFrom leaves it at 0 and the first tick ends the
  // pass.
  if (m_infoIdx >= n || (m_endIdx > 0 && m_infoIdx >= m_endIdx)) {
    ++m_loopCnt;
    // A count of 3 goes on after passes 1 and 2 and stops after the third; 0 goes on for good, and
    // -1 leaves it to the element's loop setting.
    const bool goOn = m_loopTmp == 0 || (m_loopTmp > 0 && static_cast<std::uint32_t>(m_loopTmp) > m_loopCnt) ||
                      (m_loopTmp == -1 && m_loop == 0);
    // These values, like goOn, are fixed before the event, because a listener may start or stop
    // play and change the fields.
    const int last = m_infoIdx;
    const int start = m_startIdx;
    ActionPlayerEvent e(ActionPlayerEvent::COMPLETED_ONE, "", last);
    dispatchEvent(e);
    if (goOn) {
      m_infoIdx = start > 0 ? start - 1 : 0;
      drawToIdx(m_infoIdx);
    } else {
      stopAt();
    }
    return;
  }
  if (m_infoIdx < 0) m_infoIdx = 0;
  MyInfo& info = m_infos[m_infoIdx];
  if (animate(info)) {
    drawFill(info, m_color);
    ++m_infoIdx;
  }
}

bool VLStroke::animate(MyInfo& info) {
  constexpr int kFadeSteps = 4, kHold = 10;
  // -1 means not begun. The list of pen positions is shared by all strokes and holds only the
  // current one's, so a stroke must be at -1 before its first tick to have the list rebuilt.
  if (info.m_idx == -1) {
    info.m_idx = 0;
    m_aniArr.clear();
    if (info.m_dirs.size() <= 1) {
      drawFill(info, m_focusColor);
      // drawFill has just set the index and full opacity; both are put back so that the shape can
      // fade in over four ticks, at 0.25, 0.5, 0.75 and 1.
      info.m_idx = 0;
      info.m_draw->setAlpha(0);
      m_aniArr.assign(kFadeSteps, rt::Point{});
    } else {
      rt::Graphics& g = info.m_draw->graphics();
      g.clear();
      g.lineStyle(info.m_thick, m_focusColor, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Round);
      g.moveTo(info.m_dirs[0].x, info.m_dirs[0].y);
      for (std::size_t i = 1; i < info.m_dirs.size(); ++i) {
        const rt::Point a = info.m_dirs[i - 1], b = info.m_dirs[i];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const int steps = segmentSteps(len, m_maxLen);
        // The last step lands exactly on the segment's end: from x 0 to 30 in 3 steps the pen
        // stops at 10, 20 and 30. A segment of no length adds nothing.
        for (int s = 1; s <= steps; ++s)
          m_aniArr.push_back({a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps});
      }
    }
  } else if (m_aniArr.empty()) {
    // Reached on the second tick of a stroke whose centre points all coincide: with nothing to
    // trace it is finished without the hold.
    return true;
  }
  const int entries = static_cast<int>(m_aniArr.size());
  bool done = false;
  if (info.m_idx < entries) {
    if (info.m_dirs.size() <= 1) info.m_draw->setAlpha(static_cast<double>(info.m_idx + 1) / entries);
    else info.m_draw->graphics().lineTo(m_aniArr[info.m_idx].x, m_aniArr[info.m_idx].y);
  } else if (info.m_idx >= entries + kHold) {
    done = true;
  }
  if (!done) ++info.m_idx;
  return done;
}

void VLStroke::drawFill(MyInfo& info, std::uint32_t color) {
  // Undoes a fade that may have been cut short. Whichever branch follows, m_idx ends at 0 or more,
  // marking the stroke as begun.
  info.m_draw->setAlpha(1);
  rt::Graphics& g = info.m_draw->graphics();
  g.clear();
  if (info.m_dirs.size() >= 2) {
    g.lineStyle(info.m_thick, color, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Round);
    g.moveTo(info.m_dirs[0].x, info.m_dirs[0].y);
    for (std::size_t i = 1; i < info.m_dirs.size(); ++i) g.lineTo(info.m_dirs[i].x, info.m_dirs[i].y);
    info.m_idx = static_cast<int>(info.m_dirs.size());
  } else if (info.m_dirs.size() == 1) {
    g.beginFill(color);
    // A single centre point is drawn as a dot as wide as the pen.
    g.drawCircle(info.m_dirs[0].x, info.m_dirs[0].y, info.m_thick / 2.0);
    g.endFill();
    info.m_idx = 1;
  } else {
    // Without centre points the outline itself is painted; the mask trims the border line to the
    // shape.
    g.lineStyle(10, color);
    g.beginFill(color);
    g.moveTo(info.m_lines[0].x, info.m_lines[0].y);
    for (std::size_t i = 1; i < info.m_lines.size(); ++i) g.lineTo(info.m_lines[i].x, info.m_lines[i].y);
    g.lineTo(info.m_lines[0].x, info.m_lines[0].y);
    g.endFill();
    info.m_idx = 0;
  }
}

void VLStroke::drawToIdx(int k) {
  for (int i = 0; i < static_cast<int>(m_infos.size()); ++i) {
    MyInfo& s = m_infos[i];
    // k is an index, so exactly k strokes end up finished; from k on they are blank and at -1,
    // ready for animate to begin them.
    if (i < k) {
      drawFill(s, m_color);
    } else {
      s.m_draw->graphics().clear();
      s.m_draw->setAlpha(1);
      s.m_idx = -1;
    }
  }
}

}  // namespace vela
