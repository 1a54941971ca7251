#pragma once
// MainView: the study screen. It opens the book of the current entry of an item list in the
// page engine's view box, fits the box into its area, shows the progress strip and the
// previous / next / clip / close controls, follows a list of clipped pages or must-do items
// across pages and books, toggles page clippings on the service, and keeps and sends the
// learning record (timed per page) to the LMS path.
// Events: "close", "complete" (after "close", when the item's last page was accepted),
// "needlogin".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/data/LmsDataForSend.h"
#include "app/data/LmsSender.h"
#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "rt/net/HttpRequest.h"
#include "vela/common/util/StrUtil.h"
#include "rt/core/Connection.h"

namespace rt {
class Stage;
}
namespace vela {
class VLViewBox;
class MPRBase;
}

namespace app {

class TopMenu;
class ZButton;
class ZGroup;

class MainView : public rt::Sprite {
public:
  static constexpr const char* EV_CLOSE = "close";
  static constexpr const char* EV_COMPLETE = "complete";
  static constexpr const char* EV_NEEDLOGIN = "needlogin";
  static constexpr int CUT_LINE = 60;  // the pass mark of speech scores
  // A page that has not come on screen so long after the book opened or a turn began counts
  // as failed: the learner is told and the item closes (a setting; milliseconds).
  static inline double pageLoadTimeoutMs = 15000;

  MainView();
  ~MainView() override;

  void _init(rt::Stage& stage);
  void _load(const vela::Json& reply, const vela::Json& params);
  // Unloads the engine's content when a book is loaded.
  void _unload();
  void exitByKeyboardBack();
  // Leaves at once, as after a confirmed close.
  void exit() { _exit(false); }
  // The result page's query: the base set of the current learning record; none before the
  // first item.
  std::optional<rt::URLVariables> getDatasForResult() const;
  // Sends the current learning record to the LMS path (nothing in clip and must-do mode).
  // Its last page's record, once accepted, closes the screen with "close" and "complete";
  // a record that is not accepted is kept, and the learner is told, with Retry.
  void sendData();

  // The controls, as a press on them.
  void ___flip(bool forward);
  void sendAddRemoveClipping();
  void closePressed();

  bool loaded() const { return m_loaded; }
  bool isClipMode() const { return m_isClipMode; }
  bool isMustMode() const { return m_isMustMode; }
  int clipIDX() const { return m_clipIDX; }
  const std::vector<int>& clips() const { return m_clips; }
  bool isClipped() const;   // the clip mark is shown
  bool isPlayerFullscreen() const { return m_isPlayerFullscreen; }
  bool errorOccured() const { return m_errorOccured; }
  bool previousShown() const;
  bool nextShown() const;
  int progressPercent() const { return m_progressPercent; }
  double totalExp() const { return m_totalexp; }
  double totalDuration() const { return m_totalduration; }
  TopMenu& topMenu() { return *m_tMenu; }
  // The record of the current item; none before the first item.
  LmsDataForSend* lmsData() { return m_lmsData ? &*m_lmsData : nullptr; }
  LmsSender& lmsSender() { return m_lms; }

  // A page is shown (not loading, not turning); a clipping request is on its way.
  bool pageShown() const { return m_pageShown; }
  // When the page clock last started (the runtime's milliseconds).
  double pageClock() const { return m_startTime; }
  bool clippingPending() const { return m_sendingClippingData; }
  // The book is on its way to its first shown page (not failed).
  bool bookLoading() const { return m_loaded && !m_loadFailed && (!m_activityLoadComplete || !m_pageShown); }
  // What the screen does, line by line (the application's log).
  std::function<void(const std::string&)> onLog;

  bool inited() const { return m_inited; }
  const vela::Json& reply() const { return m_currObj; }
  const vela::Json& params() const { return m_params; }

private:
  vela::VLViewBox& vbox() const;
  void layoutScreen();
  void fitView();
  void listenLoader(bool on);
  void bookLoaded();
  void bookFailed();
  // Waits for the page being opened, up to pageLoadTimeoutMs; stopped when it is shown.
  void waitForPage();
  void stopPageWait();
  void onFlipStarted(rt::Event& e);
  void onFlipEnded(rt::Event& e);
  void onAlert(rt::Event& e);
  void onUserInput(rt::Event& e);
  // Ends the item: "close", then "complete" (the shell opens the result page); once.
  void finish();
  // Sends the current page's learning record now (the result popup's submit).
  void submitResult();
  void onRecgCompleted(rt::Event& e);
  void refreshRecordPage();
  void setUploadURL();
  void setProgress(int percent);
  void setButtons(bool previous, bool next);
  void setButtonLabels();
  void refreshClipMark();
  void clippingReply(const rt::HttpResponse& r);
  void addRemoveClipping();
  void watchPlayer();
  // The player of the first video element of the current slot's base page when that page is
  // a multimedia page; none otherwise.
  vela::MPRBase* currentPagePlayer() const;
  void onPlayerFullscreen(rt::Event& e);
  void score(bool correct, bool withExp);
  void recordError(const std::string& messageKey);
  // The speaking element met a refused microphone: ask for the permission again, and tell the
  // learner when it stays refused or cannot be asked for.
  void checkMicPermission();
  bool isLastPage() const;
  void _exit(bool login = false);
  void log(const std::string& line) const;
  void lmsAccepted(const LmsDataForSend& sent);
  void lmsRefused(const std::string& message);
  const vela::Json* entries() const;
  vela::Json* entries();
  const vela::Json* currentEntry() const;

  bool m_inited = false;
  bool m_loaded = false;
  int m_clipIDX = -1;
  std::vector<int> m_clips;
  vela::Json m_currObj;
  vela::Json m_params;
  bool m_sendingClippingData = false;
  bool m_isClipMode = false, m_isMustMode = false;
  bool m_isPlayerFullscreen = false;
  bool m_activityLoadComplete = false;
  bool m_loadFailed = false;
  // A page is shown: set at "flip_ended", cleared while loading and turning.
  bool m_pageShown = false;
  // The turn to the entry's start page is the book's opening, not a page the learner left.
  bool m_startJump = false;

  double m_startTime = 0;
  double m_recordStartTime = 0;
  double m_totalexp = 0, m_totalduration = 0;
  bool m_errorOccured = false;
  std::optional<LmsDataForSend> m_lmsData;
  LmsSender m_lms;
  bool m_lmsMessageShown = false;
  bool m_finished = false;  // the item's last page has been accepted
  int m_progressPercent = 0;
  // The watched player, held weakly: a page's player may go before the screen turns again.
  std::weak_ptr<rt::EventDispatcher> m_player;
  rt::Runtime::TaskId m_pageWait = 0;

  double m_w = 0, m_h = 0;
  std::shared_ptr<TopMenu> m_tMenu;
  std::shared_ptr<rt::Sprite> m_viewbox;   // the engine's area
  std::shared_ptr<rt::Sprite> m_view;      // holds the view box and the loading bar
  std::shared_ptr<rt::Shape> m_progressbar;
  std::shared_ptr<rt::Sprite> m_bottomenu;
  std::shared_ptr<ZButton> m_btnBack, m_btnNext, m_btnClip;
  std::shared_ptr<rt::Shape> m_clipOn;
  rt::HttpRequestPtr m_clipRequest;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
