/*
 * Turns an activity's word list into draggable pieces, packs them into lines, and converts the
 * pieces' positions into a scored answer. Loading reads the gap and the correct answer, copies the
 * question's font, makes the pieces and may write the question text; the resize handler then lays
 * everything out. Pieces call back into the scoring method when they start or finish a move, and
 * it works from each piece's drop index. Restoring and resetting first send every piece home.
 * Delayed work is tied to a use counter, because banks are pooled and used again.
 */
#include "vela/engine/element/activity/VLPuzzleSrcBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rt/core/Event.h"
#include "rt/data/Json.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/component/VLPuzzleCorrect.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLPuzzleMove.h"
#include "vela/engine/element/activity/VLPuzzleSrcText.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace vela {

namespace {
// "pz-src-data" as words: a list, or a text holding one; anything else gives no words.
std::vector<std::string> wordsOf(const Json& v) {
  // Text that fails to parse becomes a null value, which is not an array, so the result is an
  // empty list and not an error. Entries that are not strings, such as numbers, are kept in their
  // text form.
  std::vector<std::string> out;
  Json list = v;
  if (v.is_string()) {
    auto parsed = rt::parseJson(v.get_ref<const std::string&>(), nullptr, {VLActivity::MAX_DATA_DEPTH});
    list = parsed ? *parsed : Json();
  }
  if (!list.is_array()) return out;
  for (const Json& w : list) out.push_back(w.is_string() ? w.get<std::string>() : StrUtil::textForm(w));
  return out;
}

// Without an activity the result is empty, which callers treat as "not set".
std::string textValue(const VLActivity* act, const char* key) {
  return act ? StrUtil::nteString(act->getValue(key), "") : "";
}
}  // namespace

VLPuzzleSrcBox::VLPuzzleSrcBox() = default;
VLPuzzleSrcBox::~VLPuzzleSrcBox() = default;

VLPage* VLPuzzleSrcBox::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

VLActivityText* VLPuzzleSrcBox::questionText() const {
  VLPage* p = page();
  return p ? dynamic_cast<VLActivityText*>(p->question_text()) : nullptr;
}

// The result stays below 1, so a random offset cannot reach the full spare width. The fallback
// divides by RAND_MAX + 1 in double for the same reason, and without overflowing an int.
double VLPuzzleSrcBox::random() const {
  if (VLPageHost::random) return std::clamp(VLPageHost::random(), 0.0, 0.999999);
  return double(std::rand()) / (double(RAND_MAX) + 1);
}

// Fails when the page refuses this bank as its word bank. The remembered bounds and piece count
// are cleared because a pooled bank still carries those of its last use.
SetupResult VLPuzzleSrcBox::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  if (VLPage* p = page(); p && !p->setPuzzle_box(this)) return SetupResult::fail("a page holds two word banks");
  m_gap_of_puzzle = 0;
  m_puzzles.clear();
  m_preBnd = {};
  m_preNum = 0;
  // A layout delayed by an earlier use holds the old number and so no longer matches.
  ++m_use;
  return {};
}

// The order matters: the font is copied into the bank's style before any piece is made, because
// each piece builds its text from a clone of that style.
bool VLPuzzleSrcBox::load() {
  VLPage* p = page();
  VLActivity* act = p ? p->activity() : nullptr;
  if (p) {
    p->initCorrectSound();
    p->initWrongSound();
  }
  m_gap_of_puzzle = act ? StrUtil::nteUInt(act->getValue(VLAttr::GAP_OF_PUZZLE), 0u) : 0u;
  m_corrects = act ? act->getCorrects() : Json::array();

  VLActivityText* q = questionText();
  if (q && q->style() && style()) {
    const VLStylePtr& qs = q->style();
    const std::string family = qs->getStyle(VLStyle::ST_fontFamily).value_or("");
    // The integer part of the size ("20px", "20.5" give 20).
    const std::string sizeText = qs->getStyle(VLStyle::ST_fontSize).value_or("");
    const std::int32_t whole =
        static_cast<std::int32_t>(StrUtil::nteFloat(sizeText.substr(0, sizeText.find_first_not_of("0123456789.")), 0));
    if (!family.empty()) style()->setStyle(VLStyle::ST_fontFamily, family);
    // Sizes below 8, including the 0 given by an unreadable size, leave the bank's own font size
    // in place.
    if (whole >= 8) style()->setStyle(VLStyle::ST_fontSize, std::to_string(whole) + "px");
    const bool vertical = qs->getStyle(VLStyle::ST_writingMode).value_or("") == "rl";
    style()->setStyle(VLStyle::ST_writingMode, vertical ? "rl" : "lr");
  }

  const std::vector<std::string> words = act ? wordsOf(act->getValue("pz-src-data")) : std::vector<std::string>{};
  if (!words.empty()) {
    const Json& corrects = m_corrects;
    const std::string src = q ? q->getDataSrc() : "";
    // With no question source and one answer entry per word, the words can be written into the
    // blanks in answer order. Words a, b, c with the answer 2, 3, 1 give the blanks b, c, a, and
    // so the markup "{b}  {c}  {a}".
    const bool correctOrder = src.empty() && corrects.size() == words.size();
    std::string w = "auto", h = "auto";
    const Json& bound = act->getValue(VLAttr::PUZZLE_SAME_BOUND);
    if (bound.is_object()) {
      const std::uint32_t bw = StrUtil::nteUInt(bound.contains("w") ? bound["w"] : Json(), 0u);
      const std::uint32_t bh = StrUtil::nteUInt(bound.contains("h") ? bound["h"] : Json(), 0u);
      // The common size counts only when both sides are positive; one side alone leaves both on
      // "auto".
      if (bw > 0 && bh > 0) {
        w = std::to_string(bw) + "px";
        h = std::to_string(bh) + "px";
      }
    }
    // In answer order the blanks start empty, and one whose entry names no word stays empty.
    // Otherwise the blanks take the words in bank order.
    std::vector<std::string> blankWords = correctOrder ? std::vector<std::string>(words.size()) : words;
    for (std::size_t i = 0; i < words.size(); ++i) {
      auto piece = VLPuzzleSrcText::getInstance(owner(), this, words[i], static_cast<std::uint32_t>(i + 1), w, h);
      if (!piece) continue;
      addPrevIcon(piece);
      m_puzzles.push_back(piece);
      piece->load();
      // A word fills only the first blank whose entry names it; the loop stops there.
      if (correctOrder)
        for (std::size_t k = 0; k < corrects.size(); ++k)
          if (StrUtil::nteInt(corrects[k], -1) == static_cast<std::int32_t>(i + 1)) {
            blankWords[k] = words[i];
            break;
          }
    }
    const bool anyWord = std::any_of(words.begin(), words.end(), [](const std::string& s) { return !s.empty(); });
    // A question with its own source is left alone, and a list of only empty words writes no text.
    if (q && src.empty() && anyWord) {
      std::string markup;
      for (std::size_t k = 0; k < blankWords.size(); ++k) markup += (k ? "  {" : "{") + blankWords[k] + "}";
      q->setTempSrc(markup);
    }
  }

  const bool started = VLElement::load();
  setBgLoaded(true);
  setIconLoaded(true);
  contentLoadComplete();
  return started;
}

// The list is moved out first, so code reached from a piece's release already finds the bank
// empty.
void VLPuzzleSrcBox::returnPieces() {
  auto pieces = std::move(m_puzzles);
  m_puzzles.clear();
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) (*it)->returnMe();
}

void VLPuzzleSrcBox::unload() {
  returnPieces();
  m_preBnd = {};
  m_preNum = 0;
  VLElement::unload();
}

// Dropping the stage listener stops a layout that has not been scheduled yet, and the new use
// number cancels one that has.
void VLPuzzleSrcBox::returnMe() {
  waitForStage(false);
  ++m_use;
  returnPieces();
  VLPooled::returnMe();
}

void VLPuzzleSrcBox::setFillters(const std::vector<rt::BitmapFilter>& filters) {
  for (auto& p : m_puzzles) p->setFillters(filters);
}

// Forgetting the old bounds makes the next layout a full one, since a bank with any size then
// differs from the empty rectangle.
void VLPuzzleSrcBox::changedGeomMatrix() {
  VLElement::changedGeomMatrix();
  m_preBnd = {};
}

void VLPuzzleSrcBox::myDrawBG() {
  // The pieces wear the background, the border and the paddings; the bank is only its area.
  const rt::Rectangle r = geom()->rect();
  graphics().clear();
  graphics().beginFill(0, 0);
  graphics().drawRect(0, 0, r.width, r.height);
  graphics().endFill();
}

// The pieces are placed before the base class does its own resize work.
rt::Point VLPuzzleSrcBox::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  layout();
  return VLElement::myResizeHandler(withChildren, naturalW, naturalH);
}

// Works in one of two ways. A change of size or piece count packs all pieces again; a mere move
// shifts them by the same distance, which keeps the random spacing the learner has already seen.
void VLPuzzleSrcBox::layout() {
  const rt::Rectangle outer = geom()->rect();
  const rt::Rectangle bnd = geom()->bounds();
  const double W = outer.width, H = outer.height;
  const double g = m_gap_of_puzzle;
  VLBackground* bg = background();
  VLElementGeom* gm = geom();
  // Gives a piece the bank's background, left border and paddings. It runs before the piece is
  // measured, because paddings can change its size.
  auto dress = [&](VLPuzzleSrcText& p) {
    if (bg && p.background()) p.background()->copy(bg);
    if (gm->brdL() && p.geom()->brdL()) {
      p.geom()->unshareBorders();  // the piece's other sides keep theirs
      p.geom()->brdL()->copy(gm->brdL().get());
      p.geom()->bordersChanged();
    }
    p.geom()->chgPadding(gm->paddingLeft(), gm->paddingRight(), gm->paddingTop(), gm->paddingBottom());
  };
  const bool full = bnd.width != m_preBnd.width || bnd.height != m_preBnd.height || m_puzzles.size() != m_preNum;
  if (full) {
    std::vector<MyLineInfo> lines;
    std::vector<double> slot(m_puzzles.size()), pw(m_puzzles.size()), ph(m_puzzles.size());
    for (std::size_t i = 0; i < m_puzzles.size(); ++i) {
      VLPuzzleSrcText& p = *m_puzzles[i];
      dress(p);
      const rt::Rectangle r = p.geom()->rect();
      pw[i] = r.width;
      ph[i] = r.height;
      // Without a gap a 40 wide piece gets a 60 wide slot. Its random offset below is under 0.5 *
      // 40 = 20, so it stays inside the slot.
      slot[i] = g == 0 ? POS_RATIO * r.width : r.width;
      const bool alone = !lines.empty() && slot[lines.back().idx] > W;
      // Lines fill greedily. With W = 200, a gap of 10 and widths 90, 80 and 50, the first two
      // make 90 + 80 + 10 = 180; the third would make 240, so it starts a new line.
      if (lines.empty() || alone || lines.back().width + slot[i] + g > W) {
        lines.push_back({i, 1, slot[i], ph[i]});
      } else {
        lines.back().length++;
        lines.back().width += slot[i] + g;
        lines.back().height = std::max(lines.back().height, ph[i]);
      }
    }
    const std::string hAlign = textValue(page() ? page()->activity() : nullptr, "text-align");
    const std::string vAlign = textValue(page() ? page()->activity() : nullptr, "vertical-align");
    std::vector<double> middles(lines.size());
    bool stacked = false;
    if (g > 0 && !vAlign.empty() && !lines.empty()) {
      double total = 0;
      for (const auto& l : lines) total += l.height;
      total += g * double(lines.size() - 1);
      if (total <= H && (vAlign == "top" || vAlign == "middle" || vAlign == "bottom")) {
        double start = vAlign == "top" ? 0 : vAlign == "middle" ? (H - total) / 2 : H - total;
        for (std::size_t k = 0; k < lines.size(); ++k) {
          middles[k] = start + lines[k].height / 2;
          start += lines[k].height + g;
        }
        stacked = true;
      }
    }
    if (!stacked) {
      const double n = double(lines.size());
      // Otherwise the height is split into equal bands with a line in the middle of each: H = 200
      // with two lines gives 50 and 150. With no lines the loop does not run, so nothing is
      // divided by zero.
      for (std::size_t k = 0; k < lines.size(); ++k) middles[k] = double(k) * H / n + H / (2 * n);
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const MyLineInfo& l = lines[k];
      double x = hAlign == "left" ? 0 : hAlign == "right" ? W - l.width : (W - l.width) / 2;
      for (std::size_t i = l.idx; i < l.idx + l.length; ++i) {
        VLPuzzleSrcText& p = *m_puzzles[i];
        double px;
        // A slot wider than the box is aligned by the piece's real width and gets no random
        // offset, which would push it further out.
        if (slot[i] > W) px = hAlign == "left" ? 0 : hAlign == "right" ? W - pw[i] : (W - pw[i]) / 2;
        else px = x + (g == 0 ? random() * 0.5 * pw[i] : 0);
        p.geom()->chgLeftTop(px, middles[k] - ph[i] / 2);
        p.changedGeomMatrix();
        p.resized();
        x += slot[i] + g;
      }
    }
  } else {
    // The shift is cut to whole pixels towards zero: 3.7 becomes 3 and -3.7 becomes -3.
    const double dx = std::trunc(bnd.x - m_preBnd.x), dy = std::trunc(bnd.y - m_preBnd.y);
    for (auto& pp : m_puzzles) {
      dress(*pp);
      if (dx != 0 || dy != 0) {
        const rt::Rectangle b = pp->geom()->bounds();
        pp->geom()->chgLeftTop(b.x + dx, b.y + dy);
        pp->changedGeomMatrix();
      }
      pp->resized();
    }
  }
  // Bounds are remembered only on stage. Off stage the old ones stay, and the layout runs again
  // once the bank has been added.
  if (stage()) {
    m_preBnd = bnd;
  } else {
    waitForStage(true);
  }
  m_preNum = m_puzzles.size();
}

// Connecting first drops the previous listener, so at most one is waiting. The listener also
// removes itself when it fires.
void VLPuzzleSrcBox::waitForStage(bool on) {
  m_stageKey.disconnect();
  if (!on) return;
  m_stageKey = addEventListener(rt::Event::ADDED_TO_STAGE, [this](rt::Event&) {
    m_stageKey.disconnect();
    std::weak_ptr<rt::DisplayObject> self = shared();
    const std::uint64_t use = m_use;
    // By the time the delay ends the bank may be gone, back in the pool or in use again. The weak
    // pointer, the pool check and the use number cover these three cases.
    DelayPool::addDelay([self, use] {
      auto s = std::static_pointer_cast<VLPuzzleSrcBox>(self.lock());
      if (s && s->m_use == use && !s->inPool()) s->myResizeHandler(false);
    }, 2);
  });
}

// --- answers ------------------------------------------------------------------------------------

void VLPuzzleSrcBox::puzzleDragEnd(bool isFinal) {
  // Entry k of the answer is the number of the piece in blank k + 1, or 0 for an empty blank.
  // Without an activity or a correct answer nothing is reported.
  VLPage* p = page();
  VLActivity* act = p ? p->activity() : nullptr;
  if (!act) return;
  const Json& correct = m_corrects;
  if (correct.empty()) return;
  std::vector<std::int32_t> answer(correct.size(), 0);
  VLActivityText* q = questionText();
  const auto blanks = q ? q->getVLBoxs() : std::vector<std::shared_ptr<VLBox>>{};
  for (auto& piece : m_puzzles) {
    if (piece->drop_idx() == 0) continue;
    const std::size_t t = piece->drop_idx() - 1;
    if (t >= answer.size()) continue;
    std::int32_t v = static_cast<std::int32_t>(piece->idx());
    const std::int32_t entry = StrUtil::nteInt(correct[t], -1);
    // Equal words are interchangeable. If blank 1 expects piece 1 "the" and piece 3, also "the",
    // lies there, the answer records 1 and compares as correct.
    if (v != entry && t < blanks.size() && StrUtil::trim(piece->text()) == StrUtil::trim(blanks[t]->text())) v = entry;
    answer[t] = v;
  }
  bool isCorrect = true, isAll = true;
  for (std::size_t k = 0; k < answer.size(); ++k) {
    const std::int32_t c = StrUtil::nteInt(correct[k], -1);
    // One empty blank that expects a piece makes the answer both incomplete and wrong, so the loop
    // can stop; the answer list is already built in full. An entry of 0 expects no piece, and an
    // empty blank matches it.
    if (c > 0 && answer[k] <= 0) {
      isCorrect = isAll = false;
      break;
    }
    if (answer[k] != c) isCorrect = false;
  }
  const std::string text = Json(answer).dump();
  if (isFinal) p->userInputs(text, isCorrect, isAll);
  else p->setUserInputsBeforeConfirm(text, isCorrect);
}

// All pieces go home first, so no mark of an earlier answer is left on a blank. The entries 2, 0,
// 1 then put piece 2 in blank 1, leave blank 2 empty and put piece 1 in blank 3. A value that is
// not a list just resets the bank.
void VLPuzzleSrcBox::inputAnswerList(const Json& entries) {
  for (auto& piece : m_puzzles) {
    piece->setLineThrough(false);
    piece->gotoOrigin();
  }
  if (!entries.is_array()) return;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::int32_t n = StrUtil::nteInt(entries[k], 0) - 1;
    if (n >= 0 && static_cast<std::size_t>(n) < m_puzzles.size()) m_puzzles[static_cast<std::size_t>(n)]->inputAnswer(k);
  }
}

void VLPuzzleSrcBox::initElement() {
  VLElement::initElement();
  for (auto& piece : m_puzzles) {
    // The strike-out set while showing the solution is not part of a piece's position, so it is
    // cleared separately.
    piece->setLineThrough(false);
    piece->gotoOrigin();
  }
}

void VLPuzzleSrcBox::viewCorrect(bool) {
  VLPage* p = page();
  VLActivity* act = p ? p->activity() : nullptr;
  VLActivityText* q = questionText();
  if (!act || !q) return;
  const Json& correct = m_corrects;
  const auto blanks = q->getVLBoxs();
  if (correct.empty() || blanks.empty()) return;
  std::string pos = textValue(act, "correct-position");
  // Any unknown or missing position counts as "top".
  if (pos != "bottom" && pos != "left" && pos != "right" && pos != "middle") pos = "top";
  const std::uint32_t color = VLPuzzleMove::correctionColor(act, VLAttr::CORRECT_COLOR, VLConfig::correctTextColor_eng);
  // In this mode no labels are made; each piece finds its own correct blank and glides there.
  if (pos == "middle") {
    for (auto& piece : m_puzzles) piece->viewCorrect(false);
    return;
  }
  for (std::size_t k = 0; k < blanks.size() && k < correct.size(); ++k) {
    const std::int32_t n = StrUtil::nteInt(correct[k], 0) - 1;
    if (n < 0 || static_cast<std::size_t>(n) >= m_puzzles.size()) continue;
    VLPuzzleSrcText& want = *m_puzzles[static_cast<std::size_t>(n)];
    if (!want.textFlow()) continue;
    VLPuzzleSrcText* o = VLPuzzleSrcText::occupantOf(*blanks[k]);
    // No label is needed when the blank holds the wanted piece or one with the same word. An empty
    // blank does get a label, with nothing to strike out.
    if (o == &want || (o && StrUtil::trim(o->text()) == StrUtil::trim(want.text()))) continue;
    if (o) o->setLineThrough(true);
    auto label = VLPuzzleCorrect::getInstance(want.copyTextFlow(), blanks[k], color, pos);
    q->addPzCorrect(label);
  }
}

}  // namespace vela
