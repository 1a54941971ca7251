/*
 * Runs the screen on which a learner studies one item: it loads a book into the shared vela
 * engine, turns its pages and reports the work to the server. _init builds the controls and hooks
 * the engine's events; _load then takes a reply with a "list" of entries and starts the loader,
 * and bookLoaded shows the first page. From there flip, recording and input events fill one
 * learning record, which sendData posts. In the clip and must-do modes the buttons step through
 * list entries instead of pages, and sendData sends nothing. The flags m_loaded,
 * m_activityLoadComplete and m_pageShown tell how far the opening has come.
 */
#include "app/views/MainView.h"

#include <algorithm>
#include <cmath>

#include "app/AppMessage.h"
#include "app/DI_Razudiza.h"
#include "app/mobile/AlertUtil.h"
#include "app/s/Common.h"
#include "app/s/ZButton.h"
#include "app/skins/PreNextButton.h"
#include "app/views/TopMenu.h"
#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/device/Device.h"
#include "rt/display/Stage.h"
#include "rt/mic/Microphone.h"
#include "rt/net/URLRequest.h"
#include "vela/engine/VLFlipper.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/VLVideo.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLActivityLoader.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "vela/widgets/mplayer/event/MPREvents.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

namespace app {

namespace {

// Listener identities of the screen on the shared engine objects.
enum ViewKey : std::uint64_t { K_LOAD_OK = 1, K_LOAD_ERR, K_FLIP_START, K_FLIP_END, K_CLOSE_PAGE, K_ALERT, K_INPUT,
                           K_RECG, K_ENDED, K_PAGE_COMPLETE, K_PLAYER, K_RESIZE, K_FLIP_RUN, K_PAGE_ERR,
                           K_GOTO_HOME, K_GOTO_RESULT, K_SEND_RESULT };
// The pair of screen and key names one listener, so listenLoader can take its own two off the
// shared loader without holding on to their connections.
rt::ListenerKey viewKey(const void* self, ViewKey k) { return rt::ListenerKey{self, k}; }

double now() { return rt::Runtime::current().now(); }

// Both heights are multiplied by the device scale wherever they are used, so fitView and
// layoutScreen must take them from here to agree on the space left for the book.
constexpr double BOTTOM_HEIGHT = 96;  // declared heights (768-unit screen)
constexpr double STRIP_HEIGHT = 8;
constexpr unsigned STRIP_COLOR = 0x47C2FF, STRIP_TRACK = 0xE4E4E4;

// Whole numbers of the entry: its start page (1 when absent, not a number or below 1).
int startPageOf(const vela::Json* entry) {
  // A missing entry, a missing field, text that is no number, "0" and "-3" all give page 1, so
  // callers can pass the result straight to gotoPage.
  if (!entry || !entry->is_object() || !entry->contains("startpage")) return 1;
  const int p = vela::StrUtil::nteInt((*entry)["startpage"], 1);
  return p > 0 ? p : 1;
}

std::string urlOf(const vela::Json& entry) { return DI_Razudiza::textField(entry, "url"); }

}  // namespace

MainView::MainView() = default;

MainView::~MainView() {
  // The page timer and the clipping request both hold a raw pointer to this screen, so they are
  // stopped before the object goes.
  stopPageWait();
  if (m_clipRequest) m_clipRequest->close();
}

vela::VLViewBox& MainView::vbox() const { return vela::Vela::vbox(); }

// ---------------------------------------------------------------- set-up and layout

void MainView::_init(rt::Stage& stage) {
  // A second call must not build the controls or register the engine listeners again. The flag
  // also tells fitView and _load that the controls exist.
  if (m_inited) return;
  m_inited = true;
  const double r = Common::rootScale();
  // Stage pixels divided by the root scale give the screen's own units: a 1536 pixel wide stage at
  // scale 2 makes m_w 768.
  m_w = stage.stageWidth() / r;
  m_h = stage.stageHeight() / r;

  m_tMenu = rt::make<TopMenu>();
  m_tMenu->setName("tMenu");
  m_viewbox = rt::make<rt::Sprite>();
  m_viewbox->setName("mc_viewbox");
  m_view = rt::make<rt::Sprite>();
  m_view->setName("mc_view");
  m_viewbox->addChild(m_view);
  m_progressbar = rt::make<rt::Shape>();
  m_progressbar->setName("progressbar");
  m_bottomenu = rt::make<rt::Sprite>();
  m_bottomenu->setName("bottomenu");
  m_btnBack = rt::make<ZButton>();
  m_btnNext = rt::make<ZButton>();
  m_btnClip = rt::make<ZButton>();
  m_clipOn = rt::make<rt::Shape>();
  m_clipOn->setName("img_clip_on");
  for (auto [b, name] : {std::pair{&m_btnBack, "btn_back"}, {&m_btnNext, "btn_next"}, {&m_btnClip, "btn_clip"}}) {
    (*b)->setName(name);
    (*b)->setFontSize(24);
    m_bottomenu->addChild(*b);
  }
  // The clip button is left out here and keeps the default look.
  for (auto* b : {&m_btnBack, &m_btnNext}) (*b)->setStyle("skinClass", PreNextButton::factory());
  setButtonLabels();
  m_bottomenu->addChild(m_clipOn);
  addChild(m_viewbox);
  addChild(m_progressbar);
  addChild(m_bottomenu);
  addChild(m_tMenu);

  // This needs the screen to be owned by a shared_ptr already. Otherwise the weak pointer is empty
  // and the handlers that test it do nothing, which is why this work can't be done in the
  // constructor.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  // The handlers use a raw "this", so each click first locks the weak pointer and is dropped when
  // the screen is gone.
  auto on = [self](const std::shared_ptr<ZButton>& b, std::function<void()> fn) {
    b->addEventListener(rt::MouseEvent::CLICK, [self, fn](rt::Event&) {
      if (self.lock()) fn();
    }).release();
  };
  on(m_btnBack, [this] { ___flip(false); });
  on(m_btnNext, [this] { ___flip(true); });
  on(m_btnClip, [this] { sendAddRemoveClipping(); });
  m_conns += m_tMenu->addEventListener(TopMenu::EV_CLOSE, [this, self](rt::Event&) {
    if (self.lock()) closePressed();
  });

  // The engine's view box lives in the engine area for the life of the screen.
  vela::VLViewBox& box = vbox();
  // The box is the engine's shared object, not one made here, so its position and scale are set
  // anew by fitView for this screen.
  m_view->addChild(box.shared());
  using vela::VelaEvent;
  auto listen = [&](const char* type, ViewKey k, void (MainView::*fn)(rt::Event&)) {
    m_conns += box.addEventListener(type, viewKey(this, k), [this, fn](rt::Event& e) { (this->*fn)(e); });
  };
  listen(VelaEvent::FLIP_STARTED, K_FLIP_START, &MainView::onFlipStarted);
  listen(VelaEvent::FLIP_ENDED, K_FLIP_END, &MainView::onFlipEnded);
  listen(vela::VLAlertEvent::VELA_ALERT, K_ALERT, &MainView::onAlert);
  listen(VelaEvent::USER_INPUT, K_INPUT, &MainView::onUserInput);
  listen(VelaEvent::RECG_COMPLETED, K_RECG, &MainView::onRecgCompleted);
  m_conns += box.addEventListener(VelaEvent::CLOSE_PAGE, viewKey(this, K_CLOSE_PAGE), [this](rt::Event&) { _exit(); });
  // The result popup's buttons: home leaves as a close link does, submit sends the learning
  // record at once, and the result button ends the item and opens its result page.
  m_conns += box.addEventListener(VelaEvent::GOTO_HOME, viewKey(this, K_GOTO_HOME), [this](rt::Event&) { _exit(); });
  m_conns += box.addEventListener(VelaEvent::SUBMIT_RESULT, viewKey(this, K_SEND_RESULT), [this](rt::Event&) { submitResult(); });
  m_conns += box.addEventListener(VelaEvent::GOTO_RESULT, viewKey(this, K_GOTO_RESULT), [this](rt::Event&) { finish(); });
  // A turn that runs waits for its page; a page document that cannot be loaded ends the item.
  m_conns += box.addEventListener(VelaEvent::FLIP_RUNNING, viewKey(this, K_FLIP_RUN), [this](rt::Event&) { waitForPage(); });
  m_conns += box.addEventListener(rt::ErrorEvent::ERROR, viewKey(this, K_PAGE_ERR), [this](rt::Event& e) {
    // Errors before the book is open are the loader's and are handled by listenLoader. After a
    // failure the alert is already up, and a second one would lead to a second exit.
    if (!m_activityLoadComplete || m_loadFailed) return;
    auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
    log("the page failed to load: " + (ee ? ee->text : std::string()));
    bookFailed();
  });
  // Nothing to do on these; listened to so that the engine sees the screen follows them.
  for (auto [type, k] : {std::pair{VelaEvent::ACTIVITY_ENDED, K_ENDED}, std::pair{VelaEvent::PAGE_COMPLETE, K_PAGE_COMPLETE}})
    m_conns += box.addEventListener(type, viewKey(this, k), rt::Listener([](rt::Event&) {}));

  // The screen follows the stage's size (rotation, window changes).
  m_conns += stage.addEventListener(rt::Event::RESIZE, viewKey(this, K_RESIZE), [this, self](rt::Event&) {
    if (!self.lock()) return;
    rt::Stage& st = rt::Runtime::current().stage();
    m_w = st.stageWidth() / Common::rootScale();
    m_h = st.stageHeight() / Common::rootScale();
    layoutScreen();
  });
  // Layout comes after every control has been created and added, since it reads the sizes of the
  // menu and the buttons and draws into the clip mark.
  layoutScreen();
  setButtons(false, false);
  setProgress(0);
  refreshClipMark();
}

// Places the controls from the current m_w and m_h. It can be run any number of times, because
// each shape is cleared before it is drawn again; the resize listener depends on that.
void MainView::layoutScreen() {
  auto& g = graphics();
  g.clear();
  g.beginFill(0xFFFFFF, 1);
  g.drawRect(0, 0, m_w, m_h);
  g.endFill();
  const double s = Common::_getDeviceScale();
  m_tMenu->setExplicitWidth(m_w);
  // The menu must be validated with its new width before its height is read, as the strip and the
  // book area are placed below it.
  m_tMenu->validateNow();
  const double top = m_tMenu->componentHeight();
  const double bottom = BOTTOM_HEIGHT * s;
  m_progressbar->setY(top);
  m_viewbox->setY(top + STRIP_HEIGHT * s);
  m_bottomenu->setY(m_h - bottom);
  auto& bg = m_bottomenu->graphics();
  bg.clear();
  bg.beginFill(0xF4F4F4, 1);
  bg.drawRect(0, 0, m_w, bottom);
  bg.endFill();
  // Previous on the left, next on the right, the clip toggle in the middle.
  const double pad = 16 * s;
  for (auto& b : {m_btnBack, m_btnNext, m_btnClip}) {
    // Validating first gives the button its real size for the current label; the centring here and
    // the x positions below use that size.
    b->validateNow();
    b->setY((bottom - b->componentHeight()) / 2);
  }
  m_btnBack->setX(pad);
  m_btnNext->setX(m_w - pad - m_btnNext->componentWidth());
  m_btnClip->setX((m_w - m_btnClip->componentWidth()) / 2);
  auto& cg = m_clipOn->graphics();
  cg.clear();
  cg.beginFill(0xFF5A36, 1);
  cg.drawCircle(0, 0, 8 * s);
  cg.endFill();
  // The circle is drawn around its own origin, so this puts its centre on the top right corner of
  // the clip button.
  m_clipOn->setX(m_btnClip->x() + m_btnClip->componentWidth());
  m_clipOn->setY(m_btnClip->y());
  // The strip's width follows m_w, so it is drawn again at the percentage it already had.
  setProgress(m_progressPercent);
  fitView();
}

// Scales the book to the largest size that fits between strip and bottom bar, and centres it. With
// an area of 768 by 900 and a body of 1024 by 768, the scale is min(0.75, 1.17) = 0.75. The body
// is then 576 high, so 162 units stay free above and below.
void MainView::fitView() {
  if (!m_inited) return;
  const double s0 = Common::_getDeviceScale();
  const double w = m_w;
  // A very low window would make the remainder negative; it is held at 0.
  const double h = std::max(0.0, m_h - m_tMenu->componentHeight() - (STRIP_HEIGHT + BOTTOM_HEIGHT) * s0);
  // The whole area takes touches.
  auto& g = m_view->graphics();
  g.clear();
  g.beginFill(0xFFFFFF, 0);
  g.drawRect(0, 0, w, h);
  g.endFill();
  const rt::Rectangle r = vela::Vela::instance().getBodyRect();
  // Until a body with a size exists the scale is 1, which also avoids a division by zero.
  const double s = (r.width > 0 && r.height > 0) ? std::min(w / r.width, h / r.height) : 1;
  vela::ZETOPROGRESS& bar = vela::Vela::progressBar();
  // The loading bar is shared with the engine and sits in this view just while a book loads, so it
  // is placed only when it is a child here.
  if (bar.parent() == m_view.get()) {
    bar.setWidth(w / 3, 16, true);
    bar.setX((w - bar.width()) / 2);
    bar.setY((h - bar.height()) / 2);
  }
  vela::VLViewBox& box = vbox();
  box.setX((w - r.width * s) / 2);
  // The body may start below the box's own origin. Its scaled offset is taken off, so that the
  // body and not the box ends up centred: with r.y = 20 and scale 0.75 the box moves up by 15.
  box.setY((h - r.height * s) / 2 - r.y * s);
  box.setScaleX(s);
  box.setScaleY(s);
  // The box hears of the new scale last, when its position and scale are already in place.
  box.resized(s);
}

void MainView::setProgress(int percent) {
  // The value is kept even when the strip does not exist yet, because _load may run before _init.
  // At 40 percent and a width of 768 the coloured part is 307.2 wide; at 0 just the track is
  // drawn.
  m_progressPercent = std::clamp(percent, 0, 100);
  if (!m_progressbar) return;
  const double h = STRIP_HEIGHT * Common::_getDeviceScale();
  auto& g = m_progressbar->graphics();
  g.clear();
  g.beginFill(STRIP_TRACK, 1);
  g.drawRect(0, 0, m_w, h);
  g.endFill();
  if (m_progressPercent > 0) {
    g.beginFill(STRIP_COLOR, 1);
    g.drawRect(0, 0, m_w * m_progressPercent / 100.0, h);
    g.endFill();
  }
}

// The buttons' labels, in the interface's language (the message sets of the configuration
// document, else the shell's English).
void MainView::setButtonLabels() {
  // _load calls this as well, possibly before _init has made the buttons, hence the test of each
  // pointer below.
  const AppMessage& msg = AppMessage::instance();
  for (auto [b, viewKey] : {std::pair{&m_btnBack, "hv_btn_prev"}, {&m_btnNext, "hv_btn_next"}, {&m_btnClip, "hv_btn_clip"}})
    if (*b) (*b)->setLabel(msg.getMsg(viewKey));
}

// Visibility and layout are switched together so that a hidden button takes no room. The buttons
// must exist: _load tests m_btnBack before it calls this.
void MainView::setButtons(bool previous, bool next) {
  m_btnBack->setVisible(previous);
  m_btnBack->setIncludeInLayout(previous);
  m_btnNext->setVisible(next);
  m_btnNext->setIncludeInLayout(next);
}

bool MainView::previousShown() const { return m_btnBack && m_btnBack->visible(); }
bool MainView::nextShown() const { return m_btnNext && m_btnNext->visible(); }

// ---------------------------------------------------------------- the item and its book

const vela::Json* MainView::entries() const { return rt::jsonArray(m_currObj, "list"); }

// The pointer leads into m_currObj, so it is stale once _load assigns a new reply. It is null when
// there is no list, which is also the state after an empty reply.
vela::Json* MainView::entries() {
  return m_currObj.is_object() && m_currObj.contains("list") && m_currObj["list"].is_array() ? &m_currObj["list"]
                                                                                             : nullptr;
}

const vela::Json* MainView::currentEntry() const {
  const vela::Json* list = entries();
  if (!list || list->empty()) return nullptr;
  // The list index counts in the clip and must-do modes; a normal item studies the first entry
  // whatever m_clipIDX holds. A negative index is raised to 0 before the cast, which would
  // otherwise turn it into a huge number.
  const std::size_t at = (m_isClipMode || m_isMustMode) ? static_cast<std::size_t>(std::max(0, m_clipIDX)) : 0;
  return at < list->size() ? &(*list)[at] : nullptr;
}

void MainView::_load(const vela::Json& replyIn, const vela::Json& paramsIn) {
  // The reply may be this screen's own (a list entry with another book): copy it first.
  const vela::Json reply = replyIn, params = paramsIn;
  setButtonLabels();  // the interface language is known by now
  // Without a "clickidx" the index is -1, and both modes below need 0 or more. Since they also
  // need different types, at most one of them is on.
  m_clipIDX = vela::StrUtil::nteInt(params.is_object() && params.contains("clickidx") ? params["clickidx"] : vela::Json(), -1);
  const std::string type = DI_Razudiza::textField(params, "type");
  m_isClipMode = m_clipIDX >= 0 && type == "p";
  m_isMustMode = m_clipIDX >= 0 && type == "m";
  // The old book is unloaded before the flags are reset and before the new reply is stored. The
  // learner's totals and marks from the previous item are then cleared for the new one.
  if (m_loaded) _unload();
  m_totalexp = m_totalduration = 0;
  setProgress(0);
  if (m_tMenu) m_tMenu->reset();
  m_activityLoadComplete = false;
  m_loadFailed = false;
  m_pageShown = false;
  m_startJump = false;
  m_finished = false;
  m_errorOccured = false;
  m_clips.clear();
  if (m_btnBack) setButtons(false, false);
  refreshClipMark();

  const rt::Json* list = rt::jsonArray(reply, "list");
  if (!list || list->empty()) {
    // Nothing to study: an empty screen.
    m_currObj = nullptr;
    m_params = nullptr;
    return;
  }
  m_currObj = reply;
  m_params = params;
  const std::size_t n = list->size();
  // An index past the end falls back to the first entry: 7 in a list of 5 becomes 0. Together with
  // the empty-list test above, this makes currentEntry() non-null for the dereference below.
  if ((m_isClipMode || m_isMustMode) && static_cast<std::size_t>(m_clipIDX) >= n) m_clipIDX = 0;
  const vela::Json& entry = *currentEntry();
  // A new record is built for each item, so no answer or score is carried over. The session and
  // language in the parameters then replace the entry's own, but only when they are not empty.
  m_lmsData.emplace(entry);
  for (auto [name, field] : {std::pair{"sessionid", &LmsDataForSend::sessionid}, {"lang", &LmsDataForSend::lang}}) {
    std::string v = DI_Razudiza::textField(params, name);
    if (!v.empty()) (*m_lmsData).*field = v;
  }
  const std::string clipings = DI_Razudiza::textField(entry, "clipings");
  // Splits the comma-separated page numbers. For "3,7" the first pass takes "3" and moves to
  // position 2; the second finds no comma, takes "7" and moves past the end. A piece that is no
  // number becomes 0, which refreshClipMark does not match because it wants a page above 0.
  for (std::size_t at = 0; !clipings.empty() && at <= clipings.size();) {
    const std::size_t comma = std::min(clipings.find(',', at), clipings.size());
    m_clips.push_back(vela::StrUtil::nteInt(clipings.substr(at, comma - at), 0));
    at = comma + 1;
  }
  // Before _init the item is stored, but no book is opened.
  if (!m_inited) return;
  vela::ZETOPROGRESS& bar = vela::Vela::progressBar();
  // The bar must be in this view before fitView runs, since that is the condition for placing it.
  m_view->addChild(bar.shared());
  fitView();
  // The listeners go on before the load starts, so that even an immediate answer is caught.
  listenLoader(true);
  // Set when loading begins, not when it ends: _unload needs it to stop a book that is still on
  // its way.
  m_loaded = true;
  const std::string url = urlOf(entry);
  log("opening the book " + url);
  vela::VLActivityLoader::instance().loadBookByURL(url, false);
}

// The loader is a single shared instance, so the screen listens just for the length of its own
// load. Left on, the listeners would run bookLoaded for somebody else's book.
void MainView::listenLoader(bool on) {
  vela::VLActivityLoader& loader = vela::VLActivityLoader::instance();
  if (!on) {
    loader.removeEventListener(rt::Event::COMPLETE, viewKey(this, K_LOAD_OK));
    loader.removeEventListener(rt::ErrorEvent::ERROR, viewKey(this, K_LOAD_ERR));
    return;
  }
  m_conns += loader.addEventListener(rt::Event::COMPLETE, viewKey(this, K_LOAD_OK), [this](rt::Event&) { bookLoaded(); });
  m_conns += loader.addEventListener(rt::ErrorEvent::ERROR, viewKey(this, K_LOAD_ERR), [this](rt::Event& e) {
    auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
    log("the book failed to load: " + (ee ? ee->text : std::string()));
    bookFailed();
  });
}

void MainView::bookLoaded() {
  listenLoader(false);
  vela::ZETOPROGRESS& bar = vela::Vela::progressBar();
  // The bar is taken from whatever parent it has now, which need not be this view.
  if (bar.parent()) bar.parent()->removeChild(&bar);
  vela::VLViewBox& box = vbox();
  if (box.bodys().empty() || !box.bodys().front()) {
    log("the book has no page slot");
    bookFailed();
    return;
  }
  // The page clock starts with the book; the turn to a later start page is part of the opening
  // and sends no record. (The first page's "flip_ended" may come inside setCurBody.)
  m_activityLoadComplete = true;
  m_startTime = now();
  // The wait is started before setCurBody, so that a "flip_ended" arriving inside that call can
  // cancel it.
  waitForPage();
  box.setCurBody(box.bodys().front().get());
  fitView();
  const int start = startPageOf(currentEntry());
  if (start > 1) {
    // Set after setCurBody, because onFlipEnded clears the flag, and before gotoPage, whose
    // "flip_started" has to find it set.
    m_startJump = true;
    box.gotoPage(start);
  }
}

// Gives the page pageLoadTimeoutMs to appear before the item is given up. Each call replaces the
// earlier wait, so at most one timer is pending; onFlipEnded ends it.
void MainView::waitForPage() {
  if (m_loadFailed) return;
  stopPageWait();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_pageWait = rt::Runtime::current().schedule(pageLoadTimeoutMs, [this, self] {
    if (!self.lock()) return;
    // The timer has fired and its handle is spent, so it is zeroed before bookFailed reaches
    // stopPageWait.
    m_pageWait = 0;
    if (!m_loaded || m_loadFailed || m_pageShown) return;
    log("the page did not load within " + std::to_string(static_cast<long>(pageLoadTimeoutMs)) + " ms");
    bookFailed();
  });
}

void MainView::stopPageWait() {
  if (!m_pageWait) return;
  // The screen may be destroyed after the runtime, and the destructor comes through here, so a
  // missing runtime is accepted.
  if (auto* r = rt::Runtime::currentOrNull()) r->cancel(m_pageWait);
  m_pageWait = 0;
}

void MainView::bookFailed() {
  listenLoader(false);
  stopPageWait();
  // Set before the alert opens: waitForPage and the page error listener check it, and so stay
  // quiet while the message is up. Leaving waits until the learner closes the message.
  m_loadFailed = true;
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_alert(AppMessage::instance().getMsg("tandem_cant_book_load"), [this, self] {
    if (self.lock()) _exit();
  });
}

// Can be called repeatedly: m_loaded lets the engine be unloaded once per load. The learning
// record is left in place, so getDatasForResult still answers afterwards.
void MainView::_unload() {
  listenLoader(false);
  stopPageWait();
  if (m_loaded) {
    vela::Vela::instance().unload();
    m_loaded = false;
  }
  m_activityLoadComplete = false;
  m_pageShown = false;
  // The pointer is weak, so a player that went away with the book gives null here and needs no
  // clean-up.
  if (auto old = m_player.lock()) {
    old->removeListenersOf(this);
    m_player.reset();
  }
}

// ---------------------------------------------------------------- page turns

void MainView::onFlipStarted(rt::Event&) {
  // From here until onFlipEnded the clip button is dead and the mark is hidden, as no page is
  // settled.
  m_pageShown = false;
  if (m_clipOn) m_clipOn->setVisible(false);
  m_errorOccured = false;
  if (!m_lmsData || !m_activityLoadComplete) return;
  // The jump to the start page leaves a page the learner did not study, so the flag is used up and
  // no record is sent.
  if (m_startJump) {
    m_startJump = false;
    return;
  }
  m_lmsData->setLearntime(now() - m_startTime);
  vela::VLViewBox& box = vbox();
  // Leaving page 3 of 10 after 4200 ms sends a record, after 800 ms it does not. The last page is
  // excluded because its record goes out from onAlert when the recording is uploaded, or from
  // submitResult.
  if (m_lmsData->learntime > 1000 && box.getCurrentPage() != box.getTotalPage()) sendData();
}

void MainView::onFlipEnded(rt::Event&) {
  m_errorOccured = false;
  if (!m_activityLoadComplete) return;
  stopPageWait();
  m_startJump = false;
  m_pageShown = true;
  vela::VLViewBox& box = vbox();
  int cur = box.getCurrentPage(), total = box.getTotalPage();
  // In the list modes position and total count entries, so the buttons and the strip below show
  // the way through the list, not through the book.
  if (m_isClipMode || m_isMustMode) {
    const vela::Json* list = entries();
    cur = m_clipIDX + 1;
    total = list ? static_cast<int>(list->size()) : 0;
  }
  if (cur == 1) setButtons(false, true);
  else if (cur == total) setButtons(true, false);
  else setButtons(true, true);
  // Rounded down: 3 of 8 is 37.5 and shows as 37. A total of 0 gives 0 instead of a division by
  // zero.
  setProgress(total > 0 ? static_cast<int>(std::floor(static_cast<double>(cur) / total * 100)) : 0);
  // The clock restarts when the page is shown, so the time spent turning does not count as
  // learning time.
  m_startTime = now();
  // The page goes into the record first, since setUploadURL builds its address from the record's
  // fields.
  refreshRecordPage();
  setUploadURL();
  refreshClipMark();
  watchPlayer();
  std::string where = "page " + std::to_string(box.getCurrentPage()) + " of " + std::to_string(box.getTotalPage());
  if (m_isClipMode || m_isMustMode)
    where += ", entry " + std::to_string(cur) + " of " + std::to_string(total) + (m_isClipMode ? " (clips)" : " (must-do)");
  log(where + ": previous " + (previousShown() ? "shown" : "hidden") + ", next " + (nextShown() ? "shown" : "hidden") +
      ", progress " + std::to_string(m_progressPercent) + " %" + (isClipped() ? ", clipped" : ""));
}

void MainView::log(const std::string& line) const {
  if (onLog) onLog("study screen: " + line);
  else rt::trace("study screen: ", line);
}

void MainView::refreshRecordPage() {
  if (!m_lmsData || !m_activityLoadComplete) return;
  vela::VLViewBox& box = vbox();
  m_lmsData->setPage(box.getCurrentPage());
  m_lmsData->setTotalpage(box.getTotalPage());
}

void MainView::setUploadURL() {
  if (!m_lmsData) return;
  // The address is set on the class and not on one recorder, and it carries the record as its
  // query. It has to be renewed when the record's page changes, or a recording would be sent under
  // the previous page.
  vela::VLRecorderLoader::setUploadURL(DI_Razudiza::URL_REC_DATA + "?" + m_lmsData->getDatas().toString());
}

void MainView::___flip(bool forward) {
  // Presses during a running turn are dropped, so two turns can't overlap.
  if (!m_activityLoadComplete || vela::VLFlipper::instance().isFlip()) return;
  vela::VLViewBox& box = vbox();
  if (!m_isClipMode && !m_isMustMode) {
    if (forward && box.getCurrentPage() >= box.getTotalPage()) return;
    m_startJump = false;
    box.flip(forward);
    return;
  }
  vela::Json* list = entries();
  if (!list) return;
  const int i = m_clipIDX, last = static_cast<int>(list->size()) - 1;
  // Steps past either end of the list are ignored, so n below is a valid index.
  if ((forward && i >= last) || (!forward && i < 1)) return;
  const int n = forward ? i + 1 : i - 1;
  m_startJump = false;
  // Neighbouring entries of the same book need only a jump to the other start page. A different
  // address means a full _load, which sets m_clipIDX itself.
  if (urlOf((*list)[n]) == urlOf((*list)[i])) {
    box.gotoPage(startPageOf(&(*list)[n]));
    m_clipIDX = n;
  } else {
    // Another book: the same list from entry n, in the same mode and for the same learner.
    vela::Json params = {{"clickidx", n}, {"idx", m_lmsData ? m_lmsData->idx : std::string()},
                         {"type", m_isClipMode ? "p" : "m"}};
    if (m_lmsData && !m_lmsData->sessionid.empty()) params["sessionid"] = m_lmsData->sessionid;
    if (m_lmsData && !m_lmsData->lang.empty()) params["lang"] = m_lmsData->lang;
    _load(m_currObj, params);
  }
  // The entry left behind goes when the learner un-clipped it.
  list = entries();
  if (!list) return;
  // Going from 2 to 3 leaves entry 2; erasing it moves the later entries down, so the index must
  // drop from 3 back to 2. Going from 2 to 1 also leaves entry 2, but entry 1 does not move.
  const int left = forward ? m_clipIDX - 1 : m_clipIDX + 1;
  if (left >= 0 && left < static_cast<int>(list->size()) && DI_Razudiza::textField((*list)[left], "removed") == "y") {
    list->erase(list->begin() + left);
    if (forward) --m_clipIDX;
    if (m_params.is_object()) m_params["clickidx"] = m_clipIDX;
  }
}

// ---------------------------------------------------------------- clippings

bool MainView::isClipped() const { return m_clipOn && m_clipOn->visible(); }

void MainView::refreshClipMark() {
  if (!m_clipOn) return;
  // Page 0 stands for no open book and hides the mark.
  const int page = m_activityLoadComplete ? vbox().getCurrentPage() : 0;
  m_clipOn->setVisible(page > 0 && std::find(m_clips.begin(), m_clips.end(), page) != m_clips.end());
}

void MainView::sendAddRemoveClipping() {
  // Only a shown page can be clipped: presses while the book loads or a page turns are dropped.
  if (!m_pageShown || m_sendingClippingData || !m_lmsData) return;
  // One request at a time: the flag is cleared in the completion handler for failed transfers too,
  // before the reply is handled.
  m_sendingClippingData = true;
  rt::URLRequest req(DI_Razudiza::URL_SET_CLIPPING);
  req.variables = m_lmsData->getBaseDatas();
  req.variables.add("page", std::to_string(vbox().getCurrentPage()));
  if (!m_clipRequest) m_clipRequest = rt::HttpRequest::create();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_clipRequest->onComplete = [this, self](const rt::HttpResponse& r) {
    if (!self.lock()) return;
    m_sendingClippingData = false;
    clippingReply(r);
  };
  m_clipRequest->load(req);
}

// Code "00" means done and flips the mark here. Code "02" asks the learner and then leaves with
// EV_NEEDLOGIN; any other code shows the server's message and changes nothing.
void MainView::clippingReply(const rt::HttpResponse& r) {
  log("clipping reply: " + (r.ok() ? r.body.substr(0, 200) : "failed (" + r.errorText + ")"));
  if (!r.ok()) return;  // a failed transfer shows nothing
  std::optional<rt::Json> reply = rt::parseJson(r.body);
  if (!reply || !reply->is_object()) return;
  const std::string code = rt::jsonStringOr(*reply, "returnCode");
  const std::string msg = rt::jsonStringOr(*reply, "returnMsg");
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  if (code == "00") addRemoveClipping();
  else if (code == "02")
    AlertUtil::_confirm(msg, [this, self] {
      if (self.lock()) _exit(true);
    });
  else AlertUtil::_alert(msg);
}

// Toggles the current page in m_clips. In clip mode the list entry is just marked "removed", since
// the learner is still on it; ___flip erases it on leaving. Clipping the page again first sets the
// mark to "n", and the entry stays.
void MainView::addRemoveClipping() {
  if (!m_activityLoadComplete) return;
  const int page = vbox().getCurrentPage();
  vela::Json* list = entries();
  vela::Json* entry = nullptr;
  if (m_isClipMode && list && m_clipIDX >= 0 && m_clipIDX < static_cast<int>(list->size()))
    entry = &(*list)[m_clipIDX];
  auto it = std::find(m_clips.begin(), m_clips.end(), page);
  if (it != m_clips.end()) {
    m_clips.erase(it);
    if (entry && entry->is_object()) {
      (*entry)["removed"] = "y";
      // The entry just un-clipped was the last one, so there is nowhere to turn to and the screen
      // closes after the message.
      if (list->size() <= 1) {
        std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
        AlertUtil::_alert(AppMessage::instance().getMsg("hv_delete_clip_all"), [this, self] {
          if (self.lock()) _exit();
        });
      }
    }
  } else {
    m_clips.push_back(page);
    if (entry && entry->is_object()) (*entry)["removed"] = "n";
  }
  refreshClipMark();
  log("page " + std::to_string(page) + (isClipped() ? " clipped" : " not clipped"));
}

// ---------------------------------------------------------------- leaving and full screen

void MainView::closePressed() {
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_confirm(AppMessage::instance().getMsg("hv_exit_study"), [this, self] {
    if (self.lock()) _exit();
  });
}

void MainView::exitByKeyboardBack() {
  // In full screen the back key leaves full screen and nothing more; the question about leaving
  // comes with the next press.
  if (m_isPlayerFullscreen) {
    if (vela::MPRBase* player = currentPagePlayer()) player->setFullscreen(false);
    return;
  }
  closePressed();
}

void MainView::_exit(bool login) {
  setProgress(0);
  if (m_tMenu) m_tMenu->reset();
  // The engine is unloaded before the event goes out, so a listener that opens another item at
  // once does not meet this book.
  _unload();
  rt::Event e(login ? EV_NEEDLOGIN : EV_CLOSE);
  dispatchEvent(e);
}

// Walks from the current body through its base page and activity, any of which may be missing, and
// gives the first video's player. Pages that are not of the multimedia type give null.
vela::MPRBase* MainView::currentPagePlayer() const {
  vela::VLBody* slot = vbox().curBody();
  vela::VLPage* base = slot && !slot->pages().empty() ? slot->basePage() : nullptr;
  vela::VLActivity* activity = base ? base->activity() : nullptr;
  if (!activity || activity->typeCode() != vela::VLActivity::TYPE_MULTIMEDIA) return nullptr;
  for (vela::VLElement* e : base->childElements())
    if (auto* video = dynamic_cast<vela::VLVideo*>(e)) return video->player();
  return nullptr;
}

void MainView::watchPlayer() {
  m_isPlayerFullscreen = false;
  vela::MPRBase* player = currentPagePlayer();
  auto held = m_player.lock();
  // When the page has another player, or none, the old one is freed of this screen's listeners, so
  // its later changes can't turn the device.
  if (player != held.get()) {
    if (held) held->removeListenersOf(this);
    m_player.reset();
    if (player) m_player = player->weak_from_this();
  }
  if (!player) return;
  m_isPlayerFullscreen = player->fullscreen();
  // One listener per player, however often its page is visited.
  m_conns += player->addEventListener(vela::MPRUIEvent::FULLSCREEN_CHANGED, viewKey(this, K_PLAYER),
                             [this](rt::Event& e) { onPlayerFullscreen(e); });
}

void MainView::onPlayerFullscreen(rt::Event&) {
  auto* player = dynamic_cast<vela::MPRBase*>(m_player.lock().get());
  if (!player) return;
  rt::Stage& stage = rt::Runtime::current().stage();
  // The device is turned only when it is the wrong way round: a 768 by 1024 stage entering full
  // screen goes to landscape, a 1024 by 768 one stays. Leaving full screen does the reverse.
  const bool landscape = stage.stageWidth() >= stage.stageHeight();
  m_isPlayerFullscreen = player->fullscreen();
  auto* r = rt::Runtime::currentOrNull();
  rt::Device* device = r ? r->service<rt::Device>() : nullptr;
  if (!device) return;
  if (m_isPlayerFullscreen && !landscape) device->setAspectRatio(rt::AspectRatio::Landscape);
  else if (!m_isPlayerFullscreen && landscape) device->setAspectRatio(rt::AspectRatio::Portrait);
}

// ---------------------------------------------------------------- the learning record

std::optional<rt::URLVariables> MainView::getDatasForResult() const {
  // Empty until an item has been loaded. The fields are the same base set that a clipping request
  // starts from.
  if (!m_lmsData) return std::nullopt;
  return m_lmsData->getBaseDatas();
}

bool MainView::isLastPage() const {
  if (!m_activityLoadComplete) return false;
  vela::VLViewBox& box = vbox();
  return box.getCurrentPage() == box.getTotalPage();
}

void MainView::sendData() {
  // Clip and must-do study leaves no learning record. The page numbers are refreshed below, but
  // the learning time must be set by the caller beforehand.
  if (m_isClipMode || m_isMustMode || !m_lmsData) return;
  refreshRecordPage();
  // The two callbacks are installed with the first send and serve the later ones too.
  if (!m_lms.onAccepted) {
    std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
    m_lms.onAccepted = [this, self](const LmsDataForSend& sent) {
      if (self.lock()) lmsAccepted(sent);
    };
    m_lms.onRefused = [this, self](const LmsDataForSend&, const std::string& message) {
      if (self.lock()) lmsRefused(message);
    };
  }
  m_lms.setURL(DI_Razudiza::URL_LMS);
  log("learning record sent: page " + std::to_string(m_lmsData->page) + " of " + std::to_string(m_lmsData->totalpage) +
      ", learntime " + std::to_string(m_lmsData->learntime) + " ms");
  m_lms.send(*m_lmsData);
}

void MainView::lmsAccepted(const LmsDataForSend& sent) {
  log("learning record accepted: page " + std::to_string(sent.page) + " of " + std::to_string(sent.totalpage));
  // Only the last page's record ends the item; replies to earlier pages never close it.
  if (sent.isLastPage()) finish();
}

void MainView::finish() {
  // An accepted last record and the result button can both end the same item; the flag lets the
  // first one through and holds until the next _load. Listeners get EV_CLOSE before EV_COMPLETE.
  if (m_finished) return;
  m_finished = true;
  rt::Event close(EV_CLOSE);
  dispatchEvent(close);
  rt::Event complete(EV_COMPLETE);
  dispatchEvent(complete);
}

void MainView::submitResult() {
  if (!m_lmsData || !m_activityLoadComplete) return;
  // The learner asked for this, so the one-second minimum of onFlipStarted does not apply and any
  // page may be sent.
  m_lmsData->setLearntime(now() - m_startTime);
  sendData();
}

void MainView::lmsRefused(const std::string& message) {
  log("learning record kept to send again" + (message.empty() ? std::string() : ": " + message));
  if (m_lmsMessageShown) return;  // one message covers every record kept so far
  m_lmsMessageShown = true;
  AppMessage& msg = AppMessage::instance();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_alert(message.empty() ? msg.getMsg("tandem_lms_error") : message, [this, self] {
    if (!self.lock()) return;
    // Cleared before sending again, so that a new refusal can show its message. Records refused
    // while the message is up are covered by the same retry.
    m_lmsMessageShown = false;
    m_lms.resendUnsent();
  }, "", msg.getMsg("msg_retry"));
}

// Resetting the body after the message lets the learner try the page again. The book may have been
// closed in the meantime, hence the second test.
void MainView::recordError(const std::string& messageKey) {
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_alert(AppMessage::instance().getMsg(messageKey), [this, self] {
    if (self.lock() && m_activityLoadComplete) vbox().resetCurrentBody();
  });
}

void MainView::onAlert(rt::Event& e) {
  auto* a = dynamic_cast<vela::VLAlertEvent*>(&e);
  if (!a) return;
  using A = vela::VLAlertEvent;
  switch (a->code) {
    case A::RECORD_DATA:
      // The flag links the failure to a later UPLOAD_COMPLETE, which then clears it and sends no
      // record. A new recording or a page turn clears it as well.
      m_errorOccured = true;
      if (isLastPage()) recordError("tandem_rec_error1");
      break;
    case A::UPLOAD_COMPLETE:
      if (m_errorOccured) {
        m_errorOccured = false;
        break;
      }
      if (!isLastPage() || !m_lmsData) break;
      // The last page's recording is up: its record goes out however soon it came.
      m_lmsData->setLearntime(now() - m_startTime);
      sendData();
      break;
    case A::UPLOAD_ERROR:
      m_errorOccured = true;
      if (isLastPage()) recordError("tandem_rec_error2");
      break;
    case A::RECORD_START:
      m_errorOccured = false;
      m_recordStartTime = now();
      break;
    case A::RECORD_STOP:
      if (isLastPage() && m_lmsData) {
        // Started at 5000 and stopped at 8200, the recording lasted 3200 ms. Menu and running
        // total add what the record holds after setDuration, so the three agree.
        m_lmsData->setDuration(now() - m_recordStartTime);
        m_tMenu->addDuration(m_lmsData->duration);
        m_totalduration += m_lmsData->duration;
      }
      break;
    case A::MIC_PERMISSION_ERROR:
      checkMicPermission();
      break;
    default:
      break;
  }
}

void MainView::checkMicPermission() {
  std::shared_ptr<rt::Microphone> mic = rt::Microphone::getMicrophone();
  // With permission already granted there is nothing the learner could change, so no message
  // appears. Otherwise the system is asked, and the message follows only a refusal.
  if (mic && mic->permission() == rt::Microphone::Permission::Granted) return;
  auto tell = [] { AlertUtil::_alert(AppMessage::instance().getMsg("msg_need_mic_permission")); };
  if (!mic) {
    tell();  // nothing to ask: the device has no microphone
    return;
  }
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  mic->requestPermission([self, tell](bool granted) {
    if (self.lock() && !granted) tell();
  });
}

// The caller must have checked m_lmsData. A right answer adds 20 points and a wrong one takes off
// 10, in the menu and in m_totalexp alike; without withExp only the "y" or "n" is stored.
void MainView::score(bool correct, bool withExp) {
  m_lmsData->correct = correct ? "y" : "n";
  if (!withExp) return;
  const double exp = correct ? 20 : -10;
  m_tMenu->addExp(exp);
  m_totalexp += exp;
}

void MainView::onUserInput(rt::Event&) {
  if (!m_lmsData || !m_activityLoadComplete) return;
  std::optional<vela::Json> inputs = vbox().getCurrentUserInput();
  if (!inputs || !inputs->is_array() || inputs->empty()) return;
  // The list was tested for being empty above; its last element is the newest input.
  const vela::Json& rec = inputs->back();
  const std::string type = rt::jsonStringOr(rec, "activity_type");
  bool correct = rt::jsonBoolOr(rec, "user_is_correct");
  m_lmsData->answer = DI_Razudiza::textField(rec, "user_inputs");
  double point = rt::jsonNumberOr(rec, "user_point");
  // For this type the recognizer's score replaces the input's own points; without a recognition
  // result user_point stays.
  if (type == "ft") {
    vela::VLBody* body = vbox().curBody();
    if (std::optional<vela::Json> recg = body ? body->getRecgResultObject() : std::nullopt) {
      if (const vela::Json* result = rt::jsonObject(*recg, "result"))
        point = rt::jsonNumberOr(*result, "uttScore", point);
    }
  }
  // These three types are judged by points alone: reaching CUT_LINE is correct, whatever
  // user_is_correct said.
  if (type == "tk" || type == "rp" || type == "ft") {
    m_lmsData->setRecgPoint(point);
    correct = point >= CUT_LINE;
  }
  // For "rc" the points are given in onRecgCompleted, so here it is only marked and not counted
  // twice.
  score(correct, type != "rc");
}

void MainView::onRecgCompleted(rt::Event&) {
  if (!m_lmsData || !m_activityLoadComplete) return;
  std::optional<vela::Json> inputs = vbox().getCurrentUserInput();
  const std::string type =
      inputs && inputs->is_array() && !inputs->empty() ? rt::jsonStringOr(inputs->front(), "activity_type") : "";
  vela::VLBody* body = vbox().curBody();
  std::optional<vela::Json> recg = body ? body->getRecgResultObject() : std::nullopt;
  const vela::Json* result = recg ? rt::jsonObject(*recg, "result") : nullptr;
  // A missing score and a score of -1 are treated alike, as a failed recognition: nothing is
  // recorded and the learner may try again.
  if (!result || rt::jsonNumberOr(*result, "uttScore", -1) == -1) {
    m_errorOccured = true;
    recordError("tandem_rec_error1");
    return;
  }
  const std::optional<double> start = rt::jsonNumber(*result, "uttStartTime"),
                              end = rt::jsonNumber(*result, "uttEndTime");
  // Both times are needed for a length; if either is missing, the duration is 0 and the totals do
  // not grow.
  m_lmsData->setDuration(start && end ? *end - *start : 0);
  m_tMenu->addDuration(m_lmsData->duration);
  m_totalduration += m_lmsData->duration;
  // The other spoken types get their score in onUserInput; just this one is scored from the
  // recognition event.
  if (type == "rc") {
    const double point = rt::jsonNumberOr(*result, "uttScore", 0);
    m_lmsData->setRecgPoint(point);
    score(point >= CUT_LINE, true);
  }
}

}  // namespace app
