#include "app/views/MainView.h"

#include <algorithm>

#include "app/components/Label.h"

#include "app/AppMessage.h"
#include "app/DI_Razudiza.h"
#include "app/mobile/AlertUtil.h"
#include "app/s/Common.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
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
  m_clipIDX = vela::StrUtil::nteInt(params.is_object() && params.contains("clickidx") ? params["clickidx"] : vela::Json(), -1);
  const std::string type = DI_Razudiza::textField(params, "type");
  m_isClipMode = m_clipIDX >= 0 && type == "p";
  m_isMustMode = m_clipIDX >= 0 && type == "m";
  m_reply = reply;
  m_params = params;
  m_finished = false;
  const rt::Json* list = rt::jsonArray(reply, "list");
  std::size_t n = list ? list->size() : 0;
  if (n > 0) {
    // The current entry: the list's entry at the clip index in clip and must-do mode, the first
    // one otherwise; an index past the end is taken as 0.
    std::size_t at = 0;
    if (m_isClipMode || m_isMustMode) {
      if (static_cast<std::size_t>(m_clipIDX) >= n) m_clipIDX = 0;
      at = static_cast<std::size_t>(m_clipIDX);
    }
    m_lmsData.emplace((*list)[at]);
    for (auto [name, field] : {std::pair{"sessionid", &LmsDataForSend::sessionid}, {"lang", &LmsDataForSend::lang}}) {
      std::string v = DI_Razudiza::textField(params, name);
      if (!v.empty()) (*m_lmsData).*field = v;
    }
  }
  rt::trace("study screen: item list with ", n, " entries received; the page engine cannot open books yet, ",
            "so the study screen shows the engine's empty view");
  if (m_status) {
    m_status->setText("Study item received (" + std::to_string(n) + (n == 1 ? " entry" : " entries") +
                      ").\nThe page engine cannot open its book yet.");
    m_status->validateNow();
    m_status->setY(std::max(0.0, (m_h - m_status->componentHeight()) / 2));
  }
}

std::optional<rt::URLVariables> MainView::getDatasForResult() const {
  if (!m_lmsData) return std::nullopt;
  return m_lmsData->getBaseDatas();
}

void MainView::sendData() {
  if (m_isClipMode || m_isMustMode || !m_lmsData) return;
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
  m_lms.send(*m_lmsData);
}

void MainView::lmsAccepted(const LmsDataForSend& sent) {
  // Only the last page's record ends the item; replies to earlier pages never close it.
  if (!sent.isLastPage() || m_finished) return;
  m_finished = true;
  rt::Event close(EV_CLOSE);
  dispatchEvent(close);
  rt::Event complete(EV_COMPLETE);
  dispatchEvent(complete);
}

void MainView::lmsRefused(const std::string& message) {
  if (m_lmsMessageShown) return;  // one message covers every record kept so far
  m_lmsMessageShown = true;
  AppMessage& msg = AppMessage::instance();
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  AlertUtil::_alert(message.empty() ? msg.getMsg("tandem_lms_error") : message, [this, self] {
    if (!self.lock()) return;
    m_lmsMessageShown = false;
    m_lms.resendUnsent();
  }, "", msg.getMsg("msg_retry"));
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
