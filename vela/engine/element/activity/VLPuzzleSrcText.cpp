/*
 * Moves one word piece between its bank and the blanks of the question, by drag or by tap. A move
 * lifts the piece onto the page's temporary layer, picks a target there, glides frame by frame,
 * and finally hands the piece to the question or back to the bank. The piece and its blank point
 * at each other, and both sides must be changed together through the occupy and free methods. The
 * bank is told provisionally when a move begins its glide, and finally on arrival if the learner
 * caused it.
 */
#include "vela/engine/element/activity/VLPuzzleSrcText.h"

#include <algorithm>
#include <cstdio>

#include "rt/core/Event.h"
#include "rt/display/Stage.h"
#include "vela/common/util/StrUtil.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLPuzzleMove.h"
#include "vela/engine/element/activity/VLPuzzleSrcBox.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/tfl/VLXhtmlParser.h"

namespace vela {

namespace {
// The mask keeps 24 bits, so the text always has seven characters and fits the buffer with its end
// mark: 255 gives "#0000FF".
std::string pieceHex6(std::int64_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}
}  // namespace

VLPuzzleSrcText::VLPuzzleSrcText() = default;
VLPuzzleSrcText::~VLPuzzleSrcText() = default;

// Gives null when the blank has no mark, when the mark is of another type, or when the piece no
// longer exists. The returned pointer does not keep the piece alive.
VLPuzzleSrcText* VLPuzzleSrcText::occupantOf(const VLBox& blank) {
  if (auto* w = std::any_cast<std::weak_ptr<VLPuzzleSrcText>>(&blank.relatedObj)) return w->lock().get();
  return nullptr;
}

std::shared_ptr<VLPuzzleSrcText> VLPuzzleSrcText::getInstance(VLContainer* owner, VLPuzzleSrcBox* bank,
                                                              const std::string& word, std::uint32_t number,
                                                              const std::string& width, const std::string& height) {
  auto& pool = freeList();
  std::shared_ptr<VLPuzzleSrcText> e;
  if (!pool.empty()) {
    e = std::move(pool.back());
    pool.pop_back();
  } else {
    e = std::make_shared<VLPuzzleSrcText>();
  }
  // This must come before init, because on failure returnMe does nothing for a piece still flagged
  // as pooled.
  e->setInPool(false);
  // The piece has no node in the page's data, so one is built here with a unique id and the
  // requested size.
  XMLDocPtr doc = XMLUtil::getXMLByNodeName(TAG);
  pugi::xml_node node = doc->first_child();
  node.append_attribute("id").set_value(StrUtil::getUnic().c_str());
  node.append_attribute("style").set_value(("width:" + width + ";height:" + height).c_str());
  if (!e->init(node, owner).ok()) {
    e->returnMe();
    return nullptr;
  }
  e->_init(bank, word, number);
  return e;
}

// Clears what a pooled piece kept from its last use. The bank is set first, because the page, the
// activity and the background setting are all reached through it.
void VLPuzzleSrcText::_init(VLPuzzleSrcBox* bank, const std::string& word, std::uint32_t number) {
  m_box = bank;
  m_text = word;
  m_idx = number;
  dropPoints();
  m_drop_idx = 0;
  m_state = NONE;
  m_isUserInput = true;
  m_lineThrough = false;
  m_relatedBox.reset();
  m_relatedBox_org.reset();
  showBG(true);
  setButtonMode(true);
  setUseHandCursor(true);
  setTabChildren(false);
  m_removedKey = addEventListener(rt::Event::REMOVED_FROM_STAGE, [this](rt::Event&) { onRemovedFromStage(); });
  VLActivity* act = activity();
  const bool drag = act && StrUtil::nteBool(act->getValue(VLAttr::IS_DRAG_DROP), false);
  // The input mode is chosen once, here: a press starts a drag, or a click moves the piece. A
  // later change of the setting does not affect an existing piece.
  m_inputKey = drag ? addEventListener(rt::MouseEvent::MOUSE_DOWN, [this](rt::Event& e) { onDown(e); })
                    : addEventListener(rt::MouseEvent::CLICK, [this](rt::Event& e) { onTap(e); });
}

VLPage* VLPuzzleSrcText::pageOf() const { return m_box ? m_box->page() : nullptr; }
VLActivity* VLPuzzleSrcText::activity() const { return pageOf() ? pageOf()->activity() : nullptr; }
bool VLPuzzleSrcText::canInput() const { return activity() && activity()->canUserInput(); }
const Json& VLPuzzleSrcText::corrects() const {
  // A static empty list lets the method return a reference even when there is no bank.
  static const Json none = Json::array();
  return m_box ? m_box->corrects() : none;
}

VLActivityText* VLPuzzleSrcText::questionText() const { return m_box ? m_box->questionText() : nullptr; }
bool VLPuzzleSrcText::insideBank() const { return m_box && parent() == m_box; }

std::vector<std::shared_ptr<VLBox>> VLPuzzleSrcText::blanks() const {
  VLActivityText* q = questionText();
  return q ? q->getVLBoxs() : std::vector<std::shared_ptr<VLBox>>{};
}

// --- text and look ------------------------------------------------------------------------------

rt::TextFlowPtr VLPuzzleSrcText::getTextFlow() {
  // The node's content is rebuilt on every call, so the old word and strike-out do not pile up.
  pugi::xml_node n = xml();
  if (!n) return VLTextBox::getTextFlow();
  n.remove_children();
  pugi::xml_node span = n.append_child("p").append_child("span");
  if (m_lineThrough) span.append_attribute("style").set_value("text-decoration:line-through");
  // The word is text, never markup.
  span.append_child(pugi::node_pcdata).set_value(m_text.c_str());
  // Working on a clone keeps the opacity and colour set below out of the bank's own style. A
  // negative temporary colour means no override.
  VLStylePtr base = m_box && m_box->style() ? m_box->style()->clone() : VLStyle::parseString("");
  base->setStyle(VLStyle::ST_opacity, "1");
  if (tempColor() >= 0) base->setStyle(VLStyle::ST_color, pieceHex6(tempColor()));
  return VLXhtmlParser::parse(n, base);
}

void VLPuzzleSrcText::setLineThrough(bool on) {
  // The text is rebuilt only when the flag changes and a text already exists; otherwise the next
  // build picks the flag up.
  if (on == m_lineThrough) return;
  m_lineThrough = on;
  if (textFlow()) {
    clearText();
    loadText();
  }
}

void VLPuzzleSrcText::myDrawBG() {
  VLActivityText::myDrawBG();
  // Presses anywhere on the piece reach it.
  const rt::Rectangle c = geom()->contentRect();
  graphics().clear();
  graphics().beginFill(0, 0);
  graphics().drawRect(0, 0, c.width, c.height);
  graphics().endFill();
}

void VLPuzzleSrcText::changedGeomMatrix() {
  // Outside the bank the piece is placed directly by setPosition, so its geometry, which holds the
  // place in the bank, must not move it.
  if (insideBank()) VLActivityText::changedGeomMatrix();
}

void VLPuzzleSrcText::showBG(bool show) {
  VLActivity* act = activity();
  VLBackground* bg = background();
  if (!act || !bg) return;
  // Showing restores the original alpha whatever the settings are; hiding happens only when the
  // activity asks for it.
  if (show) bg->setAlpha(bg->alpha_org());
  else if (VLPuzzleMove::equalsTrue(act->getValue(VLAttr::PUZZLE_HIDE_BG))) bg->setAlpha(0);
}

// --- places -------------------------------------------------------------------------------------

void VLPuzzleSrcText::reparent(VLElement* receiver, const rt::Point& at) {
  // Changing parent can fire the removed-from-stage event. The flag makes the handler ignore it;
  // without it, each change of layer would look like a cut-short move. The local pointer keeps the
  // piece alive between parents.
  m_reparenting = true;
  auto self = shared();
  if (receiver) {
    receiver->addPrevIcon(self);
  } else if (VLPage* p = pageOf()) {
    p->addTemp(self);
  }
  setPosition(at.x, at.y);
  // Only a place inside the bank is written to the geometry.
  if (receiver && receiver == m_box) geom()->chgLeftTop(at.x, at.y);
  m_reparenting = false;
}

void VLPuzzleSrcText::leaveForMove() {
  VLPage* p = pageOf();
  if (!p || !p->tempBox() || !parent()) return;
  // The point goes through global coordinates, so the piece does not jump when its parent changes.
  const rt::Point g = parent()->localToGlobal({x(), y()});
  const rt::Point pp = p->tempBox()->globalToLocal(g);
  // Home is recorded only on the first departure. A later one may start from a blank, and that
  // place must not replace it.
  if (!m_pos_origin_box && m_box) {
    m_pos_origin_box = m_box->globalToLocal(g);
    m_pos_origin = pp;
  }
  reparent(nullptr, pp);
}

// Sets two points for one place: the glide runs in the temporary layer's coordinates, and the end
// point is in the bank's. The first is worked out anew from the bank, so the piece still finds
// home after the bank has moved.
void VLPuzzleSrcText::aimHome() {
  m_parent_target = std::static_pointer_cast<rt::DisplayObjectContainer>(m_box ? m_box->shared() : nullptr);
  m_pos_target_end = m_pos_origin_box;
  VLPage* p = pageOf();
  if (m_pos_origin_box && m_box && p && p->tempBox())
    m_pos_target = p->tempBox()->globalToLocal(m_box->localToGlobal(*m_pos_origin_box));
  else
    m_pos_target = m_pos_origin;
}

void VLPuzzleSrcText::placeOver(const std::shared_ptr<VLBox>& blank) {
  VLPage* p = pageOf();
  VLActivityText* q = questionText();
  rt::Stage* st = stage();
  auto BR = blank ? blank->getGlobalRect() : std::nullopt;
  if (!p || !q || !st || !BR) return;
  const rt::Rectangle R = getBounds(st);
  const rt::Point G = localToGlobal({0, 0});
  // Centres the visible bounds, not the origin, on the blank. With the origin at 100, bounds from
  // 96 and 48 wide, and a blank at 300 and 80 wide, x is 100 - 96 + 300 + 40 - 24 = 320. The
  // bounds then start at 316 and their middle is 340, that of the blank.
  const rt::Point t{G.x - R.x + BR->x + BR->width / 2 - R.width / 2, G.y - R.y + BR->y + BR->height / 2 - R.height / 2};
  m_pos_target_end = q->globalToLocal(t);
  m_pos_target = p->tempBox()->globalToLocal(t);
  m_parent_target = std::static_pointer_cast<rt::DisplayObjectContainer>(q->shared());
}

// Gives up the old blank before taking the new one. It overwrites any mark on the new blank, so an
// earlier occupant must be sent away or told to forget it first.
void VLPuzzleSrcText::occupy(std::size_t k) {
  auto bs = blanks();
  if (k >= bs.size()) return;
  freeBlank();
  m_relatedBox = bs[k];
  m_relatedBox->relatedObj = std::weak_ptr<VLPuzzleSrcText>(std::static_pointer_cast<VLPuzzleSrcText>(shared()));
  m_drop_idx = static_cast<std::uint32_t>(k + 1);
}

void VLPuzzleSrcText::freeBlank() {
  // The mark is cleared only if it is still this piece's own; another piece may have taken the
  // blank meanwhile.
  if (m_relatedBox && occupantOf(*m_relatedBox) == this) m_relatedBox->relatedObj.reset();
  m_relatedBox.reset();
}

// Drops only the piece's side of the link. The blank's mark stays, because the piece that
// displaces this one overwrites it.
void VLPuzzleSrcText::forgetBlank() {
  m_relatedBox.reset();
  m_drop_idx = 0;
}

// A blank fits by number or by word, so a piece with the same word as the expected one fits too.
bool VLPuzzleSrcText::belongsIn(std::size_t k) const {
  auto bs = blanks();
  const Json& c = corrects();
  if (k < c.size() && StrUtil::nteInt(c[k], -1) == static_cast<std::int32_t>(m_idx)) return true;
  return k < bs.size() && StrUtil::trim(bs[k]->text()) == StrUtil::trim(m_text);
}

// Tells whether a wrong drop must bounce back. This applies only when the activity returns wrong
// pieces, and not while the solution is shown. Of several entries naming this piece only the first
// counts, though a blank with the same word is accepted too.
bool VLPuzzleSrcText::refused(std::size_t k) const {
  VLActivity* act = activity();
  if (!act || !VLPuzzleMove::truthy(act->getValue(VLAttr::RETURN_WRONG)) || act->view_correct()) return false;
  const Json& c = corrects();
  std::size_t first = c.size();
  for (std::size_t i = 0; i < c.size(); ++i)
    if (StrUtil::nteInt(c[i], -1) == static_cast<std::int32_t>(m_idx)) {
      first = i;
      break;
    }
  if (k == first) return false;
  auto bs = blanks();
  return !(k < bs.size() && StrUtil::trim(bs[k]->text()) == StrUtil::trim(m_text));
}

// After this the next departure records a new home, so it must run only once the piece is back in
// its bank.
void VLPuzzleSrcText::dropPoints() {
  m_pos_origin_box.reset();
  m_pos_origin.reset();
  m_pos_target.reset();
  m_pos_target_end.reset();
  m_parent_target.reset();
}

// --- input --------------------------------------------------------------------------------------

void VLPuzzleSrcText::onDown(rt::Event&) {
  // Only a resting piece can be picked up, not one that is gliding.
  if (!canInput() || (m_state != NONE && m_state != ON_TGT)) return;
  leaveForMove();
  // The old blank is remembered before it is freed, so the release can tell a return to the same
  // blank from a new placement.
  m_relatedBox_org = m_relatedBox;
  freeBlank();
  showBG(true);
  m_state = DRAG;
  m_drop_idx = 0;
  listenStage(true);
  startDrag(false);
}

void VLPuzzleSrcText::onStageMove(rt::Event& e) {
  if (!canInput()) {
    cutShort();
    return;
  }
  auto* me = dynamic_cast<rt::MouseEvent*>(&e);
  // A move with no button down means the release happened unseen, so it is treated as one.
  if (me && !me->buttonDown) onRelease(e);
}

void VLPuzzleSrcText::cutShort() {
  listenStage(false);
  if (!stage() || !m_pos_origin_box) return;
  stopDrag();
  aimHome();
  // The learner did not finish this move, so arrival sends no final report. The provisional one
  // goes out below.
  m_isUserInput = false;
  startGlide();
  if (m_box) m_box->puzzleDragEnd(false);
}

void VLPuzzleSrcText::onRelease(rt::Event& e) {
  // Mouse up, mouse leave and a move without a button can all end the same drag; only the first
  // gets past this check.
  if (m_state != DRAG || gliding()) return;
  stopDrag();
  if (!canInput()) {
    // Input closed during the drag: the piece goes home now, and no stale listener stays.
    cutShort();
    return;
  }
  e.preventDefault();
  e.stopPropagation();
  listenStage(false);
  if (!stage() || !m_pos_origin_box) {
    m_state = NONE;
    return;
  }
  VLPage* p = pageOf();
  // Home is the default target, and a hit on a blank replaces it below.
  aimHome();
  if (questionText()) {
    auto bs = blanks();
    std::vector<std::optional<rt::Rectangle>> areas;
    for (auto& b : bs) areas.push_back(b->getGlobalRect());
    int at = VLPuzzleMove::bestOverlap(getBounds(stage()), areas);
    if (at >= 0 && refused(static_cast<std::size_t>(at))) at = -1;
    if (at >= 0) {
      auto blank = bs[static_cast<std::size_t>(at)];
      // The old occupant leaves before this piece takes the blank, because its departure clears
      // the blank's mark.
      if (VLPuzzleSrcText* o = occupantOf(*blank); o && o != this) o->moveToOrigin();
      occupy(static_cast<std::size_t>(at));
      placeOver(blank);
      // Dropping back on the same blank is silent. The wrong sound likewise plays only for a piece
      // that came from the bank, not for one pulled out of a blank.
      if (blank != m_relatedBox_org && p) p->startCorrectSound();
      m_state = TO_TGT;
    } else {
      m_drop_idx = 0;
      if (!m_relatedBox_org && p) p->startWrongSound();
      m_state = TO_ORG;
    }
  }
  m_relatedBox_org.reset();
  m_isUserInput = true;
  startGlide();
  if (m_box) m_box->puzzleDragEnd(false);
}

// A tap works as a switch: a piece in a blank goes home, and one in the bank goes to the first
// empty blank.
void VLPuzzleSrcText::onTap(rt::Event& e) {
  if (e.isDefaultPrevented() || !canInput()) return;
  VLPage* p = pageOf();
  leaveForMove();
  aimHome();
  if (m_relatedBox) {
    m_drop_idx = 0;
    showBG(true);
    freeBlank();
    m_state = TO_ORG;
  } else {
    auto bs = blanks();
    std::size_t k = bs.size();
    for (std::size_t i = 0; i < bs.size(); ++i)
      if (!occupantOf(*bs[i])) {
        k = i;
        break;
      }
    // With no empty blank, or one that refuses this piece, the piece returns to the bank at once,
    // without a glide or a report.
    if (k == bs.size() || !questionText() || refused(k)) {
      const bool none = k == bs.size() || !questionText();
      backToBank();
      if (p) p->startWrongSound();
      if (none) m_state = NONE;
      return;
    }
    occupy(k);
    placeOver(bs[k]);
    if (p) p->startCorrectSound();
    m_state = TO_TGT;
  }
  m_isUserInput = true;
  startGlide();
  if (m_box) m_box->puzzleDragEnd(false);
}

void VLPuzzleSrcText::listenStage(bool on) {
  // Old listeners are dropped first, so repeated calls do not stack them.
  m_moveKey.disconnect();
  m_upKey.disconnect();
  m_leaveKey.disconnect();
  if (!on) return;
  rt::Stage* st = stage();
  if (!st) return;
  m_moveKey = st->addEventListener(rt::MouseEvent::MOUSE_MOVE, [this](rt::Event& e) { onStageMove(e); }, true);
  m_upKey = st->addEventListener(rt::MouseEvent::MOUSE_UP, [this](rt::Event& e) { onRelease(e); }, true);
  m_leaveKey = st->addEventListener(rt::Event::MOUSE_LEAVE, [this](rt::Event& e) { onRelease(e); });
}

// --- glide ----------------------------------------------------------------------------------------

void VLPuzzleSrcText::startGlide() {
  if (!m_pos_target) return;
  // A glide already running keeps its listener and simply follows the new target.
  if (!m_frameKey) m_frameKey = addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) { onFrame(); });
}

void VLPuzzleSrcText::stopGlide() {
  m_frameKey.disconnect();
  m_pos_target.reset();
}

// Moves one step per frame until no step is left, then sets the exact end point. Stopping the
// glide clears only the glide point; the receiver and its end point are still needed to hand the
// piece over.
void VLPuzzleSrcText::onFrame() {
  if (!m_pos_target) {
    stopGlide();
    return;
  }
  if (auto next = VLPuzzleMove::glideStep({x(), y()}, *m_pos_target)) {
    setPosition(next->x, next->y);
    return;
  }
  setPosition(m_pos_target->x, m_pos_target->y);
  stopGlide();
  putInReceiver();
  // Pieces pushed out by another or cut short carry a false flag and land without a final report.
  // The flag is set back to true for the next move.
  const bool finalReport = m_isUserInput;
  if (finalReport && m_box) m_box->puzzleDragEnd(true);
  settle();
  m_isUserInput = true;
}

// The background is hidden on arrival, not on departure, so the piece keeps it while it moves.
void VLPuzzleSrcText::settle() {
  if (m_relatedBox) {
    showBG(false);
    m_state = ON_TGT;
  } else {
    m_state = NONE;
  }
}

void VLPuzzleSrcText::putInReceiver() {
  auto receiver = std::dynamic_pointer_cast<VLElement>(m_parent_target.lock());
  // If the receiver no longer exists the bank takes the piece, so it is not left on the temporary
  // layer.
  if (!receiver) receiver = std::static_pointer_cast<VLElement>(m_box ? m_box->shared() : nullptr);
  if (!receiver) return;
  rt::Point at = m_pos_target_end ? *m_pos_target_end : rt::Point{x(), y()};
  reparent(receiver.get(), at);
}

void VLPuzzleSrcText::backToBank() {
  if (!m_box) return;
  reparent(m_box, m_pos_origin_box ? *m_pos_origin_box : rt::Point{x(), y()});
  m_pos_target.reset();
}

void VLPuzzleSrcText::moveToOrigin() {
  // Without a stage or a recorded home there is nothing to glide along, so the piece is put back
  // at once.
  if (!pageOf() || !stage() || !m_box || !m_pos_origin_box) {
    gotoOrigin();
    return;
  }
  // The old glide stops before the new target is set, since stopping also clears the target.
  stopGlide();
  leaveForMove();
  aimHome();
  freeBlank();
  m_drop_idx = 0;
  showBG(true);
  m_isUserInput = false;
  m_state = TO_ORG;
  startGlide();
}

void VLPuzzleSrcText::onRemovedFromStage() {
  if (m_reparenting) return;
  // A drag or glide cut short by leaving the stage ends at once where it was going.
  const bool dragging = m_state == DRAG && !gliding();
  if (!dragging && !gliding()) {
    listenStage(false);
    return;
  }
  listenStage(false);
  stopDrag();
  // A drag has no destination yet, so it ends at home; a glide keeps the one it was given.
  if (dragging) {
    m_parent_target = std::static_pointer_cast<rt::DisplayObjectContainer>(m_box ? m_box->shared() : nullptr);
    m_pos_target_end = m_pos_origin_box;
  }
  stopGlide();
  putInReceiver();
  m_isUserInput = true;
  if (!m_relatedBox) showBG(true);
  settle();
}

// --- restore, reset, solution, release -------------------------------------------------------------

void VLPuzzleSrcText::gotoOrigin() {
  // Puts the piece home without a glide or a report. The home point is used before the points are
  // dropped, and the solution colour is removed as well.
  stopGlide();
  listenStage(false);
  stopDrag();
  if (m_box) reparent(m_box, m_pos_origin_box ? *m_pos_origin_box : rt::Point{x(), y()});
  setTempColor(-1);
  dropPoints();
  m_drop_idx = 0;
  m_state = NONE;
  showBG(true);
  m_relatedBox_org.reset();
  freeBlank();
}

// Restores a stored placement at once and reports nothing. The bank has sent all pieces home
// beforehand, so the blank is free.
void VLPuzzleSrcText::inputAnswer(std::size_t k) {
  VLPage* p = pageOf();
  VLActivityText* q = questionText();
  auto bs = blanks();
  if (!p || !q || k >= bs.size()) return;
  stopGlide();
  m_drop_idx = static_cast<std::uint32_t>(k + 1);
  showBG(false);
  occupy(k);
  // Home is recorded before the piece moves, otherwise a later return would not know the way back.
  if (!m_pos_origin_box && parent()) {
    const rt::Point g = parent()->localToGlobal({x(), y()});
    if (m_box) m_pos_origin_box = m_box->globalToLocal(g);
    if (p->tempBox()) m_pos_origin = p->tempBox()->globalToLocal(g);
  }
  placeOver(bs[k]);
  if (m_pos_target_end) reparent(q, *m_pos_target_end);
  m_pos_target.reset();
}

void VLPuzzleSrcText::viewCorrect(bool) {
  VLPage* p = pageOf();
  VLActivityText* q = questionText();
  if (!p || !q) return;
  auto bs = blanks();
  if (m_relatedBox) {
    auto it = std::find(bs.begin(), bs.end(), m_relatedBox);
    if (it != bs.end()) {
      const std::size_t k = static_cast<std::size_t>(it - bs.begin());
      const Json& c = corrects();
      std::size_t first = c.size();
      for (std::size_t i = 0; i < c.size(); ++i)
        if (StrUtil::nteInt(c[i], -1) == static_cast<std::int32_t>(m_idx)) {
          first = i;
          break;
        }
      // A piece that already lies right, by number or by word, stays and is not recoloured.
      if (k == first || StrUtil::trim(bs[k]->text()) == StrUtil::trim(m_text)) return;
    }
  }
  VLActivity* act = activity();
  const Json& c = corrects();
  std::size_t found = bs.size();
  for (std::size_t k = 0; k < bs.size(); ++k) {
    if (!belongsIn(k)) continue;
    VLPuzzleSrcText* o = occupantOf(*bs[k]);
    const std::int32_t entry = k < c.size() ? StrUtil::nteInt(c[k], -1) : -1;
    // Blanks held by a fitting piece are passed over, so pieces with the same word spread over
    // different blanks.
    if (o && o != this &&
        (static_cast<std::int32_t>(o->idx()) == entry || StrUtil::trim(o->text()) == StrUtil::trim(bs[k]->text())))
      continue;
    found = k;
    break;
  }
  m_drop_idx = 0;
  freeBlank();
  if (found == bs.size()) {
    moveToOrigin();
    return;
  }
  stopGlide();
  leaveForMove();
  // The displaced piece forgets the blank but is not moved here; the bank calls this method on
  // every piece, and its own turn finds it a place.
  if (VLPuzzleSrcText* o = occupantOf(*bs[found]); o && o != this) o->forgetBlank();
  occupy(found);
  placeOver(bs[found]);
  setTempColor(VLPuzzleMove::correctionColor(act, VLAttr::CORRECT_COLOR, VLConfig::correctTextColor_eng));
  m_isUserInput = true;
  m_state = TO_TGT;
  startGlide();
}

void VLPuzzleSrcText::initElement() {
  VLActivityText::initElement();
  setLineThrough(false);
  gotoOrigin();
}

// Listeners go first, so that moving the piece back to its bank triggers none of them. The blank
// is freed too, so it does not go on showing an occupant.
void VLPuzzleSrcText::unload() {
  m_isUserInput = true;
  stopGlide();
  listenStage(false);
  stopDrag();
  m_inputKey.disconnect();
  m_removedKey.disconnect();
  if (m_box) reparent(m_box, m_pos_origin_box ? *m_pos_origin_box : rt::Point{x(), y()});
  dropPoints();
  m_relatedBox_org.reset();
  freeBlank();
  showBG(true);
  m_drop_idx = 0;
  m_state = NONE;
  VLActivityText::unload();
}

void VLPuzzleSrcText::returnMe() {
  // The bank owns its pieces; a piece already back in its pool is not released again.
  if (inPool()) return;
  VLPooled::returnMe();
  // The bank is cleared only after the base release, because unload uses it to put the piece back
  // and to restore the background.
  m_box = nullptr;
  m_text.clear();
  m_lineThrough = false;
}

}  // namespace vela
