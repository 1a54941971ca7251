#include "vela/engine/element/VLPlayElement.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Event.h"
#include "rt/core/Strings.h"
#include "rt/display/Shape.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/component/VLScriptText.h"
#include "vela/engine/component/VLSyncBox.h"
#include "vela/engine/component/VLSyncObj.h"
#include "vela/engine/element/IBreakText.h"
#include "vela/engine/element/ISyncReader.h"
#include "vela/engine/element/VLMediaActionPlayer.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLRtmpURL.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {

std::string nodeAttr(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }
// "anything but 'false' gives true"
bool notFalse(const pugi::xml_node& node, const char* name) { return nodeAttr(node, name) != "false"; }
bool attrIsTrue(const pugi::xml_node& node, const char* name) { return nodeAttr(node, name) == "true"; }

std::string boxTypeOf(const VLStylePtr& s) {
  if (!s) return "";
  return s->getStyle(VLStyle::ST_zetoBoxType).value_or("");
}

std::shared_ptr<RichTextFormat> richFormatOf(const VLStylePtr& s) { return s ? s->getFormat() : nullptr; }

// The volume attribute as a percentage: a fraction (1 when absent or not a number), times 100
// to the nearest integer, from 0 to 100.
std::uint32_t volumePercent(const char* text) {
  double v = StrUtil::nteFloat(text, 1);
  if (std::isnan(v)) v = 1;
  double pct = std::round(v * 100);
  if (pct < 0) return 0;
  return pct > 100 ? 100u : static_cast<std::uint32_t>(pct);
}

// The seek policy: an engine setting of 10, 1 or 2 wins; else "true" frees seeking, "false"
// forbids it, and of other numbers only 1 and 2 stay.
int seekPolicy(const char* text) {
  const int engine = VLConfig::typeOfPosByMouse;
  if (engine == PlayerConfig::CAN_ALL_DIR || engine == PlayerConfig::CAN_NOT_ALL_DIR ||
      engine == PlayerConfig::CAN_NOT_NEXT_DIR)
    return engine;
  const std::string t = text ? text : "";
  if (t == "true") return PlayerConfig::CAN_ALL_DIR;
  if (t == "false") return PlayerConfig::CAN_NOT_ALL_DIR;
  const int n = StrUtil::nteInt(t, -1);
  return n == PlayerConfig::CAN_NOT_ALL_DIR || n == PlayerConfig::CAN_NOT_NEXT_DIR ? n : PlayerConfig::CAN_ALL_DIR;
}

}  // namespace

VLPlayElement::VLPlayElement(std::string type, bool isVideo) : VLElement(std::move(type)), m_isVideo(isVideo) {
  makePlayer();
  m_box = rt::make<VLSyncBox>(this);
  m_scriptText = rt::make<VLScriptText>();
}

void VLPlayElement::makePlayer() {
  m_player = rt::make<MediaPlayer>();
  m_player->setup(m_isVideo);
  m_actionPlayer = VLMediaActionPlayer::make(m_player);
}

// A pooled element goes at the end of the run, its player released already by returnMe.
VLPlayElement::~VLPlayElement() = default;

// --- set-up ---------------------------------------------------------------------------------

bool VLPlayElement::bound() const { return etcInfo() && etcInfo()->activity_data(); }

VLActivity* VLPlayElement::activity() const {
  auto* page = ownerPage();
  return page ? page->activity() : nullptr;
}

bool VLPlayElement::hasRole(const char* id) const { return this->id() == id || (owner() && owner()->id() == id); }

VLPage* VLPlayElement::ownerPage() const { return dynamic_cast<VLPage*>(VLElement::ownerPage()); }
VLBody* VLPlayElement::ownerBody() const { return dynamic_cast<VLBody*>(VLElement::ownerBody()); }

bool VLPlayElement::isMultimediaPlayer() const {
  VLActivity* a = activity();
  return a && a->typeCode() == VLActivity::TYPE_MULTIMEDIA && id() == ID_MULTIMEDIA;
}

VLStylePtr VLPlayElement::style_focused() const { return etcInfo() ? etcInfo()->style_focused() : nullptr; }

void VLPlayElement::readSettings(const pugi::xml_node& node) {
  auto c = std::make_shared<VLPlayerConfig>();
  c->startTime = StrUtil::nteUInt(node.attribute("data-startTime"), 0);
  c->endTime = StrUtil::nteUInt(node.attribute("data-endTime"), 0);
  m_autoPlay = notFalse(node, "autoplay");
  c->autoPlay = false;  // the page starts the player, never the player itself
  c->controlBox = notFalse(node, "controls");
  const std::string lang = nodeAttr(node, "activity_lang");
  c->scriptViewLang = (lang == PlayerConfig::SCRIPT_ENG || lang == PlayerConfig::SCRIPT_ENGKOR || lang == PlayerConfig::SCRIPT_KOR) ? lang : "";
  c->typeOfPosByMouse = seekPolicy(node.attribute("data-canScrollByMouse").value());
  c->loop = attrIsTrue(node, "loop") ? 0 : 1;
  c->muted = attrIsTrue(node, "muted");
  c->defaultVolume = volumePercent(node.attribute("volume") ? node.attribute("volume").value() : nullptr);
  c->preload = nodeAttr(node, "preload");
  c->centerPlayBtn = notFalse(node, "data-centerPlayBtn");
  c->haveScript = attrIsTrue(node, "data-have-script");
  c->volumeBtn = attrIsTrue(node, "data-volumeBtn");
  c->etcData = nodeAttr(node, "data-icon-type");
  if (m_isVideo) {
    c->speedBtn = false;
    c->scroller = true;
    c->togglePlayBtn = true;
    c->menuOverlap = c->controlBox && attrIsTrue(node, "data-menu-overlap");
    c->viewScriptBox = c->haveScript && attrIsTrue(node, "data-viewScriptBox");
    c->bScriptBtn = c->haveScript && attrIsTrue(node, "data-scriptBtn");
    c->centerLoading = notFalse(node, "data-centerLoading");
    c->mousePlayPause = attrIsTrue(node, "data-mousePlayPause");
    c->fullscreenBtn = attrIsTrue(node, "data-fullscreenBtn");
  } else {
    if (c->controlBox) c->centerPlayBtn = false;
    c->speedBtn = attrIsTrue(node, "data-speedBtn");
    c->scroller = notFalse(node, "data-scroller");
    c->togglePlayBtn = notFalse(node, "data-togglePlayBtn");
    c->menuOverlap = false;
    c->viewScriptBox = false;
    c->bScriptBtn = false;
    c->centerLoading = true;
    c->mousePlayPause = true;
    c->fullscreenBtn = true;
  }
  c->chkTime = c->haveScript ? 50 : 250;
  c->langBtn = c->haveScript && attrIsTrue(node, "data-langBtn");
  SectionPoint::parse(nodeAttr(node, "activity_point"), c->sections.get());
  c->autoBtn = false;
  m_config = std::move(c);
}

void VLPlayElement::resetEffect() {
  if (m_style_ef) m_style_ef->unload();
  if (m_style_ef_kor) m_style_ef_kor->unload();
  m_style_ef.reset();
  m_style_ef_kor.reset();
  m_limit_ef = 1000;
  m_click_ef = false;
  m_splitWord = "/";
  m_translation_ef = false;
}

void VLPlayElement::dropLinks() {
  m_commons.clear();
  m_haveCommons = false;
}

void VLPlayElement::readScriptSettings(const pugi::xml_node& node) {
  dropLinks();
  resetEffect();
  m_syncID.clear();
  m_scriptJson.clear();
  m_scriptSkipTime = 0;
  m_scriptEffect.clear();
  m_clickPlayPiece = StrUtil::nteUInt(node.attribute("data-retry-limit"), 0);
  if (!m_config->haveScript) {
    VLSpeakerInfo::clear(m_speakerInfo);
    return;
  }
  if (!m_config->viewScriptBox) m_syncID = nodeAttr(node, "data-sync-box");
  if (isMultimediaPlayer()) {
    if (VLActivity* a = activity()) {
      const Json& v = a->getValue("data-script");
      if (v.is_string()) m_scriptJson = v.get<std::string>();
      else if (v.is_array() && !v.empty()) m_scriptJson = v.dump();
    }
    const std::string links = nodeAttr(node, "data-popup-activity");
    if (!links.empty()) {
      Json parsed = StrUtil::parseJson(links);
      if (!parsed.is_discarded())
        if (auto made = VLActivityLink::getInstances(parsed)) {
          m_commons = std::move(*made);
          m_haveCommons = true;
        }
    }
  }
  if (m_scriptJson.empty()) m_scriptJson = nodeAttr(node, "data-script");
  VLSpeakerInfo::clear(m_speakerInfo);
  VLSpeakerInfo::parse(m_speakerInfo, std::string_view(node.attribute("data-view-script-speaker").value()));
  if (m_isVideo) return;
  m_scriptSkipTime = StrUtil::nteUInt(node.attribute("data-script-skip-time"), 0);
  m_scriptEffect = nodeAttr(node, "data-script-effect");
  if (m_scriptEffect.empty()) return;
  const VLStylePtr& mine = style();
  auto fontOf = [](const VLStylePtr& s) { return s ? s->getStyle(VLStyle::ST_fontFamily).value_or("") : std::string(); };
  m_style_ef = VLStyle::parseString(nodeAttr(node, "data-script-effect-style"), style_focused());
  m_style_ef->setStyle(VLStyle::ST_fontFamily, fontOf(mine));
  m_limit_ef = StrUtil::nteUInt(node.attribute("data-timer-limit"), 1000);
  m_click_ef = StrUtil::nteBool(node.attribute("data-script-effect-click"), false);
  const std::string split = nodeAttr(node, "data-split-word");
  m_splitWord = (split == " " || split == "auto") ? split : "/";
  m_translation_ef = m_splitWord == "/" && StrUtil::nteBool(node.attribute("data-script-effect-translation"), false);
  if (!m_translation_ef) return;
  const std::string korText = nodeAttr(node, "data-script-effect-style-translation");
  const VLStylePtr kor = etcInfo() ? etcInfo()->style_kor() : nullptr;
  if (korText.empty()) {
    m_style_ef_kor = m_style_ef->clone();
  } else {
    VLStylePtr parent = etcInfo() && etcInfo()->style_focused_kor() ? etcInfo()->style_focused_kor() : style_focused();
    m_style_ef_kor = VLStyle::parseString(korText, parent);
  }
  if (kor) m_style_ef_kor->setStyle(VLStyle::ST_fontFamily, fontOf(kor));
}

void VLPlayElement::readRoles() {
  m_isGuideAudio = false;
  if (!bound()) return;
  m_isOneTimePlayed = false;
  VLPage* page = ownerPage();
  VLActivity* a = activity();
  auto self = std::dynamic_pointer_cast<VLPlayElement>(shared());
  if (!m_isVideo && hasRole(ID_GUIDE)) {
    m_isGuideAudio = true;
    if (a) a->setGuideAudio(self);
  }
  if (hasRole(ID_QUESTION) && page) {
    // The last question element of a kind is the page's (a group may hold several).
    if (m_isVideo) {
      page->setQuestion_video(nullptr);
      page->setQuestion_video(this);
    } else {
      page->setQuestion_audio(nullptr);
      page->setQuestion_audio(this);
    }
  }
  if ((hasRole(ID_GUIDE) || hasRole(ID_QUESTION) || hasRole(ID_SUB_QUESTION)) && a) a->addGuidePlayer(self);
}

SetupResult VLPlayElement::init(const pugi::xml_node& node, VLContainer* owner) {
  ++m_gen;
  readSettings(node);
  m_isPlaying = m_autoPlay;
  m_isOneTimePlayed = false;
  m_breakText = nullptr;
  m_lastSyncObj = nullptr;
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  if (isMultimediaPlayer()) m_config->autoBtn = attrIsTrue(node, "data-autoBtn");
  readScriptSettings(node);
  if (bound()) {
    auto data = etcInfo()->activity_data();
    m_url = data->src();
    m_config->startTime = data->stime();
    m_config->endTime = data->etime();
  } else {
    m_url = StrUtil::trim(nodeAttr(node, "src"));
  }
  m_box->setSyncs(m_config->haveScript ? VLSyncObj::parse(this, m_scriptJson, false, m_commons) : VLSyncObjs{});
  readRoles();
  m_player->setConfig(*m_config);
  attachPlayer();
  return r;
}

void VLPlayElement::attachPlayer() {
  m_playerConns.clear();
  MediaPlayer& p = *m_player;
  m_playerConns += p.addEventListener(MPRUIEvent::FULLSCREEN_CHANGED, [this](rt::Event& e) { mediaFullscreenChanged(e); });
  m_playerConns += p.addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, [this](rt::Event& e) { mediaStateChange(e); });
  m_playerConns += p.addEventListener(MPRSizeChangeEvent::MPR_SIZE_CHANGE, [this](rt::Event& e) { mediaSizeChange(e); });
  if (isMultimediaPlayer())
    m_playerConns += p.addEventListener(MPRUIEvent::IS_PLAYEND_FLIP, [this](rt::Event&) { VLConfig::bPlayEndFlip = m_player->bPlayEndFlip(); });
  if (m_config->haveScript) {
    m_playerConns += p.addEventListener(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE, [this](rt::Event& e) { mediaTimeChange(e); });
    m_playerConns += p.addEventListener(MPRTimeEvent::MPR_DURATION_CHANGE, [this](rt::Event&) { m_box->durationChange(); });
    m_playerConns += p.addEventListener(MPRTimeEvent::MPR_SEEK_TIME_CHANGING, [this](rt::Event&) { m_box->playSeekChanging(); });
    m_playerConns += p.addEventListener(MPRTimeEvent::MPR_SEEK_TIME_CHANGE, [this](rt::Event& e) {
      auto* t = dynamic_cast<MPRTimeEvent*>(&e);
      m_box->playSeekChanged((t ? t->time() : 0) + m_player->starttime());
    });
    m_playerConns += p.addEventListener(MPRUIEvent::SCRIPT_LANGUAGE, [this](rt::Event&) {
      if (m_box->viewLang() != m_player->viewLang()) m_box->setViewLang(m_player->viewLang());
    });
  }
  m_playerConns += p.addEventListener(MPRTimeEvent::MPR_COMPLETED_ONE, [this](rt::Event& e) { playEnd(e); });
}

void VLPlayElement::detachPlayer() { m_playerConns.clear(); }

// --- release --------------------------------------------------------------------------------

void VLPlayElement::returnMe() {
  ++m_gen;
  m_rtmp.reset();
  m_breakText = nullptr;
  resetEffect();
  dropLinks();
  m_box->uninit();
  m_scriptText->clear();
  m_lastSyncObj = nullptr;
  m_player->setPopupText(nullptr);
  m_player->setScriptText(nullptr);
  m_player->clear();
  m_player->setMask(nullptr);
  m_player->removeFromParent();
  detachPlayer();
  // The player goes with its controls and play object, and a fresh one of the element's kind
  // stands ready: an idle element keeps nothing of its last use (full screen, controls that
  // listen to the player) while it waits in the pool.
  m_player->unload();
  makePlayer();
  m_isGuideAudio = false;
  VLElement::returnMe();
}

void VLPlayElement::unload() { VLElement::unload(); }

// --- loading --------------------------------------------------------------------------------

std::string VLPlayElement::getDataSrc() const {
  if (bound()) return etcInfo()->activity_data()->src();
  return m_url;
}

std::string VLPlayElement::mediaURL() const {
  const std::string src = getDataSrc();
  if (src.empty()) return "";
  VLPage* page = ownerPage();
  return page ? page->getABSUrl(src) : src;
}

ISyncReader* VLPlayElement::syncReader() const {
  VLPage* page = ownerPage();
  if (!page || m_syncID.empty()) return nullptr;
  return dynamic_cast<ISyncReader*>(page->getChildByID(m_syncID, true));
}

std::shared_ptr<IMemoryCard> VLPlayElement::findMemoryCard(const std::string& id) const {
  VLPage* page = ownerPage();
  VLElement* e = page ? page->getChildByID(id, true) : nullptr;
  if (!e) return nullptr;
  return std::dynamic_pointer_cast<IMemoryCard>(e->shared());
}

std::shared_ptr<IActionPlayer> VLPlayElement::actionPlayer() const { return m_actionPlayer; }
IActionPlayer* VLPlayElement::mediaPlayer() const { return m_actionPlayer.get(); }
IPageSyncPanel* VLPlayElement::syncPanel() const { return m_box.get(); }

bool VLPlayElement::ownerDontPlayGuide() const {
  VLPage* page = ownerPage();
  return page && page->dontPlayGuide();
}

bool VLPlayElement::load() {
  if (bound()) m_url = etcInfo()->activity_data()->src();
  if (owner() && dynamic_cast<IMemoryCard*>(owner()) && m_url.empty() && etcInfo()) etcInfo()->setDisplay(false, true);
  if (!VLElement::load()) return false;
  contentLoadComplete();
  std::string sub;
  if (const auto& lang = VLConfig::currentLang) {
    if (lang->sub()) sub = lang->sub()->code();
    m_player->setUserLang(lang->code(), sub);
  }
  VLElementEtcInfo* info = etcInfo();
  auto act = info ? info->style_activity() : nullptr;
  auto actKor = info ? info->style_activity_kor() : nullptr;
  auto foc = info ? info->style_focused() : nullptr;
  auto kor = info ? info->style_kor() : nullptr;
  auto focKor = info ? info->style_focused_kor() : nullptr;
  for (VLScriptBase* view : {static_cast<VLScriptBase*>(m_box.get()), static_cast<VLScriptBase*>(m_scriptText.get())})
    view->setFormat(boxTypeOf(act), boxTypeOf(actKor), richFormatOf(style()), richFormatOf(foc), richFormatOf(act), richFormatOf(kor),
                    richFormatOf(focKor), richFormatOf(actKor));
  if (m_config->haveScript && m_config->viewScriptBox) {
    m_player->setPopupText(m_box);
    m_player->setScriptText(m_scriptText);
  } else {
    m_player->setPopupText(nullptr);
    m_player->setScriptText(nullptr);
    m_player->setViewLang(m_box->viewLang());
    if (ISyncReader* reader = syncReader()) reader->setBox(m_box.get());
  }
  if (!m_url.empty()) {
    loadByURL(m_url);
    m_isOneTimePlayed = false;
  } else {
    myResizeHandler(false);
    if (!inCommonMode()) _setOneTimePlayed(true);
  }
  return true;
}

void VLPlayElement::loadByURL(const std::string& source) {
  std::string url = source.empty() ? "" : absUrl(source);
  if (url.empty()) return;
  if (m_isVideo && !VLConfig::isZPKFormat && !VLConfig::hostURL.empty() && !VLConfig::mediaServer.empty()) {
    if (url.rfind(VLConfig::hostURL, 0) == 0) url = url.substr(VLConfig::hostURL.size());
    if (!url.empty() && url[0] == '/') {
      if (VLConfig::bModifyMediaURL) {
        m_rtmp = std::make_shared<VLRtmpURL>();
        const std::uint64_t gen = m_gen;
        std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
        m_rtmp->addEventListener(rt::Event::COMPLETE, [this, weak, gen](rt::Event&) {
          auto self = weak.lock();
          if (!self || gen != m_gen || !m_rtmp) return;
          const std::string address = m_rtmp->url();
          loadResolved(address);
          if (onStage() && elementPlayState() == MPRState::PLAYING && m_isPlaying) playFrom();
        }).release();
        m_rtmp->addEventListener(rt::ErrorEvent::ERROR, [this, weak, gen](rt::Event&) {
          auto self = weak.lock();
          if (!self || gen != m_gen) return;
          // Without media nothing will play: the element counts as played, as after a
          // playback error, so that activities waiting for it go on.
          _setOneTimePlayed(true);
        }).release();
        m_rtmp->load(url);
        return;
      }
      url = VLConfig::mediaServer + url;
    }
  }
  loadResolved(url);
}

void VLPlayElement::loadResolved(const std::string& url) {
  if (url.empty()) return;
  m_player->loadByURL(url);
  const bool wasChild = m_player->parent() == this;
  addNextBG(m_player);
  if (!wasChild) myResizeHandler(false);
}

rt::Point VLPlayElement::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  if (!(naturalW > 0 && naturalH > 0)) {
    naturalW = m_player->mediaWidth();
    naturalH = m_player->mediaHeight();
  }
  rt::Point size = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  if (m_player->parent() == this) {
    rt::Rectangle c = geom()->contentRect();
    m_player->setX(c.x);
    m_player->setY(c.y);
    m_player->resize(c.width, c.height);
    m_player->scale(1);
    if (size.x > 0 && size.y > 0 && !m_player->fullscreen()) {
      rt::Shape* mask = getContentMask();
      m_player->setMask(mask ? mask->shared() : nullptr);
    }
  }
  return size;
}

void VLPlayElement::setFitScale(double s) {
  VLElement::setFitScale(s);
  if (m_player->parent() == this) m_player->scale(1);
}

void VLPlayElement::setBaseBody(VLElement* body) {
  VLElement::setBaseBody(body);
  auto* slot = dynamic_cast<VLBody*>(body);
  for (const auto& line : m_box->syncs())
    if (line) line->setBaseBody(slot, true);
}

// --- player events --------------------------------------------------------------------------

void VLPlayElement::mediaTimeChange(rt::Event&) {
  VLSyncObj* line = m_box->playTimeChanged();
  if (line && line != m_lastSyncObj) {
    if (rt::EventDispatcher* vbox = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr) {
      VLOptionEvent e(line->option_div(), line->option_1(), line->option_2());
      vbox->dispatchEvent(e);
    }
  }
  m_lastSyncObj = line;
  if (m_config->viewScriptBox) {
    VLSyncObjPtr held;
    for (const auto& l : m_box->syncs())
      if (l.get() == line) held = l;
    m_scriptText->setSyncObj(held, m_speakerInfo);
  }
}

void VLPlayElement::mediaFullscreenChanged(rt::Event&) {
  if (m_player->fullscreen()) {
    m_player->setMask(nullptr);
    return;
  }
  addNextBG(m_player);
  myResizeHandler(false);
}

void VLPlayElement::mediaSizeChange(rt::Event&) { myResizeHandler(false); }

void VLPlayElement::mediaStateChange(rt::Event& e) {
  auto* s = dynamic_cast<MPRStageChangeEvent*>(&e);
  const std::string st = s ? s->state() : m_player->state();
  if (!contentLoaded()) contentLoadComplete();
  if (st == MPRState::READY) {
    myResizeHandler(false);
    if (!display()) stopAt(0);
  } else if (st == MPRState::PLAYING) {
    if ((!onStage() || !visible() || elementPlayState() == MPRState::PAUSED) && !m_box->commonUse()) stopAt(-1);
  } else if (st == MPRState::PLAYBACK_ERROR) {
    _setOneTimePlayed(true);
  }
  m_box->stateChanged(st);
  MPRStageChangeEvent again(MPRStageChangeEvent::MPR_STATE_CHANGE, st);
  dispatchEvent(again);
}

void VLPlayElement::playEnd(rt::Event&) {
  _setOneTimePlayed(true);
  bool done = true;
  if (m_config->haveScript) done = m_box->playCompleteOne();
  if (done && isMultimediaPlayer() && m_config->autoBtn && m_player->bPlayEndFlip() && VLPageHost::flip)
    VLPageHost::flip(true);
}

void VLPlayElement::_setOneTimePlayed(bool value) {
  const bool old = m_isOneTimePlayed;
  if (value) {
    if (m_breakText) {
      if (m_breakText->breakNext()) value = false;
    } else if (!old && owner() && owner()->id() == ID_QUESTION) {
      bool all = true;
      for (VLElement* child : owner()->childElements()) {
        auto* other = dynamic_cast<VLPlayElement*>(child);
        if (!other || other == this || !other->bound()) continue;
        if (!other->isOneTimePlayed() || other->breakText()) all = false;
      }
      if (all) {
        rt::Event done(VelaEvent::PLAY_COMPLETE);
        owner()->dispatchEvent(done);
      }
    }
  }
  m_isOneTimePlayed = value;
  if (!old && value) {
    VLActivity* a = activity();
    if (a && a->userInputDelay())
      if (VLPage* page = ownerPage()) page->doUserInput();
  }
}

// --- playing --------------------------------------------------------------------------------

void VLPlayElement::playFrom(double start, double end, int loops) {
  m_isPlaying = true;
  if (onStage()) m_player->playFrom(start, end, loops);
}

void VLPlayElement::stopAt(double ms) {
  m_isPlaying = false;
  m_player->stopAt(ms);
}

void VLPlayElement::stop() { m_player->stop(); }

double VLPlayElement::currentTime() const { return m_player ? m_player->currentTime() : -1; }
std::string VLPlayElement::state() const { return m_player ? m_player->state() : MPRState::UNINITIALIZED; }

void VLPlayElement::guideSkip() {
  m_player->pause();
  m_player->stateChanged(MPRState::PAUSED);
  m_player->playCompteted();
}

void VLPlayElement::skipLater() {
  m_isPlaying = true;
  const std::uint64_t gen = m_gen;
  std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
  DelayPool::addDelay([this, weak, gen] {
    if (weak.lock() && gen == m_gen) guideSkip();
  }, GUIDE_SKIP_FRAMES);
}

void VLPlayElement::playElement(bool byUser) {
  VLElement::playElement(byUser);
  if (isMultimediaPlayer() && m_config->autoBtn) m_player->setBPlayEndFlip(VLConfig::bPlayEndFlip);
  if (onStage()) m_player->reconnectLocalStream();
  if (!(onStage() && elementPlayState() == MPRState::PLAYING && (byUser || m_isPlaying))) {
    stopAt(-1);
    return;
  }
  if (!m_isGuideAudio || byUser) {
    playFrom();
    return;
  }
  VLPage* page = ownerPage();
  if (mediaURL().empty()) {
    playFrom();
  } else if (page && page->dontPlayGuide()) {
    skipLater();
  } else if (VLBody* body = ownerBody(); page && body && body->basePage() == page) {
    VLBody* prev = VLPageHost::previousBody ? VLPageHost::previousBody(*body) : nullptr;
    VLPage* prevBase = prev && !prev->pages().empty() ? prev->basePage() : nullptr;
    VLActivity* prevActivity = prevBase ? prevBase->activity() : nullptr;
    auto prevGuide = prevActivity ? prevActivity->guideAudio() : nullptr;
    if (prevGuide && prevGuide->mediaURL() == mediaURL()) skipLater();
    else playFrom();
  } else {
    playFrom();
  }
}

void VLPlayElement::pauseElement() {
  VLElement::pauseElement();
  const std::string st = m_player->state();
  bool resume;
  if (m_isPlaying)
    resume = m_player->playing() || st == MPRState::LOADING || st == MPRState::READY || st == MPRState::PLAYING;
  else
    resume = st == MPRState::PLAYING;
  stopAt(-1);
  m_player->disposeLocalStream();
  m_isPlaying = resume;
}

void VLPlayElement::setStatePlay() { VLElement::playElement(true); }

void VLPlayElement::initElement() {
  VLElement::initElement();
  m_lastSyncObj = nullptr;
  m_isOneTimePlayed = !(!m_url.empty() || inCommonMode());
  m_box->initSync();
  m_isPlaying = m_autoPlay;
  m_player->stop();
  m_player->reset();
}

}  // namespace vela
