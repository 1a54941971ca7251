#pragma once
// HeadlessRunner: runs the application on the headless host and plays a script of learner
// actions, printing what a person would see or hear (pages, dialogs, toasts, answers sent to
// pages, requests). The clock is the manual one: time moves by the script, and through the
// start-up steps that wait on it (the splash, the copy's start timer). Work off the loop
// (network, file copies) is waited for as it completes, without moving the clock.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/MediaSigning.h"
#include "rt/device/DeviceProfile.h"
#include "rt/core/Connection.h"

namespace rt {
class Runtime;
class HeadlessDevice;
class HeadlessDialogs;
class HeadlessPush;
class HeadlessPermissions;
class HeadlessWebView;
class BitmapData;
}  // namespace rt

namespace vela {
class VLTalkBox;
class VLElement;
class VLContainer;
}  // namespace vela

namespace app {

class DI_Razudiza;
class PagePointer;

struct RunnerOptions {
  std::string host;             // the service's web host
  rt::DeviceProfile profile;
  std::string snapshotDir = "snapshots";
  std::string appDir;           // application directory (default: the runtime's)
  std::string storageDir;       // application storage (default: the runtime's)
  std::string pushToken;        // the token push registration answers with (none: no answer)
  bool permissionNotice = true;
  MediaSigning mediaSigning;    // the media-URL service's signing words
  // Bound on one wait for work off the loop (a request, a copy): a safety net for work that
  // never ends, reported when it runs out; the normal path ends when the work does.
  int workTimeoutMs = 30000;
};

class HeadlessRunner {
public:
  HeadlessRunner(RunnerOptions options, std::ostream& out);
  ~HeadlessRunner();
  // The bound on each later wait for work off the loop.
  void setWorkTimeout(int ms) { m_options.workTimeoutMs = ms; }

  // Starts the application and runs its start-up (document, copy, splash, index page) until
  // nothing is left in flight; false when it stopped short (a failed document waiting for
  // Retry, work that did not end within the bound).
  // The script may be run either way.
  bool start();
  // Start-up has completed (now, perhaps after the script answered a Retry).
  bool started() const;
  // Runs one script line; false (with a message printed) when it fails.
  bool runLine(const std::string& line);
  // Runs a whole script; stops at the first failing line. Returns the number of failures.
  int runScript(std::istream& in);

  static const char* scriptHelp();

private:
  void print(const std::string& line);
  void settle();
  // Waits for work in flight and moves the clock to each start-up step that waits on it, until
  // neither is left; false (with a message) when work did not end within the bound.
  bool runUntilIdle();
  // What is in flight off the loop, as a person would name it (empty: nothing).
  std::string workInFlight();
  // The study screen is shown with a book handed to the loader.
  bool studyShown();
  rt::HeadlessWebView& view(bool pop);
  // Opens the book at url through the engine's loader into the view box and shows its first
  // page; false (with a message) when the loader reports an error.
  bool openBook(const std::string& url);
  // A book opened by the `book` line is what the screen shows: the web pages are left out of
  // snapshots while it is open outside the study screen.
  bool m_bookShown = false;
  // The open book's recorder notices, printed as they come.
  rt::Connections m_recordHooks;
  void printRecord(const std::string& what);
  // The shown page's answer after a dialogue's turn or its end.
  void printAnswer(const std::string& what);
  // The shown page's dialogue: its current line, run mode, focus, scroll offset and scores.
  bool printTalk();
  // Turns a page (forward, backward) or goes to a 1-based page, then lets the turn finish.
  bool turnPage(const std::string& verb, const std::string& arg);
  // Taps the element with this id on the open book's shown pages (the topmost popup first)
  // and prints the popup notices that follow.
  // Frames (in ms) let pass after a return beyond settle(), so that the focus has moved.
  static constexpr double RETURN_SETTLE_MS = 60;
  // Types into the focused answer field ("type TEXT") or presses its return key ("return").
  bool typeIntoField(const std::string& verb, const std::string& text);
  // True when a book page is shown; else says so (an error line).
  bool pageShown();
  bool pressElement(const std::string& address);
  // "drag POINT to POINT [STEPS]" and "trace ID [X,Y ...] [STEPS]": the learner's finger on the
  // shown page (PagePointer), then the page's answer once what was dropped has settled.
  bool dragLine(const std::string& arg);
  bool traceLine(const std::string& arg);
  void afterGesture();
  // Moves a gesture makes from one point to the next, unless the line says.
  static constexpr int DRAG_STEPS = 8;
  // Clock let pass after a release: a dropped piece or card glides home or into place (each
  // frame halves its way) and the page takes the answer at its arrival.
  static constexpr double DROP_SETTLE_MS = 500;
  // The pointer on the stage, a frame of the clock between its moves.
  PagePointer pointer();
  // The shown page's answer: its text, whether complete and correct.
  void printPageAnswer();
  // The study screen's learning record takes each answer a page reports; it is printed.
  void hookStudyScreen();
  rt::Connections m_studyHooks;
  bool m_studyHooked = false;
  bool pickWord(const std::string& word);
  // Downloads or media decoding are running off the loop.
  bool workOffTheLoop();
  // Runs frames until done() or ms of clock have passed; false when they ran out.
  bool runFramesUntil(const std::function<bool()>& done, double ms);
  // Lets ms of the clock pass a frame at a time. Before each step the sounds the shown page is
  // loading arrive (in real time, within the work bound), so that a sound starts at the clock
  // time it was asked for, however long its download and decoding take on this machine.
  void runClock(double ms);
  // "until WHAT [MS]": runs the clock until the shown page's dialogue is in that state, a frame
  // at a time, waiting for the work each step starts as the other lines do.
  bool runUntilState(const std::string& arg);
  // Taps the speaker's icon of the shown dialogue's line N and prints whether it plays.
  bool tapLine(const std::string& arg);
  // The shown page's dialogue, or none.
  vela::VLTalkBox* shownTalk();
  void printPage();
  // "page N: " for an element of the open book's page slot N; empty when it is in none.
  std::string pageOf(const vela::VLElement* element);
  // The stage with the web views' pages over it.
  std::shared_ptr<rt::BitmapData> screen();

  RunnerOptions m_options;
  std::ostream& m_out;
  std::unique_ptr<rt::Runtime> m_runtime;
  std::shared_ptr<rt::HeadlessDevice> m_device;
  std::shared_ptr<rt::HeadlessDialogs> m_dialogs;
  std::shared_ptr<rt::HeadlessPush> m_push;
  std::shared_ptr<rt::HeadlessPermissions> m_permissions;
  std::shared_ptr<DI_Razudiza> m_app;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
