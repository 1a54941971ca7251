/*
 * Runs a recording element: it picks a skin and a recording mode from the page's activity, reads
 * the recognition settings, and sets up the one recorder that all such elements share. An element
 * must claim the recorder before it may set it up, and it stops or clears it only while it is
 * still the owner. States go to the current skin through _setState, which also cancels a waiting
 * automatic start. The element is pooled: init and load prepare a use and returnMe ends it, while
 * the skins stay with the object for the next one.
 */
#include "vela/engine/element/activity/VLRecord.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "rt/mic/Microphone.h"
#include "rt/sound/Resampler.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"
#include "vela/codexinterface/RecorderRefData.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLRecorderLoader.h"

namespace vela {

namespace {
// The map is built on first use, so skins can be registered from static initialisers in whatever
// order they run.
std::map<VLRecord::Skin, VLRecord::SkinMaker>& skinMakers() {
  static std::map<VLRecord::Skin, VLRecord::SkinMaker> m;
  return m;
}
const char* skinName(VLRecord::Skin k) {
  switch (k) {
    case VLRecord::Skin::Small: return "VLRecordSmallUI";
    case VLRecord::Skin::Pitch: return "VLRecordZETOUI";
    case VLRecord::Skin::Common: return "VLRecordCommonUI";
    case VLRecord::Skin::Custom: return "VLRecordCustomUI";
  }
  return "";
}
bool isTalk(const std::string& t) { return t == "tk" || t == "rp"; }
}  // namespace

void VLRecord::setSkinMaker(Skin kind, SkinMaker maker) { skinMakers()[kind] = std::move(maker); }

VLRecord::PageParts& VLRecord::pageParts() {
  static PageParts p;
  return p;
}

// Both texts are built once, but the language is read on each call, so a later change of
// VLConfig::lang takes effect.
const std::string& VLRecord::errMic() {
  static std::string kr = "마이크로폰을 사용할 수 없습니다.\n 확인 후 다시 시도하여 주십시요.",
                     other = "Microphone is not properly connected.";
  return VLConfig::lang == "kr" ? kr : other;
}

const std::string& VLRecord::errRecg() {
  static std::string kr = "음성인식 설정시 오류가 발생하였습니다.\n 다시 시도하여 주십시요.",
                     other = "An error occurred when initializing the system.";
  return VLConfig::lang == "kr" ? kr : other;
}

VLRecord::VLRecord() : VLPooled<VLRecord, VLComponent>(TAG) {
  // The default skin's kind, once per element object; a skin this build lacks falls back to the
  // small one.
  Skin kind = VLConfig::redorderType == TYPE_ZETO          ? Skin::Pitch
              : VLConfig::recorderUI == VLConfig::UI_SMALL ? Skin::Small
                                                           : Skin::Common;
  // The choice is fixed here for the object's whole life, through pool reuse too, so a skin maker
  // has to be registered before the first element is constructed.
  auto& makers = skinMakers();
  if (!makers.count(kind) && kind != Skin::Small) {
    rt::trace("VLRecord: the skin ", skinName(kind), " is not available; the small skin is used");
    kind = Skin::Small;
  }
  m_defKind = kind;
  m_isPortFolioEditable = true;
  // Beyond the small skin, a double click twice exports the recording (the listener is
  // registered at each set-up: the pool's release removes the element's listeners).
  m_exportByDoubleClick = VLConfig::recorderUI != VLConfig::UI_SMALL;
  setDoubleClickEnabled(m_exportByDoubleClick);
}

// The timer is cancelled so that it cannot fire into a destroyed element. The runtime is asked for
// in its nullable form because it may already be gone at shutdown.
VLRecord::~VLRecord() {
  *m_alive = false;
  if (m_timer)
    if (auto* r = rt::Runtime::currentOrNull()) r->cancel(m_timer);
}

std::shared_ptr<VLRecord> VLRecord::self() { return std::static_pointer_cast<VLRecord>(shared()); }

VLPage* VLRecord::page() const { return dynamic_cast<VLPage*>(VLElement::ownerPage()); }

VLActivity* VLRecord::activity() const {
  VLPage* p = page();
  return p ? p->activity() : nullptr;
}

std::string VLRecord::activityType() const {
  VLActivity* a = activity();
  return a ? a->typeCode() : "";
}

bool VLRecord::pageAcceptsInput() const {
  VLActivity* a = activity();
  return a && a->canUserInput();
}

// The cast to IRecorderOwner matters: with several bases, that part of the object can have another
// address than the element itself. A true result also means that recorder() is not null, which
// _initRecorder relies on.
bool VLRecord::ownsRecorder() const {
  return VLRecorderLoader::recorder() && VLRecorderLoader::ui().get() == static_cast<const IRecorderOwner*>(this);
}

// Takes the shared recorder over from whichever element had it; the last claim wins, and the
// former owner's clean-up then leaves the recorder alone.
void VLRecord::claim() { VLRecorderLoader::setUi(std::static_pointer_cast<IRecorderOwner>(self())); }

void VLRecord::release() { VLRecorderLoader::setUi(nullptr); }

// m_comp shares ownership while m_skin is a plain alias of the same object, so the two must change
// together. A null skin clears both.
void VLRecord::useSkin(std::shared_ptr<IRecorderComp> skin) {
  m_comp = skin;
  m_skin = skin.get();
}

// --- set-up -----------------------------------------------------------------------------------

SetupResult VLRecord::init(const pugi::xml_node& node, VLContainer* owner) {
  // The component base would make an image button for "data-icon-type"; the skin is the component.
  m_comp.reset();
  // If the set-up fails below, the element is left without a current skin, not with the one of its
  // last use.
  m_skin = nullptr;
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  VLActivity* a = activity();
  const std::string type = activityType();
  const std::string sub = a ? StrUtil::nteString(a->getValue("activity-sub-type"), "") : "";
  // The activity type decides first: "pf" records plainly even when the sub-type asks for
  // recognition, and the sub-type counts only for types not named here.
  if (type == "tk" || type == "rp" || type == "ft") m_recordType = RecorderUtil::TYPE_RECOGNIZE;
  else if (type == "pf" || sub != VLActivity::SUB_TYPE_RECOGNIZE) m_recordType = RecorderUtil::TYPE_RECORD;
  else m_recordType = RecorderUtil::TYPE_RECOGNIZE;

  // Skin: the page's own elements when the activity asks for them, else the default skin.
  const bool custom = a && StrUtil::nteString(a->getValue("custom_ui"), "") == "y";
  // A custom skin is made once and kept for later uses. Without a maker for it, the default skin
  // is used below.
  if (custom && !m_comp_custom) {
    auto& makers = skinMakers();
    if (makers.count(Skin::Custom)) m_comp_custom = makers[Skin::Custom](*this, Skin::Custom);
    else rt::trace("VLRecord: the skin ", skinName(Skin::Custom), " is not available; the small skin is used");
  }
  // The default skin is made when a page first shows it: a page of its own buttons never does.
  if (!(custom && m_comp_custom) && !m_comp_def)
    if (auto maker = skinMakers().find(m_defKind); maker != skinMakers().end()) m_comp_def = maker->second(*this, m_defKind);
  // A reused object can hold both skins from earlier pages, so the one not chosen is taken off the
  // display before the chosen one is put in.
  std::shared_ptr<IRecorderComp> use = custom && m_comp_custom ? m_comp_custom : m_comp_def;
  for (auto& other : {m_comp_def, m_comp_custom})
    if (other && other != use)
      if (auto d = other->disp()) d->removeFromParent();
  useSkin(use);
  if (use)
    if (auto d = use->disp(); d && d->parent() != this) addNextBG(d);

  m_recgInfo = Json();
  m_isPortFolioEditable = true;
  m_isRecording = false;
  m_autoPlay = false;
  // Old connections are dropped before new ones are made, so a repeated set-up does not handle an
  // event twice.
  m_stageHooks.clear();
  m_stageHooks += addEventListener(rt::Event::ADDED_TO_STAGE, [this](rt::Event& e) { onAdded(e); });
  m_stageHooks += addEventListener(rt::Event::REMOVED_FROM_STAGE, [this](rt::Event& e) { onRemoved(e); });
  if (m_exportByDoubleClick)
    m_stageHooks += addEventListener(rt::MouseEvent::DOUBLE_CLICK, [this](rt::Event& e) { onDoubleClick(e); });

  readConfig(a);
  // Keeps the time between 300 and 3000: 200 becomes 300 and 5000 becomes 3000. With TYPE_ZETO
  // there is no upper limit, so 5000 stays.
  if (m_timeOver < 300) m_timeOver = 300;
  if (m_timeOver > 3000 && VLConfig::redorderType != TYPE_ZETO) m_timeOver = 3000;
  if (m_threshold > 6) m_threshold = 6;
  m_cntOfSuccess = 0;
  m_initedRecorder = false;
  m_questionPlayCnt = m_userPlayCnt = 0;
  m_maxScore = 0;
  m_scorePos = -1;
  m_curScore = -1;
  m_resultCnt = 0;
  m_cntOfClick = -1;
  m_pcmData = nullptr;
  // Plain recording replaces the time after the limits above were applied, so its configured value
  // is used as it is.
  if (m_recordType == RecorderUtil::TYPE_RECORD) {
    m_timeOver = VLConfig::recorderTimeOver_rec;
    m_viewGraph = false;
  }
  // The skin is told only now because plain recording has just switched the graph off.
  if (m_skin) {
    m_skin->setViewGraph(m_viewGraph);
    m_skin->setStartCounter(m_startCounter);
  }
  stopReplayTimer();
  return r;
}

// Sets every setting to a default first, then overlays the activity's data. A global value in
// VLConfig of 0 or more beats the page: with recorderTimeOver at 800 the page's time is ignored,
// and with -1 the page's own value counts, or 1000 if it has none.
void VLRecord::readConfig(VLActivity* a) {
  const int fallbackTime = VLConfig::recorderTimeOver >= 0 ? VLConfig::recorderTimeOver : 1000;
  const int fallbackThreshold = VLConfig::recorderThreshold >= 0 ? VLConfig::recorderThreshold : 0;
  auto fallback = [&] {
    m_datas.clear();
    m_modelType = RecorderUtil::MODEL_KOR_ALL;
    m_timeOver = fallbackTime;
    m_threshold = fallbackThreshold;
    m_myCntOfSuccess_limit = 0;
    m_isSuccess = false;
    m_autoPlay = false;
    m_questionPlayCnt_limit = m_userPlayCnt_limit = 0;
    m_successAction.clear();
    m_viewGraph = true;
    m_startCounter = false;
  };
  const std::string type = activityType();
  fallback();
  // This type keeps the defaults: its recognition data is not read at all.
  if (type == "ft") {
    setDisplay(false, false);
    return;
  }
  std::optional<Json> cfg;
  if (a) {
    // The data may be an object or a string holding JSON text. Anything else, or text that does
    // not parse to an object, leaves the defaults in force.
    const Json& raw = a->recg_data();
    if (raw.is_object()) cfg = raw;
    else if (raw.is_string()) {
      Json parsed = StrUtil::parseJson(raw.get<std::string>());
      if (parsed.is_object()) cfg = std::move(parsed);
    }
  }
  if (cfg) {
    const Json& c = *cfg;
    // A missing key gives a reference to a static null value, so the lookup neither throws nor
    // adds an entry.
    auto at = [&](const char* k) -> const Json& {
      static const Json none;
      auto it = c.find(k);
      return it == c.end() ? none : *it;
    };
    m_datas = StrUtil::trim(toRecgStr(StrUtil::nteString(at("data"), "")));
    m_modelType = VLConfig::recorderModelType >= 0 ? VLConfig::recorderModelType
                                                   : StrUtil::nteInt(at("record_model"), RecorderUtil::MODEL_KOR_ALL);
    // The two ends differ: 9 is cut to 7, but a negative model goes back to MODEL_KOR_ALL.
    if (m_modelType > 7) m_modelType = 7;
    if (m_modelType < 0) m_modelType = RecorderUtil::MODEL_KOR_ALL;
    m_timeOver = VLConfig::recorderTimeOver >= 0 ? VLConfig::recorderTimeOver
                                                 : StrUtil::nteInt(at("record_time_over"), 1000);
    m_threshold = VLConfig::recorderThreshold >= 0 ? VLConfig::recorderThreshold
                                                   : StrUtil::nteInt(at("record_threshold"), 0);
    if (m_threshold < 0) m_threshold = 0;
    m_autoPlay = StrUtil::nteBool(at("autoplay"), false);
    m_myCntOfSuccess_limit = StrUtil::nteUInt(at("data-retry-limit"), 0u);
    m_isSuccess = VLConfig::recorderSuccess ? VLConfig::recorderSuccess->isTrue()
                                            : StrUtil::nteBool(at("record_is_success"), false);
    // A limit of zero switches success counting off. The check reads the page's limit, so it must
    // come after that limit is set above.
    if (cntOfSuccess_limit() == 0) m_isSuccess = false;
    m_viewGraph = VLConfig::recorderViewGraph ? VLConfig::recorderViewGraph->isTrue()
                                              : StrUtil::nteBool(at("record_view_graph"), true);
    m_startCounter = StrUtil::nteBool(at("user_input_delay"), false);
    m_questionPlayCnt_limit = StrUtil::nteUInt(at("record_play_q_count"), 0u);
    m_userPlayCnt_limit = StrUtil::nteUInt(at("record_play_u_count"), 0u);
    m_successAction = StrUtil::nteString(at("success-action"), "");
  }
  // Talk types drop the expected text but keep the other settings just read, such as time and
  // threshold.
  if (isTalk(type)) {
    m_datas.clear();
    setDisplay(false, false);
  } else {
    m_datas = StrUtil::trim(m_datas);
  }
}

// A global value of 0 counts as set and overrides the page; only a negative one lets the page's
// limit through.
std::uint32_t VLRecord::cntOfSuccess_limit() const {
  return VLConfig::recorderCntOfSuccess >= 0 ? static_cast<std::uint32_t>(VLConfig::recorderCntOfSuccess)
                                             : m_myCntOfSuccess_limit;
}

std::uint32_t VLRecord::userPlayCnt_limit() const {
  return VLConfig::userPlayCnt >= 0 ? static_cast<std::uint32_t>(VLConfig::userPlayCnt) : m_userPlayCnt_limit;
}

bool VLRecord::load() {
  if (!VLComponent::load()) return false;
  if (m_skin) m_skin->load();
  m_cntOfSuccess = 0;
  m_questionPlayCnt = m_userPlayCnt = 0;
  m_maxScore = 0;
  m_scorePos = 0;
  m_curScore = -1;
  m_cntOfClick = -1;
  m_isRecording = false;
  _setState(STATE_READY, "", false);
  return true;
}

// Any state change cancels a pending automatic start, so a recording does not begin by itself
// after the element has moved on. This happens even when there is no skin to show the state.
void VLRecord::_setState(const std::string& state, const std::string& message, bool fire) {
  disarmAutoPlay();
  if (m_skin) m_skin->setState(state, message, fire);
}

// --- life cycle -------------------------------------------------------------------------------

void VLRecord::playElement(bool flag) {
  VLComponent::playElement(flag);
  // The base decides whether play really begins; if it does not, the recorder stays with its
  // present owner.
  if (playState() != "playing") return;
  claim();
  if (stage() && m_skin) {
    m_skin->addClip();
    // Claimed again so that this element is the owner even if adding the clip changed that.
    claim();
  }
  // Automatic recording starts at once if the page takes input; otherwise it waits, frame by
  // frame, until the page does.
  if (!m_autoPlay || !m_skin) return;
  if (pageAcceptsInput()) m_skin->startRecordUI(nullptr);
  else armAutoPlay();
}

void VLRecord::armAutoPlay() {
  disarmAutoPlay();
  rt::Stage* s = stage();
  rt::Runtime* r = rt::Runtime::currentOrNull();
  // An element off the stage still needs a frame clock, so the runtime's stage serves instead;
  // with neither, no automatic start is armed.
  if (!s && r) s = &r->stage();
  if (!s) return;
  m_autoPlayHook = s->addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) {
    if (!pageAcceptsInput()) return;
    // Disconnected before the start, so the next frame cannot start the recording a second time.
    disarmAutoPlay();
    if (m_skin) m_skin->startRecordUI(nullptr);
  });
}

void VLRecord::disarmAutoPlay() { m_autoPlayHook.disconnect(); }

void VLRecord::pauseElement() {
  VLComponent::pauseElement();
  // Only the owner may stop the microphone; otherwise pausing this element would cut off a
  // recording made by another.
  if (ownsRecorder()) {
    endTry();
    if (auto rec = VLRecorderLoader::recorder()) {
      rec->stopMicRecording();
      rec->clear();
    }
    release();
  }
  // Another element may set the recorder up differently in the meantime, so the next try must go
  // through _initRecorder in full.
  m_initedRecorder = false;
  stopAndClearSound();
  if (m_skin) m_skin->recordPaused();
}

void VLRecord::onAdded(rt::Event& e) {
  // The same event arriving for another target is ignored; only the element's own arrival claims
  // the recorder.
  if (e.target() != this) return;
  claim();
  if (m_skin) m_skin->addedToStage(stage());
  endTry();
}

void VLRecord::onRemoved(rt::Event& e) {
  if (e.target() != this) return;
  m_questionPlayCnt = m_userPlayCnt = 0;
  stopReplayTimer();
  endTry();
  if (m_skin) {
    m_skin->removedFromStage(stage());
    // A recording that holds data leaves the skin paused; with none, it goes back to ready.
    _setState(m_pcmData && !m_pcmData->empty() ? STATE_PAUSED : STATE_READY, "", false);
  }
  if (ownsRecorder()) {
    if (auto rec = VLRecorderLoader::recorder()) {
      rec->stopMicRecording();
      rec->clear();
    }
    release();
  }
  m_initedRecorder = false;
}

void VLRecord::initElement() {
  VLComponent::initElement();
  m_isRecording = false;
  m_cntOfSuccess = 0;
  m_maxScore = 0;
  m_scorePos = 0;
  m_curScore = -1;
  m_cntOfClick = -1;
  stopAndClearSound();
  if (ownsRecorder())
    if (auto rec = VLRecorderLoader::recorder()) {
      rec->stopMicRecording();
      rec->clear();
    }
  _setState(STATE_READY, "", false);
  m_initedRecorder = false;
  m_pcmData = nullptr;
  if (m_skin) m_skin->setGraphData(nullptr, nullptr);
  disarmAutoPlay();
  // The custom skin gets the ready state once more, now that the recording and its graph data are
  // gone.
  if (m_skin && m_skin == m_comp_custom.get()) _setState(STATE_READY, "", false);
}

void VLRecord::returnMe() {
  // Must run first: it needs the skin, and the recorder if this element still owns it, and both
  // are given up below.
  initElement();
  m_stageHooks.clear();
  if (ownsRecorder()) {
    if (auto rec = VLRecorderLoader::recorder()) rec->clear();
    release();
  }
  m_initedRecorder = false;
  // Callbacks can keep their captured objects alive and belong to one use only, so they are
  // dropped before the object goes back to the pool.
  m_completeFnc = nullptr;
  m_startFnc = m_endFnc = nullptr;
  m_resultFns.clear();
  m_recgInfo = Json();
  m_successAction.clear();
  m_datas.clear();
  ++m_use;  // a late upload outcome is not for the next use
  if (m_skin) m_skin->destory();
  // The skins stay with the object: the base release must not destroy them.
  if (auto d = m_comp ? m_comp->disp() : nullptr) d->removeFromParent();
  m_comp.reset();
  m_skin = nullptr;
  VLPooled<VLRecord, VLComponent>::returnMe();
}

// Replaces all three callbacks together; an empty one clears its slot. returnMe drops them, so
// each use of a pooled element has to set them again.
void VLRecord::setFunctions(CompleteFn complete, Fn start, Fn end) {
  m_completeFnc = std::move(complete);
  m_startFnc = std::move(start);
  m_endFnc = std::move(end);
}

// --- recorder set-up --------------------------------------------------------------------------

int VLRecord::_initRecorder() {
  // Without ownership it returns -1 and leaves the skin's state alone, so no error is shown.
  if (!ownsRecorder()) return -1;
  if (m_initedRecorder) return 1;
  auto rec = VLRecorderLoader::recorder();
  rec->clear();
  int pause = VLConfig::recorderPauseLengthWord;
  int time = m_timeOver;
  std::size_t parts = 1;
  for (char c : m_datas) parts += c == ' ';
  if (parts > 2) pause = VLConfig::recorderpauseLengthSentence;
  // Text of more than 8 words gets twice the time, at most 3000, when the result is evaluated:
  // 1000 becomes 2000, and 2000 becomes 3000.
  if (parts > 8 && evaluates()) time = std::min(time * 2, 3000);
  const int gain = evaluates() && VLConfig::redorderType != TYPE_ZETO ? VLConfig::recorderGain
                                                                      : VLConfig::recorderGain_record;
  const int rate = VLConfig::redorderType == TYPE_ZETO ? 22
                   : evaluates()                       ? VLConfig::recorderRate
                                                       : VLConfig::recorderRate_record;
  const int result = rec->init(m_recordType, m_modelType, time, pause, m_threshold, gain, rate);
  if (result == 1) {
    // A plain recording needs no vocabulary or reference. It returns without setting the flag, so
    // each call initialises the recorder again.
    if (!evaluates()) return 1;
    std::string vocab = m_datas;
    // The vocabulary is closed with a semicolon exactly once: "apple" and "apple;" both go out as
    // "apple;", and empty text stays empty.
    if (!vocab.empty() && vocab.back() != ';') vocab += ';';
    const int set = rec->setVocab(vocab);
    // The flag stays false on failure, so the next call repeats the whole set-up instead of using
    // a recorder without its vocabulary.
    if (set != 1) {
      _setState(STATE_ERROR, errRecg());
      return set;
    }
    _initRef(m_datas);
    m_initedRecorder = true;
    return 1;
  }
  // Only the microphone code gets its own message; every other failure shows the general one. The
  // recorder's code goes back to the caller either way.
  _setState(STATE_ERROR, result == RecorderUtil::INIT_ERR_MIC ? errMic() : errRecg());
  return result;
}

// Applies to TYPE_VOCU alone. The page's own activity is asked for the reference first, then the
// base page's, if that is a different page with an activity. The packed text goes into slot 0 and
// the other slots keep their initial value; if no reference is found, the untouched set is still
// passed on.
void VLRecord::_initRef(const std::string& sentence) {
  if (VLConfig::redorderType != TYPE_VOCU) return;
  auto rec = VLRecorderLoader::recorder();
  if (!rec) return;
  auto norm = [](std::string_view s) { return toRecgStr(s); };
  std::optional<std::string> ref;
  VLPage* own = page();
  if (VLActivity* a = activity()) ref = a->getTextRefData(sentence, norm);
  if (!ref)
    if (auto* body = dynamic_cast<VLBody*>(ownerBody()))
      if (VLPage* base = body->basePage(); base && base != own && base->activity())
        ref = base->activity()->getTextRefData(sentence, norm);
  IRecorder::RefData data{};
  if (ref) data[0] = RecorderRefData::pack(*ref);
  rec->setRefData(data);
}

}  // namespace vela
