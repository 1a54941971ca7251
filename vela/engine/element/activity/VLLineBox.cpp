/*
 * Joins boxes of neighbouring groups by lines and keeps both ends of a link in step: a box holds
 * its target, and the target lists that box among its sources. A press starts watching the stage,
 * moves draw a loose line, and the release links or refuses; report then gathers the links of the
 * groups into one answer for the page. Links are added in setTarget alone, while dropSources cuts
 * the incoming ones when a box is reset or released. Clearing a line only empties its shape and
 * leaves the link in place.
 */
#include "vela/engine/element/activity/VLLineBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rt/core/Timer.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/container/ResizeBox.h"
#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/common/draw/LineStraight.h"
#include "vela/common/events/StageWatch.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/format/model/VLGeomEvent.h"

namespace vela {

namespace {
// Each tag is paired with the box's address in a listener key, so that one box can hold several
// listeners and take off a single one.
constexpr std::uint64_t kMoveTag = 0x6c6e6d6f7665ull;    // stage moves while drawing
constexpr std::uint64_t kUpTag = 0x6c6e7570ull;          // stage releases while drawing
constexpr std::uint64_t kTargetTag = 0x6c6e746774ull;    // the linked box's geometry
constexpr std::uint64_t kRemovedTag = 0x6c6e72656dull;   // the box leaving the stage

// The integer at the start of a text, as the content's integer parse reads it ("12px" is 12);
// none without digits.
std::optional<std::int32_t> leadingInt(const char* text) {
  std::string_view s(text ? text : "");
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::int64_t v = 0;
  std::size_t digits = 0;
  // The value is clamped after each digit, so a long run of digits can't overflow; the sign is
  // applied at the end, which makes -2147483647 the lowest result.
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits)
    v = std::min<std::int64_t>(v * 10 + (s[i] - '0'), std::numeric_limits<std::int32_t>::max());
  if (!digits) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -v : v);
}

// A non-negative whole number of a correct answer: a number or a numeric text.
std::optional<std::int32_t> answerNumber(const Json& v) {
  // NaN stands for "no number": other JSON types leave it as it is, and a text that can't be read
  // falls back to it, so the finite test below refuses them.
  double d = std::numeric_limits<double>::quiet_NaN();
  if (v.is_number()) d = v.get<double>();
  else if (v.is_string()) d = StrUtil::nteFloat(v, d);
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return StrUtil::toInt32(d);
}
}  // namespace

VLLineBox::VLLineBox() : VLPooled(TAG) {}

VLLineBox::~VLLineBox() = default;

VLPage* VLLineBox::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

VLActivity* VLLineBox::activity() const {
  VLPage* p = page();
  return p ? p->activity() : nullptr;
}

bool VLLineBox::inputOpen() const {
  VLActivity* a = activity();
  return a && a->canUserInput();
}

const Json& VLLineBox::value(const char* key) const {
  // The shared null value lets this return a reference even without an activity; callers then fall
  // back to their own defaults.
  static const Json none;
  VLActivity* a = activity();
  return a ? a->getValue(key) : none;
}

bool VLLineBox::topToBottom() const {
  return StrUtil::nteString(value(VLAttr::LN_DIRECTION), "") == VLConstant::DIR_TOP2BOTTON;
}

// --- groups and answers -----------------------------------------------------------------

std::optional<std::vector<VLLineBox*>> VLLineBox::getGroups(const VLLineBox& box, std::int32_t g) {
  const Json& nums = box.value(VLAttr::LN_GROUP_NUMS);
  if (!nums.is_array() || g < 1 || static_cast<std::size_t>(g) > nums.size()) return std::nullopt;
  VLContainer* owner = box.owner();
  std::vector<VLElement*> kids = owner ? owner->childElements() : std::vector<VLElement*>{};
  // A group cannot hold more boxes than its owner has children: a larger size only names
  // empty positions, and is cut so that content cannot ask for a list of any length.
  std::int32_t size = std::max(0, StrUtil::nteInt(nums[static_cast<std::size_t>(g - 1)], 0));
  size = std::min<std::int32_t>(size, static_cast<std::int32_t>(kids.size()));
  // Position c is kept at index c - 1, and a position without a box stays null, so callers must
  // test each slot.
  std::vector<VLLineBox*> group(static_cast<std::size_t>(size), nullptr);
  for (VLElement* e : kids) {
    auto* b = dynamic_cast<VLLineBox*>(e);
    if (!b || b->m_group_id != g) continue;
    if (b->m_group_cid < 1 || b->m_group_cid > size) {
      rt::trace("VLLineBox: box ", b->id(), " at position ", b->m_group_cid, " lies outside group ", g,
                " of size ", size);
      continue;
    }
    VLLineBox*& slot = group[static_cast<std::size_t>(b->m_group_cid - 1)];
    // Of two boxes at the same position, the first in child order keeps it.
    if (slot) {
      rt::trace("VLLineBox: position ", b->m_group_cid, " of group ", g, " is taken; box ", b->id(), " left out");
      continue;
    }
    slot = b;
  }
  return group;
}

std::optional<VLLineBox::Rows> VLLineBox::getCorrectAnswers(const Json& list) {
  Rows rows;
  std::vector<std::int32_t> flat;
  // A value that is not a list counts as one empty row, not as a malformed answer.
  if (!list.is_array()) return Rows{{}};
  for (const Json& entry : list) {
    if (entry.is_array()) {
      if (!flat.empty()) return std::nullopt;
      std::vector<std::int32_t> row;
      for (const Json& v : entry) {
        auto n = answerNumber(v);
        if (!n) return std::nullopt;
        row.push_back(*n);
      }
      rows.push_back(std::move(row));
    } else {
      auto n = answerNumber(entry);
      if (!n || !rows.empty()) return std::nullopt;
      flat.push_back(*n);
    }
  }
  // Without inner lists the numbers form the row of group 1: [2,1] gives one row, while
  // [[2,1],[1,2]] gives two. An empty list gives one empty row.
  if (rows.empty()) rows.push_back(std::move(flat));
  return rows;
}

// Row g belongs to group g, and its entry c names the position that box c should reach in group g
// + 1. With [[2,1]], box 1 of group 1 belongs to box 2 of group 2.
std::vector<std::int32_t> VLLineBox::correctRow() const {
  VLActivity* a = activity();
  auto rows = a ? getCorrectAnswers(a->getCorrects()) : std::nullopt;
  if (!rows || m_group_id < 1 || static_cast<std::size_t>(m_group_id) > rows->size()) return {};
  return (*rows)[static_cast<std::size_t>(m_group_id - 1)];
}

std::vector<std::vector<IPageLineBox*>> VLLineBox::lineGroups() const {
  std::vector<std::vector<IPageLineBox*>> out;
  // The loop ends because getGroups gives none for the first number beyond the list of sizes.
  for (std::int32_t g = 1;; ++g) {
    auto group = getGroups(*this, g);
    if (!group) break;
    out.emplace_back(group->begin(), group->end());
  }
  return out;
}

// --- life cycle -------------------------------------------------------------------------

SetupResult VLLineBox::init(const pugi::xml_node& node, VLContainer* owner) {
  // A pooled box may carry state from an earlier use, so it is cleared before anything in set-up
  // can fail.
  m_correctAction.clear();
  m_wrongAction.clear();
  m_target = nullptr;
  m_source.clear();
  m_sPt.reset();
  m_line.reset();
  m_lineInfo.reset();
  SetupResult r = VLContainer::init(node, owner);
  if (!r.ok()) return r;
  auto gid = leadingInt(node.attribute(VLAttr::DATA_GROUP_ID).value());
  auto cid = leadingInt(node.attribute(VLAttr::DATA_GROUP_CID).value());
  if (!gid || !cid || *gid < 1 || *cid < 1) return SetupResult::fail(FORMAT_ERROR);
  m_group_id = *gid;
  m_group_cid = *cid;
  m_correctAction = node.attribute("correct-action").value();
  m_wrongAction = node.attribute("wrong-action").value();
  // This box becomes the page's starting point, from which report looks up the groups. The page
  // can refuse it, and set-up then fails.
  if (m_group_id == 1 && m_group_cid == 1) {
    VLPage* p = page();
    if (p && !p->setLine_fst(this)) return SetupResult::fail(FORMAT_ERROR);
  }
  const Json& nums = value(VLAttr::LN_GROUP_NUMS);
  // With three sizes listed, boxes of groups 1 and 2 get a press listener and a line, while those
  // of group 3 can only be reached.
  if (nums.is_array() && static_cast<std::size_t>(m_group_id) < nums.size()) {
    m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &VLLineBox::onDown);
    m_conns += addEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, kRemovedTag},
                                [this](rt::Event& e) {
                                  // An event whose target is something other than the box must not
                                  // end the drag.
                                  if (e.target() == this) stopWatching();
                                });
    m_line = rt::make<rt::Shape>();
    // The line must not take the pointer away from the boxes it crosses.
    m_line->setMouseEnabled(false);
    std::int32_t thick = activity() ? activity()->lineThick() : 0;
    std::int32_t color = activity() ? activity()->lineColor() : 0;
    LineDesc d;
    d.type = LineInfo::TYPE_STRAIGHT;
    d.startCap = d.endCap = StrUtil::nteString(value(VLAttr::LN_CAB), CapUtil::CAP_NONE);
    d.lineStyle = CustomGraphics::SOLID;
    // A missing or zero thickness becomes 1, and a negative colour becomes red.
    d.lineWidth = thick <= 0 ? 1u : static_cast<std::uint32_t>(thick);
    d.lineColor = color < 0 ? 0xFF0000u : static_cast<std::uint32_t>(color) & 0xFFFFFFu;
    m_lineInfo = std::make_shared<LineInfo>(
        d, std::make_shared<LinePointObj>(std::nullopt, std::nullopt, "", rt::Point{}),
        std::make_shared<LinePointObj>(std::nullopt, std::nullopt, "", rt::Point{}));
  }
  return r;
}

bool VLLineBox::load() {
  if (!VLContainer::load()) return false;
  // The parent test keeps a second load from adding the same shape twice.
  if (m_line && !m_line->parent())
    if (VLPage* p = page()) p->addLineDraw(m_line);
  if (VLPage* p = page()) {
    p->initCorrectSound();
    p->initWrongSound();
  }
  return true;
}

void VLLineBox::initElement() {
  VLContainer::initElement();
  resetMe();
}

void VLLineBox::unload() {
  resetMe();
  VLContainer::unload();
}

void VLLineBox::resized() {
  VLContainer::resized();
  redraw();
}

// Links are cut before the base release, because setTarget still reads the activity's settings
// through the owner page. The listeners come off by the same keys that init used.
void VLLineBox::returnMe() {
  stopWatching();
  cancelHide();
  setTarget(nullptr);
  dropSources();
  clearLine();
  if (m_line) m_line->removeFromParent();
  m_line.reset();
  m_lineInfo.reset();
  m_sPt.reset();
  // The page's starting point is cleared only if it is still this box.
  if (VLPage* p = page(); p && p->line_fst() == this) p->setLine_fst(nullptr);
  removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &VLLineBox::onDown);
  removeEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, kRemovedTag});
  VLPooled::returnMe();
}

void VLLineBox::resetMe() {
  stopWatching();
  cancelHide();
  clearLine();
  setTarget(nullptr);
  dropSources();
}

// Cuts the incoming links by hand instead of through setTarget, which would erase from the list
// being walked. The list is moved out first, so this box has no sources left while its former ones
// are cleared.
void VLLineBox::dropSources() {
  auto sources = std::move(m_source);
  m_source.clear();
  for (VLLineBox* s : sources) {
    if (s->m_target != this) continue;
    s->m_targetConn.disconnect();
    s->m_target = nullptr;
    s->clearLine();
  }
}

// --- linking and drawing ----------------------------------------------------------------

void VLLineBox::setTarget(VLLineBox* box) {
  // Linking to the same box again changes nothing, so a box is not listed twice among the sources.
  // With chained connections, cutting 1-2 in a chain 1-2-3 leaves box 2 without a source, so the
  // call on box 2 cuts 2-3 as well.
  if (box == m_target) return;
  if (VLLineBox* old = m_target) {
    m_targetConn.disconnect();
    m_target = nullptr;
    std::erase(old->m_source, this);
    // Without its last incoming line a box of a chain loses its own line, down the chain.
    if (old->m_source.empty() && StrUtil::nteBool(value(VLAttr::RELATED_CONNECTION), false)) {
      old->clearLine();
      old->setTarget(nullptr);
    }
  }
  if (box) {
    m_target = box;
    // The line ends at the other box, so it has to follow when that box moves or changes size;
    // changes to this box's own size arrive through resized.
    m_targetConn = box->addEventListener(VLGeomEvent::GEOM_CHANGED, rt::ListenerKey{this, kTargetTag},
                                         [this](rt::Event& e) { onTargetMoved(e); });
    box->m_source.push_back(this);
  }
}

// A line leaves at the bottom or right edge and arrives at the top or left edge, so it spans the
// gap between two groups.
rt::Point VLLineBox::startAnchor() const {
  return geom()->getReferPoint(topToBottom() ? ResizeBox::IDX_CENTER_BOTTOM : ResizeBox::IDX_RIGHT_MIDDLE);
}

rt::Point VLLineBox::endAnchor() const {
  return geom()->getReferPoint(topToBottom() ? ResizeBox::IDX_CENTER_TOP : ResizeBox::IDX_LEFT_MIDDLE);
}

void VLLineBox::clearLine() {
  if (m_line) m_line->graphics().clear();
}

void VLLineBox::drawLine(rt::Point s, rt::Point e) {
  if (!m_line || !m_lineInfo) return;
  // The offset shortens the line at both ends: with 5, a horizontal line from x 100 to 200 is
  // drawn from 105 to 195. A negative value lengthens it.
  const double off = StrUtil::nteInt(value(VLAttr::LN_OFFSET), 0);
  if (topToBottom()) {
    s.y += off;
    e.y -= off;
  } else {
    s.x += off;
    e.x -= off;
  }
  VLPage* p = page();
  VLContainer* o = owner();
  // The points come in the owner's content coordinates but the shape belongs to the page, so under
  // another owner they are converted by way of the stage.
  if (p && o && o != p) {
    s = p->contentBox()->globalToLocal(o->contentBox()->localToGlobal(s));
    e = p->contentBox()->globalToLocal(o->contentBox()->localToGlobal(e));
  }
  m_lineInfo->changeStart(std::nullopt, std::nullopt, "", s);
  m_lineInfo->changeEnd(std::nullopt, std::nullopt, "", e);
  LineStraight::draw(&m_line->graphics(), *m_lineInfo, false, 1);
  if (auto* r = rt::Runtime::currentOrNull()) r->invalidate();
}

// After a complete and correct answer with a positive hide time, the line stays clear, so that a
// resize does not bring back what hideAll removed.
void VLLineBox::redraw() {
  clearLine();
  if (!m_target) return;
  VLActivity* a = activity();
  if (a && StrUtil::nteInt(value(VLAttr::LN_HIDE), -1) > 0 && a->user_isAll() && a->user_isCorrect()) return;
  drawLine(startAnchor(), m_target->endAnchor());
}

void VLLineBox::onTargetMoved(rt::Event& e) {
  if (e.target() == m_target) redraw();
}

// --- drawing a line by hand -------------------------------------------------------------

rt::Point VLLineBox::pointerInOwner(const rt::MouseEvent& e) const {
  const rt::Point stagePt{e.stageX, e.stageY};
  VLContainer* o = owner();
  return o ? o->contentBox()->globalToLocal(stagePt) : parent() ? parent()->globalToLocal(stagePt) : stagePt;
}

VLLineBox* VLLineBox::nextBoxAt(const rt::Point& p) const {
  auto next = getGroups(*this, m_group_id + 1);
  if (!next) return nullptr;
  for (VLLineBox* b : *next)
    if (b && b->geom()->rect().contains(p.x, p.y)) return b;
  return nullptr;
}

void VLLineBox::onDown(rt::MouseEvent& e) {
  if (!m_line || !inputOpen()) return;
  // With chained connections, a box beyond group 1 can start a line only once a line ends at it.
  // The refusal plays the wrong sound but changes no link and reports nothing.
  if (m_group_id >= 2 && m_source.empty() && StrUtil::nteBool(value(VLAttr::RELATED_CONNECTION), false)) {
    if (VLPage* p = page()) p->startWrongSound();
    return;
  }
  if (!getGroups(*this, m_group_id + 1)) return;
  e.stopPropagation();
  m_sPt = startAnchor();
  rt::Stage* st = stage();
  if (!st) return;
  // An earlier watch is dropped first, so that a second press without a seen release can't leave
  // two sets of listeners.
  stopWatching();
  StageWatch::add(m_stageConns, *st, rt::MouseEvent::MOUSE_MOVE, rt::ListenerKey{this, kMoveTag},
                  [this](rt::MouseEvent& m) { onStageMove(m); });
  StageWatch::add(m_stageConns, *st, rt::MouseEvent::MOUSE_UP, rt::ListenerKey{this, kUpTag},
                  [this](rt::MouseEvent& m) { onStageUp(m); });
}

void VLLineBox::stopWatching() { m_stageConns.clear(); }

void VLLineBox::onStageMove(rt::MouseEvent& e) {
  if (!e.buttonDown) {
    // The press ended unseen: the line shows its link again, not a loose end.
    stopWatching();
    redraw();
    return;
  }
  // Input can close in the middle of a drag. The link is then dropped without a report, which
  // would be refused anyway.
  if (!inputOpen()) {
    stopWatching();
    clearLine();
    setTarget(nullptr);
    return;
  }
  // The first move of a new drag cuts the old link and reports at once, so the page does not keep
  // an answer the learner is redrawing. Later moves find no target and skip this.
  if (m_target) {
    clearLine();
    setTarget(nullptr);
    report();
  }
  e.stopPropagation();
  const rt::Point p = pointerInOwner(e);
  VLLineBox* over = nextBoxAt(p);
  clearLine();
  // Over a box of the next group the line snaps to that box's anchor, which shows where a release
  // would link; elsewhere it follows the pointer.
  drawLine(m_sPt.value_or(startAnchor()), over ? over->endAnchor() : p);
}

void VLLineBox::onStageUp(rt::MouseEvent& e) {
  stopWatching();
  if (!inputOpen()) {
    redraw();
    return;
  }
  e.stopPropagation();
  VLLineBox* b = nextBoxAt(pointerInOwner(e));
  // A release over no box of the next group counts as wrong and also cuts the existing link, even
  // if the pointer never moved.
  if (!b) {
    wrongRelease();
    return;
  }
  const std::vector<std::int32_t> row = correctRow();
  const std::size_t at = static_cast<std::size_t>(m_group_cid - 1);
  // Positions start at 1, so -1 matches no box: where wrong boxes are refused, a box without an
  // expected entry can't be linked at all.
  const std::int32_t expected = at < row.size() ? row[at] : -1;
  if (StrUtil::nteBool(value(VLAttr::RETURN_WRONG), false) && b->m_group_cid != expected) {
    wrongRelease();
    return;
  }
  const bool duplicate = StrUtil::nteBool(value(VLAttr::CAN_DUPLICATE), false);
  if (duplicate) {
    if (value(VLAttr::QZ_CHECK_LIMIT) == Json(true)) {
      // As many lines may end at a box as the row names it: [2,2,1] allows two at box 2 and one at
      // box 1. This box's own link is left out of the count, so linking it again to the same box
      // is not refused.
      const auto cap = std::count(row.begin(), row.end(), b->m_group_cid);
      const auto others = std::count_if(b->m_source.begin(), b->m_source.end(), [this](VLLineBox* s) { return s != this; });
      if (others >= cap) {
        wrongRelease();
        return;
      }
    }
  } else {
    // Each unlink erases an entry from the list being searched and makes its iterators invalid, so
    // the search starts afresh every time until only this box, or none, is left.
    while (true) {
      auto it = std::find_if(b->m_source.rbegin(), b->m_source.rend(), [this](VLLineBox* s) { return s != this; });
      if (it == b->m_source.rend()) break;
      VLLineBox* s = *it;
      s->clearLine();
      s->setTarget(nullptr);
    }
  }
  setTarget(b);
  clearLine();
  VLPage* p = page();
  if (p) p->startCorrectSound();
  fire(m_correctAction);
  // The line is drawn before report, which may start the timer that hides it.
  drawLine(m_sPt.value_or(startAnchor()), b->endAnchor());
  report();
}

// A refused release also loses the earlier link, so it is reported like any other change.
void VLLineBox::wrongRelease() {
  clearLine();
  setTarget(nullptr);
  if (VLPage* p = page()) p->startWrongSound();
  fire(m_wrongAction);
  report();
}

void VLLineBox::fire(const std::string& unic) const {
  VLPage* p = page();
  ActionPageManager* m = p ? p->actionManager() : nullptr;
  if (Action* a = m ? m->getActionByUnic(StrUtil::trim(unic)) : nullptr) a->mouseEventHandler(ActionEvent::TGR_EVENT);
}

// --- scoring ----------------------------------------------------------------------------

void VLLineBox::report() {
  // A changed line ends any hide still pending for the lines as they were.
  if (VLContainer* o = owner())
    for (VLElement* e : o->childElements())
      if (auto* b = dynamic_cast<VLLineBox*>(e)) b->cancelHide();
  VLPage* p = page();
  VLActivity* a = activity();
  // With input closed nothing is sent, but pending hides have already been cancelled above.
  if (!p || !a || !a->canUserInput()) return;
  auto rows = getCorrectAnswers(a->getCorrects());
  auto* first = dynamic_cast<VLLineBox*>(p->line_fst());
  if (!rows || !first) return;
  Json answer = Json::array();
  bool correct = true, complete = true;
  auto group = getGroups(*first, 1);
  // Each pass pairs a group with the next one, so the last group gets no row of its own. With two
  // groups of two boxes, and only box 1 linked to box 2, the answer is [[2,0]].
  for (std::int32_t g = 1; group; ++g) {
    auto next = getGroups(*first, g + 1);
    if (!next) break;
    const std::vector<std::int32_t> want =
        static_cast<std::size_t>(g) <= rows->size() ? (*rows)[static_cast<std::size_t>(g - 1)] : std::vector<std::int32_t>{};
    Json row = Json::array();
    std::size_t lines = 0;
    for (std::size_t i = 0; i < group->size(); ++i) {
      VLLineBox* b = (*group)[i];
      const std::int32_t reached = b && b->m_target ? b->m_target->m_group_cid : 0;
      if (reached > 0) ++lines;
      // A correct row shorter than its group expects no line from the boxes past its end.
      if (reached != (i < want.size() ? want[i] : 0)) correct = false;
      row.push_back(reached);
    }
    // Completeness counts lines, not whether they are right: for [2,1], one line is incomplete,
    // while two crossed lines are complete but not correct.
    if (static_cast<std::size_t>(std::count_if(want.begin(), want.end(), [](std::int32_t v) { return v > 0; })) > lines)
      complete = false;
    answer.push_back(std::move(row));
    group = std::move(next);
  }
  p->userInputs(answer.dump(), correct, complete);
  const std::int32_t hide = StrUtil::nteInt(value(VLAttr::LN_HIDE), -1);
  if (correct && complete && hide > 0) {
    // The box may be gone when the timer fires, so the task holds only a weak reference. It zeroes
    // its own id before hiding, so that hidePending no longer reports it.
    std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
    m_hideTask = rt::setTimeout([self, this] {
      if (!self.lock()) return;
      m_hideTask = 0;
      hideAll();
    }, hide);
  }
}

void VLLineBox::cancelHide() {
  if (m_hideTask) rt::clearTimeout(m_hideTask);
  m_hideTask = 0;
}

// The answer is tested again, because it may have changed since the timer started. Only the
// drawings are cleared; the links stay, so the answer still stands.
void VLLineBox::hideAll() {
  VLActivity* a = activity();
  if (!page() || !a || !a->user_isAll() || !a->user_isCorrect()) return;
  VLContainer* o = owner();
  if (!o) return;
  for (VLElement* e : o->childElements())
    if (auto* b = dynamic_cast<VLLineBox*>(e)) b->clearLine();
}

// --- the solution and stored answers ----------------------------------------------------

void VLLineBox::viewCorrect(bool) {
  VLActivity* a = activity();
  if (!m_line || !m_lineInfo || !a) return;
  auto rows = getCorrectAnswers(a->getCorrects());
  if (!rows || static_cast<std::size_t>(m_group_id) > rows->size()) return;
  const auto& row = (*rows)[static_cast<std::size_t>(m_group_id - 1)];
  const std::size_t at = static_cast<std::size_t>(m_group_cid - 1);
  // An entry of 0 means that the box should have no line, so there is nothing to show.
  if (at >= row.size() || row[at] <= 0) return;
  const std::int32_t expected = row[at];
  if (m_target && m_target->m_group_cid == expected) return;
  auto next = getGroups(*this, m_group_id + 1);
  if (!next || static_cast<std::size_t>(expected) > next->size() || !(*next)[static_cast<std::size_t>(expected - 1)])
    return;
  VLLineBox* want = (*next)[static_cast<std::size_t>(expected - 1)];
  // The activity's own colour is used only if it is a valid colour other than pure red and results
  // are not shown on submit; otherwise the configured colour applies.
  std::int32_t color = StrUtil::nteInt(value(VLAttr::CORRECT_COLOR), -1);
  if (StrUtil::nteString(value(VLAttr::ACTIVITY_RESULT_VIEW), "") == VLActivity::RESULT_SUBMIT || color < 0 ||
      color > 0xFFFFFF || color == 0xFF0000)
    color = static_cast<std::int32_t>(VLConfig::correctTextColor_eng);
  m_sPt = startAnchor();
  clearLine();
  // The learner's line is drawn again in its own colour, and the correct one is added beside it.
  if (m_target) drawLine(*m_sPt, m_target->endAnchor());
  const std::uint32_t own = m_lineInfo->lineColor();
  m_lineInfo->setLineStyle(CustomGraphics::SOLID, m_lineInfo->lineWidth(), static_cast<std::uint32_t>(color));
  drawLine(*m_sPt, want->endAnchor());
  // Later drawings use the same line description, so the box's own colour has to be put back.
  m_lineInfo->setLineStyle(CustomGraphics::SOLID, m_lineInfo->lineWidth(), own);
}

// Restores a stored link without sounds, actions, checks or a report. A null target, or one that
// is not a line box, removes the link.
void VLLineBox::inputAnswer(IPageLineBox* target) {
  auto* b = dynamic_cast<VLLineBox*>(target);
  if (!b) {
    clearLine();
    setTarget(nullptr);
    return;
  }
  setTarget(b);
  if (!m_sPt) m_sPt = startAnchor();
  clearLine();
  drawLine(*m_sPt, b->endAnchor());
}

}  // namespace vela
