#pragma once
// MainView: the study screen. It receives the item list of a study item and hosts the page
// engine's view. The page engine cannot open books yet, so the screen shows the engine's
// empty view and says so in the trace; leaving it works as it will (back key, confirmation).
// Events: "close", "complete", "needlogin".
#include <optional>
#include <string>

#include "app/data/LmsDataForSend.h"
#include "app/data/LmsSender.h"
#include "rt/display/Shape.h"
#include "vela/common/util/StrUtil.h"

namespace rt {
class Stage;
}

namespace app {

class MainView : public rt::Sprite {
public:
  static constexpr const char* EV_CLOSE = "close";
  static constexpr const char* EV_COMPLETE = "complete";
  static constexpr const char* EV_NEEDLOGIN = "needlogin";

  void _init(rt::Stage& stage);
  void _load(const vela::Json& reply, const vela::Json& params);
  void _unload();
  void exitByKeyboardBack();
  // The result page's query: the base set of the current learning record; none before the
  // first item.
  std::optional<rt::URLVariables> getDatasForResult() const;
  // Sends the current learning record to the LMS path (nothing in clip and must-do mode).
  // Its last page's record, once accepted, closes the screen with "close" and "complete";
  // a record that is not accepted is kept, and the learner is told, with Retry.
  void sendData();

  bool isClipMode() const { return m_isClipMode; }
  bool isMustMode() const { return m_isMustMode; }
  // The record of the current item; none before the first item.
  LmsDataForSend* lmsData() { return m_lmsData ? &*m_lmsData : nullptr; }
  LmsSender& lmsSender() { return m_lms; }

  bool inited() const { return m_inited; }
  const vela::Json& reply() const { return m_reply; }
  const vela::Json& params() const { return m_params; }

private:
  void drawView();
  void lmsAccepted(const LmsDataForSend& sent);
  void lmsRefused(const std::string& message);
  bool m_inited = false;
  int m_clipIDX = -1;
  bool m_isClipMode = false, m_isMustMode = false;
  std::optional<LmsDataForSend> m_lmsData;
  LmsSender m_lms;
  bool m_lmsMessageShown = false;
  bool m_finished = false;  // the item's last page has been accepted
  double m_w = 0, m_h = 0;
  vela::Json m_reply, m_params;
  std::shared_ptr<rt::Sprite> m_engineView;
  std::shared_ptr<class Label> m_status;
};

}  // namespace app
