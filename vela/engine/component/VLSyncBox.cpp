/*
 * Keeps a scrolling script of timed lines in step with a media player. load turns m_syncs into
 * paragraphs of one text flow, and playTimeChanged then picks the line for each time report, moves
 * the focus look and recomposes. A running piece effect comes first there, then a pending gap
 * skip, a line lent to a popup page, a tapped line, and last a search through the lines. The
 * effect, tap, focus and lent indexes point into m_syncs, with -1 for none, so replacing the lines
 * must reset or remap them. Delayed calls check that the box is alive, and those that carry a line
 * index also check m_generation.
 */
#include "vela/engine/component/VLSyncBox.h"

#include <algorithm>
#include <cmath>

#include "rt/text/TextLine.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/format/TextFormatMapping.h"
#include "vela/widgets/mplayer/base/MPRState.h"

namespace vela {

namespace {
// Together with this it forms the listener key; adding and removing the tap handler must use the
// same pair.
constexpr std::uint64_t kTapTag = 0x7a9;

// Searches depth first. A group without leaves does not end the search, which goes on with the
// next sibling; null means there is no leaf at all.
rt::FlowLeafElement* firstLeaf(const rt::FlowGroupElement& g) {
  for (const auto& c : g.children()) {
    if (auto* sub = dynamic_cast<rt::FlowGroupElement*>(c.get())) {
      if (auto* l = firstLeaf(*sub)) return l;
    } else if (auto* l = dynamic_cast<rt::FlowLeafElement*>(c.get())) {
      return l;
    }
  }
  return nullptr;
}

rt::FlowLeafElement* lastLeaf(const rt::FlowGroupElement& g) {
  for (auto it = g.children().rbegin(); it != g.children().rend(); ++it) {
    if (auto* sub = dynamic_cast<rt::FlowGroupElement*>(it->get())) {
      if (auto* l = lastLeaf(*sub)) return l;
    } else if (auto* l = dynamic_cast<rt::FlowLeafElement*>(it->get())) {
      return l;
    }
  }
  return nullptr;
}

// The far edges are compared, not the widths: x 10 width 20 and x 25 width 30 give x 10 width 45.
rt::Rectangle unite(const rt::Rectangle& a, const rt::Rectangle& b) {
  const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

rt::Rectangle grow(rt::Rectangle r, double d) { return {r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d}; }

bool showsEng(const std::string& lang) { return lang == VLConfig::SCRIPT_ENGKOR || lang == VLConfig::SCRIPT_ENG; }
bool showsKor(const std::string& lang) { return lang == VLConfig::SCRIPT_ENGKOR || lang == VLConfig::SCRIPT_KOR; }
}  // namespace

VLSyncBox::VLSyncBox(IScriptElement* element) : m_element(element) {
  auto style = VLStyle::parseString("");
  style->setStyle(VLStyle::ST_overflowY, "auto");
  // Horizontal scrolling is not allowed because the text is composed to the box's width; just the
  // height can overflow.
  m_scroller = VLScroller::getInstance(*style, false, true, false);
  if (m_scroller) addChild(m_scroller);
}

VLSyncBox::~VLSyncBox() {
  *m_alive = false;
  // The tap handlers capture this, and lines are shared objects that others may still hold.
  listenLines(false);
  for (auto& l : m_syncs) l->clear();
  if (m_timer_e) m_timer_e->stop();
}

std::shared_ptr<rt::DisplayObjectContainer> VLSyncBox::contentContainer() {
  return m_scroller ? std::static_pointer_cast<rt::DisplayObjectContainer>(m_scroller->contentBox()) : nullptr;
}

// --- settings read from the element ---------------------------------------------------------

bool VLSyncBox::lowered() const {
  // True when gaps are skipped and the "front" effect starts by itself instead of on a tap;
  // volumeRule then begins with a very low volume.
  return m_element && m_element->scriptSkipTime() > 0 && m_element->scriptEffect() == "front" && !m_element->click_ef();
}

std::uint32_t VLSyncBox::repeatCnt() const {
  // After a tap the element's own count wins over the global one. Callers test for more than 1, so
  // 0 and 1 both mean a single pass.
  if (m_isClickPlay && m_element && m_element->clickPlayPiece() > 0) return m_element->clickPlayPiece();
  return VLConfig::scriptRepeatCnt > 0 ? static_cast<std::uint32_t>(VLConfig::scriptRepeatCnt) : 0;
}

bool VLSyncBox::inRange(const VLSyncObj& l) const {
  MediaPlayer* p = player();
  if (!p) return false;
  // The end time alone decides. In a range from 1000 to 5000 a line from 500 to 1200 counts, and
  // so does one ending at 5000, but not one ending at 1000.
  return l.etime() > p->starttime() && l.etime() <= p->endtime();
}

void VLSyncBox::playFromAbs(double t) {
  // Line times are absolute while playFrom counts from the start of the range: with a start of
  // 10000, t = 12500 becomes 2500.
  if (MediaPlayer* p = player()) p->playFrom(t - p->starttime(), -1, 1);
}

void VLSyncBox::volumeRule() {
  MediaPlayer* p = player();
  if (!p) return;
  // m_volume holds a state as well as a level: 0 or more is a saved volume to bring back, -100
  // means this rule has lowered the sound from 1, and -1 means nothing is pending.
  if (lowered()) {
    p->setVolume(0.01);
    m_volume = -100;
    return;
  }
  if (m_volume >= 0) p->setVolume(m_volume);
  else if (m_volume == -100) p->setVolume(1);
  m_volume = -1;
}

void VLSyncBox::restoreVolume() {
  MediaPlayer* p = player();
  if (p) {
    if (m_volume == -100) p->setVolume(1);
    else if (m_volume >= 0) p->setVolume(m_volume);
  }
  // Reset even without a player, so an old saved level is not applied to a later one.
  m_volume = -1;
}

// A line ending after t is used exactly when it lies outside the range; every other is used.
void VLSyncBox::remarkFrom(double t) {
  for (auto& l : m_syncs) l->setActivity_use(l->etime() > t ? !inRange(*l) : true);
}

// --- lines ------------------------------------------------------------------------------------

void VLSyncBox::listenLines(bool on) {
  for (auto& l : m_syncs) {
    // Removed first, so calling this twice does not leave two handlers on a line.
    l->removeEvent(rt::ListenerKey{this, kTapTag});
    if (!on) continue;
    // The handler keeps the line's address and looks up its index at the tap, because
    // durationChange can drop lines and shift the indexes.
    VLSyncObj* raw = l.get();
    l->addEvent(rt::ListenerKey{this, kTapTag}, [this, raw](rt::Event& e) {
      e.preventDefault();
      for (std::size_t i = 0; i < m_syncs.size(); ++i)
        if (m_syncs[i].get() == raw) tapLine(static_cast<int>(i));
    });
  }
}

void VLSyncBox::forgetLine(VLSyncObj& l) {
  l.removeEvent(rt::ListenerKey{this, kTapTag});
  l.clear();
  // The page slot must not keep driving its popups from a line that is gone.
  if (VLBody* body = m_element ? m_element->ownerBody() : nullptr; body && body->syncObj() == &l)
    body->setSyncObj(nullptr);
}

// The lines are released but stay in m_syncs; the caller has to replace or clear the vector
// afterwards.
void VLSyncBox::dropLines() {
  for (int i = static_cast<int>(m_syncs.size()) - 1; i >= 0; --i) forgetLine(*m_syncs[static_cast<std::size_t>(i)]);
}

void VLSyncBox::setSyncs(VLSyncObjs lines) {
  // Tap retries and repeats still waiting in the delay pool carry the old number and will drop
  // out.
  ++m_generation;
  // Read before the old lines are cleared. Running downwards leaves the lowest focused index, and
  // load gives the focus to the new line at that position.
  for (int i = static_cast<int>(m_syncs.size()) - 1; i >= 0; --i)
    if (m_syncs[static_cast<std::size_t>(i)]->focused()) m_focusedIdx = i;
  dropLines();
  m_syncs = std::move(lines);
  load();
}

int VLSyncBox::lineIndex(const IPageSyncLine* line) const {
  for (std::size_t i = 0; i < m_syncs.size(); ++i)
    if (m_syncs[i].get() == line) return static_cast<int>(i);
  return -1;
}

bool VLSyncBox::setFocusAt(int i, bool focused) {
  if (!validIdx(i)) return false;
  // The result says whether the look changed, which callers use to decide on recomposing.
  return m_syncs[static_cast<std::size_t>(i)]->setFocus(focused, m_formats);
}

// --- building ---------------------------------------------------------------------------------

void VLSyncBox::clear() {
  listenFlow(false);
  removeAreas();
  VLScriptBase::clear();
}

void VLSyncBox::destory() {
  listenFlow(false);
  removeAreas();
}

void VLSyncBox::load() {
  clear();
  volumeRule();
  const std::string lang = viewLang();
  m_viewEng = showsEng(lang);
  m_viewKor = showsKor(lang);
  // Off the stage or without a flow format nothing is built, so load has to run again when these
  // are there.
  if (m_syncs.empty() || !m_format_flow || !onStage()) return;
  if (!m_flow) m_flow = std::make_shared<rt::TextFlow>();
  listenFlow(true);

  // Saved before the reset; the loop below sets m_focusedIdx again from the line that reports
  // itself focused.
  const int k = m_focusedIdx;
  m_focusedIdx = -1;
  m_skipTime = -1;
  _clearEffect();
  m_loop = 1;
  m_isSeeking = false;

  const bool vertical = m_format_flow->blockProgression == rt::BlockProgression::RL;
  // With both languages shown, the margin between a text and its translation shrinks to a quarter,
  // for example 12 to 3, so the pair reads as one block. In vertical text the blocks run right to
  // left, so the left and right margins play that part.
  rt::TextFormat paraEng = m_format_para, paraKor = m_format_para;
  if (vertical) {
    if (m_viewEng && m_viewKor && paraEng.marginRight.value_or(0) > 0) paraEng.marginRight = *paraEng.marginRight / 4;
    if (m_viewEng && m_viewKor && paraKor.marginLeft.value_or(0) > 0) paraKor.marginLeft = *paraKor.marginLeft / 4;
  } else {
    if (m_viewEng && m_viewKor && paraEng.marginBottom.value_or(0) > 0) paraEng.marginBottom = *paraEng.marginBottom / 4;
    if (m_viewEng && m_viewKor && paraKor.marginTop.value_or(0) > 0) paraKor.marginTop = *paraKor.marginTop / 4;
  }
  const std::string split = m_element && !m_element->scriptEffect().empty() ? m_element->splitWord() : "";
  static const VLSpeakerInfo noSpeaker;
  const VLSpeakerInfo& speaker = m_element ? m_element->speakerInfo() : noSpeaker;
  const bool trEf = m_element && m_element->translation_ef();

  // The paragraphs gather in a division that joins the flow once: a paragraph added to the
  // flow itself would cost a walk over every paragraph before it.
  auto lines = rt::makeElement<rt::DivElement>();
  std::shared_ptr<rt::ParagraphElement> pEng, pKor;
  // A paragraph stays open until a line with lineBreak closes it. If A has no break and B has one,
  // A and B share a paragraph with two spaces between them, and C starts a new one. Both languages
  // break at the same lines, so their paragraphs stay paired.
  bool openEng = true, openKor = true;
  for (std::size_t i = 0; i < m_syncs.size(); ++i) {
    auto& l = *m_syncs[i];
    l.load(m_viewEng, m_viewKor, static_cast<int>(i) == k, m_formats, speaker, split, trEf);
    if (m_viewEng) {
      if (openEng) {
        pEng = rt::makeElement<rt::ParagraphElement>();
        pEng->setFormat(paraEng);
        lines->addChild(pEng);
      }
      pEng->addChild(l.link_eng());
      if (!l.lineBreak()) {
        auto s = rt::makeElement<rt::SpanElement>("  ");
        s->setFormat(m_formats.normal);
        pEng->addChild(s);
      }
      openEng = l.lineBreak();
    }
    if (m_viewKor) {
      if (openKor) {
        pKor = rt::makeElement<rt::ParagraphElement>();
        pKor->setFormat(paraKor);
        lines->addChild(pKor);
      }
      pKor->addChild(l.link_kor());
      if (!l.lineBreak()) {
        auto s = rt::makeElement<rt::SpanElement>("  ");
        s->setFormat(m_formats.normal_kor);
        pKor->addChild(s);
      }
      openKor = l.lineBreak();
    }
    if (l.focused()) m_focusedIdx = static_cast<int>(i);
  }
  m_flow->addChild(lines);
  listenLines(true);
  m_flow->setFormat(*m_format_flow);
  resize(m_width, m_height);
  // With a focused line the view is left to _scrollToIdx; without one the script starts at the
  // top.
  if (k < 0 && m_scroller) m_scroller->scroll(0, 0, false, true);
}

void VLSyncBox::resize(double width, double height) {
  // The size is stored before the checks, so a load that runs later can lay out with it.
  m_width = width;
  m_height = height;
  if (width == 0 || height == 0 || !onStage() || !m_flow || !m_scroller) return;
  if (!m_textLayer) {
    m_textLayer = rt::make<rt::Sprite>();
    m_scroller->contentBox()->addChildAt(m_textLayer, 0);
  }
  // A new area is made when the flow is not attached to the present one; otherwise changing the
  // width is enough.
  if (!m_area || m_flow->area() != m_area.get()) {
    m_area = std::make_shared<rt::CompositionArea>(m_textLayer, width, rt::CompositionArea::UNLIMITED);
    m_flow->setArea(m_area);
  } else {
    m_area->setCompositionSize(width, rt::CompositionArea::UNLIMITED);
  }
  // The view must have its new size before _scrollToIdx asks whether the content overflows.
  m_scroller->resizeMe(width, height);
  m_flow->compose();
}

void VLSyncBox::flowUpdated() {
  updateBoxes();
  _scrollToIdx(m_focusedIdx);
}

void VLSyncBox::recompose() {
  if (!m_flow) return;
  if (onStage()) {
    m_flow->compose();
  } else if (!m_recomposeOnStage) {
    // The flag keeps several calls made off the stage down to one listener and one composition.
    m_recomposeOnStage = true;
    m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, this, &VLSyncBox::onAddedForRecompose);
  }
}

void VLSyncBox::onAddedForRecompose(rt::Event& e) {
  if (e.target() != this) return;
  removeEventListener(rt::Event::ADDED_TO_STAGE, this, &VLSyncBox::onAddedForRecompose);
  m_recomposeOnStage = false;
  if (m_flow) m_flow->compose();
}

void VLSyncBox::_scrollToIdx(int i) {
  if (!m_scroller) return;
  if (m_flow && m_area) {
    const rt::Rectangle c = m_area->contentBounds();
    // Done even for an index of -1, because isOverflow and the scroll range depend on the composed
    // size.
    m_scroller->resizedContentBnd(c.x + c.width, c.y + c.height);
  }
  if (!m_scroller->isOverflow() || !validIdx(i) || !m_flow) return;
  // Finds the first and last leaf of a line in the languages shown. An empty text is replaced by
  // the other language's, so a line without a translation can still be located.
  auto ends = [&](const VLSyncObj& l, rt::FlowLeafElement*& first, rt::FlowLeafElement*& last) {
    first = last = nullptr;
    if (!l.link_eng() || !l.link_kor()) return false;
    const bool engEmpty = l.link_eng()->numChildren() == 0, korEmpty = l.link_kor()->numChildren() == 0;
    if (m_viewEng) first = firstLeaf(engEmpty ? *l.link_kor() : *l.link_eng());
    else first = firstLeaf(*l.link_kor());
    if (m_viewKor) last = lastLeaf(korEmpty ? *l.link_eng() : *l.link_kor());
    else last = lastLeaf(*l.link_eng());
    return first && last;
  };
  auto lineOfLast = [&](rt::FlowLeafElement* leaf) -> std::shared_ptr<rt::TextLine> {
    if (!leaf || leaf->getTextFlow() != m_flow.get()) return nullptr;
    const int start = leaf->getAbsoluteStart();
    // The last position may have no composed line, so the search steps back to the leaf's start:
    // start 10 and length 5 tries 14 down to 10. An empty leaf tries its start alone.
    for (int pos = start + std::max(leaf->textLength(), 1) - 1; pos >= start; --pos)
      if (auto line = m_flow->findLineAtPosition(pos)) return line;
    return nullptr;
  };
  rt::FlowLeafElement *first = nullptr, *last = nullptr;
  if (!ends(*m_syncs[static_cast<std::size_t>(i)], first, last)) return;
  if (first->getTextFlow() != m_flow.get()) return;
  auto firstLine = m_flow->findLineAtPosition(first->getAbsoluteStart());
  auto lastLine = lineOfLast(last);
  std::shared_ptr<rt::TextLine> nextLine;
  if (validIdx(i + 1)) {
    rt::FlowLeafElement *nf = nullptr, *nl = nullptr;
    if (ends(*m_syncs[static_cast<std::size_t>(i + 1)], nf, nl)) nextLine = lineOfLast(nl);
  } else {
    // The last script line has no successor, so the wider rectangle is the same as its own.
    nextLine = lastLine;
  }
  if (!firstLine || !lastLine || !firstLine->isValid() || !lastLine->isValid()) return;
  auto* space = m_scroller->contentBox().get();
  const rt::Rectangle lineBox = unite(firstLine->boundsIn(space), lastLine->boundsIn(space));
  const rt::Rectangle wide =
      nextLine && nextLine->isValid() ? unite(firstLine->boundsIn(space), nextLine->boundsIn(space)) : lineBox;
  // The line itself is the primary rectangle; the one reaching to the end of the next line is
  // secondary, so the coming text can be shown too.
  m_scroller->scrollToBnd(grow(lineBox, 5), grow(wide, 5));
}

// --- time reports -----------------------------------------------------------------------------

VLSyncObj* VLSyncBox::playTimeChanged() {
  MediaPlayer* p = player();
  // Reports during a seek are ignored until playSeekChanged clears the flag; they would otherwise
  // move the focus and open popups on the way.
  if (!m_element || !p || m_isSeeking) return nullptr;
  const double t = p->currentTime();
  // Line times are compared with a, while t is compared with the last report to notice a jump
  // back.
  const double a = p->currentTime_real();
  if (m_syncs.empty()) {
    m_lastPlayerTime = t;
    restoreVolume();
    return nullptr;
  }
  // A running effect takes the time for itself. The search below is skipped, so the focus cannot
  // move off its line.
  if (m_effectIdx >= 0) {
    VLSyncObj* line = validIdx(m_effectIdx) ? m_syncs[static_cast<std::size_t>(m_effectIdx)].get() : nullptr;
    if (line) line->playerTime(a);
    restoreVolume();
    return line;
  }
  if (m_skipTime >= 0) {
    const double s = m_skipTime;
    // A skip to s is pending. If T were 200 and s 8000, a report at 7000 asks once more for 7900,
    // one at 7900 waits without a line, and one at 8000 ends the skip and goes on below.
    if (s - a > T) {
      std::weak_ptr<bool> alive = m_alive;
      DelayPool::addDelay([this, alive, s] {
        if (!alive.expired()) playFromAbs(s - T / 2);
      }, 1);
      m_skipTime = -1;
    } else if (s - a > 0) {
      m_lastPlayerTime = t;
      restoreVolume();
      return nullptr;
    } else {
      m_skipTime = -1;
    }
  }
  bool changed = false;
  if (validIdx(m_commonIdx)) {
    VLSyncObj* lent = m_syncs[static_cast<std::size_t>(m_commonIdx)].get();
    // The lent line stays the result while the page uses it. After that it is let go at the first
    // report outside its times, and the normal search resumes with the next report.
    if (!m_commonUse && (a < lent->stime() || a > lent->etime())) {
      m_commonIdx = -1;
      m_lastPlayerTime = t;
      if (onStage() && lent->setFocus(false, m_formats)) recompose();
    }
    restoreVolume();
    return lent;
  }
  const int prev = m_focusedIdx;
  m_focusedIdx = -1;
  const bool multimedia = m_element->isMultimediaPlayer();
  // Time ran backwards, so lines in range ending after a become unused again and can start their
  // effects or popups once more.
  if (t < m_lastPlayerTime) remarkFrom(a);

  VLSyncObj* result = nullptr;
  bool started = false;
  // Changes are gathered so that the flow is composed once at the end, not once a line.
  auto look = [&](int i, bool focused) {
    if (onStage() && setFocusAt(i, focused)) changed = true;
  };
  if (validIdx(m_clickIdx)) {
    VLSyncObj& L = *m_syncs[static_cast<std::size_t>(m_clickIdx)];
    if (a > L.etime()) {
      const std::uint32_t rc = repeatCnt();
      // m_loop counts the passes including the first: with rc = 3 it goes 1, 2, 3 and the line
      // plays three times.
      if (rc > 1 && m_loop < rc) {
        ++m_loop;
        _playIdx(m_clickIdx);
      } else {
        const int li = m_clickIdx;
        m_clickIdx = -1;
        m_isClickPlay = false;
        if (multimedia && !L.activities().empty() && !L.activity_use()) {
          if (_treatEmbeds(L)) {
            m_focusedIdx = li;
            look(li, true);
          } else {
            look(li, false);
          }
        } else {
          m_focusedIdx = prev;
          // With a piece count set on the element, playback stops after the tapped line instead of
          // running into the next one.
          if (m_element->clickPlayPiece() > 0) p->pause();
        }
      }
    } else {
      // A time before the line's start lands here too, so the tapped line keeps the focus until
      // the seek has reached it.
      m_focusedIdx = m_clickIdx;
      if (prev != m_clickIdx) {
        look(m_clickIdx, true);
        look(prev, false);
      }
      result = &L;
    }
  } else {
    const double s = m_element->scriptSkipTime();
    int next = -1;
    const bool effectsOnTap = m_element->click_ef();
    for (std::size_t n = 0; n < m_syncs.size(); ++n) {
      const int i = static_cast<int>(n);
      VLSyncObj& l = *m_syncs[n];
      if (s > 0 && next < 0 && l.stime() > a) next = i;
      if (result) {
        // The loop does not stop at the match, because later lines may still show an old focus.
        look(i, false);
      } else if (l.stime() <= a && a < l.etime()) {
        const std::uint32_t rc = repeatCnt();
        // A newly entered line that should repeat is treated like a tapped one, which hands the
        // counting to the branch above.
        if (rc > 1 && (m_lastPlayerTime == 0 || i != prev)) {
          m_loop = 1;
          m_clickIdx = i;
        }
        m_focusedIdx = i;
        result = &l;
        look(i, true);
        if (m_element->isAudio() && !effectsOnTap) {
          if (_startEffect(i, false, 0)) {
            started = true;
            m_clickIdx = -1;
            m_isClickPlay = false;
          } else {
            // Left unused so that its popup can still open when the line ends.
            l.setActivity_use(false);
          }
        } else {
          l.setActivity_use(false);
        }
      } else if (a >= l.etime()) {
        if (multimedia && !l.activities().empty() && !l.activity_use()) {
          // The popup opens shortly after the line's end; after a jump far ahead, the lines jumped
          // over do not open theirs.
          if (a - l.etime() < 2 * T && _treatEmbeds(l)) {
            result = &l;
            m_focusedIdx = i;
            look(i, true);
          } else {
            look(i, false);
          }
        } else {
          l.setActivity_use(true);
          look(i, false);
        }
      } else {
        look(i, false);
      }
    }
    if (s > 0 && !result && next >= 0 && p->playing()) {
      // The silence before the next line is measured from the end of the line before it, or from
      // the start of the range. With s = 3000, an end at 5000 and a start at 9000 give 4000, so
      // playback jumps close to 9000.
      const double from = next == 0 ? p->starttime() : m_syncs[static_cast<std::size_t>(next - 1)]->etime();
      const double to = m_syncs[static_cast<std::size_t>(next)]->stime();
      if (to - from > s) {
        m_skipTime = to;
        playFromAbs(to - T / 2);
        started = true;
      }
    }
  }
  // The check for a negative m_volume stops a second pass from saving the lowered 0.01 as the real
  // volume. At -100 the sound is already low, so 1 is saved.
  if (started && m_element->scriptEffect() == "front" && !m_element->click_ef() && m_volume < 0) {
    m_volume = m_volume == -100 ? 1 : p->volume();
    p->setVolume(0.01);
  }
  if (changed) recompose();
  m_lastPlayerTime = t;
  return result;
}

void VLSyncBox::stateChanged(const std::string& state) {
  if (state == MPRState::PAUSED) {
    // A pause drops a pending gap skip, so resuming does not jump.
    m_skipTime = -1;
    if (m_effectIdx >= 0) {
      m_focusedIdx = m_effectIdx;
    } else {
      const std::uint32_t rc = repeatCnt();
      // A line still repeating stays the tapped line: its repeats go on after resuming.
      if (rc > 1 && m_loop < rc) m_clickIdx = m_focusedIdx;
      else m_clickIdx = -1;
    }
  } else if (state == MPRState::PLAYING) {
    if (m_volume >= 0 && player()) player()->setVolume(m_volume);
    m_volume = -1;
  }
}

void VLSyncBox::durationChange() {
  m_loop = 1;
  m_isSeeking = false;
  m_skipTime = -1;
  m_focusedIdx = -1;
  m_clickIdx = -1;
  m_isClickPlay = false;
  volumeRule();
  _clearEffect();
  MediaPlayer* p = player();
  if (!p) return;
  const double rs = p->starttime(), re = p->endtime();
  VLSyncObjs kept;
  PopupPointList points;
  bool dropped = false;
  for (std::size_t i = 0; i < m_syncs.size(); ++i) {
    auto& l = m_syncs[i];
    const bool last = i + 1 == m_syncs.size();
    // A line must lie wholly inside the range, except that the last one may run over its end and
    // is cut below.
    if (l->stime() >= rs && (l->etime() <= re || (last && l->stime() < re))) {
      if (l->etime() >= re) {
        // The line now ends before the range does: 5000 gives 4999 and 5000.5 gives 5000.
        const double e = std::floor(re - 0.001);
        l->setEtime(e > 0 ? static_cast<std::uint32_t>(e) : 0u);
      }
      l->setActivity_use(false);
      if (l->point()) points.push_back(l->point());
      kept.push_back(l);
    } else {
      dropped = true;
      if (m_element && m_element->ownerBody()) l->setBaseBody(m_element->ownerBody(), false);
      forgetLine(*l);
    }
  }
  m_syncs = std::move(kept);
  p->addPopupPoint(points);
  // Without dropped lines the flow still matches m_syncs and need not be rebuilt.
  if (dropped) load();
}

void VLSyncBox::playSeekChanging() {
  // Noted before _clearEffect resets the index; playSeekChanged uses it to start a player that
  // stood still during the effect.
  m_effectCleared = m_effectIdx >= 0;
  if (m_effectCleared) _clearEffect();
  m_isSeeking = true;
}

void VLSyncBox::playSeekChanged(double t) {
  m_isSeeking = false;
  m_skipTime = -1;
  MediaPlayer* p = player();
  if (m_effectCleared && p && !p->playing()) {
    std::weak_ptr<bool> alive = m_alive;
    DelayPool::addDelay([this, alive] {
      if (!alive.expired() && player()) player()->play(true);
    }, 1);
  }
  // While a line is lent to a page, the tap state and the marks are left as they are.
  if (m_commonUse) return;
  if (m_syncs.empty()) return;
  m_clickIdx = -1;
  m_isClickPlay = false;
  _clearEffect();
  // Lines ending after the new position may act again, and the earlier ones count as done.
  remarkFrom(t);
}

// --- taps and playing -----------------------------------------------------------------------

void VLSyncBox::tapLine(int i) { _linkClick(i, 0, m_generation); }

void VLSyncBox::_linkClick(int i, int tries, std::uint64_t generation) {
  if (generation != m_generation) return;
  m_skipTime = -1;
  MediaPlayer* p = player();
  if (!m_element || !p || m_syncs.empty() || m_commonUse) return;
  if (!validIdx(i)) return;
  // Written as a negated comparison so that a duration that is not a number also counts as
  // unknown.
  if (!(p->duration() > 0)) {
    // The media's length is not known yet: load it and try again a little later, a limited
    // number of times, and never for lines that have been replaced since.
    if (tries >= MAX_TAP_RETRIES) return;
    p->load();
    std::weak_ptr<bool> alive = m_alive;
    DelayPool::addDelay([this, alive, i, tries, generation] {
      if (!alive.expired()) _linkClick(i, tries + 1, generation);
    }, 3);
    return;
  }
  VLSyncObj& L = *m_syncs[static_cast<std::size_t>(i)];
  bool tappedInRange = false;
  if (!inRange(L)) {
    // A line outside the range is marked as used and does not play.
    L.setActivity_use(true);
  } else {
    tappedInRange = true;
    const PlayerConfig* c = p->config();
    bool allowed = true;
    // The limits on moving through the media also hold for taps on the script: if forward moves
    // are barred at 4000, a line starting at 6000 is refused and one at 2000 plays.
    if (c && c->haveScript && c->viewScriptBox) {
      if (c->typeOfPosByMouse == PlayerConfig::CAN_NOT_ALL_DIR) allowed = false;
      else if (c->typeOfPosByMouse == PlayerConfig::CAN_NOT_NEXT_DIR && L.stime() > p->currentTime_real())
        allowed = false;
    }
    if (allowed) {
      m_loop = 1;
      // _startEffect refuses a line that is marked used, so the mark has to go first.
      L.setActivity_use(false);
      if (_startEffect(i, true, m_element->clickPlayPiece())) {
        _scrollToIdx(i);
      } else {
        // Set after _startEffect, which may clear it, and needed by repeatCnt to use the element's
        // own count.
        m_isClickPlay = true;
        _playIdx(i);
      }
    }
  }
  for (std::size_t n = 0; n < m_syncs.size(); ++n) {
    if (static_cast<int>(n) == i) continue;
    auto& l = *m_syncs[n];
    if (static_cast<int>(n) > i && tappedInRange) l.setActivity_use(!inRange(l));
    else l.setActivity_use(true);
  }
}

void VLSyncBox::_playIdx(int i) {
  if (!validIdx(i) || m_commonUse) return;
  _clearEffect();
  m_skipTime = -1;
  m_clickIdx = i;
  MediaPlayer* p = player();
  // A line that begins before the range plays from the range's start: 500 with a start of 1000
  // becomes 1000.
  if (p) playFromAbs(std::max<double>(m_syncs[static_cast<std::size_t>(i)]->stime(), p->starttime()));
}

// False means the script still has something going on: an effect, a repeat or a popup.
bool VLSyncBox::playCompleteOne() {
  m_skipTime = -1;
  if (!m_element || m_syncs.empty() || m_commonUse) return false;
  if (m_effectIdx >= 0) {
    if (validIdx(m_effectIdx)) m_syncs[static_cast<std::size_t>(m_effectIdx)]->playerCompleted();
    return false;
  }
  const std::uint32_t rc = repeatCnt();
  // The media can end before a report passes the last line's end, so its repeats are also
  // continued here.
  if (validIdx(m_clickIdx) && rc > 1 && m_loop < rc) {
    ++m_loop;
    std::weak_ptr<bool> alive = m_alive;
    const int idx = m_clickIdx;
    const std::uint64_t gen = m_generation;
    DelayPool::addDelay([this, alive, idx, gen] {
      if (!alive.expired() && gen == m_generation) _playIdx(idx);
    }, 3);
    return false;
  }
  MediaPlayer* p = player();
  if (m_element->isMultimediaPlayer() && p) {
    for (auto it = m_syncs.rbegin(); it != m_syncs.rend(); ++it) {
      if (!inRange(**it)) continue;
      // The last line in range is the one tried. With the range ending at 60000, a line ending at
      // 59700 may open its popup and one ending at 59400 may not.
      if (p->endtime() - (*it)->etime() < 500 && _treatEmbeds(**it)) return false;
      break;
    }
  }
  return true;
}

bool VLSyncBox::_treatEmbeds(VLSyncObj& L) {
  if (L.activities().empty() || L.activity_use() || m_commonIdx >= 0) return false;
  // Marked before the page is looked up, so further reports do not try again even if no page is
  // found.
  L.setActivity_use(true);
  L.setActivity_end(true);
  const auto link = L.activities().front();
  // The first activity is taken here, so the index already points to the one after it.
  L.setActivity_idx(1);
  VLBody* body = m_element ? m_element->ownerBody() : nullptr;
  if (!body) return false;
  if (m_element->isMultimediaPlayer()) body->setSyncObj(&L);
  VLPage* page = body->findEmbeds(link->idx());
  if (!page) return false;
  if (link->useCommon()) {
    VLActivity* act = page->activity();
    if (act && act->typeCode() == VLActivity::TYPE_SA) {
      VLPage* own = m_element->ownerPage();
      if (own && own->activity()) act->setContractions(own->activity()->contractions());
    }
    page->initCommon(true);
    m_commonUse = true;
    m_commonIdx = lineIndex(&L);
    // The line is lent before the page is asked; if the page declines, both fields are undone so
    // that playTimeChanged does not stay on this line.
    if (!page->setCommonSyncObj(&L, this, m_element->asElement())) {
      m_commonUse = false;
      m_commonIdx = -1;
      return false;
    }
  } else {
    m_commonUse = false;
    m_commonIdx = -1;
  }
  m_element->stopAt(-1);
  body->popupEmbed(page, true, link->unic());
  return true;
}

// --- script language ------------------------------------------------------------------------

std::string VLSyncBox::viewLang() const {
  // A language chosen through setViewLang wins over the player's configuration, which wins over
  // the global setting.
  if (m_viewLang) return *m_viewLang;
  MediaPlayer* p = player();
  if (p && p->config() && !p->config()->scriptViewLang.empty()) return p->config()->scriptViewLang;
  return VLConfig::scriptLanguage;
}

void VLSyncBox::setViewLang(const std::string& lang) {
  MediaPlayer* p = player();
  // Read before load, which clears the effect. It is restarted below just when the player is
  // playing or standing by.
  const int r = p && (p->playing() || p->standBy()) ? m_effectIdx : -1;
  m_viewLang = lang;
  load();
  if (p) p->setViewLang(lang);
  if (r >= 0 && validIdx(r)) {
    // The effect's line must be unused or _startEffect would refuse it; lines before it count as
    // done.
    for (std::size_t i = 0; i < m_syncs.size(); ++i)
      m_syncs[i]->setActivity_use(static_cast<int>(i) < r ? true : !inRange(*m_syncs[i]));
    _startEffect(r, true, 0);
  }
  VelaEvent e(VelaEvent::CHANGED_LANG);
  dispatchEvent(e);
}

void VLSyncBox::initViewLang() {
  MediaPlayer* p = player();
  const std::string want =
      p && p->config() && !p->config()->scriptViewLang.empty() ? p->config()->scriptViewLang : VLConfig::scriptLanguage;
  // Compared with the language in use, so an unchanged setting does not cost a rebuild.
  if (want != viewLang()) setViewLang(want);
}

void VLSyncBox::setViewKor(bool v) {
  const bool eng = showsEng(viewLang());
  // The other language is kept: switching Korean on beside English gives both, switching it off
  // leaves English, and without English nothing is shown.
  setViewLang(v && eng ? VLConfig::SCRIPT_ENGKOR : v ? VLConfig::SCRIPT_KOR : eng ? VLConfig::SCRIPT_ENG : VLConfig::SCRIPT_NONE);
}

void VLSyncBox::setViewEng(bool v) {
  const bool kor = showsKor(viewLang());
  setViewLang(kor && v ? VLConfig::SCRIPT_ENGKOR : kor ? VLConfig::SCRIPT_KOR : v ? VLConfig::SCRIPT_ENG : VLConfig::SCRIPT_NONE);
}

// --- reset and release ----------------------------------------------------------------------

void VLSyncBox::initSync() {
  // Rewinds the playing state but keeps the lines, the built text and the chosen language, unlike
  // uninit.
  m_loop = 1;
  m_isSeeking = false;
  m_lastPlayerTime = 0;
  m_clickIdx = -1;
  m_isClickPlay = false;
  m_skipTime = -1;
  m_focusedIdx = -1;
  _clearEffect();
  m_commonIdx = -1;
  m_commonUse = false;
  if (m_scroller) m_scroller->scroll(0, 0, false);
  for (auto& l : m_syncs) {
    l->setActivity_use(false);
    l->setActivity_end(false);
    l->setActivity_idx(0);
  }
}

void VLSyncBox::uninit() {
  // Raised first, so a tap or repeat still waiting finds another number and ends.
  ++m_generation;
  clear();
  m_width = m_height = 0;
  m_skipTime = -1;
  m_focusedIdx = -1;
  // Must come before dropLines, since it still works on the effect's line.
  _clearEffect();
  m_loop = 1;
  m_lastPlayerTime = 0;
  m_viewLang.reset();
  m_isSeeking = false;
  m_commonUse = false;
  m_commonIdx = -1;
  m_clickIdx = -1;
  m_isClickPlay = false;
  if (MediaPlayer* p = player()) p->setVolume(1);
  m_volume = -1;
  dropLines();
  m_syncs.clear();
}

// --- the piece-by-piece effect --------------------------------------------------------------

bool VLSyncBox::_startEffect(int i, bool seekBack, std::uint32_t clickPlayPiece) {
  // One effect at a time: the old line is stopped and loses its focus even if the new one is then
  // refused.
  _clearEffect();
  MediaPlayer* p = player();
  if (!onStage() || !m_element || !p) return false;
  const std::string effect = m_element->scriptEffect();
  if (effect != "front" && effect != "back") return false;
  if (!validIdx(i)) return false;
  VLSyncObj& line = *m_syncs[static_cast<std::size_t>(i)];
  if (line.activity_use() || !line.canEffect()) return false;
  // Marked as used so that a later report does not start the same effect again.
  line.setActivity_use(true);
  m_clickIdx = -1;
  m_isClickPlay = false;
  const double limit = m_element->limit_ef();
  if (!m_timer_e) {
    m_timer_e = std::make_shared<rt::Timer>(limit, 1);
  } else {
    // The timer is shared by the effects that follow one another and is set to the present limit
    // for each start.
    m_timer_e->setDelay(limit);
    m_timer_e->setRepeatCount(1);
  }
  VLStylePtr styleEf = m_element->style_ef();
  if (!styleEf) styleEf = m_element->style_focused();
  if (!styleEf) return false;
  const rt::TextFormat look = toTextLayoutFormat(*styleEf->getFormat());
  rt::TextFormat lookKor = look;
  if (m_element->translation_ef())
    if (VLStylePtr k = m_element->style_ef_kor()) lookKor = toTextLayoutFormat(*k->getFormat());
  // Set before the seek, so time reports from here on go to this line instead of the search.
  m_effectIdx = i;
  if (seekBack && effect == "back") playFromAbs(line.stime());
  std::weak_ptr<bool> alive = m_alive;
  line.startEffect(
      look, lookKor, m_formats, m_timer_e, [this, alive] { if (!alive.expired()) _effectUpdated(); },
      [this, alive](std::uint32_t cpp) { if (!alive.expired()) _effectComplete(cpp); },
      [this, alive](VLSyncObj& l) { if (!alive.expired()) _effectReset(l); }, clickPlayPiece);
  if (validIdx(m_focusedIdx) && m_focusedIdx != i) setFocusAt(m_focusedIdx, false);
  // A line already in focus loses it first, so that the focus is applied afresh now that the
  // effect has started.
  if (line.focused()) line.setFocus(false, m_formats);
  line.setFocus(true, m_formats);
  _effectUpdated();
  m_focusedIdx = i;
  return true;
}

void VLSyncBox::_effectComplete(std::uint32_t clickPlayPiece) {
  if (!m_element) return;
  if (!validIdx(m_effectIdx)) {
    m_effectIdx = -1;
    return;
  }
  // Counts the repeats as used up, so the line is not played again after its effect.
  m_loop = repeatCnt();
  VLSyncObj& line = *m_syncs[static_cast<std::size_t>(m_effectIdx)];
  // Cleared before a popup or a seek, because playTimeChanged would otherwise keep feeding the
  // finished effect.
  m_effectIdx = -1;
  if (m_element->isMultimediaPlayer() && !line.activities().empty()) {
    // The effect's start had marked the line as used, which would keep _treatEmbeds from opening
    // the popup.
    line.setActivity_use(false);
    if (_treatEmbeds(line)) return;
  }
  line.setActivity_use(true);
  MediaPlayer* p = player();
  if (!p) return;
  // After a tap with a piece count the player stays at rest; otherwise a player that stood still
  // goes on from the line's end.
  if (clickPlayPiece > 0) {
    if (p->playing()) p->pause();
  } else if (!p->playing()) {
    playFromAbs(line.etime());
  }
}

void VLSyncBox::_effectReset(VLSyncObj& line) {
  // Brings the focus look back on the line before the flow is composed again.
  line.setFocus(true, m_formats);
  _effectUpdated();
}

void VLSyncBox::_effectUpdated() { recompose(); }

void VLSyncBox::_clearEffect() {
  if (validIdx(m_effectIdx)) {
    VLSyncObj& line = *m_syncs[static_cast<std::size_t>(m_effectIdx)];
    line.stopEffect();
    line.setFocus(false, m_formats);
    _effectUpdated();
  }
  // Reset even when the index no longer fits m_syncs, so calling this twice does no harm.
  m_effectIdx = -1;
}

}  // namespace vela
