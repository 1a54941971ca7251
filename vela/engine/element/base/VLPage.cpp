/*
 * Runs one page of an activity: set-up builds the activity model from the node, and the setters
 * keep shortcuts to the question elements that the later steps work on. Live answers pass through
 * receive or clickConfirm into the model and then to resultActions, which fires an action and may
 * schedule a follow-up; stored answers come back through inputAnswer. The private key goes with
 * the answers handed to the model, and together with the reset count it tells a delayed step
 * whether the page is still in the same use. Set-up must precede loading, and returnMe undoes both
 * so the pooled object can serve another page.
 */
#include "vela/engine/element/base/VLPage.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionInfo.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/DisplayUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/activity/VLQuestionParser.h"
#include "vela/engine/activity/VLUtil.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/element/base/VLPageURL.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

namespace {

constexpr const char* kSaveBtn = "activity_save_btn";
constexpr const char* kUserInputStart = VelaEvent::USER_INPUT_START;
constexpr const char* kUserInput = VelaEvent::USER_INPUT;
constexpr const char* kToggleOn = VelaEvent::TOGGLE_ON;
constexpr const char* kToggleOff = VelaEvent::TOGGLE_OFF;
constexpr std::uint64_t kEditTag = 0x65646974ull;  // listener tag of the editing switch

// A script text for display: no "\\", "/", "<" or ">", and runs of two blanks made one.
std::string cleanLine(std::string s) {
  // Removal comes before the blanks are merged, so the two blanks left around a dropped character
  // also become one: "a / b" turns into "a b".
  std::erase_if(s, [](char c) { return c == '\\' || c == '/' || c == '<' || c == '>'; });
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool ws = std::isspace(static_cast<unsigned char>(s[i])) != 0;
    if (ws && i + 1 < s.size() && std::isspace(static_cast<unsigned char>(s[i + 1]))) {
      out += ' ';
      // Blanks are consumed in pairs, so a run of three leaves two characters: one space for the
      // first two, and the third copied as it stands.
      ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// A whole number from 1 to max, else 0.
int placeOf(const Json& v, std::size_t max) {
  double n = 0;
  if (v.is_number()) n = v.get<double>();
  else if (v.is_string() && StrUtil::isNumber(v.get<std::string>())) n = StrUtil::toNumber(v.get<std::string>());
  else return 0;
  // Fractions are refused rather than rounded. With max 4, both 3 and "3" give 3, while 2.5, 0 and
  // 5 give 0. The result counts from 1, so callers subtract 1 before indexing and read 0 as no
  // place.
  if (n != std::floor(n) || n < 1 || n > double(max)) return 0;
  return int(n);
}

}  // namespace

void VLPage::registerTag() {
  VLElement::setTagClass(TAG, [](const pugi::xml_node& n, VLContainer* o) { return VLPage::getInstance(n, o); });
}

VLPage::VLPage() = default;
VLPage::~VLPage() = default;

// --- set-up and release ---------------------------------------------------------------------

void VLPage::releaseNumberClip() {
  if (!m_mc_mov) return;
  m_mc_mov->removeFromParent();
  DisplayUtil::unloadAll(m_mc_mov);
  m_mc_mov.reset();
}

// Runs at both ends of a pooled page's life, in init and in returnMe, so that answers, sound lists
// and focus from one use do not show up in the next. The element shortcuts such as m_mc_fst are
// not touched here; returnMe drops those itself.
void VLPage::clearPageState() {
  m_isInputAnswered = false;
  m_userInputStarted = false;
  m_correct_sound.reset();
  m_wrong_sound.reset();
  m_isShowHint = false;
  m_dontPlayGuide = false;
  m_last_focused_mc = nullptr;
  m_inputedWrong = nullptr;
}

SetupResult VLPage::init(const pugi::xml_node& node, VLContainer* owner) {
  releaseNumberClip();
  clearPageState();
  m_shortcutError = false;
  // A new key for each use of the pooled object. The model is created with it, answers are handed
  // over with it, and scheduleAfter compares it to notice that the page has been set up anew in
  // the meantime.
  m_private_key = StrUtil::getUnic();

  std::int32_t idx = StrUtil::nteInt(node.attribute("activity_idx"), -1);
  pugi::xml_attribute data = node.attribute("data-activity");
  if (!data) return SetupResult::fail("data-activity is missing");
  VLActivityRead read = VLActivity::readData(data.value());
  if (!read.ok()) return SetupResult::fail("data-activity: " + read.error);
  m_activity = std::make_shared<VLActivity>(read.data, idx, m_private_key);

  m_baseURL = VLPageURL::pageBase(node.attribute("data-base-url").value());
  m_commonURL = VLPageURL::pageCommon(node.attribute("data-common-url").value());

  std::string type = typeCode();
  // Decided before the container's set-up, because addSAInput ignores an input as long as this
  // flag is false. Setting it later would lose inputs that register while the tree is being built.
  m_hasInputs = type == VLActivity::TYPE_SA || type == VLActivity::TYPE_TYPING;
  m_inputs_sa.clear();

  m_actionSync = ActionSync(node.attribute("data-action-sync-type").value(), node.attribute("data-action-sync-id").value());
  m_actionManager = std::make_unique<ActionPageManager>(node.attribute("puzzle-complete").value());

  SetupResult r = VLContainer::init(node, owner);
  if (!r.ok()) return r;
  // A setter that meets a second element only raises the flag and keeps the first one. The refusal
  // is made here, after the container's set-up, where it can be reported as the page's error.
  if (m_shortcutError) return SetupResult::fail("a page holds a single-use activity element twice");

  m_isHaveCompleteAction = false;
  for (Action* a : allActions())
    if (a && a->info() && a->info()->type() == ActionCommon::ACT_COMPLETE) m_isHaveCompleteAction = true;

  // The layer is made once and kept: returnMe empties it but does not drop it, so a later use of
  // the same pooled page finds it ready.
  if (!m_tempBox) m_tempBox = rt::make<rt::Sprite>();
  addChild(m_tempBox);
  return {};
}

void VLPage::returnMe() {
  // Makes steps still waiting in scheduleAfter stale: they captured the earlier count and give up
  // when it no longer matches.
  ++m_resetCount;
  clearPageState();
  if (m_actionManager) {
    ActionManager::removePageManager(m_actionManager.get());
    m_actionManager->unloadMe();
  }
  for (IPageInput* in : m_inputs_sa) in->unloadInput();
  m_inputs_sa.clear();
  m_hasInputs = false;
  if (m_tempBox) {
    // The layer only lends its place: what lies there belongs to whoever put it there (a
    // moving word piece to its bank, which releases it). Only the explanation panel, which
    // the page moved there itself, is released here.
    while (m_tempBox->numChildren() > 0) {
      // The local pointer keeps the child alive after its removal, which the comparison with the
      // explanation panel still needs. The child count is read again on each round, so the loop
      // ends when the layer is empty.
      auto top = m_tempBox->getChildAt(m_tempBox->numChildren() - 1);
      m_tempBox->removeChild(top.get());
      if (top == m_explanation) m_explanation->returnMe();
    }
  }
  if (m_activity) m_activity->unload();
  // These are plain pointers to elements of the tree, so they are dropped before the tree is
  // released below. If they stayed set, setOnce would also refuse the elements of the next page as
  // duplicates.
  m_mc_fst = nullptr;
  m_puzzlesrc_fst = nullptr;
  m_puzzletgt_fst = nullptr;
  m_line_fst = nullptr;
  m_question_text = nullptr;
  m_puzzle_box = nullptr;
  m_timer = nullptr;
  m_question_audio = m_question_video = nullptr;
  m_confirmbtn = nullptr;
  m_explanation.reset();
  initCommon(true);
  // The listeners come off while the edit button still belongs to this page, since unhookPortfolio
  // calls the button through a plain pointer.
  unhookPortfolio();
  VLPooled::returnMe();
  // The manager goes after the tree: the elements' actions were made against it.
  m_actionManager.reset();
  m_activity.reset();
  releaseNumberClip();
}

void VLPage::changedViewRatio() {
  if (loadState() >= LoadState::LOADED) myDrawBG();
}

// The model learns of the body only if the body can act as an activity slot; any other body is
// passed to the container alone. Without a model, as before set-up, that step is skipped.
void VLPage::setBaseBody(VLElement* body) {
  VLContainer::setBaseBody(body);
  if (auto* slot = dynamic_cast<IActivitySlot*>(body); slot && m_activity) m_activity->setBaseBody(*slot);
}

// Picks the player that the page's actions are timed by. With player sync the element is searched
// by id among the children and grandchildren, and each child's own children come before the next
// child; an element nested deeper is not found, and the answer is then null. With any other sync
// type the page's own time player is used.
std::shared_ptr<IActionPlayer> VLPage::actionSyncPlayer() const {
  if (m_actionSync.type() == ActionCommon::SYNC_PLAYER) {
    auto playerOf = [&](VLElement* e) -> std::shared_ptr<IActionPlayer> {
      auto* p = dynamic_cast<IPagePlayElement*>(e);
      return p && e->id() == m_actionSync.id() ? p->actionPlayer() : nullptr;
    };
    for (VLElement* child : childElements()) {
      if (auto p = playerOf(child)) return p;
      if (auto* c = dynamic_cast<VLContainer*>(child))
        for (VLElement* grand : c->childElements())
          if (auto p = playerOf(grand)) return p;
    }
    return nullptr;
  }
  return m_timePlayer;
}

bool VLPage::load() {
  if (!VLContainer::load()) return false;
  // Has to come before loadMe, because actionSyncPlayer hands out this object. It is made at the
  // first need and used again by later loads.
  if (!m_timePlayer && m_actionSync.type() != ActionCommon::SYNC_PLAYER) m_timePlayer = std::make_shared<TimePlayer>();
  std::vector<ActionPageManager::ActionPtr> actions;
  for (Action* a : allActions())
    if (a) actions.push_back(a->shared_from_this());
  m_actionManager->loadMe(std::move(actions), actionSyncPlayer());
  if (typeCode() == VLActivity::TYPE_PORTFOLIO) hookPortfolio();
  myResizeHandler(true);
  // Inputs register in whatever order they were set up, while later code works by position: the
  // front input receives the focus, buildSA lists the texts in this order, and restored entries
  // are matched to it by index. The sort is stable, so inputs with equal tab indexes keep their
  // order of registration.
  if (m_hasInputs)
    std::stable_sort(m_inputs_sa.begin(), m_inputs_sa.end(),
                     [](IPageInput* a, IPageInput* b) { return a->myTabIndex() < b->myTabIndex(); });
  return true;
}

// Brings a loaded page back to its unanswered state without releasing anything. Retry and the
// switch to another script line use it too, so whatever must outlive a reset has to be read before
// this call or set after it.
void VLPage::initElement() {
  ++m_resetCount;
  VLContainer::initElement();
  m_inputedWrong = nullptr;
  m_isShowHint = false;
  m_dontPlayGuide = false;
  if (auto* t = dynamic_cast<IPageToggle*>(m_edit_btn); t && !t->isToggleOn()) t->setToggle(true);
  if (m_activity) m_activity->gotoBegin();
  unselectChoices();
  if (m_puzzle_box) m_puzzle_box->resetBank();
  for (auto it = m_inputs_sa.rbegin(); it != m_inputs_sa.rend(); ++it) (*it)->clearText();
  forEachLineBox([](IPageLineBox* b) { b->resetMe(); });
  m_userInputStarted = false;
  m_isInputAnswered = false;
  // toggleExplanation flips the state, so the test is needed: without it a reset would open a
  // panel that was closed.
  if (isViewExplanation()) toggleExplanation();
  m_last_focused_mc = nullptr;
}

void VLPage::playElement(bool withMedia) {
  VLContainer::playElement(withMedia);
  if (m_activity && m_activity->canUserInput() && !m_inputs_sa.empty()) m_inputs_sa.front()->setFocus(true, true);
}

void VLPage::doUserInput() {
  if (!m_activity || !m_activity->canUserInput() || m_inputs_sa.empty()) return;
  // After a retry typing resumes at the first wrong input, which retry remembers here; otherwise
  // it starts at the first input in tab order. An input that already has the focus is left alone.
  IPageInput* target = m_inputedWrong ? m_inputedWrong : m_inputs_sa.front();
  if (!target->hasFocus()) target->setFocus(true, true);
}

// --- common synchronised script -----------------------------------------------------------

void VLPage::initCommon(bool clearIndex) {
  if (m_commonBox) {
    m_commonBox->setCommonUse(false);
    if (clearIndex) m_commonBox->setIndex(-1);
    m_commonBox = nullptr;
  }
  if (auto* a = dynamic_cast<IPageQuestionAudio*>(m_question_audio)) a->setCommonSyncObj(nullptr, nullptr, "");
}

// Switches the page to one line of a common script, or out of that mode when the line is null. The
// order matters: the line's answer data goes into the model first, then the page is reset, then
// the audio is linked, and finally the question and translation texts are replaced and reloaded.
// The panel may be null; the mode then has no panel to mark.
bool VLPage::setCommonSyncObj(IPageSyncLine* line, IPageSyncPanel* panel, VLElement* media) {
  // The earlier panel gives up its mark even if the same panel is passed again; in that case it is
  // marked anew further down.
  if (m_commonBox) m_commonBox->setCommonUse(false);
  auto* qAudio = dynamic_cast<IPageQuestionAudio*>(m_question_audio);
  if (!line || !m_activity) {
    if (panel) panel->setCommonUse(false);
    if (qAudio) qAudio->setCommonSyncObj(nullptr, nullptr, "");
    m_commonBox = nullptr;
    return true;
  }
  m_activity->setScript_seq(line->idx());
  std::string text = StrUtil::trim(line->src());
  // Slashes survive when the question text reports isBreakPlay, and also when the page has no
  // question text shortcut at all.
  if (m_question_text && !m_question_text->isBreakPlay()) std::erase(text, '/');

  std::string type = typeCode(), sub = textValue(VLAttr::ACTIVITY_SUB_TYPE);
  if (type == VLActivity::TYPE_RECORD && sub != VLActivity::SUB_TYPE_RECORD) {
    if (auto* rec = dynamic_cast<IPageRecorder*>(getChildByID("activity_record", true))) {
      rec->setSentenceData(!panel && VLPageHost::toRecgSearch ? VLPageHost::toRecgSearch(text) : text);
      rec->setDisplayInfo(Json{{"text", cleanLine(text)},
                               {"translation", cleanLine(line->translation())},
                               {"pronounce", StrUtil::trim(line->pronounce())},
                               {"option", Json{{"option_div", line->option_div()},
                                               {"option_1", line->option_1()},
                                               {"option_2", line->option_2()}}}});
    }
  } else if ((type == VLActivity::TYPE_PUZZLE || type == VLActivity::TYPE_SA) && sub == VLActivity::SUB_TYPE_WORD) {
    // In these word activities the line carries its own answer. A successful parse yields the text
    // to show, the correct answer and, for a puzzle, the pieces; the shown text then replaces the
    // raw one for setItemText below. If parsing fails, the raw text is shown and the model keeps
    // the answer it had.
    VLQuestionParser::Result r = VLQuestionParser::parse(text, type, false);
    if (r.isOk()) {
      text = r.newSrc();
      m_activity->setCorrect_answer(r.answer().dump());
      if (type == VLActivity::TYPE_PUZZLE) {
        m_activity->setPz_src_data(r.puzzles());
        VLElement* bank = dynamic_cast<VLElement*>(m_puzzle_box);
        if (!bank) bank = getChildByID("activity_puzzle_src_box", true);
        // A word bank that has not finished loading is not reloaded. One that has must be, because
        // its pieces were made from the previous line's data.
        if (bank && bank->loadState() >= LoadState::LOADED) bank->reloadMe();
      }
    }
  }

  if (panel) panel->setCommonUse(true);
  // Running actions are stopped before the reset so that none of them acts on elements that are
  // just being put back.
  if (m_actionManager) m_actionManager->stop();
  initElement();

  if (qAudio) {
    auto* play = dynamic_cast<IPagePlayElement*>(media);
    auto player = play ? play->actionPlayer() : nullptr;
    if (media && player) {
      std::string sound = line->sound();
      // A relative sound is resolved against the page that owns the media element, not against
      // this page. A path starting with the common prefix is handed on as written, and without an
      // owner page the sound is passed as empty.
      VLElement* owner = media->ownerPage();
      if (!owner || sound.empty()) sound.clear();
      else if (sound.rfind(VLPageURL::COMMON_PREFIX, 0) != 0) sound = owner->absUrl(sound);
      qAudio->setCommonSyncObj(line, player, sound);
    } else {
      qAudio->setCommonSyncObj(nullptr, nullptr, "");
    }
  }

  auto question = m_activity->getGroupById("activity_question");
  auto setItemText = [&](VLElement* e, const std::string& value, bool perLanguage) {
    auto* info = e ? e->etcInfo() : nullptr;
    auto data = info ? info->activity_data() : nullptr;
    // Text is written only when the data carries the element's own id; data found under a
    // different id is left unchanged. The reload below is limited to elements that have at least
    // begun loading.
    if (!data || data->id() != e->id()) return;
    data->setSrc(value, perLanguage);
    if (e->loadState() >= LoadState::LOADING) e->reloadMe();
  };
  VLElement* qText = dynamic_cast<VLElement*>(m_question_text);
  if (!qText && question)
    if (auto item = question->getDataByType("text")) qText = getChildByID(item->id(), true);
  setItemText(qText, text, false);
  if (question)
    if (auto item = question->getDataByType("translation"))
      setItemText(getChildByID(item->id(), true), cleanLine(line->translation()), true);

  m_commonBox = panel;
  return true;
}

// --- portfolio pages ------------------------------------------------------------------------

void VLPage::hookPortfolio() {
  // Forgets the buttons of an earlier load first, so that a second load does not leave listeners
  // on a button the page no longer tracks.
  unhookPortfolio();
  const Json& info = m_activity->getValue(VLAttr::PRINT_INFO);
  if (info.is_object() && info.contains("id")) {
    std::string id = StrUtil::nteString(info["id"], "");
    // Printing is not offered: the button stays hidden, also as authored.
    if (VLElement* b = id.empty() ? nullptr : getChildByID(id, false)) {
      b->setDisplay(false, true);
      m_print_btn = b;
    }
  }
  std::string id = textValue(VLAttr::EDIT_BTN);
  VLElement* e = id.empty() ? nullptr : getChildByID(id, false);
  auto* toggle = dynamic_cast<IPageToggle*>(e);
  if (!toggle) return;
  m_edit_btn = e;
  // The key joins this page with the editing tag, which lets unhookPortfolio remove these two
  // listeners without keeping the callbacks themselves.
  m_conns += e->addEventListener(kToggleOn, rt::ListenerKey{this, kEditTag}, [this](rt::Event&) { setPortFolioEditable(true); });
  m_conns += e->addEventListener(kToggleOff, rt::ListenerKey{this, kEditTag}, [this](rt::Event&) { setPortFolioEditable(false); });
  toggle->setToggle(true);
  // The fields are set directly instead of relying on the toggle to announce a change. If it did
  // announce one, they are editable already and this call changes nothing.
  setPortFolioEditable(true);
}

void VLPage::unhookPortfolio() {
  if (m_edit_btn) {
    m_edit_btn->removeEventListener(kToggleOn, rt::ListenerKey{this, kEditTag});
    m_edit_btn->removeEventListener(kToggleOff, rt::ListenerKey{this, kEditTag});
  }
  m_edit_btn = nullptr;
  m_print_btn = nullptr;
}

bool VLPage::setPortFolioEditable(bool editable) {
  bool before = false;
  if (typeCode() == VLActivity::TYPE_PORTFOLIO) {
    for (const char* id : {"activity_subject", "activity_textarea"}) {
      auto* f = dynamic_cast<IPageEditable*>(getChildByID(id, false));
      if (!f) continue;
      before = f->isEditable();  // the text area's answers when both exist
      if (f->isEditable() != editable) f->setEditable(editable);
    }
  }
  // The toggle's listeners call this method and this method sets the toggle, so it is touched only
  // when its state differs. Without the comparison the two could keep calling each other.
  if (auto* t = dynamic_cast<IPageToggle*>(m_edit_btn); t && t->isToggleOn() != editable) t->setToggle(editable);
  return before;
}

// --- URLs -----------------------------------------------------------------------------------

std::string VLPage::getABSUrl(const std::string& url) const { return VLPageURL::resolve(url, m_baseURL, m_commonURL); }

// --- shortcuts ------------------------------------------------------------------------------

namespace {
// Fills a shortcut that may hold one element per page. Passing null clears it and passing the same
// element again is accepted; a different element is refused, the first one stays, and the error
// flag makes init fail the page.
template <class T>
bool setOnce(T*& field, T* value, bool& error) {
  if (field && value && field != value) {
    error = true;
    return false;
  }
  field = value;
  return true;
}
}  // namespace

void VLPage::setMc_fst(IPageChoice* c) {
  // A page may hold many choices, so later ones are ignored without an error; the rest are reached
  // through siblingChoices of this first one. A null argument does not clear the field.
  if (!m_mc_fst) m_mc_fst = c;
}

void VLPage::setMc_mov(std::shared_ptr<rt::DisplayObject> clip) {
  // Must come before the release: handing in the clip already held would otherwise unload it and
  // then store it again as the current one.
  if (clip == m_mc_mov) return;
  releaseNumberClip();
  m_mc_mov = std::move(clip);
}

bool VLPage::setPuzzlesrc_fst(IPagePuzzlePiece* p) { return setOnce(m_puzzlesrc_fst, p, m_shortcutError); }
bool VLPage::setPuzzletgt_fst(IPagePuzzleTarget* t) { return setOnce(m_puzzletgt_fst, t, m_shortcutError); }
bool VLPage::setLine_fst(IPageLineBox* b) { return setOnce(m_line_fst, b, m_shortcutError); }
bool VLPage::setQuestion_text(IPageQuestionText* t) { return setOnce(m_question_text, t, m_shortcutError); }
bool VLPage::setPuzzle_box(IPageWordBank* b) { return setOnce(m_puzzle_box, b, m_shortcutError); }
bool VLPage::setQuestion_audio(VLElement* a) { return setOnce(m_question_audio, a, m_shortcutError); }
bool VLPage::setQuestion_video(VLElement* v) { return setOnce(m_question_video, v, m_shortcutError); }
bool VLPage::setTimer(IPageTimer* t) { return setOnce(m_timer, t, m_shortcutError); }

bool VLPage::setConfirmbtn(VLElement* b) {
  // The save button reports success without taking the place, so it can stand beside a confirm
  // button and not count as a second one.
  if (b && b->id() == kSaveBtn) return true;
  return setOnce(m_confirmbtn, b, m_shortcutError);
}

bool VLPage::setExplanation(VLElement* e) {
  if (m_explanation && e && m_explanation.get() != e) {
    m_shortcutError = true;
    return false;
  }
  // Held by a shared pointer, unlike the other element shortcuts, because toggleExplanation takes
  // a hidden panel out of its parent. A plain pointer could then be left without an object to
  // point at.
  m_explanation = e ? std::static_pointer_cast<VLElement>(e->shared()) : nullptr;
  return true;
}

void VLPage::addSAInput(IPageInput* input) {
  if (!m_hasInputs || !input) return;
  // A repeated registration is skipped, since a second entry would add the same text twice to the
  // answer that buildSA assembles.
  if (std::find(m_inputs_sa.begin(), m_inputs_sa.end(), input) == m_inputs_sa.end()) m_inputs_sa.push_back(input);
}

void VLPage::removeSAInput(IPageInput* input) { std::erase(m_inputs_sa, input); }

// --- sounds ---------------------------------------------------------------------------------

std::vector<VLElement*> VLPage::soundsOf(const char* key) {
  std::vector<VLElement*> out;
  if (!m_activity) return out;
  Json ids = StrUtil::nteArray(m_activity->getValue(key));
  for (const Json& id : ids) {
    std::string name = StrUtil::nteString(id, "");
    // An id that names no element, or an element that is not a sound, is passed over. The result
    // can therefore be shorter than the configured list, or empty.
    VLElement* e = name.empty() ? nullptr : getChildByID(name, false);
    if (e && dynamic_cast<IPageSound*>(e)) out.push_back(e);
  }
  return out;
}

void VLPage::initCorrectSound() {
  if (m_correct_sound || !m_activity) return;
  if (StrUtil::nteArray(m_activity->getValue(VLAttr::CORRECT_SOUND)).empty()) return;
  // Created before the search, so ids that lead to no sound leave an empty list rather than none:
  // the search is not repeated and playOne does nothing. The entries are weak and do not keep a
  // sound alive; clearPageState drops the list.
  m_correct_sound = std::make_unique<std::vector<std::weak_ptr<rt::DisplayObject>>>();
  for (VLElement* e : soundsOf(VLAttr::CORRECT_SOUND)) m_correct_sound->push_back(e->shared());
}

void VLPage::initWrongSound() {
  if (m_wrong_sound || !m_activity) return;
  if (StrUtil::nteArray(m_activity->getValue(VLAttr::WRONG_SOUND)).empty()) return;
  m_wrong_sound = std::make_unique<std::vector<std::weak_ptr<rt::DisplayObject>>>();
  for (VLElement* e : soundsOf(VLAttr::WRONG_SOUND)) m_wrong_sound->push_back(e->shared());
}

void VLPage::playOne(const std::vector<std::weak_ptr<rt::DisplayObject>>& list) {
  if (list.empty()) return;
  const std::size_t i = list.size() > 1 ? VLPageHost::randomIndex(list.size()) : 0;
  auto d = list[i].lock();
  auto* e = dynamic_cast<VLElement*>(d.get());
  auto* s = dynamic_cast<IPageSound*>(d.get());
  // A live pointer is not enough, because a released element continues to exist in its pool. The
  // pool check prevents playing a sound that has left the page.
  if (!e || !s || e->inPool()) return;
  if (!e->display()) e->setDisplay(true, false);
  s->playFrom(0);
}

void VLPage::startCorrectSound() {
  if (m_correct_sound) playOne(*m_correct_sound);
}

void VLPage::startWrongSound() {
  if (m_wrong_sound) playOne(*m_wrong_sound);
}

// --- layers ---------------------------------------------------------------------------------

void VLPage::addTemp(const std::shared_ptr<rt::DisplayObject>& d) {
  if (d && m_tempBox) m_tempBox->addChild(d);
}

void VLPage::addLineDraw(const std::shared_ptr<rt::DisplayObject>& line) {
  rt::Sprite* box = contentBox();
  if (!line || !box) return;
  // The line goes directly above the topmost line box. With five children and boxes at 1 and 3,
  // the search from the top stops at 3 and the line is inserted at 4. Without a box it goes to 0,
  // below all the other content.
  int index = 0;
  for (int i = box->numChildren() - 1; i >= 0; --i)
    if (dynamic_cast<IPageLineBox*>(box->getChildAt(i).get())) {
      index = i + 1;
      break;
    }
  box->addChildAt(line, index);
}

void VLPage::toggleExplanation() {
  if (!m_explanation) return;
  // Hiding also detaches the panel, and showing puts it into the temporary layer wherever it lay
  // before. That is why returnMe looks for it in that layer.
  if (m_explanation->display()) {
    m_explanation->setDisplay(false, false);
    m_explanation->setAlpha(0);
    m_explanation->removeFromParent();
  } else {
    m_explanation->setDisplay(true, false);
    m_explanation->setAlpha(1);
    addTemp(m_explanation);
  }
}

bool VLPage::isViewExplanation() const { return m_explanation && m_explanation->display(); }

// --- answer flow ----------------------------------------------------------------------------

std::string VLPage::textValue(const char* key) const {
  return m_activity ? StrUtil::nteString(m_activity->getValue(key), "") : "";
}

bool VLPage::blank(const std::string& s) {
  std::string t = StrUtil::trim(s);
  static const std::string ideographic = "\xE3\x80\x80";
  // Wide blanks are erased wherever they stand, not only at the ends. Text made of a space between
  // two wide blanks shrinks to that space, and the second trim then empties it.
  for (std::size_t p; (p = t.find(ideographic)) != std::string::npos;) t.erase(p, ideographic.size());
  return StrUtil::trim(t).empty();
}

void VLPage::send(const char* type) {
  // Events go to the host's view box, not to listeners on the page. Without a host function or a
  // box they are dropped silently.
  rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr;
  if (!box) return;
  rt::Event e(type);
  box->dispatchEvent(e);
}

void VLPage::closeInput() {
  if (m_activity) m_activity->disableUserInput(m_private_key);
}

void VLPage::timerReset() {
  if (m_timer) m_timer->goto_reset();
}

void VLPage::blurInputs() {
  for (IPageInput* in : m_inputs_sa) in->setFocus(false, false);
  if (rt::Stage* s = stage()) s->setFocus(nullptr);
}

void VLPage::userInputs(const std::string& text, bool isCorrect, bool isAll, double point, bool withActions,
                        const std::string& band) {
  // A multiple choice without a correct answer has nothing to confirm, so its choice is final at
  // once even when the page has a confirm button.
  bool isFinal = typeCode() == VLActivity::TYPE_MULTIPLE_CHOICE && m_activity &&
                 StrUtil::nteString(m_activity->correct_answer(), "").empty();
  receive(text, isCorrect, isAll, point, withActions, band, isFinal);
}

// Records a provisional answer on a page with a confirm button. It is stored as incomplete and
// triggers no action or event; clickConfirm later reads it back from the model and completes it.
void VLPage::setUserInputsBeforeConfirm(const std::string& text, bool isCorrect) {
  if (!m_activity || !m_activity->canUserInput() || !hasConfirm()) return;
  m_activity->userInputAnswer(text, isCorrect, false, isCorrect ? m_activity->point() : 0, m_private_key);
}

void VLPage::receive(const std::string& text, bool isCorrect, bool isAll, double point, bool withActions,
                     const std::string& band, bool isFinal) {
  if (!m_activity || !m_activity->canUserInput()) return;
  // A negative point asks for the default, which is the activity's point for a correct answer and
  // 0 for a wrong one; setAnswerSA relies on this by passing -1.
  if (point < 0) point = isCorrect ? m_activity->point() : 0;
  // With a confirm button, an answer that is not final is stored only as partial, whatever the
  // caller claimed. Its actions and the input event are held back as well, until clickConfirm.
  if (!isFinal && hasConfirm()) isAll = false;
  setInputStarted(isAll);
  m_activity->userInputAnswer(text, isCorrect, isAll, point, m_private_key);
  bool released = isFinal || !hasConfirm();
  if (withActions && released) {
    if (isAll && typeCode() == VLActivity::TYPE_SA && m_timer) {
      if (textValue(VLAttr::ACTIVITY_RESULT_VIEW) != VLActivity::RESULT_SUBMIT) closeInput();
      timerReset();
    }
    resultActions(isAll, isCorrect, band);
  }
  if (isAll && released) {
    m_isShowHint = false;
    send(kUserInput);
  }
}

void VLPage::setInputStarted(bool forced) {
  // The start of input is announced once until the next reset. On a short-answer page an unforced
  // call waits until some input holds more than blanks, so merely entering a field does not count;
  // a complete answer forces the announcement.
  if (m_userInputStarted) return;
  if (typeCode() == VLActivity::TYPE_SA && !forced) {
    bool any = std::any_of(m_inputs_sa.begin(), m_inputs_sa.end(), [](IPageInput* in) { return !blank(in->inputText()); });
    if (!any) return;
  }
  m_userInputStarted = true;
  if (m_actionManager) m_actionManager->mouseEventHandler(kUserInputStart);
  send(kUserInputStart);
}

Action* VLPage::actionOf(const Json& unic) const {
  std::string id = StrUtil::nteString(unic, "");
  return id.empty() || !m_actionManager ? nullptr : m_actionManager->getActionByUnic(id);
}

// Chooses among the correct, middle and wrong actions. When one fires, the other two or the
// opposite one are refreshed first, so that they can run again after a later answer.
void VLPage::resultActions(bool isAll, bool isCorrect, const std::string& band) {
  Action* correct = actionOf(m_activity->correct_action());
  Action* middle = actionOf(m_activity->middle_action());
  Action* wrong = actionOf(m_activity->wrong_action());
  auto reset = [](std::initializer_list<Action*> list) {
    for (Action* a : list)
      if (a) a->refresh();
  };
  auto fire = [](Action* a) {
    if (a) a->mouseEventHandler(ActionEvent::TGR_EVENT);
  };
  // A partial answer fires nothing; it only refreshes all three actions.
  if (!isAll) {
    reset({correct, middle, wrong});
    return;
  }
  // A band takes precedence over isCorrect, and a name other than the three known ones does
  // nothing. The comma joins both calls into one statement, so each branch refreshes and fires
  // together.
  if (!band.empty()) {
    if (band == BAND_TOP) reset({middle, wrong}), fire(correct);
    else if (band == BAND_MIDDLE) reset({correct, wrong}), fire(middle);
    else if (band == BAND_BOTTOM) reset({correct, middle}), fire(wrong);
    return;
  }
  if (isCorrect) {
    reset({wrong});
    fire(correct);
    if (textValue(VLAttr::ACTIVITY_RESULT_VIEW) == VLActivity::RESULT_NOW) {
      closeInput();
      timerReset();
    }
    return;
  }
  reset({correct});
  fire(wrong);
  std::int32_t now = rt::getTimer();
  // A wrong answer has two possible sequels that exclude each other: revealing the solution after
  // a wait, or, with a wait above 0, closing the input and starting the quiz over. If neither is
  // configured, the input stays open for another try.
  if (m_activity->view_correct() || VLConfig::bViewCorrectAnswer) {
    // With show false nothing is revealed yet, but for the activity types it handles this call
    // already closes the input and resets the timer, so no further answer arrives during the wait.
    viewCorrectAnswer(false, true);
    scheduleAfter(now, StrUtil::nteInt(m_activity->getValue(VLAttr::ACTIVITY_VIEW_CORRECT_TIME), 0),
                  &VLPage::delayedViewCorrect);
  } else if (std::int32_t wait = StrUtil::nteInt(m_activity->getValue(VLAttr::ACTIVITY_WRONG_RESET), 0); wait > 0) {
    closeInput();
    scheduleAfter(now, wait, &VLPage::resetQuiz);
  }
}

// Waits by polling: the first check comes after DELAY_FRAMES and is then queued again with a delay
// of 1 until waitMs have passed since startMs. With a start of 1000 and a wait of 500, a check at
// 1480 is queued again and one at 1510 runs the step. Nothing captured here keeps the page alive.
void VLPage::scheduleAfter(std::int32_t startMs, std::int32_t waitMs, void (VLPage::*step)()) {
  std::weak_ptr<rt::DisplayObject> weak = shared();
  std::string key = m_private_key;
  std::uint64_t resets = m_resetCount;
  // The scheduler's entry holds the check; the check knows itself only weakly.
  auto check = std::make_shared<std::function<void()>>();
  // If the function captured itself strongly, it would form a cycle and never be freed.
  std::weak_ptr<std::function<void()>> self = check;
  *check = [weak, key, resets, startMs, waitMs, step, self] {
    auto held = weak.lock();
    // When the page no longer exists the lock gives null, the cast passes it through, and the next
    // test ends the chain.
    auto* page = static_cast<VLPage*>(held.get());
    // A step of an earlier use of the page (reset, released or set up anew) is dropped.
    if (!page || page->inPool() || page->m_private_key != key || page->m_resetCount != resets) return;
    if (rt::getTimer() - startMs < waitMs) {
      if (auto again = self.lock()) DelayPool::addDelay([again] { (*again)(); }, 1);
      return;
    }
    (page->*step)();
  };
  DelayPool::addDelay([check] { (*check)(); }, DELAY_FRAMES);
}

// Reveals the solution only when show is set and the user's answer is wrong, each activity type
// through its own elements. For the types handled here the input is closed and the timer reset in
// either case.
void VLPage::viewCorrectAnswer(bool show, bool fire) {
  if (!m_activity) return;
  std::string type = typeCode();
  bool wrong = !m_activity->user_isCorrect();
  if (type == VLActivity::TYPE_MULTIPLE_CHOICE) {
    if (show && wrong && m_mc_fst) m_mc_fst->viewCorrect(true);
  } else if (type == VLActivity::TYPE_SA) {
    if (show && wrong)
      for (IPageInput* in : m_inputs_sa) in->viewCorrect();
  } else if (type == VLActivity::TYPE_LINE) {
    if (show && wrong) forEachLineBox([](IPageLineBox* b) { b->viewCorrect(false); });
  } else if (type == VLActivity::TYPE_PUZZLE) {
    if (show && wrong) {
      if (textValue(VLAttr::ACTIVITY_SUB_TYPE) == VLActivity::SUB_TYPE_ETC) {
        if (m_puzzlesrc_fst)
          for (IPagePuzzlePiece* p : m_puzzlesrc_fst->allPieces()) p->viewCorrect(false);
      } else if (m_puzzle_box) {
        m_puzzle_box->viewCorrect(false);
      }
    }
  } else if (type == VLActivity::TYPE_FIND_WORD) {
    if (show && wrong && m_question_text) m_question_text->viewCorrect(false);
  } else {
    // Other types leave early, which means their input stays open and their timer is not reset.
    return;
  }
  // This action belongs to the case where the user was right and nothing had to be revealed.
  if (show && fire && !wrong)
    if (Action* a = actionOf(m_activity->getValue(VLAttr::ACTIVITY_VIEW_CORRECT_ACTION)))
      a->mouseEventHandler(ActionEvent::TGR_EVENT);
  closeInput();
  timerReset();
}

bool VLPage::matchesSA(IPageInput* in) const {
  std::string text = in->inputText(), correct = in->correctText();
  // The order of these tests sets the rule: an empty input is never right, while an input without
  // a stored solution accepts whatever was typed.
  if (text.empty()) return false;
  if (correct.empty()) return true;
  return VLUtil::isCorrectSA(text, correct, m_activity->contractions(), flagY(VLAttr::ACTIVITY_UPPERLOWERCASE));
}

// Collects the inputs into one JSON array, so that "a" and "b" become ["a","b"] and a comma inside
// a text does no harm when answerEntries reads it back. One mismatch makes the whole answer wrong,
// and a page without inputs gives an empty array that is not correct.
VLPage::Built VLPage::buildSA() const {
  Built b{"[]", false};
  if (m_inputs_sa.empty()) return b;
  Json texts = Json::array();
  b.correct = true;
  for (IPageInput* in : m_inputs_sa) {
    texts.push_back(in->inputText());
    if (!matchesSA(in)) b.correct = false;
  }
  b.text = texts.dump();
  return b;
}

void VLPage::setAnswerSA(bool isAll, bool withActions, bool isFinal) {
  if (!m_activity) return;
  Built b = buildSA();
  receive(b.text, b.correct, isAll, -1, withActions, "", isFinal);
  if (isAll && withActions && isFinal && textValue(VLAttr::ACTIVITY_RESULT_VIEW) != VLActivity::RESULT_SUBMIT)
    closeInput();
}

void VLPage::clickConfirm() {
  if (!m_activity || !m_activity->canUserInput()) return;
  // A short answer not yet right is read from the inputs again (held as partial here).
  if (typeCode() == VLActivity::TYPE_SA && !m_activity->user_isCorrect()) setAnswerSA(true, false, false);
  timerReset();
  std::string text = StrUtil::textForm(m_activity->user_inputs());
  bool correct = m_activity->user_isCorrect();
  // The answer held in the model is read back and stored again, this time as complete. This second
  // store is what releases an answer that receive had reduced to partial.
  m_activity->userInputAnswer(text, correct, true, m_activity->user_point(), m_private_key);
  resultActions(true, correct, "");
  blurInputs();
  closeInput();
  send(kUserInput);
}

// Ends the activity as clickConfirm does, but neither reads the inputs again nor runs a result
// action. The final argument is what sets this record apart from a confirmed one.
void VLPage::clickUnknown() {
  if (!m_activity || !m_activity->canUserInput()) return;
  timerReset();
  m_activity->userInputAnswer(StrUtil::textForm(m_activity->user_inputs()), m_activity->user_isCorrect(), true,
                              m_activity->user_point(), m_private_key, true);
  blurInputs();
  closeInput();
  send(kUserInput);
}

void VLPage::timeOut() {
  if (!m_activity) return;
  closeInput();
  // A complete answer has had its turn already. Only an unfinished one is treated as wrong here,
  // whatever its partial text says, and is then marked complete without storing a new text.
  if (!m_activity->user_isAll()) {
    resultActions(true, false, "");
    m_activity->setUserInputAll();
    send(kUserInput);
  }
  blurInputs();
}

void VLPage::retry() {
  if (!m_activity) return;
  // Both verdicts are read now because initElement below returns the model to its beginning.
  bool wasCorrect = m_activity->user_isCorrect(), wasAll = m_activity->user_isAll();
  std::vector<std::string> kept;
  bool keep = wasAll && !wasCorrect && typeCode() == VLActivity::TYPE_SA && !m_inputs_sa.empty() &&
              flagY(VLAttr::ACTIVITY_ONLY_WRONG);
  // One entry is kept per input, empty where the answer was wrong. With three inputs and the
  // second wrong, the first and third get their text back after the reset and the second becomes
  // firstWrong.
  if (keep)
    for (IPageInput* in : m_inputs_sa) kept.push_back(matchesSA(in) ? in->inputText() : "");

  if (m_actionManager) m_actionManager->stop();
  initElement();
  // Set between the two calls on purpose: initElement clears the flag, and it has to be in place
  // when playing starts.
  m_dontPlayGuide = flagY(VLAttr::RETRY_STOP_GUIDE);
  playElement(false);
  if (m_actionManager) m_actionManager->start();

  IPageInput* firstWrong = nullptr;
  for (std::size_t i = 0; i < kept.size() && i < m_inputs_sa.size(); ++i) {
    if (!kept[i].empty()) m_inputs_sa[i]->initText(kept[i]);
    else if (!firstWrong) firstWrong = m_inputs_sa[i];
  }
  // The flag also has to follow initElement, which clears it. Hints are then turned on only for
  // inputs whose text was not kept; when nothing was kept, that is every input.
  m_isShowHint = !wasCorrect && flagY(VLAttr::ACTIVITY_SHOWHINT);
  if (m_isShowHint && typeCode() == VLActivity::TYPE_SA)
    for (std::size_t i = 0; i < m_inputs_sa.size(); ++i)
      m_inputs_sa[i]->viewOrHideHint(!(i < kept.size() && !kept[i].empty()));
  if (VLPageHost::isCurrentBasePage && VLPageHost::isCurrentBasePage(*this)) send(rt::Event::INIT);
  // Comes last because playElement may have put the focus on the first input. The wrong input is
  // also remembered, so that doUserInput returns to it.
  if (firstWrong) {
    firstWrong->setFocus(true, true);
    m_inputedWrong = firstWrong;
  }
}

void VLPage::unselectChoices() {
  if (!m_mc_fst) return;
  for (IPageChoice* c : m_mc_fst->siblingChoices()) c->setSelected(false);
  // The first choice is deselected by itself, so the outcome does not depend on whether
  // siblingChoices includes it.
  m_mc_fst->setSelected(false);
}

// The callback is a plain function pointer, so only lambdas without captures can be passed.
void VLPage::forEachLineBox(void (*fn)(IPageLineBox*)) {
  if (!m_line_fst) return;
  for (const auto& group : m_line_fst->lineGroups())
    for (IPageLineBox* b : group)
      if (b) fn(b);  // a position without a box
}

// A lighter reset than initElement, for starting over after a wrong answer: it clears only what
// the current activity type uses. It leaves m_userInputStarted as it is, so the start of input is
// not announced a second time.
void VLPage::resetQuiz() {
  if (!m_activity) return;
  m_activity->gotoBegin();
  std::string type = typeCode();
  if (type == VLActivity::TYPE_MULTIPLE_CHOICE) {
    unselectChoices();
  } else if (type == VLActivity::TYPE_PUZZLE) {
    if (m_puzzle_box) {
      m_puzzle_box->resetBank();
    } else {
      if (m_puzzlesrc_fst)
        for (IPagePuzzlePiece* p : m_puzzlesrc_fst->allPieces()) p->resetMe();
      if (m_puzzletgt_fst)
        for (IPagePuzzleTarget* t : m_puzzletgt_fst->allTargets()) t->resetMe();
    }
  } else if (type == VLActivity::TYPE_LINE) {
    forEachLineBox([](IPageLineBox* b) { b->resetMe(); });
  } else if (type == VLActivity::TYPE_SA) {
    for (auto it = m_inputs_sa.rbegin(); it != m_inputs_sa.rend(); ++it) (*it)->clearText();
    // Only an input that is on display takes the focus; this step can run after a delay, when the
    // page may have left the screen.
    if (!m_inputs_sa.empty() && m_inputs_sa.front()->onDisplay()) m_inputs_sa.front()->setFocus(true, true);
  } else if (type == VLActivity::TYPE_FIND_WORD) {
    if (m_question_text) m_question_text->resetText();
  }
  m_isInputAnswered = false;
  if (isViewExplanation()) toggleExplanation();
  m_last_focused_mc = nullptr;
}

// --- restore --------------------------------------------------------------------------------

namespace {

// The entries of a stored answer text: a JSON array as it stands, else the comma-separated
// entries (bracketed ones read as lists). A line activity's text without brackets is one group.
Json answerEntries(const std::string& text, bool lineActivity) {
  Json entries = StrUtil::parseJson(text);
  if (entries.is_array()) return entries;
  entries = Json::array();
  if (text.empty()) return entries;
  // For a line activity "1,2,3" becomes [["1","2","3"]], one group with three boxes; for other
  // types the same text becomes ["1","2","3"].
  if (lineActivity && text.find('[') == std::string::npos && text.find(']') == std::string::npos) {
    Json group = Json::array();
    for (const std::string& part : rt::split(text, ',')) group.push_back(part);
    entries.push_back(group);
    return entries;
  }
  // This also covers bracketed lists without an outer bracket, which are not one JSON array:
  // "[1],[2]" becomes [[1],[2]]. A bracketed part that does not parse counts as an empty list and
  // so keeps its position.
  for (const std::string& part : rt::split(text, ',')) {
    std::string p = StrUtil::trim(part);
    if (p.find('[') != std::string::npos && p.find(']') != std::string::npos) {
      Json a = StrUtil::parseJson(p);
      entries.push_back(a.is_array() ? a : Json::array());
    } else {
      entries.push_back(p);
    }
  }
  return entries;
}

}  // namespace

// What restoring an answer does for each activity type: how the page shows the stored entries,
// and how it judges them when the record does not say (null: not correct).
const std::vector<VLPage::AnswerKind>& VLPage::answerKinds() {
  static const std::vector<AnswerKind> kinds = {
      {VLActivity::TYPE_MULTIPLE_CHOICE, &VLPage::showChoiceAnswer, &VLPage::matchesCorrectText},
      {VLActivity::TYPE_SA, &VLPage::showShortAnswers, &VLPage::judgeShortAnswers},
      {VLActivity::TYPE_PUZZLE, &VLPage::showPuzzleAnswer, nullptr},
      {VLActivity::TYPE_LINE, &VLPage::showLineAnswer, &VLPage::matchesCorrectText},
  };
  return kinds;
}

// Puts a stored record back on the page and into the model, once per reset. With asAnswer the
// record is treated as if just given: it is complete, fires its result action and closes the
// input. Otherwise only the stored state is restored and no action runs.
void VLPage::inputAnswer(const Json& record, bool asAnswer) {
  if (!m_activity || m_isInputAnswered) return;
  m_isInputAnswered = true;
  // Stands in for missing keys and for a record that is not an object. The lookup returns
  // references, so this value must live as long as the whole method.
  const Json empty;
  auto field = [&](const char* k) -> const Json& {
    if (!record.is_object()) return empty;
    auto it = record.find(k);
    return it == record.end() ? empty : *it;
  };
  const std::string type = typeCode();
  const std::string text = StrUtil::trim(StrUtil::nteString(field(VLAttr::USER_INPUTS), ""));
  const Json entries = answerEntries(text, type == VLActivity::TYPE_LINE);

  // The default for types without a table row: nothing is shown, and the text is compared with the
  // correct answer.
  AnswerKind kind{"", nullptr, &VLPage::matchesCorrectText};
  for (const AnswerKind& k : answerKinds())
    if (type == k.type) kind = k;
  const Json& givenCorrect = field(VLAttr::USER_IS_CORRECT);
  bool correct = false;
  // A verdict stored in the record wins over the page's own judgement.
  if (givenCorrect.is_boolean()) correct = givenCorrect.get<bool>();
  else if (kind.judge) correct = (this->*kind.judge)(text, entries);
  const bool isAll = asAnswer || StrUtil::nteBool(field(VLAttr::USER_IS_ALL), false);
  const double points = std::max(0, StrUtil::nteInt(field(VLAttr::USER_POINT), 0));
  if (kind.show) (this->*kind.show)(text, entries);

  if (asAnswer) {
    setInputStarted(false);
    m_activity->userInputAnswer(text, correct, true, points, m_private_key);
    if (type == VLActivity::TYPE_SA) timerReset();
    resultActions(true, correct, "");
    closeInput();
  } else {
    m_activity->userInputAnswer(text, correct, isAll, points, m_private_key);
  }
}

// An exact comparison, case included; the caller has already trimmed the stored text.
bool VLPage::matchesCorrectText(const std::string& text, const Json&) const {
  return text == StrUtil::textForm(m_activity->correct_answer());
}

// The stored choice number (a number, a text or a one-entry list) selects that choice.
void VLPage::showChoiceAnswer(const std::string& text, const Json&) {
  if (!m_mc_fst) return;
  Json v = StrUtil::parseJson(text);
  if (v.is_array() && v.size() == 1) v = v[0];
  // Text that is not JSON is converted from its raw form. The texts "3" and "[3]" both select
  // choice 3, while a longer list or a number below 1 leaves the selection as it was.
  int n = StrUtil::nteInt(v.is_discarded() ? Json(text) : v, 0);
  if (!v.is_array() && n > 0) {
    for (IPageChoice* c : m_mc_fst->siblingChoices()) c->setSelected(c->choiceNumber() == n);
    m_mc_fst->setSelected(m_mc_fst->choiceNumber() == n);
  }
}

void VLPage::showShortAnswers(const std::string&, const Json& entries) {
  // Inputs beyond the stored entries are handed an empty text, and surplus entries are ignored.
  for (std::size_t i = 0; i < m_inputs_sa.size(); ++i)
    m_inputs_sa[i]->inputAnswer(i < entries.size() ? StrUtil::trim(StrUtil::nteString(entries[i], "")) : "");
}

// Every correct answer is matched, in order and without ASCII case, by a non-empty entry.
bool VLPage::judgeShortAnswers(const std::string&, const Json& entries) const {
  const Json corrects = m_activity->getCorrects();
  // The size test guards the indexing below: with fewer entries than correct answers the loop does
  // not run. Extra entries are tolerated.
  bool correct = entries.size() >= corrects.size();
  for (std::size_t i = 0; correct && i < corrects.size(); ++i) {
    std::string got = StrUtil::trim(StrUtil::nteString(entries[i], ""));
    correct = corrects[i].is_string() && !got.empty() && rt::lower(got) == rt::lower(corrects[i].get<std::string>());
  }
  return correct;
}

// Entry i places piece i on the target it numbers (from 1); the word bank takes the entries.
void VLPage::showPuzzleAnswer(const std::string&, const Json& entries) {
  if (m_puzzle_box) {
    m_puzzle_box->inputAnswer(entries);
  } else if (m_puzzlesrc_fst && m_puzzletgt_fst) {
    auto pieces = m_puzzlesrc_fst->allPieces();
    auto targets = m_puzzletgt_fst->allTargets();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // With two targets, the entries [2,0,1] put piece 1 on target 2, piece 2 on none and piece 3
      // on target 1. A missing or out-of-range entry also passes null.
      int n = i < entries.size() ? placeOf(entries[i], targets.size()) : 0;
      pieces[i]->inputAnswer(n ? targets[std::size_t(n - 1)] : nullptr);
    }
  }
}

// Entry g lists, for each box of group g, the box of group g + 1 it joins (from 1).
void VLPage::showLineAnswer(const std::string&, const Json& entries) {
  if (!m_line_fst) return;
  auto groups = m_line_fst->lineGroups();
  // The last group has no following group to join, so the loop stops one short. Adding 1 to g,
  // rather than subtracting 1 from the unsigned size, keeps the test right for an empty list.
  for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
    Json list = g < entries.size() ? entries[g] : Json::array();
    // A bare value is read as a list of one. For two groups of two boxes, [[2,1]] joins box 1 to
    // box 2 of the next group and box 2 to box 1.
    if (!list.is_array()) list = Json::array({list});
    const auto& next = groups[g + 1];
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      if (!groups[g][i]) continue;  // a position without a box
      int n = i < list.size() ? placeOf(list[i], next.size()) : 0;
      groups[g][i]->inputAnswer(n ? next[std::size_t(n - 1)] : nullptr);
    }
  }
}

}  // namespace vela
