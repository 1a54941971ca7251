#pragma once
// MainView: the study screen. It receives the item list of a study item and hosts the page
// engine's view. The page engine cannot open books yet, so the screen shows the engine's
// empty view and says so in the trace; leaving it works as it will (back key, confirmation).
// Events: "close", "complete", "needlogin".
#include <string>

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
  // The result page's query variables; none while no item has been finished.
  vela::Json getDatasForResult() const { return nullptr; }

  bool inited() const { return m_inited; }
  const vela::Json& reply() const { return m_reply; }
  const vela::Json& params() const { return m_params; }

private:
  void drawView();
  bool m_inited = false;
  double m_w = 0, m_h = 0;
  vela::Json m_reply, m_params;
  std::shared_ptr<rt::Sprite> m_engineView;
  std::shared_ptr<class Label> m_status;
};

}  // namespace app
