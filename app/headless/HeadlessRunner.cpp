/*
 * Drives the application without a screen from a text script. start() creates the application and
 * lets start-up run out, then runScript() feeds lines to runLine(), which turns them into taps,
 * keys, page turns and strokes. The clock is manual: settle(), runFramesUntil() and runClock()
 * move it, and work in flight, such as downloads, is waited for in between. Results go through
 * print() with the clock's time; a failing action prints a line starting with "! " and returns
 * false, which ends the script.
 */
#include "app/headless/HeadlessRunner.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>
#include <istream>
#include <ostream>
#include <sstream>

#include "app/DI_Razudiza.h"
#include "app/data/LmsDataForSend.h"
#include "app/headless/PagePointer.h"
#include "app/components/Group.h"
#include "app/components/Label.h"
#include "app/permission/PermissionAlertWin.h"
#include "app/s/Common.h"
#include "app/view/WebViewUICom.h"
#include "app/views/MainView.h"
#include "rt/core/Runtime.h"
#include "rt/device/HeadlessDevice.h"
#include "rt/dialogs/HeadlessDialogs.h"
#include "rt/display/NativeLayer.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/WavFileMicSource.h"
#include "rt/net/NetworkService.h"
#include "rt/permissions/HeadlessPermissions.h"
#include "rt/push/HeadlessPush.h"
#include "rt/sound/MediaWorker.h"
#include "rt/sound/Sound.h"
#include "rt/text/HeadlessTextInputField.h"
#include "rt/web/HeadlessWebView.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLFlipper.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLTalkBox.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLUnknownTags.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLActivityLoader.h"

namespace app {

namespace {
// The current slot has loaded (its page is on screen).
bool currentLoaded() {
  // The comparison relies on the order of LoadState: states past LOADED count as loaded too, those
  // before it do not.
  const vela::VLBody* body = vela::Vela::vbox().curBody();
  return body && body->loadState() >= vela::LoadState::LOADED;
}
// The current slot is no longer loading: it has loaded, or its page document failed.
bool currentSettled() {
  // No current body counts as settled, so a wait on this ends at once instead of running to its
  // time limit.
  const vela::VLBody* body = vela::Vela::vbox().curBody();
  return !body || body->loadState() != vela::LoadState::LOADING;
}
}  // namespace

const char* HeadlessRunner::scriptHelp() {
  return "Script lines (one action a line; blank lines and lines starting with # are skipped):\n"
         "  tap TEXT            follow the link TEXT on the main web page (its text or its href)\n"
         "  tap-pop TEXT        the same on the pop-up web page\n"
         "  open URL            the main web page navigates to URL (as a link on it would)\n"
         "  back                press the device's back key\n"
         "  answer N            answer the oldest open dialog with button N (0: OK, 1: Cancel)\n"
         "  dismiss             close the oldest open dialog without a button\n"
         "  expect-answer N     answer the next dialog that opens with button N\n"
         "  deeplink ARGUMENT   open the application with ARGUMENT (\"parlo://open?data=...\")\n"
         "  close-notice        close the permission notice\n"
         "  advance MS          let MS milliseconds pass\n"
         "  until WHAT [MS]     let time pass until the shown page's dialogue is in state WHAT\n"
         "                      (turn: the learner's turn waits for a try; complete: no run plays)\n"
         "                      within MS (30000); the line fails when it is not\n"
         "  wait                wait for pages and requests in flight\n"
         "  page                print the main page's location, title and links\n"
         "  snapshot NAME       write the screen (stage and web pages) to NAME.png in the snapshot folder\n"
         "  book URL            open the book whose document is at URL and show its first page\n"
         "  next / prev         turn the open book's page forward / back\n"
         "  goto N              go to the open book's page N (1 is the first)\n"
         "                      (on the study screen next and prev press its buttons)\n"
         "  press POINT         tap at POINT on the open book's page: an element's id ID (an open popup's\n"
         "                      first), ID@X,Y (a point of it, 0,0 its top-left), X,Y (the stage),\n"
         "                      word:TEXT (a piece of the word bank), blank:N (a blank of the question text)\n"
         "  drag POINT to POINT [STEPS]\n"
         "                      press at the first point, move to the second in STEPS moves (8), a frame\n"
         "                      apart, release there; then let 500 ms pass and print the page's answer\n"
         "  trace ID [X,Y ...] [STEPS]\n"
         "                      draw on the element ID: along its own guide, stroke by stroke (a tracing\n"
         "                      element), or through the points X,Y of the element; print the answer\n"
         "  talk                print the shown page's dialogue: current line, mode, focus, scroll, scores\n"
         "  tap-line N          tap the speaker's icon of the shown page's dialogue line N (0 is the first)\n"
         "  clip                press the study screen's clip toggle\n"
         "  type TEXT           type TEXT into the answer field that has the focus\n"
         "  return              press the focused answer field's return key (Next or Enter)\n";
}

HeadlessRunner::HeadlessRunner(RunnerOptions options, std::ostream& out) : m_options(std::move(options)), m_out(out) {
  rt::RuntimeOptions ro;
  // Frames and timers run when advance() moves the clock, so the times printed follow the script's
  // steps.
  ro.manualClock = true;
  ro.stageWidth = m_options.profile.screenWidth;
  ro.stageHeight = m_options.profile.screenHeight;
  m_runtime = std::make_unique<rt::Runtime>(ro);
  if (!m_options.appDir.empty()) rt::FileSystem::setApplicationDirectory(m_options.appDir);
  if (!m_options.storageDir.empty()) rt::FileSystem::setApplicationStorageDirectory(m_options.storageDir);
  // The device, dialogs, push and permissions are installed on the runtime here, so that they
  // stand before start() creates the application that uses them.
  m_device = rt::HeadlessDevice::install(*m_runtime, m_options.profile);
  // An exit is only reported here: runScript() does not look at it and goes on to the next line.
  m_device->setExitHandler([this](int code) { print("application exited (" + std::to_string(code) + ")"); });
  m_dialogs = rt::HeadlessDialogs::install(*m_runtime);
  m_dialogs->setPrinter([this](const std::string& line) { print(line); });
  m_push = rt::HeadlessPush::install(*m_runtime);
  if (!m_options.pushToken.empty()) m_push->queueToken(m_options.pushToken);
  m_permissions = rt::HeadlessPermissions::install(*m_runtime);
}

HeadlessRunner::~HeadlessRunner() {
  // The observer set in start() is global to the engine and captures this object, so it is taken
  // away first; an element dropped later would otherwise call into a destroyed runner.
  vela::setUnknownTagObserver({});
  // The application goes while its runtime still stands.
  m_app.reset();
  m_runtime.reset();
}

void HeadlessRunner::print(const std::string& line) {
  // Without a runtime the line carries time 0, so a message can still be printed around its
  // construction and destruction.
  int t = m_runtime ? m_runtime->getTimer() : 0;
  m_out << "[" << std::setw(7) << t << " ms] " << line << "\n";
  m_out.flush();
}

rt::HeadlessWebView& HeadlessRunner::view(bool pop) {
  auto& com = pop ? m_app->popWebView() : m_app->mainWebView();
  // The cast is unchecked and m_app is used as it is, so this works only after start() and with
  // headless web views.
  return static_cast<rt::HeadlessWebView&>(*com->webView());
}

// Names the first piece of work still pending, or returns an empty text when there is none, so one
// call serves both as the condition of a wait and as its message. When several are pending, the
// order of the tests only decides which one is named.
std::string HeadlessRunner::workInFlight() {
  if (m_app->documentPending()) return "the configuration document";
  if (m_app->copyRunning()) return "the speech-data copy";
  if (view(false).loading()) return "the main web page";
  if (view(true).loading()) return "the pop-up web page";
  if (m_app->viewInfoPending()) return "the study item request";
  if (studyShown() && m_app->mainView()->lmsSender().sending()) return "the learning record";
  if (studyShown() && m_app->mainView()->clippingPending()) return "the clipping request";
  // A shown book's page documents and pictures.
  if (m_bookShown || studyShown())
    if (auto* net = m_runtime->service<rt::NetworkService>(); net && net->activeCount() > 0) return "the book's downloads";
  return {};
}

// Alternates two kinds of waiting until neither is left: for work in flight, and then for the next
// start-up timer, to which the clock jumps. Both are needed in turn, because a timer can start new
// work and finished work can set a timer. Returns false when work outlasted workTimeoutMs;
// settle() ignores that, so a slow request does not fail the line.
bool HeadlessRunner::runUntilIdle() {
  for (;;) {
    // Completions are posted to the loop; waitFor runs them as they arrive.
    if (!workInFlight().empty() &&
        !m_runtime->waitFor([&] { return workInFlight().empty(); }, m_options.workTimeoutMs)) {
      print("! still waiting for " + workInFlight() + " after " + std::to_string(m_options.workTimeoutMs) +
            " ms; going on without it");
      // The steps on the clock still run (the splash hands over), without waiting again.
      while (auto due = m_app->startUpTimerDue()) m_runtime->advance(std::max(0.0, *due - m_runtime->now()));
      return false;
    }
    auto due = m_app->startUpTimerDue();
    if (!due) return true;
    // The due time is absolute. A timer due at 3500 with the clock at 1000 advances it by 2500;
    // one already overdue advances by 0 and not by a negative step.
    m_runtime->advance(std::max(0.0, *due - m_runtime->now()));
  }
}

// After an action: the work it started and the start-up steps, then 20 ms for posted answers
// and a frame.
void HeadlessRunner::settle() {
  runUntilIdle();
  // The study screen's book loads on frames: until its page is shown or the load has failed.
  if (studyShown() && m_app->mainView()->bookLoading())
    runFramesUntil([&] { return !m_app->mainView()->bookLoading() && !vela::VLFlipper::instance().isFlip(); },
                   m_options.workTimeoutMs);
  // This step comes after the waiting, so work that it starts is not waited for here. Actions
  // whose effect shows only on the loop therefore advance the clock once before they call
  // settle().
  m_runtime->advance(20);
  // The study screen can appear during any line, so its hook is tried after each settling; the
  // flag keeps the learning record from being printed twice.
  if (!m_studyHooked && studyShown()) hookStudyScreen();
}

void HeadlessRunner::hookStudyScreen() {
  m_studyHooked = true;
  // After the study screen's own listener (a lower priority), which fills the record.
  m_studyHooks += vela::Vela::vbox().addEventListener(
      vela::VelaEvent::USER_INPUT,
      [this](rt::Event&) {
        // The hook stays on the view box after the study screen has gone, so the screen is tested
        // again before its record is read.
        const LmsDataForSend* record = studyShown() ? m_app->mainView()->lmsData() : nullptr;
        if (!record) return;
        print("learning record: item " + record->idx + ", page " + std::to_string(vela::Vela::vbox().getCurrentPage()) +
              ", answer " + (record->answer.empty() ? std::string("\"\"") : record->answer) + ", correct " +
              record->correct);
      },
      false, -1);
}

// The order of the tests matters: m_app is null before start(), and mainView() is used only once
// the application reports that its view is shown.
bool HeadlessRunner::studyShown() { return m_app && m_app->atViewShown() && m_app->mainView()->loaded(); }

bool HeadlessRunner::start() {
  AppOptions o;
  o.host = m_options.host;
  o.showPermissionNotice = m_options.permissionNotice;
  o.mediaSigning = m_options.mediaSigning;
  m_app = rt::make<DI_Razudiza>(o);
  m_app->onLog = [this](const std::string& line) { print(line); };
  // An author sees every element the engine drops, with its page.
  vela::setUnknownTagObserver([this](const std::string& tag, vela::VLContainer* owner) {
    // pageOf() supplies the prefix "page N: ", or nothing when the owner's page is not found in
    // the open book.
    print(pageOf(owner) + "element <" + tag + "> dropped: the engine has no element for this tag");
  });
  print("start: service " + m_options.host + ", device language " + m_device->language() + ", screen " +
        std::to_string(m_options.profile.screenWidth) + "x" + std::to_string(m_options.profile.screenHeight));
  m_app->start();
  // Start-up ends at the index page or at a message or dialog that waits for the learner (the
  // script may answer it).
  settle();
  if (!m_app->preinited()) print("start-up did not complete; the script runs on");
  return m_app->preinited();
}

bool HeadlessRunner::started() const { return m_app && m_app->preinited(); }

// Runs one script line and returns false when its action failed; blank lines and comments succeed.
// The verb ends at the first space and the argument starts right after it, so "tap  Next" with two
// spaces looks for a link named " Next". Branches that return another method's result leave the
// messages and the settling to that method.
bool HeadlessRunner::runLine(const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string::npos || line[b] == '#') return true;
  line = line.substr(b);
  std::string verb = line.substr(0, line.find(' '));
  std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : std::string();
  print("> " + line);
  // Prints the reason and returns false, so that a branch can report and leave in one statement.
  auto fail = [&](const std::string& why) {
    print("! " + why);
    return false;
  };
  if (verb == "tap" || verb == "tap-pop") {
    rt::HeadlessWebView& v = view(verb == "tap-pop");
    bool found = false;
    // The link is looked for before the click, so a wrong name becomes a failed line that tells
    // which page was searched.
    for (const auto& l : v.links()) found = found || l.text == arg || l.href == arg || l.url == arg;
    if (!found) return fail("no link \"" + arg + "\" on " + v.location());
    v.clickLink(arg);
    settle();
  } else if (verb == "open") {
    view(false).navigate(arg);
    settle();
  } else if (verb == "back") {
    m_device->pressKey(rt::Keyboard::BACK);
    // The key's handlers get their turn before settle() looks for work; a request they start is
    // then in flight and is waited for.
    m_runtime->advance(20);
    settle();
  } else if (verb == "answer" || verb == "dismiss") {
    bool ok = verb == "dismiss" ? m_dialogs->dismiss() : m_dialogs->answer(arg);
    if (!ok) return fail("no open dialog to answer");
    m_runtime->advance(20);
    settle();
  } else if (verb == "expect-answer") {
    // Nothing is settled here, because the answer is kept for a dialog that a later line opens.
    m_dialogs->queueAnswer(arg);
  } else if (verb == "deeplink") {
    m_device->invoke({arg});
    m_runtime->advance(20);
    settle();
  } else if (verb == "close-notice") {
    if (!m_app->permissionNoticeShown()) return fail("the permission notice is not shown");
    rt::Rectangle r = m_app->permissionNotice()->closeIconBounds();
    m_runtime->stage().tap(r.x + r.width / 2, r.y + r.height / 2);
    settle();
  } else if (verb == "advance") {
    char* end = nullptr;
    double ms = std::strtod(arg.c_str(), &end);
    // An empty argument needs its own test, since strtod stops at its end at once and leaves *end
    // zero. "500ms" fails on the "m" that is left over.
    if (arg.empty() || *end || ms < 0) return fail("advance needs a number of milliseconds");
    runClock(ms);
    settle();
  } else if (verb == "until") {
    return runUntilState(arg);
  } else if (verb == "wait") {
    settle();
  } else if (verb == "page") {
    rt::HeadlessWebView& v = view(false);
    print("page " + v.location() + " \"" + v.title() + "\"");
    for (const auto& l : v.links()) print("  link \"" + l.text + "\"");
  } else if (verb == "snapshot") {
    // The name becomes a file directly in the snapshot folder, so a slash, which would lead to
    // another folder, is refused.
    if (arg.empty() || arg.find('/') != std::string::npos) return fail("snapshot needs a plain name");
    rt::FileSystem::createDirectories(m_options.snapshotDir);
    std::string path = m_options.snapshotDir + "/" + arg + ".png";
    if (!screen()->savePng(path)) return fail("cannot write " + path);
    print("snapshot " + path);
  } else if (verb == "book") {
    if (arg.empty()) return fail("book needs the URL of a book document");
    return openBook(arg);
  } else if (verb == "next" || verb == "prev" || verb == "goto") {
    return turnPage(verb, arg);
  } else if (verb == "press") {
    if (arg.empty()) return fail("press needs the id of an element on the page or another point of it");
    return pressElement(arg);
  } else if (verb == "drag") {
    return dragLine(arg);
  } else if (verb == "trace") {
    return traceLine(arg);
  } else if (verb == "type" || verb == "return") {
    return typeIntoField(verb, arg);
  } else if (verb == "pick") {
    if (arg.empty()) return fail("pick needs a word of the page's question text");
    return pickWord(arg);
  } else if (verb == "speak") {
    if (arg.empty()) return fail("speak needs the path of a WAV file");
    // The file is tested before anything changes, so a wrong path leaves the permission and the
    // current microphone as they were.
    if (!rt::FileSystem::exists(arg)) return fail("no file " + arg);
    // What the microphone hears from now on: the file, then silence; the learner who speaks
    // has granted the microphone.
    m_permissions->setStatus(rt::PermissionType::Microphone, rt::PermissionStatus::Granted);
    rt::Microphone::setDefault(*m_runtime, std::make_shared<rt::Microphone>(std::make_unique<rt::WavFileMicSource>(arg)));
    print("microphone hears " + arg);
  } else if (verb == "talk") {
    return printTalk();
  } else if (verb == "tap-line") {
    return tapLine(arg);
  } else if (verb == "clip") {
    if (!studyShown()) return fail("the study screen is not shown");
    m_app->mainView()->sendAddRemoveClipping();
    // The clipping request counts as work in flight on the study screen, so this waits for its
    // answer.
    settle();
  } else {
    return fail("unknown action \"" + verb + "\"");
  }
  return true;
}

// A service that is not installed counts as idle, so a runtime without network or media does not
// hold up the frames.
bool HeadlessRunner::workOffTheLoop() {
  auto* net = m_runtime->service<rt::NetworkService>();
  auto* media = m_runtime->service<rt::MediaWorker>();
  return (net && net->activeCount() > 0) || (media && !media->idle());
}

// Returns true as soon as done() holds, even before the first frame, and false after ms of clock
// time. Time is counted in steps of 20, so a limit of 1000 allows 50 frames. The waits for outside
// work are not part of that count: at up to 50 ms a frame they can add about 2.5 seconds of real
// time.
bool HeadlessRunner::runFramesUntil(const std::function<bool()>& done, double ms) {
  // Each frame first takes what has arrived. Only work off the loop (downloads, decoding) is
  // waited for in real time, and briefly; frames themselves cost no more than their CPU.
  for (double t = 0; !done(); t += 20) {
    if (t >= ms) return false;
    m_runtime->runPosted();
    // What has just arrived may be all that done() was waiting for, so it is asked again before
    // the clock moves and an extra frame shifts the printed times.
    if (done()) break;
    if (workOffTheLoop()) m_runtime->waitFor([&] { return done() || !workOffTheLoop(); }, 50);
    if (done()) break;
    m_runtime->advance(20);
  }
  return true;
}

// Moves the clock by ms one frame at a time and lets sounds finish loading before each frame, so
// that a sound starts at its place on the clock however long its loading took. With a frame
// interval of 20, 50 ms pass as 20, 20 and 10. A zero or negative ms still runs what was posted
// and waits for sounds, but leaves the clock where it is.
void HeadlessRunner::runClock(double ms) {
  const double end = m_runtime->now() + std::max(0.0, ms);
  bool waitForSounds = true;
  for (;;) {
    m_runtime->runPosted();
    if (waitForSounds && rt::Sound::loadsInFlight() > 0 &&
        !m_runtime->waitFor([] { return rt::Sound::loadsInFlight() == 0; }, m_options.workTimeoutMs)) {
      print("! a sound was still loading after " + std::to_string(m_options.workTimeoutMs) +
            " ms; the clock goes on without it");
      // One timeout ends the waiting for this call; otherwise each remaining frame would wait the
      // full time for the same sound.
      waitForSounds = false;
    }
    const double left = end - m_runtime->now();
    // Adding up fractional frames can leave a tiny remainder, which counts as the end and does not
    // become one more step.
    if (left <= 1e-9) return;
    m_runtime->advance(std::min(left, m_runtime->frameInterval()));
  }
}

// Searches the pages of the current body from the last one back, so the last page wins when
// several hold a dialogue. The pointer is good only while that page exists, so callers that let
// time pass must ask again.
vela::VLTalkBox* HeadlessRunner::shownTalk() {
  vela::VLBody* body = vela::Vela::vbox().curBody();
  if (!body) return nullptr;
  for (auto it = body->pages().rbegin(); it != body->pages().rend(); ++it)
    for (vela::VLElement* e : (*it)->childElements())
      if (auto* talk = dynamic_cast<vela::VLTalkBox*>(e)) return talk;
  return nullptr;
}

bool HeadlessRunner::runUntilState(const std::string& arg) {
  std::istringstream in(arg);
  std::string what, rest;
  double ms = 30000;
  in >> what;
  // "turn" alone keeps the 30000, because the stream is at its end before a number is read. "turn
  // 5s" leaves "s" in rest and "turn soon" puts "?" there, so both are refused below.
  if (in >> ms) in >> rest;
  else if (!in.eof()) rest = "?";
  if ((what != "turn" && what != "complete") || !rest.empty() || ms < 0) {
    print("! until needs a state (turn or complete) and at most a number of milliseconds");
    return false;
  }
  if (!shownTalk()) {
    print("! no dialogue on the shown page");
    return false;
  }
  // A turn waits for a try: the speaking element is shown and ready, not recording or scoring.
  // Complete: no run plays or is about to (a role play's next role starts after a pause).
  auto reached = [&] {
    // The dialogue is looked up at each check, since the clock moves between checks and the page
    // may have changed.
    vela::VLTalkBox* talk = shownTalk();
    if (!talk) return false;
    if (what == "complete") return talk->studyComplete() && !talk->bPlay() && !talk->stepPending();
    vela::VLRecord* r = talk->record();
    return r && r->display() && r->recorderState() == vela::VLRecord::STATE_READY;
  };
  // Step by step, each as a short advance line: the work the step started (an upload, a
  // download) is waited for before the clock moves on.
  const double from = m_runtime->now(), end = from + ms;
  bool done = false;
  for (;;) {
    runUntilIdle();
    // The state is tested before the time limit, so a state reached exactly at the limit counts,
    // and "until turn 0" tests the state as it is now.
    if ((done = reached()) || m_runtime->now() >= end - 1e-9) break;
    runClock(std::min(end - m_runtime->now(), m_runtime->frameInterval()));
  }
  if (!done) {
    print("! the dialogue was not " + std::string(what == "turn" ? "at a learner's turn" : "complete") + " within " +
          std::to_string(int(ms)) + " ms");
    return false;
  }
  print(std::string(what == "turn" ? "the learner's turn is open" : "the dialogue is complete") + " after " +
        std::to_string(int(std::lround(m_runtime->now() - from))) + " ms");
  return true;
}

// Loads a book through the engine's loader, puts the view box on the stage and shows the first
// page. It needs the engine that start-up brings up, so it fails when start-up stopped earlier.
bool HeadlessRunner::openBook(const std::string& url) {
  if (!vela::Vela::inited()) {
    print("! the page engine is not started (start-up did not reach the stage)");
    return false;
  }
  auto& loader = vela::VLActivityLoader::instance();
  std::optional<std::string> outcome;  // empty text: the book stands
  // Held for this call only: the listeners reach this call's locals.
  rt::Connections scoped;
  // The listeners stand before loadBookByURL() is called, so an outcome reported during that very
  // call is caught too. While outcome has no value, the load is still open.
  scoped += loader.addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { outcome = ""; });
  scoped += loader.addEventListener(rt::ErrorEvent::ERROR, [&](rt::Event& e) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    outcome = err ? err->text + " (" + std::to_string(err->errorID) + ")" : std::string("error");
  });
  print("book " + url);
  loader.loadBookByURL(url, false);
  bool settled = runFramesUntil([&] { return outcome.has_value(); }, m_options.workTimeoutMs);
  scoped.clear();
  if (!settled) {
    // The time ran out while the loader may still be at work, and the listeners that would hear of
    // its outcome are gone, so it is told to unload.
    loader.unload();
    print("! the book did not load within " + std::to_string(m_options.workTimeoutMs) + " ms");
    return false;
  }
  if (!outcome->empty()) {
    print("! the book cannot be loaded: " + *outcome);
    return false;
  }
  vela::VLViewBox& box = vela::Vela::vbox();
  // The box is added only while it has no parent; a second book line, or the study screen, can
  // find it placed already.
  if (!box.parent()) m_runtime->stage().addChild(box.shared());
  if (box.bodys().empty()) {
    print("! the book has no pages");
    return false;
  }
  box.setCurBody(box.bodys().front().get());
  m_bookShown = true;
  // The hooks of an earlier book line go first; a second book would otherwise have its events
  // printed twice.
  m_recordHooks.clear();
  m_recordHooks += box.addEventListener(vela::VelaEvent::RECG_COMPLETED, [this](rt::Event&) { printRecord("recg_completed"); });
  m_recordHooks += box.addEventListener(vela::VLAlertEvent::VELA_ALERT, [this](rt::Event& e) {
    if (auto* a = dynamic_cast<vela::VLAlertEvent*>(&e)) print("vela_alert " + std::to_string(a->code));
  });
  // The answers a page's dialogue gives: each turn's, and the final one.
  m_recordHooks += box.addEventListener(vela::VelaEvent::PART_INPUT_CORRECT, [this](rt::Event&) { printAnswer("part_input_correct"); });
  m_recordHooks += box.addEventListener(vela::VelaEvent::USER_INPUT, [this](rt::Event&) { printAnswer("user_input"); });
  print("book opened: " + std::to_string(box.getTotalPage()) + " pages");
  // Waits for settled rather than loaded, so a page document that fails ends the wait early. The
  // line still succeeds, and printPage() then says "not loaded".
  runFramesUntil(currentSettled, m_options.workTimeoutMs);
  printPage();
  settle();  // the page's pictures
  return true;
}

bool HeadlessRunner::turnPage(const std::string& verb, const std::string& arg) {
  vela::VLViewBox& box = vela::Vela::vbox();
  if (box.bodys().empty() || !box.curBody()) {
    print("! no book is open (use book URL first)");
    return false;
  }
  if (verb == "goto") {
    char* end = nullptr;
    long n = std::strtol(arg.c_str(), &end, 10);
    // "3x" fails on the "x" left over, and page 0 or a page past the last is refused here, before
    // gotoPage() sees it.
    if (arg.empty() || *end || n < 1 || n > box.getTotalPage()) {
      print("! goto needs a page number from 1 to " + std::to_string(box.getTotalPage()));
      return false;
    }
    box.gotoPage(static_cast<int>(n));
  } else if (studyShown()) {
    // On the study screen the line presses its previous or next button.
    m_app->mainView()->___flip(verb == "next");
  } else {
    box.flip(verb == "next");
  }
  // The turn itself is waited for first, at most 10 seconds on the clock, and then the page that
  // is current after it. Running out of time in either wait does not fail the line; printPage()
  // tells where the book stands.
  runFramesUntil([&] { return !vela::VLFlipper::instance().isFlip(); }, 10000);
  runFramesUntil(currentSettled, m_options.workTimeoutMs);
  printPage();
  settle();
  return true;
}

bool HeadlessRunner::typeIntoField(const std::string& verb, const std::string& text) {
  if (!rt::HeadlessTextInputField::focused()) {
    print("! no answer field has the focus");
    return false;
  }
  if (verb == "type") {
    if (text.empty()) {
      print("! type needs the text to type");
      return false;
    }
    rt::ScriptedKeyboard::type(text);
    print("typed \"" + text + "\"");
  } else {
    rt::ScriptedKeyboard::pressReturn();
    print("return");
  }
  // The next field takes the focus on the second frame after a return; the answer's actions
  // run on frames.
  settle();
  // Only a return gets this extra time, since it is what moves the focus on and sets off the
  // answer's actions.
  if (verb == "return") m_runtime->advance(RETURN_SETTLE_MS);
  // The focus is read after the settling, so after a return this can be another field than the one
  // typed into.
  if (auto* f = rt::HeadlessTextInputField::focused()) print("  focused field: \"" + f->text() + "\"");
  else print("  no field has the focus");
  return true;
}

// Prints its own message, so callers only have to return false.
bool HeadlessRunner::pageShown() {
  if (currentLoaded()) return true;
  print("! no book page is shown (use book URL first)");
  return false;
}

bool HeadlessRunner::pressElement(const std::string& address) {
  vela::VLViewBox& box = vela::Vela::vbox();
  vela::VLBody* body = box.curBody();
  // From here on body is not null, because pageShown() succeeds only with a current body that has
  // loaded.
  if (!pageShown()) return false;
  std::string error;
  // locate() gives a point for the stage's tap, or nothing together with the reason in error.
  const std::optional<rt::Point> at = pointer().locate(address, error);
  if (!at) {
    print("! " + error);
    return false;
  }
  rt::Connections scoped;  // the popup's events are printed for this press only
  for (const char* type : {vela::VelaEvent::POPUP_OPENING, vela::VelaEvent::POPUP_OPENED, vela::VelaEvent::POPUP_CLOSING,
                           vela::VelaEvent::POPUP_CLOSED})
    scoped += box.addEventListener(type, [this, type](rt::Event&) { print(type); });
  m_runtime->stage().tap(at->x, at->y);
  // A popup fades in over a few ticks.
  runFramesUntil([body] { return !body->fadeInPage(); }, 1000);
  settle();
  return true;
}

PagePointer HeadlessRunner::pointer() {
  // The callback lets one frame pass between the pointer's moves. It goes through runClock(), so a
  // gesture also waits for sounds that are loading.
  return PagePointer(m_runtime->stage(), [this] { runClock(m_runtime->frameInterval()); });
}

namespace {
// A number of moves from a script word: 1 to 1000.
std::optional<int> stepsOf(const std::string& word) {
  char* end = nullptr;
  const long n = std::strtol(word.c_str(), &end, 10);
  // Refuses "", "8x", "0" and "1001". A number too large for long comes back as the largest long
  // and fails the range test as well.
  if (word.empty() || *end || n < 1 || n > 1000) return std::nullopt;
  return static_cast<int>(n);
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}
}  // namespace

// Splits the line at white space, so a point cannot contain a space. "a to b" uses DRAG_STEPS
// moves and "a to b 20" uses 20; an unreadable number empties steps and fails the line.
bool HeadlessRunner::dragLine(const std::string& arg) {
  std::vector<std::string> words = wordsOf(arg);
  std::optional<int> steps = DRAG_STEPS;
  if (words.size() == 4) steps = stepsOf(words.back());
  if (words.size() < 3 || words.size() > 4 || words[1] != "to" || !steps) {
    print("! drag needs POINT to POINT and at most a number of moves (1 to 1000)");
    return false;
  }
  if (!pageShown()) return false;
  PagePointer finger = pointer();
  std::string error;
  const std::optional<rt::Point> from = finger.locate(words[0], error);
  // The second point is looked up only when the first was found, so error keeps the first message
  // and testing "to" covers both. Both are found before the press, so an element that moves with
  // the drag does not shift the target.
  const std::optional<rt::Point> to = from ? finger.locate(words[2], error) : std::nullopt;
  if (!to) {
    print("! " + error);
    return false;
  }
  finger.stroke({*from, *to}, *steps);
  print("dragged from " + PagePointer::text(*from) + " to " + PagePointer::text(*to) + " in " + std::to_string(*steps) + " moves");
  afterGesture();
  return true;
}

bool HeadlessRunner::traceLine(const std::string& arg) {
  std::vector<std::string> words = wordsOf(arg);
  std::optional<int> steps = DRAG_STEPS;
  // A last word without a comma is taken as the number of moves, provided that another word
  // precedes it. "trace a 20" follows the guide of a in 20 moves a segment, and "trace a 5,5 40,5"
  // draws through two points with DRAG_STEPS.
  if (words.size() > 1 && words.back().find(',') == std::string::npos) {
    steps = stepsOf(words.back());
    words.pop_back();
  }
  if (words.empty() || !steps) {
    print("! trace needs the id of an element, its points X,Y or none (its guide), and at most a number of moves "
          "(1 to 1000)");
    return false;
  }
  if (!pageShown()) return false;
  PagePointer finger = pointer();
  std::string error;
  std::vector<std::vector<rt::Point>> strokes;
  if (words.size() == 1) {
    auto guide = finger.guideStrokes(words[0], error);
    if (guide) strokes = std::move(*guide);
  } else if (auto one = finger.strokeOf(words[0], {words.begin() + 1, words.end()}, error)) {
    strokes.push_back(std::move(*one));
  }
  // Both ways of finding strokes leave the list empty when they fail, so one test serves for a
  // missing guide and for a bad point.
  if (strokes.empty()) {
    print("! " + error);
    return false;
  }
  std::size_t points = 0;
  for (const auto& s : strokes) {
    // The moves are counted for each segment: a stroke through 5 points has 4 segments and takes
    // 32 moves when steps is 8.
    finger.stroke(s, *steps);
    points += s.size();
    // The pen is lifted between strokes for a frame.
    runClock(m_runtime->frameInterval());
  }
  print("traced " + words[0] + ": " + std::to_string(strokes.size()) + (strokes.size() == 1 ? " stroke, " : " strokes, ") +
        std::to_string(points) + " points, " + std::to_string(*steps) + " moves a segment");
  afterGesture();
  return true;
}

void HeadlessRunner::afterGesture() {
  // What was dropped glides into place, and the page takes the answer when it arrives.
  runClock(DROP_SETTLE_MS);
  settle();
  // The answer is printed last, after the settling, so that it includes what the gesture's effects
  // have changed.
  printPageAnswer();
}

void HeadlessRunner::printPageAnswer() {
  const vela::VLPage* shown = PagePointer::shownPage();
  const vela::VLActivity* act = shown ? shown->activity() : nullptr;
  if (!act) return;
  const vela::Json& text = act->user_inputs();
  // Null stands for no answer at all; an answer that is there but empty prints as "" below.
  if (text.is_null()) {
    print("  no answer yet");
    return;
  }
  const std::string answer = vela::StrUtil::textForm(text);
  print("  answer " + (answer.empty() ? std::string("\"\"") : answer) + (act->user_isAll() ? ", complete" : "") +
        (act->user_isCorrect() ? ", correct" : ""));
}

bool HeadlessRunner::pickWord(const std::string& word) {
  vela::VLPage* page = currentLoaded() ? PagePointer::shownPage() : nullptr;
  if (!page) {
    print("! no book page is shown (use book URL first)");
    return false;
  }
  auto* text = dynamic_cast<vela::VLActivityText*>(page->question_text());
  auto link = text ? text->findWordLink(word) : nullptr;
  // Each lookup is skipped once the one before it found nothing, so testing bounds covers all
  // three cases: no question text of this type, no such word, and a word without a place on the
  // page.
  auto bounds = link ? text->linkBounds(*link) : std::nullopt;
  if (!bounds) {
    print("! no word \"" + word + "\" to pick in the shown page's question text");
    return false;
  }
  m_runtime->stage().tap(bounds->x + bounds->width / 2, bounds->y + bounds->height / 2);
  settle();
  // The state is read back after the tap, since a tap alone does not prove that the word was
  // taken. The line succeeds either way and prints which it was.
  const auto state = text->wordState(*link);
  print(std::string(state == vela::VLActivityText::WordState::On ? "picked" : "not picked") + " \"" + word + "\"");
  printPageAnswer();
  return true;
}

void HeadlessRunner::printRecord(const std::string& what) {
  vela::VLBody* body = vela::Vela::vbox().curBody();
  vela::VLRecord* r = nullptr;
  if (body)
    for (auto it = body->pages().rbegin(); it != body->pages().rend() && !r; ++it)
      r = dynamic_cast<vela::VLRecord*>((*it)->getChildByID("activity_record", true));
  // Without a speaking element on any page of the body, only the event's name is printed.
  if (!r) {
    print(what);
    return;
  }
  print(what + ": state \"" + r->recorderState() + "\", band " + std::to_string(r->scorePos()) + ", score " +
        std::to_string(r->curScore()) + ", tries " + std::to_string(r->cntOfSuccess()));
}

void HeadlessRunner::printAnswer(const std::string& what) {
  const vela::VLPage* shown = PagePointer::shownPage();
  const vela::VLActivity* act = shown ? shown->activity() : nullptr;
  if (!act) {
    print(what);
    return;
  }
  // A stream prints fractions short, 0.5 where std::to_string would give 0.500000.
  std::ostringstream point;
  point << act->user_point();
  print(what + ": point " + point.str() + (act->user_isAll() ? ", complete" : "") +
        (act->user_isCorrect() ? ", correct" : ""));
}

bool HeadlessRunner::printTalk() {
  vela::VLTalkBox* talk = shownTalk();
  if (!talk) {
    print("! no dialogue on the shown page");
    return false;
  }
  const auto& lines = talk->scripts();
  std::string focused = "none", scores;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // When several lines have the focus, the last one is reported; "none" stays when no line has
    // it.
    if (lines[i]->focused()) focused = std::to_string(i);
    std::ostringstream s;
    s << lines[i]->score();
    scores += (i ? " " : "") + s.str();
  }
  std::ostringstream scroll;
  scroll << talk->scrollOffset();
  // Playing is tested before complete, so a finished dialogue that plays again shows as playing.
  // The turn counts as open as soon as the speaking element is displayed, even while it records or
  // scores; the until line also asks for its ready state.
  print("talk: line " + std::to_string(talk->playIdx()) + " of " + std::to_string(lines.size()) + ", mode \"" +
        talk->playType() + "\", " + (talk->isPlaying() ? "playing" : talk->studyComplete() ? "complete" : "stopped") +
        ", focused " + focused + ", scroll " + scroll.str() + ", turn " +
        (talk->record() && talk->record()->display() ? "open" : "closed") + ", scores " + scores);
  return true;
}

bool HeadlessRunner::tapLine(const std::string& arg) {
  vela::VLTalkBox* talk = shownTalk();
  if (!talk) {
    print("! no dialogue on the shown page");
    return false;
  }
  char* end = nullptr;
  const long n = std::strtol(arg.c_str(), &end, 10);
  const auto& lines = talk->scripts();
  if (arg.empty() || *end || n < 0 || std::size_t(n) >= lines.size()) {
    // The size is cast before the subtraction, so a dialogue without lines gives -1 here and not a
    // huge unsigned number.
    print("! tap-line needs a line number from 0 to " + std::to_string(int(lines.size()) - 1));
    return false;
  }
  vela::VLTalkScript& line = *lines[std::size_t(n)];
  // The icon can be hidden while its line is visible, and a tap would then land on whatever else
  // is at that place.
  if (!line.stage() || !line.visible() || !line.roleIcon().visible()) {
    print("! line " + arg + " is not shown");
    return false;
  }
  // The bounds are taken in the stage's coordinates, which tap() expects; an icon at x 100 with a
  // width of 40 is tapped at 120.
  const rt::Rectangle r = line.roleIcon().getBounds(&m_runtime->stage());
  m_runtime->stage().tap(r.x + r.width / 2, r.y + r.height / 2);
  // Only posted work runs here and the clock is not advanced, so the line below shows the state
  // right after the tap, before a short sound could end.
  m_runtime->runPosted();
  print("line " + arg + (line.isPlayingSound() ? " plays" : " does not play") +
        (line.blinkObject() ? ", its icon blinks" : ""));
  return true;
}

// Finds the page number by comparing the element's body with the book's bodies; the first one is
// page 1. Returns an empty text when the element is null, has no body, or its body is not in the
// book, and asks for the view box only once the engine is started.
std::string HeadlessRunner::pageOf(const vela::VLElement* element) {
  const vela::VLElement* body = element ? element->ownerBody() : nullptr;
  if (!body || !vela::Vela::inited()) return {};
  const auto& bodys = vela::Vela::vbox().bodys();
  for (std::size_t i = 0; i < bodys.size(); ++i)
    if (bodys[i].get() == body) return "page " + std::to_string(i + 1) + ": ";
  return {};
}

void HeadlessRunner::printPage() {
  vela::VLViewBox& box = vela::Vela::vbox();
  vela::VLBody* body = box.curBody();
  // "not loaded" covers a page that is still loading as well as one whose document failed.
  std::string state = !body ? "none" : currentLoaded() ? "shown" : "not loaded";
  print("page " + std::to_string(box.getCurrentPage()) + " of " + std::to_string(box.getTotalPage()) + " (" + state +
        ")");
}

// A picture of a page as the headless web view knows it: its title and its links, on white.
static std::shared_ptr<rt::Sprite> pagePicture(rt::HeadlessWebView& v, double w, double h) {
  auto page = rt::make<Group>();
  page->setBackground(0xFFFFFF);
  auto layout = std::make_shared<VerticalLayout>();
  layout->gap = 4;
  layout->paddingLeft = layout->paddingRight = layout->paddingTop = 16;
  page->setLayout(layout);
  auto line = [&](const std::string& text, double size, std::uint32_t color, bool bold) {
    auto l = rt::make<Label>();
    l->setStyle("fontSize", size);
    l->setStyle("color", double(color));
    if (bold) l->setStyle("fontWeight", std::string("bold"));
    l->setText(text);
    page->addChild(l);
  };
  line(v.title().empty() ? v.location() : v.title(), 22, 0x222222, true);
  line(v.location(), 11, 0x888888, false);
  for (const auto& link : v.links()) line(link.text, 15, 0x1565C0, false);
  page->setLayoutSize(w, h);
  // The layout is done at once, because the caller draws the picture straight away, without a
  // frame in between.
  page->validateNow();
  return page;
}

// The stage with the web views shown over it at their viewports, as a screen shows them.
std::shared_ptr<rt::BitmapData> HeadlessRunner::screen() {
  // Native views float over the stage, dialogs and fields over the web views.
  auto natives = rt::NativeLayer::find(m_runtime->stage());
  // The native layer is hidden for the stage's own picture and drawn last, after the web pages,
  // which would otherwise cover it. It has to be visible again before that drawing.
  if (natives) natives->setVisible(false);
  auto shot = m_runtime->stage().snapshot();
  if (natives) natives->setVisible(true);
  // The pop-up comes second, so it covers the main page where the two overlap.
  for (bool pop : {false, true}) {
    // A book opened by a book line is shown without the web views. The condition is the same for
    // both views, so the loop can end at the first; on the study screen they are still drawn.
    if (m_bookShown && !studyShown() && !vela::Vela::vbox().bodys().empty()) break;
    rt::HeadlessWebView& v = view(pop);
    auto vp = v.viewPort();
    if (!v.stage() || !vp || vp->width <= 0 || vp->height <= 0) continue;
    // Pages are laid out in CSS pixels of 1/160 inch, as the device's web view does.
    const double r = Common::rootScale();
    rt::BitmapData page(int(vp->width), int(vp->height), false, 0xFFFFFFFF);
    // The page is laid out in a viewport divided by r and scaled up by r when drawn: with r 2, a
    // viewport of 720 is laid out 360 wide and fills 720 again.
    page.draw(*pagePicture(v, vp->width / r, vp->height / r), rt::Matrix(r, 0, 0, r, 0, 0));
    shot->copyPixels(page, page.rect(), rt::Point(vp->x, vp->y));
  }
  if (natives) shot->draw(*natives);
  return shot;
}

// The first line that fails ends the script, since later lines build on its effect, so the result
// is 0 or 1. A wait that only ran out of time inside settle() does not count as a failure.
int HeadlessRunner::runScript(std::istream& in) {
  std::string line;
  int failures = 0;
  while (std::getline(in, line))
    if (!runLine(line)) {
      ++failures;
      break;
    }
  return failures;
}

}  // namespace app
