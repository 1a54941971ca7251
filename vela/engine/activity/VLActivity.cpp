/*
 * Answers typed questions from the activity object it shares with the page, and writes the
 * learner's answer back into that same object. The constructor builds the groups once; reference
 * data and contraction pairs are parsed on first use and then cached. A memory game's preview goes
 * from Idle to Waiting for the guide audio, Showing while the cards turn up, Timed while they stay
 * up, and back to Idle. Input is shut outside Idle. A stored answer also goes to a cached copy and
 * to the attached record. gotoBegin() prepares a retry, and unload() empties the model.
 */
#include "vela/engine/activity/VLActivity.h"

#include <cmath>

#include "rt/core/Timer.h"
#include "rt/data/Json.h"
#include "vela/common/action/ActionInfo.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"

namespace vela {

namespace {

// getValue() returns a reference, so an absent key needs a null that outlives the call.
const Json kNull;

}  // namespace

// NaN counts as false, as in a script engine. A text is judged only by its length, so "0" and
// "false" both count as true.
bool VLActivity::truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return false;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<long long>() != 0;
    case Json::value_t::number_unsigned: return v.get<unsigned long long>() != 0;
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      return d != 0 && !std::isnan(d);
    }
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    default: return true;
  }
}

namespace {

// Counts characters of UTF-8 text by skipping continuation bytes (binary 10xxxxxx). A two-byte
// letter such as "é" therefore counts as 1.
std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// An integer read of a colour or thickness: numbers, and texts that read as numbers
// ("0x" hexadecimal included); anything else 0.
std::int32_t numericOrZero(const Json& v) {
  double d = 0;
  if (v.is_number()) d = v.get<double>();
  else if (v.is_string()) d = StrUtil::toNumber(v.get_ref<const std::string&>());
  // Infinity, NaN and values beyond the exact range become 0 before the integer conversion sees
  // them.
  if (!std::isfinite(d) || !StrUtil::withinExactRange(d)) return 0;
  return StrUtil::toInt32(d);
}

// The choice numbers of a multiple-choice answer.
Json choiceNumbers(const Json& v) {
  // A list passes through unchanged, so its entries keep the kinds the author gave them.
  if (v.is_array()) return v;
  if (v.is_null()) return Json::array();
  if (v.is_string()) {
    const std::string t = StrUtil::trim(v.get_ref<const std::string&>());
    if (t.empty()) return Json::array();
    // Bracketed text that does not parse as a list falls through and ends as a single text entry.
    if (t.front() == '[') {
      auto parsed = rt::parseJson(t, nullptr, {VLActivity::MAX_DATA_DEPTH});
      if (parsed && parsed->is_array()) return *parsed;
    }
    const std::int32_t n = StrUtil::nteInt(t, 0);
    // Only text that survives the round trip becomes a number: "3" gives [3], while "03" differs
    // from "3" and stays the text "03". Zero and negative numbers also stay text.
    if (n > 0 && StrUtil::numberToString(n) == t) return Json::array({n});
    return Json::array({t});
  }
  return Json::array({v});
}

// A [long, short] pair from two texts, or null when they are not two non-empty different texts.
Json orderedPair(const Json& a, const Json& b) {
  const std::string x = StrUtil::trim(a.is_null() ? std::string() : StrUtil::nteString(a, ""));
  const std::string y = StrUtil::trim(b.is_null() ? std::string() : StrUtil::nteString(b, ""));
  if (x.empty() || y.empty() || x == y) return nullptr;
  return codePoints(y) > codePoints(x) ? Json::array({y, x}) : Json::array({x, y});
}

}  // namespace

// The size is checked before parsing, so an oversized text costs no parse. On failure data stays
// null and error says why, which is what ok() tests.
VLActivityRead VLActivity::readData(std::string_view text) {
  VLActivityRead r;
  if (text.size() > MAX_DATA_SIZE) {
    r.error = "activity data too large";
    return r;
  }
  rt::JsonError err;
  auto parsed = rt::parseJson(text, &err, {MAX_DATA_DEPTH});
  if (!parsed) {
    r.error = err.message.empty() ? "activity data is not JSON" : err.message;
    return r;
  }
  if (!parsed->is_object()) {
    r.error = "activity data is not an object";
    return r;
  }
  r.data = std::make_shared<Json>(std::move(*parsed));
  return r;
}

// m_data is non-null and an object from here on, and the other methods rely on that without
// checking. An object passed in stays shared with the caller; anything else is replaced by a
// private empty one. The groups are read only here, so a later change to the stored list does not
// rebuild them.
VLActivity::VLActivity(std::shared_ptr<Json> data, std::int32_t idx, std::string key)
    : m_data(data && data->is_object() ? std::move(data) : std::make_shared<Json>(Json::object())),
      m_idx(idx), m_key(std::move(key)) {
  const Json& groups = getValue(VLAttr::GROUPS);
  if (!groups.is_array()) return;
  m_groups.reserve(groups.size());
  for (const Json& g : groups) m_groups.push_back(std::make_shared<VLActivityGroup>(g));
}

// The timer and the listener live in other objects and are withdrawn while the members they need
// still exist.
VLActivity::~VLActivity() {
  cancelTimeout();
  stopListening();
}

// The reference points into the activity object, so it must not be kept across a write to that key
// or across unload().
const Json& VLActivity::getValue(std::string_view key) const {
  auto it = m_data->find(std::string(key));
  return it == m_data->end() ? kNull : *it;
}

const Json& VLActivity::type() const { return getValue(VLAttr::ACTIVITY_TYPE); }
std::string VLActivity::typeCode() const { return StrUtil::nteString(type(), ""); }
std::string VLActivity::subType() const { return StrUtil::nteString(getValue(VLAttr::ACTIVITY_SUB_TYPE), ""); }
const Json& VLActivity::result_view() const { return getValue(VLAttr::ACTIVITY_RESULT_VIEW); }
const Json& VLActivity::correct_action() const { return getValue(VLAttr::CORRECT_ACTION); }
const Json& VLActivity::middle_action() const { return getValue(VLAttr::MIDDLE_ACTION); }
const Json& VLActivity::wrong_action() const { return getValue(VLAttr::WRONG_ACTION); }
const Json& VLActivity::recg_data() const { return getValue(VLAttr::DATA); }
std::uint32_t VLActivity::limit_top() const { return StrUtil::nteUInt(getValue(VLAttr::LIMIT_TOP), 80); }
std::uint32_t VLActivity::limit_middle() const { return StrUtil::nteUInt(getValue(VLAttr::LIMIT_MIDDLE), 60); }
bool VLActivity::userInputDelay() const { return StrUtil::nteBool(getValue(VLAttr::USER_INPUT_DELAY), false); }

// The submit view overrides the stored flag. A missing result view is not submit, so the flag then
// decides.
bool VLActivity::view_correct() const {
  return result_view() != RESULT_SUBMIT && StrUtil::nteBool(getValue(VLAttr::ACTIVITY_VIEW_CORRECT), false);
}

std::int32_t VLActivity::mc_correct_color() const {
  return StrUtil::nteInt(getValue(VLAttr::ACTIVITY_MC_CORRECT_COLOR), -1);
}

// Adapts the stored icon to what the learner may see. When correct answers are viewed, both the O
// and the OX icon become the check icon. Otherwise OX stays only in the "now" view and becomes
// plain O elsewhere. Other values pass through as text, and null gives an empty text.
std::string VLActivity::mcIconType() const {
  const Json& raw = getValue(VLAttr::ACTIVITY_MC_ICON);
  const std::string icon = raw.is_string() ? raw.get<std::string>() : std::string();
  if (view_correct()) {
    if (icon == MC_ICON_O || icon == MC_ICON_OX) return MC_ICON_CHECK;
  } else if (result_view() != RESULT_NOW && icon == MC_ICON_OX) {
    return MC_ICON_O;
  }
  return raw.is_null() ? std::string() : StrUtil::nteString(raw, "");
}

double VLActivity::point() const { return StrUtil::nteFloat(getValue(VLAttr::ACTIVITY_POINT), 0); }
std::int32_t VLActivity::lineColor() const { return numericOrZero(getValue(VLAttr::LINE_COLOR)); }
std::int32_t VLActivity::lineThick() const { return numericOrZero(getValue(VLAttr::LINE_THICK)); }

// Reduces the accepted forms of a choice answer to one text: null gives "", the list [3] or the
// text "3" gives "3", and a list of several is dumped as JSON. Other activity types get the stored
// value untouched, which may be null or not a text.
Json VLActivity::correct_answer() const {
  const Json& raw = getValue(VLAttr::CORRECT_ANSWER);
  if (typeCode() != TYPE_MULTIPLE_CHOICE) return raw;
  const Json nums = choiceNumbers(raw);
  if (nums.empty()) return "";
  if (nums.size() == 1) return StrUtil::nteString(nums[0], "");
  return rt::jsonDump(nums);
}

// Writes into the shared object, so the page's copy changes with it.
void VLActivity::setCorrect_answer(const std::string& text) { (*m_data)[VLAttr::CORRECT_ANSWER] = text; }

void VLActivity::setPz_src_data(const std::vector<std::string>& pieces) { (*m_data)[VLAttr::PZ_SRC_DATA] = pieces; }

// Unlike correct_answer(), this does not wrap a single value: the text "3" parses to a number, not
// a list, and gives an empty list.
Json VLActivity::getCorrects() const {
  const Json& raw = getValue(VLAttr::CORRECT_ANSWER);
  if (raw.is_array()) return raw;  // authors may give the list itself
  if (!raw.is_string()) return Json::array();
  auto parsed = rt::parseJson(raw.get_ref<const std::string&>(), nullptr, {MAX_DATA_DEPTH});
  return parsed && parsed->is_array() ? std::move(*parsed) : Json::array();
}

namespace {
// The index counts from 0. A negative index, one past the end or a null entry gives an empty text,
// so callers need no range check.
std::string actionAt(const Json& value, std::int32_t index) {
  if (index < 0) return {};
  const Json list = StrUtil::nteArray(value);
  if (!list.is_array() || static_cast<std::size_t>(index) >= list.size()) return {};
  const Json& entry = list[static_cast<std::size_t>(index)];
  return entry.is_null() ? std::string() : StrUtil::nteString(entry, "");
}
}  // namespace

std::string VLActivity::getChoiceAction(const VLActivity& activity, std::int32_t index) {
  return actionAt(activity.getValue(VLAttr::CHOICE_ACTIONS), index);
}

std::string VLActivity::getUnChoiceAction(const VLActivity& activity, std::int32_t index) {
  return actionAt(activity.getValue(VLAttr::UNCHOICE_ACTIONS), index);
}

// Only a successful read is cached; empty or unreadable data is tried again on the next call. Once
// cached, later changes to the stored value go unseen until unload().
const Json& VLActivity::recgRefData() {
  static const Json kEmpty = Json::array();
  if (m_refData) return *m_refData;
  const Json& raw = getValue(VLAttr::RECORD_REF_DATA);
  if (raw.is_array()) {
    m_refData = raw;
    return *m_refData;
  }
  const std::string text = StrUtil::nteString(raw, "");
  if (text.empty()) return kEmpty;
  auto parsed = rt::parseJson(text, nullptr, {MAX_DATA_DEPTH});
  if (!parsed || !parsed->is_array()) return kEmpty;
  m_refData = std::move(*parsed);
  return *m_refData;
}

// The first matching entry wins. nullopt means no sentence matched, while an empty text means one
// matched but has no xml. Without a normaliser the sentences are compared exactly.
std::optional<std::string> VLActivity::getTextRefData(std::string_view sentence,
                                                      const std::function<std::string(std::string_view)>& toRecgStr) {
  auto norm = [&](std::string_view s) { return toRecgStr ? toRecgStr(s) : std::string(s); };
  const std::string wanted = norm(sentence);
  for (const Json& entry : recgRefData()) {
    if (!entry.is_object()) continue;
    auto text = entry.find("text");
    if (text == entry.end() || text->is_null() || norm(StrUtil::nteString(*text, "")) != wanted) continue;
    auto xml = entry.find("xml");
    return xml == entry.end() || xml->is_null() ? std::string() : StrUtil::nteString(*xml, "");
  }
  return std::nullopt;
}

// Accepts a list of two-item lists or an object whose keys and values form the pairs. Entries that
// orderedPair() rejects are dropped, so a list with no usable pair gives an empty list, whereas
// data of another kind gives null and is not cached.
const Json& VLActivity::contractions() {
  if (m_contractions) return *m_contractions;
  const Json& raw = getValue(VLAttr::CONTRACTIONS);
  if (!raw.is_array() && !raw.is_object()) return kNull;
  Json pairs = Json::array();
  auto add = [&](const Json& a, const Json& b) {
    Json p = orderedPair(a, b);
    if (!p.is_null()) pairs.push_back(std::move(p));
  };
  if (raw.is_array()) {
    for (const Json& p : raw)
      if (p.is_array() && p.size() == 2) add(p[0], p[1]);
  } else {
    for (auto it = raw.begin(); it != raw.end(); ++it)
      if (it->is_string() && !it->get_ref<const std::string&>().empty() && it.key() != it->get<std::string>())
        add(Json(it.key()), *it);
  }
  m_contractions = std::move(pairs);
  return *m_contractions;
}

// The given list is used as it stands, without the ordering and filtering of contractions(). A
// value that is not a list clears the cache, so the next read goes back to the page's own data.
void VLActivity::setContractions(const Json& pairs) {
  if (pairs.is_array()) m_contractions = pairs;
  else m_contractions.reset();
}

// Groups are searched in order, so an id present in two groups resolves to the earlier one.
std::shared_ptr<VLActivityData> VLActivity::getDataById(const std::string& id) const {
  for (auto& g : m_groups)
    if (auto d = g->getDataById(id)) return d;
  return nullptr;
}

std::shared_ptr<VLActivityGroup> VLActivity::getGroupById(const std::string& id) const {
  for (auto& g : m_groups)
    if (g->id() == id) return g;
  return nullptr;
}

// Even a lookup may change the shared object: a missing or wrongly typed entry is replaced by an
// empty list, so callers can iterate without checking.
Json& VLActivity::links() {
  Json& l = (*m_data)[VLAttr::ACTIVITY_LINK_ACTIVITIES];
  if (!l.is_array()) l = Json::array();
  return l;
}

void VLActivity::setBaseBody(IActivitySlot& slot) {
  for (const Json& entry : links()) {
    if (!entry.is_object()) continue;
    auto unic = entry.find(ActionInfo::UNIC);
    auto idx = entry.find(VLAttr::ACTIVITY_IDX);
    const std::string id = unic == entry.end() ? std::string() : StrUtil::nteString(*unic, "");
    const std::int32_t activityIdx = idx == entry.end() ? -1 : StrUtil::nteInt(*idx, -1);
    // Only positive activity indexes are registered; a missing index reads as -1 and is skipped,
    // as is 0.
    if (!id.empty() && activityIdx > 0) slot.setBlankUserInput(activityIdx, id, true);
  }
}

// The pointer refers to an entry inside the shared object and holds only while that list is
// unchanged. Null means no entry has this id.
const Json* VLActivity::getLinkActivitie(const std::string& unic) {
  for (const Json& entry : links()) {
    if (!entry.is_object()) continue;
    auto u = entry.find(ActionInfo::UNIC);
    if (u != entry.end() && u->is_string() && u->get_ref<const std::string&>() == unic) return &entry;
  }
  return nullptr;
}

// --- guide players and the memory-game preview

void VLActivity::addGuidePlayer(std::weak_ptr<IGuidePlayer> player) { m_guidePlayers.push_back(std::move(player)); }

// Players are held weakly, so one that has been destroyed no longer counts, though its slot stays
// in the list.
bool VLActivity::haveGuidePlayer() const {
  for (auto& p : m_guidePlayers)
    if (!p.expired()) return true;
  return false;
}

void VLActivity::setGuideAudio(std::shared_ptr<IGuideAudio> audio) {
  cancelTimeout();
  // The timer that would have ended this state has just been cancelled; left at Timed, the model
  // would keep input shut.
  if (m_preview == Preview::Timed) m_preview = Preview::Idle;
  stopListening();
  m_guideAudio = audio;
  armPreview();
  // A wait whose audio was replaced by one that cannot preview would keep input shut.
  if (m_preview == Preview::Waiting && !m_listenedPlayer.lock()) m_preview = Preview::Idle;
}

// Waits for the guide audio's first play-through when this is a memory game that previews
// its cards; leaves the state alone otherwise.
void VLActivity::armPreview() {
  auto audio = m_guideAudio.lock();
  auto player = audio ? audio->guidePlayer() : nullptr;
  // A memory game previews by default: only an explicit false in the stored setting turns it off.
  // The audio also needs a player and a media URL.
  if (!player || audio->mediaURL().empty() || typeCode() != TYPE_MEMORY_GAME ||
      !StrUtil::nteBool(getValue(VLAttr::VIEW_CORRECT_START), true))
    return;
  // From here canUserInput() answers false until the preview has run or is dropped.
  m_preview = Preview::Waiting;
  std::weak_ptr<VLActivity> self = weak_from_this();
  // The key must equal the one stopListening() passes, or the listener could not be removed. The
  // callback holds the model weakly, so a waiting preview does not keep it alive.
  m_conns += player->addEventListener(ActionPlayerEvent::COMPLETED_ONE, rt::ListenerKey{this, 0x6d67},
                           [self](rt::Event&) {
                             if (auto me = self.lock()) me->onGuideCompleted();
                           });
  m_listenedPlayer = player;
}

void VLActivity::stopListening() {
  if (auto p = m_listenedPlayer.lock()) p->removeEventListener(ActionPlayerEvent::COMPLETED_ONE, rt::ListenerKey{this, 0x6d67});
  m_listenedPlayer.reset();
}

// Zero means no timer is pending, which makes repeated calls harmless.
void VLActivity::cancelTimeout() {
  if (m_timeout) rt::clearTimeout(m_timeout);
  m_timeout = 0;
}

// Finds the card numbered 1 under the audio's page and asks it for its whole set. No page or no
// such card gives an empty list.
std::vector<std::shared_ptr<IMemoryCard>> VLActivity::memoryCards() const {
  auto audio = m_guideAudio.lock();
  if (!audio || !audio->hasPage()) return {};
  auto first = audio->findMemoryCard(std::string(VLActivityGroup::ID_MEMORY_GAME) + "_1");
  return first ? first->getAllCard() : std::vector<std::shared_ptr<IMemoryCard>>{};
}

void VLActivity::onGuideCompleted() {
  auto audio = m_guideAudio.lock();
  if (!audio || !audio->guidePlayer() || !audio->hasPage() || m_preview != Preview::Waiting) return;
  // Only the first completed play starts the preview; replaying the guide must not turn the cards
  // again.
  stopListening();
  if (typeCode() != TYPE_MEMORY_GAME) {
    m_preview = Preview::Idle;
    return;
  }
  auto cards = memoryCards();
  if (cards.empty()) {
    m_preview = Preview::Idle;
    return;
  }
  for (auto& c : cards)
    if (c) c->toggle(true);
  m_preview = Preview::Showing;
  std::weak_ptr<VLActivity> self = weak_from_this();
  // The cards take time to turn, so checkCards() looks at them later instead of starting the
  // viewing time now.
  DelayPool::addDelay([self] { if (auto me = self.lock()) me->checkCards(); }, 2);
}

// Polls by scheduling itself again until no card is flipping and each is face up; only then does
// the viewing time begin. Finding Idle means the preview was dropped between two polls, which ends
// the chain.
void VLActivity::checkCards() {
  auto audio = m_guideAudio.lock();
  if (typeCode() != TYPE_MEMORY_GAME || !audio || !audio->hasPage() || m_preview == Preview::Idle) return;
  bool settled = true;
  for (auto& c : memoryCards())
    if (c && (c->isFlipping() || !c->isFaceUp())) settled = false;
  std::weak_ptr<VLActivity> self = weak_from_this();
  if (!settled) {
    DelayPool::addDelay([self] { if (auto me = self.lock()) me->checkCards(); }, 2);
    return;
  }
  cancelTimeout();
  m_preview = Preview::Timed;
  // Without a running runtime there is nothing to fire the timer, so the cards are turned back at
  // once and input does not stay shut.
  if (!rt::Runtime::currentOrNull()) {
    onPreviewTimeout();
    return;
  }
  m_timeout = rt::setTimeout([self] { if (auto me = self.lock()) me->onPreviewTimeout(); },
                             StrUtil::nteUInt(getValue(VLAttr::VIEW_CORRECT_START_TIME), 1500));
}

void VLActivity::onPreviewTimeout() {
  // The timer has fired, so its id is forgotten first and a later cancelTimeout() will not clear a
  // spent one.
  m_timeout = 0;
  auto audio = m_guideAudio.lock();
  if (typeCode() == TYPE_MEMORY_GAME && audio && audio->hasPage() && m_preview == Preview::Timed)
    for (auto& c : memoryCards())
      if (c) c->toggle(false);
  // Reached even when the page or its cards are gone, so that input reopens in that case too.
  m_preview = Preview::Idle;
}

// --- the answer

bool VLActivity::canUserInput() const {
  // Combines three gates: no preview in progress, the guides heard once if the page asks for that
  // delay, and input not closed by the page.
  if (m_preview != Preview::Idle) return false;
  if (userInputDelay()) {
    for (auto& weak : m_guidePlayers) {
      auto p = weak.lock();
      if (!p) continue;
      // A page that holds its guide back after a retry would wait for a play that does not come,
      // so the remaining guides are not checked either.
      if (p->ownerDontPlayGuide()) break;
      if (!p->isOneTimePlayed()) return false;
    }
  }
  return m_input;
}

const Json& VLActivity::user_inputs() const { return getValue(VLAttr::USER_INPUTS); }
bool VLActivity::user_isCorrect() const { return truthy(getValue(VLAttr::USER_IS_CORRECT)); }
bool VLActivity::user_isAll() const { return truthy(getValue(VLAttr::USER_IS_ALL)); }
double VLActivity::user_point() const { return StrUtil::nteFloat(getValue(VLAttr::USER_POINT), 0); }

// A wrong key is ignored silently. Once closed, input opens again only through gotoBegin().
void VLActivity::disableUserInput(const std::string& key) {
  if (key == m_key) m_input = false;
}

void VLActivity::setUserInputAll() {
  (*m_data)[VLAttr::USER_IS_ALL] = true;
  // The cached answer is marked as well, so both lastUserInput() and userInputCache() report
  // completion.
  m_cache.isAll = true;
}

// Stores one answer in three places: the shared object, the cached copy and the attached record.
// It tests only m_input and the key, not canUserInput(), so a preview in progress does not block
// it. A refused answer gives no sign to the caller.
void VLActivity::userInputAnswer(const std::string& text, bool isCorrect, bool isAll, double point,
                                 const std::string& key, bool isUnknown) {
  if (!m_input || key != m_key) return;
  Json& d = *m_data;
  d[VLAttr::USER_INPUTS] = text;
  d[VLAttr::USER_IS_CORRECT] = isCorrect;
  d[VLAttr::USER_IS_ALL] = isAll;
  // JSON has no form for NaN or infinity, so such points are stored as 0.
  d[VLAttr::USER_POINT] = std::isfinite(point) ? point : 0.0;
  d[VLAttr::USER_ISUNKNOWN] = isUnknown;
  const VLAnswer answer{text, isCorrect, isAll, VLUserInput::toPoint(point), isUnknown};
  // In first-answer mode only the first complete answer is cached. With a partial answer, then a
  // complete wrong one, then a complete right one, the cache keeps the wrong one while the shared
  // object holds the right one.
  if (!VLConfig::bSaveFirstUserInput) {
    m_cache = answer;
  } else if (!m_firstTaken && isAll) {
    m_cache = answer;
    m_firstTaken = true;
  }
  if (m_inputObj) {
    const Json correct = correct_answer();
    m_inputObj->userInputAnswer(text, isCorrect, isAll, point, correct.is_null() ? std::string() : StrUtil::nteString(correct, ""),
                                m_idx, m_scriptSeq, isUnknown);
  }
}

// Both record readers build through here, so they differ only in the answer they pass, not in the
// activity's own fields.
Json VLActivity::makeRecord(const VLAnswer& answer) const {
  const Json correct = correct_answer();
  return VLUserInput::makeRecord(typeCode(), subType(), m_idx, m_scriptSeq, VLUserInput::toPoint(getValue(VLAttr::ACTIVITY_POINT)),
                                 correct.is_null() ? std::string() : StrUtil::nteString(correct, ""), answer);
}

// Rebuilds the answer from the shared object, so it shows the latest stored state, including the
// blank one that gotoBegin() leaves.
Json VLActivity::lastUserInput() const {
  const Json& text = user_inputs();
  VLAnswer stored{text.is_null() ? std::string() : StrUtil::nteString(text, ""),
                  StrUtil::nteBool(getValue(VLAttr::USER_IS_CORRECT), false),
                  StrUtil::nteBool(getValue(VLAttr::USER_IS_ALL), false), VLUserInput::toPoint(getValue(VLAttr::USER_POINT)),
                  StrUtil::nteBool(getValue(VLAttr::USER_ISUNKNOWN), false)};
  return makeRecord(stored);
}

// Reports the cached answer, which gotoBegin() does not clear; after a retry it can still hold the
// earlier attempt.
Json VLActivity::userInputCache() const { return makeRecord(m_cache); }

// Prepares a retry. The attached record is let go, so new answers reach one only after
// setInputObj() is called again. The cached answer and the first-answer mark stay, so a retry
// cannot replace the first complete answer in that mode.
void VLActivity::gotoBegin() {
  m_input = true;
  m_inputObj.reset();
  Json& d = *m_data;
  d[VLAttr::USER_INPUTS] = "";
  d[VLAttr::USER_IS_CORRECT] = false;
  d[VLAttr::USER_IS_ALL] = false;
  d[VLAttr::USER_ISUNKNOWN] = false;
  // The points go with the answer: a retried page reports none until it is answered again.
  d[VLAttr::USER_POINT] = 0;
  cancelTimeout();
  stopListening();
  m_preview = Preview::Idle;
  // Must follow the reset to Idle, since it may set Waiting again: the retried game previews its
  // cards after the guide has played once more.
  armPreview();
}

// Empties the shared object in place, so the page's view of it is emptied too. The model can still
// be queried afterwards and answers with defaults.
void VLActivity::unload() {
  m_guidePlayers.clear();
  m_groups.clear();
  *m_data = Json::object();
  // These caches are copies of the old data and would go on answering from it if they were kept.
  m_refData.reset();
  m_contractions.reset();
  m_firstTaken = false;
  cancelTimeout();
  m_preview = Preview::Idle;
  stopListening();
  m_guideAudio.reset();
  m_inputObj.reset();
}

std::string VLActivity::toString() const { return rt::jsonDump(*m_data); }

}  // namespace vela
