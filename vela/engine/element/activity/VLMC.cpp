/*
 * Makes a container one numbered option of a multiple-choice activity. A tap passes a short lock,
 * is judged by the activity's answers and changes the focus through setFocused, which also settles
 * the siblings and the icons; report then reads the focus of the whole set and sends the page one
 * answer. Icons fade in steps that queue their own successor and stop once the icon's sequence
 * number has moved on. Options find each other as children of one owner, and they share a single
 * token for the delayed hint.
 */
#include "vela/engine/element/activity/VLMC.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/data/Json.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/element/VLAudio.h"
#include "vela/widgets/mplayer/base/MPRState.h"
#include "vela/widgets/mplayer/event/MPREvents.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/component/VLActivityArt.h"
#include "vela/engine/component/VLVectorButtons.h"
#include "vela/engine/element/VLMask.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLMCNum.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/tfl/VLBox.h"

namespace vela {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kIconShare = 0.8;  // an icon covers at most this share of the content box
constexpr std::int32_t kDebounceFrames = 1;
constexpr std::int32_t kWrongReleaseFrames = 3;
constexpr double kHoldWithoutFade = 1000;
constexpr int kMaxGroupSize = 100000;

// "JSON true or 1".
bool isTrueValue(const Json& v) {
  // Texts such as "true" or "1" do not count, so a flag given as text leaves its mode off.
  if (v.is_boolean()) return v.get<bool>();
  return v.is_number() && v.get<double>() == 1;
}

// Only entries stored as integers are compared; a text "2" or a 2.0 does not match 2.
bool holds(const Json& list, int n) {
  for (const Json& e : list)
    if (e.is_number_integer() && e.get<long long>() == n) return true;
  return false;
}

std::shared_ptr<VLComponentInfo> iconOf(const char* name) {
  auto art = VLActivityArt::make(name);
  if (!art) return nullptr;
  // The icon lies over the option and must not take its taps.
  art->setMouseEnabled(false);
  art->setMouseChildren(false);
  return std::make_shared<VLComponentInfo>(art);
}

// The one delayed hint of the whole class: a newer hint or a cancel replaces the token, and a
// hint whose token is no longer the current one does nothing.
std::shared_ptr<int>& hintToken() {
  static std::shared_ptr<int> token;
  return token;
}

}  // namespace

VLMC::VLMC() = default;
VLMC::~VLMC() = default;

VLPage* VLMC::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

VLActivity* VLMC::activity() const {
  VLPage* p = page();
  return p ? p->activity() : nullptr;
}

Json VLMC::getCorrects(const VLActivity* activity) {
  return activity ? VLActivity::mcCorrects(activity->getValue(VLAttr::CORRECT_ANSWER)) : Json::array();
}

bool VLMC::isCorrectNumber(int n) const { return holds(getCorrects(activity()), n); }

std::optional<std::vector<int>> VLMC::getRelatedGroups(const VLPage* page, int number) {
  const VLActivity* a = page ? page->activity() : nullptr;
  if (!a) return std::nullopt;
  const Json& bounds = a->getValue(VLAttr::MC_RELATED_GROUPS);
  if (!bounds.is_array()) return std::nullopt;
  int previous = 0;
  // The list holds the last number of each group. With [3,6], number 5 gives 4, 5 and 6, while
  // number 7 lies past the last bound and gives none.
  for (const Json& b : bounds) {
    const int bound = StrUtil::nteInt(b, 0);
    if (bound >= number) {
      std::vector<int> out;
      // A bound far above any option set lists no more numbers than a set can hold.
      for (int n = previous + 1; n <= bound && n - previous <= kMaxGroupSize; ++n) out.push_back(n);
      return out;
    }
    previous = bound;
  }
  return std::nullopt;
}

std::vector<VLMC*> VLMC::otherMC() const {
  std::vector<VLMC*> out;
  if (!owner()) return out;
  for (VLElement* e : owner()->childElements())
    if (auto* mc = dynamic_cast<VLMC*>(e); mc && mc != this) out.push_back(mc);
  return out;
}

std::vector<IPageChoice*> VLMC::siblingChoices() const {
  std::vector<IPageChoice*> out;
  for (VLMC* mc : otherMC()) out.push_back(mc);
  return out;
}

VLMCNum* VLMC::mcNum() const {
  for (VLElement* e : childElements())
    if (auto* n = dynamic_cast<VLMCNum*>(e)) return n;
  return nullptr;
}

std::int32_t VLMC::focusBrdThick() const {
  VLActivity* a = activity();
  return a ? a->lineThick() : 0;
}

std::int32_t VLMC::focusBrdColor() const {
  VLActivity* a = activity();
  return a ? a->lineColor() : 0;
}

// --- set-up, load, reset, release -----------------------------------------------------------

SetupResult VLMC::init(const pugi::xml_node& node, VLContainer* owner) {
  // The badge reads the number and its icon set while the children are built.
  const pugi::xml_attribute num = node.attribute(VLAttr::DATA_MC_NUM);
  m_mc_num = StrUtil::nteInt(num, 0);
  if (!num || m_mc_num < 1) return SetupResult::fail(NUM_ERROR);
  m_mc_num_type = node.attribute(VLAttr::DATA_MC_NUM_TYPE).value();
  SetupResult r = VLPooled::init(node, owner);
  if (!r.ok()) return r;
  m_iconType.clear();
  m_fadeOut_wrong = true;
  // An option with a number badge gets no selection icons; show then finds no component and does
  // nothing.
  if (!mcNum()) {
    VLActivity* a = activity();
    m_iconType = a ? a->mcIconType() : "";
    m_fadeTime = a ? StrUtil::nteUInt(a->getValue(VLAttr::ACTIVITY_MC_ICON_FADEIN), DEFAULT_FADE_MS) : DEFAULT_FADE_MS;
    m_fadeOut_wrong = !a || StrUtil::nteString(a->getValue(VLAttr::ACTIVITY_MC_ICON_FADEOUT_WRONG), "") != "n";
    if (m_iconType == MC_ICON_TYPE_CHECK) {
      m_iconCheck.comp = iconOf("ICON_CHECK");
      // A check mark stands for the selection itself, so it stays until the option is unselected.
      m_fadeOut_wrong = false;
    } else if (m_iconType == MC_ICON_TYPE_OX) {
      m_iconO.comp = iconOf("ICON_CORRECT");
      m_iconX.comp = iconOf("ICON_WRONG");
    } else if (m_iconType == MC_ICON_TYPE_O) {
      m_iconO.comp = iconOf("ICON_CORRECT");
      m_fadeOut_wrong = false;
    }
  }
  // Option 1 is the page's way into the set: report collects the choices through it.
  if (m_mc_num == 1)
    if (VLPage* p = page()) p->setMc_fst(this);
  return r;
}

bool VLMC::load() {
  if (!VLPooled::load()) return false;
  setUseHandCursor(true);
  setButtonMode(true);
  m_mouse_down = false;
  m_tap = addEventListener(VLConfig::mcUseClick ? rt::MouseEvent::CLICK : rt::MouseEvent::MOUSE_DOWN,
                           [this](rt::Event& e) { onTap(e); });
  if (VLPage* p = page()) {
    p->initCorrectSound();
    p->initWrongSound();
  }
  if (VLConfig::bStopOtherMCSound)
    m_loaded = addEventListener(rt::Event::COMPLETE, [this](rt::Event&) {
      // The listener drops itself, so the audio children are hooked up once per load, after the
      // content is complete.
      m_loaded.disconnect();
      watchSounds();
    });
  myResizeHandler(false);
  return true;
}

void VLMC::watchSounds() {
  // Old listeners go first, so that a repeated call does not stop the siblings twice for one
  // start.
  m_sounds.clear();
  for (VLElement* e : childElements()) {
    auto* a = dynamic_cast<VLAudio*>(e);
    if (!a || !a->player() || !a->etcInfo() || !a->etcInfo()->activity_data()) continue;
    m_sounds += a->player()->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, [this](rt::Event& ev) {
      // Only a change to playing silences the siblings, so the state changes that their stopping
      // causes start no new round.
      if (static_cast<MPRStageChangeEvent&>(ev).state() != MPRState::PLAYING) return;
      for (VLMC* other : otherMC()) other->stopSounds();
    });
  }
}

void VLMC::stopSounds() {
  for (VLElement* e : childElements()) {
    auto* a = dynamic_cast<VLAudio*>(e);
    if (a && a->etcInfo() && a->etcInfo()->activity_data() && a->player() && a->player()->playing()) a->stop();
  }
}

void VLMC::initElement() {
  m_mouse_down = false;
  takeOff(m_iconCorrect);
  // The token belongs to the whole class, so this also drops a hint that another option started.
  cancelHint();
  VLPooled::initElement();
}

void VLMC::unload() {
  takeOff(m_iconCorrect);
  cancelHint();
  VLPooled::unload();
}

void VLMC::release(Icon& icon) {
  // Raising the number ends fade steps still queued for this icon, which compare it with the
  // number they were started with.
  ++icon.seq;
  if (!icon.comp) return;
  icon.comp->destory();
  icon.comp.reset();
}

void VLMC::returnMe() {
  for (Icon* i : {&m_iconO, &m_iconX, &m_iconCheck, &m_iconCorrect}) release(*i);
  m_mouse_down = false;
  m_tap.disconnect();
  m_loaded.disconnect();
  m_sounds.clear();
  cancelHint();
  m_iconType.clear();
  VLPooled::returnMe();
}

// --- selection ---------------------------------------------------------------------------

void VLMC::setFocused(bool v) {
  if (v) select();
  else unselect();
  fitIcons();
  VLPooled::setFocused(v);
}

void VLMC::select() {
  for (VLElement* c : childElements()) c->setFocused(true);
  VLPage* p = page();
  VLActivity* a = activity();
  if (a && isTrueValue(a->getValue(VLAttr::CAN_DUPLICATE))) {
    // Where the number belongs to a related group, that group allows one choice: with bounds
    // [3,6], choosing 5 turns off 4 or 6 and leaves 1 to 3 alone.
    if (auto group = getRelatedGroups(p, m_mc_num)) {
      for (VLMC* o : otherMC())
        if (o->focused() && std::find(group->begin(), group->end(), o->m_mc_num) != group->end()) o->setFocused(false);
    } else {
      // Without a group the number of correct answers is the limit. With two correct and two
      // others already chosen, a third choice turns off the one made last, and the earlier one
      // stays.
      std::size_t others = 0;
      for (VLMC* o : otherMC()) others += o->focused();
      const Json corrects = getCorrects(a);
      IPageChoice* last = p ? p->last_focused_mc() : nullptr;
      // The newest choice replaces the last one once as many are chosen as are correct.
      if (!corrects.empty() && corrects.size() <= others && last && last != this) last->setSelected(false);
    }
    if (p) p->setLast_focused_mc(this);
  } else {
    for (VLMC* o : otherMC()) o->setFocused(false);
  }

  // The icon tells right from wrong only when results are shown at once and the type is neither
  // check nor O. In the remaining cases the O merely marks the choice.
  if (m_iconCheck.comp) {
    show(m_iconCheck, false);
  } else if (m_iconType == MC_ICON_TYPE_O) {
    show(m_iconO, false);
  } else if (a && StrUtil::nteString(a->result_view(), "") == VLActivity::RESULT_NOW) {
    if (isCorrectNumber(m_mc_num)) {
      show(m_iconO, false);
    } else if (m_iconX.comp) {
      show(m_iconX, m_fadeOut_wrong);
      // The wrong option stops counting as selected; its icon fades on.
      std::weak_ptr<rt::DisplayObject> self = shared();
      DelayPool::addDelay([self] {
        // The base method is called directly, because the class's own setFocused would run
        // unselect and take the X off in the middle of its fade.
        if (auto s = std::dynamic_pointer_cast<VLMC>(self.lock())) s->VLPooled::setFocused(false);
      }, kWrongReleaseFrames);
    }
  } else {
    show(m_iconO, false);
  }
}

void VLMC::unselect() {
  for (VLElement* c : childElements()) c->setFocused(false);
  // The page must not keep this option as the last choice, or the next selection would try to turn
  // off one that is already off.
  if (VLPage* p = page(); p && p->last_focused_mc() == this) p->setLast_focused_mc(nullptr);
  takeOff(m_iconCheck);
  takeOff(m_iconO);
  takeOff(m_iconX);
}

// --- taps and the answer ------------------------------------------------------------------

void VLMC::onTap(rt::Event& e) {
  // The play button of an audio element inside the option keeps its tap.
  if (e.isDefaultPrevented()) return;
  VLPage* p = page();
  VLActivity* a = activity();
  // The lock set below lets through one tap at a time and opens again after the debounce delay.
  // The load test keeps taps away from an option whose content is not ready.
  if (!p || !a || !a->canUserInput() || m_mouse_down || loadState() < LoadState::LOADED) return;
  m_mouse_down = true;
  std::weak_ptr<rt::DisplayObject> self = shared();
  DelayPool::addDelay([self] {
    if (auto s = std::dynamic_pointer_cast<VLMC>(self.lock())) s->m_mouse_down = false;
  }, kDebounceFrames);

  const bool correct = isCorrectNumber(m_mc_num);
  // Where wrong options are refused, tapping one only plays the wrong sound, or turns it off if it
  // was chosen. This test comes first, so it also applies when several choices are allowed.
  if (isTrueValue(a->getValue(VLAttr::RETURN_WRONG)) && !correct) {
    if (focused()) setFocused(false);
    else p->startWrongSound();
  } else if (isTrueValue(a->getValue(VLAttr::CAN_DUPLICATE))) {
    if (focused()) {
      setFocused(false);
    } else {
      setFocused(true);
      p->startCorrectSound();
      if (correct) fireChoiceAction(*p);
    }
  } else {
    // With a single choice, a second tap on the chosen option does nothing: no sound, no hint and
    // no report.
    if (focused()) return;
    setFocused(true);
    p->startCorrectSound();
    startHint();
  }
  report();
}

void VLMC::fireChoiceAction(VLPage& p) {
  VLActivity* a = p.activity();
  const Json& bounds = a->getValue(VLAttr::MC_RELATED_GROUPS);
  const Json& actions = a->getValue(VLAttr::CHOICE_ACTIONS);
  if (!bounds.is_array() || bounds.size() <= 1 || !actions.is_array() || actions.empty()) return;
  const std::size_t n = std::min(bounds.size(), actions.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The first bound that reaches the number picks the action at the same index: with [3,6],
    // option 5 runs the second one. The search ends there, even if that action is empty or
    // unknown.
    if (StrUtil::nteInt(bounds[i], 0) < m_mc_num) continue;
    const std::string id = StrUtil::nteString(actions[i], "");
    if (id.empty() || !p.actionManager()) return;
    if (Action* act = p.actionManager()->getActionByUnic(id)) act->mouseEventHandler(ActionEvent::TGR_EVENT);
    return;
  }
}

void VLMC::report() {
  VLPage* p = page();
  VLActivity* a = activity();
  IPageChoice* first = p ? p->mc_fst() : nullptr;
  if (!first || !a) return;
  std::vector<IPageChoice*> set = first->siblingChoices();
  // The first option does not list itself among its siblings, so it is added by hand.
  set.insert(set.begin(), first);
  std::vector<int> chosen;
  for (IPageChoice* c : set)
    if (VLElement* e = c->choiceElement(); e && e->focused()) chosen.push_back(c->choiceNumber());
  std::sort(chosen.begin(), chosen.end());
  const Json corrects = getCorrects(a);
  // An answer is correct when the counts agree and each chosen number is a correct one. With
  // [2,4], choosing 2 is incomplete, choosing 2 and 3 is complete but wrong, and 4 and 2 is right
  // in any order.
  bool correct = chosen.size() == corrects.size();
  for (int n : chosen) correct = correct && holds(corrects, n);
  const bool complete = chosen.size() >= corrects.size();
  std::string text;
  // Several correct answers give a JSON list such as [2,4], or [] when nothing is chosen; a single
  // one gives the bare number, or an empty text.
  if (corrects.size() > 1) text = rt::jsonDump(Json(chosen));
  else if (!chosen.empty()) text = std::to_string(chosen.front());

  auto* mask = dynamic_cast<VLMask*>(p->getChildByID(VLActivityGroup::ID_MC_MASK, false));
  if (StrUtil::nteString(a->getValue(VLAttr::ACTIVITY_EFFECT), "") == VLActivity::EFFECT_ARROW && focused() && mask) {
    // With the arrow effect the answer goes in as not complete, and the mask is then given the
    // option. Turning an option off takes the plain way below.
    p->userInputs(text, correct, false, -1, false);
    mask->inputHandler(this);
  } else {
    p->userInputs(text, correct, complete);
  }
}

// --- hint ------------------------------------------------------------------------------

void VLMC::cancelHint() { hintToken().reset(); }

void VLMC::startHint() {
  VLPage* p = page();
  VLActivity* a = activity();
  if (!p || !a || !p->question_text() || StrUtil::nteString(a->getValue(VLAttr::ACTIVITY_SHOWHINT), "") != "y") return;
  // This also withdraws a hint still waiting from an earlier choice, even when the new one runs at
  // once.
  cancelHint();
  const std::uint32_t delay = StrUtil::nteUInt(a->getValue(VLAttr::ACTIVITY_SHOWHINT_DELAY), 0);
  if (delay == 0) {
    runHint();
    return;
  }
  hintToken() = std::make_shared<int>(0);
  // The task keeps the token only weakly. The class-wide pointer is the lasting owner, so
  // replacing or resetting it makes the waiting task's token expire.
  std::weak_ptr<int> token = hintToken();
  std::weak_ptr<rt::DisplayObject> self = shared();
  rt::Runtime::current().schedule(delay, [token, self] {
    auto s = std::dynamic_pointer_cast<VLMC>(self.lock());
    if (!s || token.expired() || token.lock() != hintToken()) return;
    cancelHint();
    s->runHint();
  });
}

void VLMC::runHint() {
  VLPage* p = page();
  VLActivity* a = activity();
  auto* question = p ? dynamic_cast<VLActivityText*>(p->question_text()) : nullptr;
  // The option may have left the stage while the delay ran.
  if (!stage() || !a || !question) return;
  const auto boxes = question->getVLBoxs();
  if (boxes.empty()) return;
  VLMC* source = this;
  // When only correct hints are wanted, a wrong choice shows the text of the sibling that holds
  // the first correct number, and nothing if there is no such sibling.
  if (StrUtil::nteString(a->getValue(VLAttr::ACTIVITY_ONLY_CORRECT), "") == "y" && !isCorrectNumber(m_mc_num)) {
    const Json corrects = getCorrects(a);
    source = nullptr;
    if (!corrects.empty() && corrects[0].is_number_integer())
      for (VLMC* o : otherMC())
        if (o->m_mc_num == corrects[0].get<int>()) source = o;
    if (!source) return;
  }
  auto group = a->getGroupById(source->id());
  if (!group) return;
  VLTextBox* text = nullptr;
  // The option's text is preferred; its translation is used only when no text box was found for
  // the first type.
  for (const char* type : {VLActivityData::TYPE_TEXT, VLActivityData::TYPE_TRANSLATION}) {
    if (text) break;
    if (auto item = group->getDataByType(type))
      text = dynamic_cast<VLTextBox*>(source->getChildByID(item->id(), true));
  }
  if (text && text->textFlow()) boxes.front()->showText(text->getDataSrc());
}

// --- icons -------------------------------------------------------------------------------

bool VLMC::isShown(const Icon& icon) const {
  if (!icon.comp) return false;
  auto d = icon.comp->disp();
  return d && d->parent() == this;
}

void VLMC::takeOff(Icon& icon) {
  // The number is raised even when no icon exists, so that any fade under way stops at its next
  // step.
  ++icon.seq;
  if (!icon.comp) return;
  if (auto d = icon.comp->disp()) d->removeFromParent();
}

void VLMC::fit(Icon& icon) {
  if (!isShown(icon)) return;
  const double nw = icon.comp->width_org(), nh = icon.comp->height_org();
  // Written as a negated test, so that a size that is NaN is turned away along with zero, before
  // it is used as a divisor.
  if (!(nw > 0) || !(nh > 0)) return;
  const rt::Rectangle c = geom()->contentRect();
  // The smaller ratio keeps the icon's proportions. A 50 by 50 icon in a 200 by 100 box gets
  // min(3.2, 1.6) = 1.6, so it is drawn 80 by 80, inset by 60 across and 10 down.
  const double s = std::min(kIconShare * c.width / nw, kIconShare * c.height / nh);
  auto d = icon.comp->disp();
  d->setScaleX(s);
  d->setScaleY(s);
  d->setPosition(c.x + (c.width - nw * s) / 2, c.y + (c.height - nh * s) / 2);
}

void VLMC::fitIcons() {
  for (Icon* i : {&m_iconO, &m_iconX, &m_iconCheck}) fit(*i);
  // Over a badge the mark follows the badge instead; myResizeHandler sees to that through
  // markCorrect.
  if (isShown(m_iconCorrect) && !mcNum()) fit(m_iconCorrect);
}

void VLMC::show(Icon& icon, bool fadeOut) {
  if (!icon.comp || !icon.comp->disp()) return;
  // The new number makes steps of an earlier fade of this icon stop, so two fades never set its
  // alpha in turn.
  const std::uint64_t seq = ++icon.seq;
  auto d = icon.comp->disp();
  addChild(d);
  d->setAlpha(0);
  fadeStep(&icon, seq, rt::getTimer(), fadeOut);
}

// Fade-in: sin(e / T * pi / 2) over T, then (for a fading X) the fade-out.
void VLMC::fadeStep(Icon* icon, std::uint64_t seq, double start, bool fadeOut) {
  if (icon->seq != seq || !isShown(*icon)) return;
  auto d = icon->comp->disp();
  const double now = rt::getTimer();
  const double e = now - start;
  if (m_fadeTime == 0 || e >= m_fadeTime) {
    d->setAlpha(1);
    // The fade-out counts from the moment the fade-in was due to end, not from this frame, so a
    // late frame does not lengthen the whole run.
    if (fadeOut) fadeOutStep(icon, seq, m_fadeTime == 0 ? now : start + m_fadeTime);
    return;
  }
  // Halfway through, at 200 of 400 ms, the alpha is already about 0.71: the icon appears quickly
  // and settles slowly.
  d->setAlpha(std::sin(e / m_fadeTime * kPi / 2));
  std::weak_ptr<rt::DisplayObject> self = shared();
  // The icon pointer names a member of this option, so it is good for as long as the weak
  // reference can be locked.
  DelayPool::addDelay([self, icon, seq, start, fadeOut] {
    if (auto s = std::dynamic_pointer_cast<VLMC>(self.lock())) s->fadeStep(icon, seq, start, fadeOut);
  }, 0);
}

// Fade-out: held at 1 for 2T (1000 ms when T is 0), then cos(e' / T * pi / 2) over T, then off.
void VLMC::fadeOutStep(Icon* icon, std::uint64_t seq, double start) {
  if (icon->seq != seq || !isShown(*icon)) return;
  auto d = icon->comp->disp();
  // With a fade time of 400 ms the icon is held for 800 ms, fades for 400 ms and is removed 1200
  // ms after the fade-in ended. With no fade time it goes off as soon as the hold is over.
  const double hold = m_fadeTime == 0 ? kHoldWithoutFade : 2.0 * m_fadeTime;
  const double e = rt::getTimer() - start - hold;
  if (e < 0) {
    d->setAlpha(1);
  } else if (m_fadeTime == 0 || e >= m_fadeTime) {
    d->setAlpha(0);
    takeOff(*icon);
    return;
  } else {
    d->setAlpha(std::cos(e / m_fadeTime * kPi / 2));
  }
  std::weak_ptr<rt::DisplayObject> self = shared();
  DelayPool::addDelay([self, icon, seq, start] {
    if (auto s = std::dynamic_pointer_cast<VLMC>(self.lock())) s->fadeOutStep(icon, seq, start);
  }, 0);
}

rt::Point VLMC::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  rt::Point r = VLPooled::myResizeHandler(withChildren, naturalW, naturalH);
  fitIcons();
  // The badge may have moved with the new layout, so the mark is laid over it again after the base
  // has resized.
  if (isShown(m_iconCorrect) && mcNum()) markCorrect();
  VLPage* p = page();
  VLActivity* a = activity();
  if (p && a && StrUtil::nteString(a->getValue(VLAttr::ACTIVITY_EFFECT), "") == VLActivity::EFFECT_ARROW) {
    auto* mask = dynamic_cast<VLMask*>(p->getChildByID(VLActivityGroup::ID_MC_MASK, false));
    if (mask && mask->contentLoaded()) mask->setMCPos(this);
  }
  return r;
}

// --- the correct-answer display -----------------------------------------------------------

// Lays the mark over the badge (1 px larger on every side) or fits it like the icons.
void VLMC::markCorrect() {
  if (!isShown(m_iconCorrect)) return;
  VLMCNum* badge = mcNum();
  if (!badge) {
    fit(m_iconCorrect);
    return;
  }
  const double nw = m_iconCorrect.comp->width_org(), nh = m_iconCorrect.comp->height_org();
  if (!(nw > 0) || !(nh > 0)) return;
  const rt::Rectangle r = badge->getBounds(this);
  auto d = m_iconCorrect.comp->disp();
  // The added 2 is one pixel for each side: a 20 by 20 badge at (5,5) gets a mark of 22 by 22 at
  // (4,4), which for a 44-pixel icon is a scale of 0.5.
  d->setScaleX((r.width + 2) / nw);
  d->setScaleY((r.height + 2) / nh);
  d->setPosition(r.x - 1, r.y - 1);
}

void VLMC::viewCorrect(bool all) {
  VLActivity* a = activity();
  if (a && isCorrectNumber(m_mc_num)) {
    // The mark is made on first need and kept when taken off, so showing the answer again uses the
    // same one; returnMe releases it.
    if (!m_iconCorrect.comp) m_iconCorrect.comp = iconOf("ICON_CORRECT");
    if (m_iconCorrect.comp) {
      const std::uint64_t seq = ++m_iconCorrect.seq;
      auto d = m_iconCorrect.comp->disp();
      addChild(d);
      markCorrect();
      d->setAlpha(0);
      fadeStep(&m_iconCorrect, seq, rt::getTimer(), false);
    }
    std::int64_t eng = VLConfig::correctTextColor_eng, kor = VLConfig::correctTextColor_kor;
    const std::int32_t own = a->mc_correct_color();
    // The activity's own colour replaces both defaults only if it is a valid colour other than
    // pure red and results are not shown on submit.
    if (StrUtil::nteString(a->result_view(), "") != VLActivity::RESULT_SUBMIT && own >= 0 && own <= 0xFFFFFF &&
        own != 0xFF0000)
      eng = kor = own;
    if (auto group = a->getGroupById(std::string(VLActivityGroup::ID_MULTIPLE_CHOICE) + "_" + std::to_string(m_mc_num))) {
      for (auto [type, colour] : {std::pair{VLActivityData::TYPE_TEXT, eng}, std::pair{VLActivityData::TYPE_TRANSLATION, kor}})
        if (auto item = group->getDataByType(type))
          if (auto* t = dynamic_cast<VLTextBox*>(getChildByID(item->id(), false))) t->setTempColor(colour);
    }
  } else {
    // A wrong option only loses a mark it may still carry; text colours set earlier are left as
    // they are.
    takeOff(m_iconCorrect);
  }
  // The siblings are called with false, so each handles only itself and the calls do not run in
  // circles.
  if (all)
    for (VLMC* o : otherMC()) o->viewCorrect(false);
}

}  // namespace vela
