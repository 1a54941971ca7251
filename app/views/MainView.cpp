#include "app/views/MainView.h"

#include <algorithm>

#include "app/components/Label.h"

#include "app/AppMessage.h"
#include "app/mobile/AlertUtil.h"
#include "app/s/Common.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"

namespace app {

void MainView::_init(rt::Stage& stage) {
  if (m_inited) return;
  m_inited = true;
  // Inside the application's root: units of the root scale.
  const double r = Common::rootScale();
  m_w = stage.stageWidth() / r;
  m_h = stage.stageHeight() / r;
  m_engineView = rt::make<rt::Sprite>();
  addChild(m_engineView);
  m_status = rt::make<Label>();
  m_status->setStyle("fontSize", 18.0);
  m_status->setStyle("color", 0x555555 * 1.0);
  m_status->setStyle("textAlign", std::string("center"));
  m_status->setExplicitWidth(std::max(0.0, m_w - 40));
  m_status->setX(20);
  addChild(m_status);
  drawView();
}

void MainView::drawView() {
  auto& g = graphics();
  g.clear();
  g.beginFill(0xFFFFFF, 1);
  g.drawRect(0, 0, m_w, m_h);
  g.endFill();
}

void MainView::_load(const vela::Json& reply, const vela::Json& params) {
  m_reply = reply;
  m_params = params;
  std::size_t n = reply.is_object() && reply.contains("list") && reply["list"].is_array() ? reply["list"].size() : 0;
  rt::trace("study screen: item list with ", n, " entries received; the page engine cannot open books yet, ",
            "so the study screen shows the engine's empty view");
  if (m_status) {
    m_status->setText("Study item received (" + std::to_string(n) + (n == 1 ? " entry" : " entries") +
                      ").\nThe page engine cannot open its book yet.");
    m_status->validateNow();
    m_status->setY(std::max(0.0, (m_h - m_status->componentHeight()) / 2));
  }
}

void MainView::_unload() {
  if (m_status) m_status->setText("");
  m_reply = nullptr;
  m_params = nullptr;
}

void MainView::exitByKeyboardBack() {
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_confirm(AppMessage::instance().getMsg("hv_exit_study"), [this, self] {
    if (!self.lock()) return;
    rt::Event close(EV_CLOSE);
    dispatchEvent(close);
  });
}

}  // namespace app
