/*
 * Draws the headless dialog service's open alert and queued toasts on the stage's native layer, so
 * that they appear in the picture and can be tapped. A dialog record, a stage resize or the toast
 * timer leads to a refresh, which rebuilds both drawings from the service's pending alerts and the
 * toast queue kept here. A tap on a drawn button goes back to the service as an answer. The view
 * holds plain pointers to the stage and the service, and detaching clears them.
 */
#include "app/mobile/AlertView.h"

#include <algorithm>

#include "app/s/Common.h"
#include "rt/display/NativeLayer.h"
#include "rt/display/Stage.h"

namespace app {
namespace {

rt::HeadlessDialogs* currentDialogs() {
  auto* r = rt::Runtime::currentOrNull();
  return r ? r->service<rt::HeadlessDialogs>() : nullptr;
}

// The label is validated at once so that callers can read its height for the given width straight
// away and place the next item below it.
LabelPtr textLabel(const std::string& text, double size, std::uint32_t color, bool bold, double width) {
  auto l = rt::make<Label>();
  l->setStyle("fontSize", size);
  l->setStyle("color", double(color));
  if (bold) l->setStyle("fontWeight", std::string("bold"));
  l->setText(text);
  l->setExplicitWidth(width);
  l->validateNow();
  return l;
}

}  // namespace

std::shared_ptr<AlertView> AlertView::attach(rt::Stage& stage, rt::HeadlessDialogs& dialogs) {
  auto v = rt::make<AlertView>();
  v->m_dialogs = &dialogs;
  v->m_stage = &stage;
  v->setName("alertView");
  // The callbacks hold the view weakly: the service and the stage do not keep it alive, and a call
  // that comes after its end does nothing.
  std::weak_ptr<AlertView> weak = v;
  dialogs.setObserver([weak](const rt::HeadlessDialogs::Record& r) {
    if (auto self = weak.lock()) self->observe(r);
  });
  v->m_resize = stage.addEventListener(rt::Event::RESIZE, [weak](rt::Event&) {
    if (auto self = weak.lock()) self->refresh();
  });
  rt::NativeLayer::of(stage)->addChild(v);
  // Alerts already pending when the view is attached are drawn now, without waiting for a new
  // record.
  v->refresh();
  return v;
}

AlertView::~AlertView() { detach(); }

void AlertView::detach() {
  // The stored pointer is only compared until it proves to be the current runtime's service, so a
  // service that has gone with its runtime is not touched. Clearing the fields afterwards lets the
  // destructor call this again after an explicit detach.
  if (m_dialogs && currentDialogs() == m_dialogs) m_dialogs->setObserver({});
  m_dialogs = nullptr;
  m_resize.disconnect();
  if (auto* r = rt::Runtime::currentOrNull())
    if (m_toastTimer) r->cancel(m_toastTimer);
  m_toastTimer = 0;
  m_stage = nullptr;
  removeFromParent();
}

void AlertView::observe(const rt::HeadlessDialogs::Record& r) {
  if (r.kind == rt::HeadlessDialogs::Record::Kind::Toast) {
    // Toasts queue: each waits for the one before it.
    double start = r.shownAt;
    // If toasts last 2000 each, one shown at 0 ends at 2000, and another shown at 500 starts at
    // 2000 and ends at 4000. When the queue's last toast is already over, the new one starts at
    // its own time.
    if (!m_toasts.empty()) start = std::max(start, m_toasts.back().end);
    m_toasts.push_back({r.message, start, start + rt::HeadlessDialogs::toastDuration(r.durationCode)});
  }
  refresh();
}

void AlertView::refresh() {
  if (!m_stage) return;
  const double s = Common::rootScale();
  setScaleX(s);
  setScaleY(s);
  // Layout is in unscaled units: a stage 1080 wide at scale 3 is laid out as 360 wide, and the
  // view's own scale enlarges it again.
  const double w = m_stage->stageWidth() / s, h = m_stage->stageHeight() / s;
  drawToast(w, h);
  drawAlert(w, h);
}

void AlertView::drawAlert(double w, double h) {
  // An id of 0 means that no alert is open; the old drawing is then removed and nothing replaces
  // it.
  rt::Dialogs::AlertId id = 0;
  if (m_dialogs)
    if (auto open = m_dialogs->pending(); !open.empty()) id = open.back();  // the newest is on top
  const rt::HeadlessDialogs::Record* rec = id ? m_dialogs->record(id) : nullptr;
  // What was drawn stays alive until the loop's next turn: a tap on one of its buttons may
  // be what asked for this drawing.
  if (m_backdrop && m_retired.empty())
    if (auto* r = rt::Runtime::currentOrNull()) {
      // The clearing is posted only when nothing is retired yet, so several redraws within one
      // turn share a single post.
      std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(shared_from_this());
      r->post([weak] {
        if (auto self = weak.lock()) self->m_retired.clear();
      });
    }
  if (m_backdrop) {
    m_backdrop->removeFromParent();
    m_retired.push_back(m_backdrop);
  }
  for (auto& b : m_buttons) m_retired.push_back(b);
  m_backdrop.reset();
  m_card.reset();
  m_buttons.clear();
  m_shownAlert = 0;
  if (!rec) return;
  m_shownAlert = id;

  // The dimmed screen takes every tap while the alert is open.
  m_backdrop = rt::make<rt::Sprite>();
  auto& bg = m_backdrop->graphics();
  bg.beginFill(0x000000, 0.5);
  bg.drawRect(0, 0, w, h);
  bg.endFill();
  addChild(m_backdrop);

  m_card = rt::make<rt::Sprite>();
  // The lower bound of 120 is applied last, so it wins over the margins on a very narrow screen.
  const double cw = std::max(120.0, std::min(CARD_MAX_W, w - 2 * MARGIN));
  const double inner = cw - 2 * PADDING;
  double y = PADDING;
  if (!rec->title.empty()) {
    auto t = textLabel(rec->title, 20, 0x212121, true, inner);
    t->setPosition(PADDING, y);
    m_card->addChild(t);
    y += t->componentHeight() + 12;
  }
  if (!rec->message.empty()) {
    auto m = textLabel(rec->message, 16, 0x424242, false, inner);
    m->setPosition(PADDING, y);
    m_card->addChild(m);
    y += m->componentHeight();
  }
  y += 24;

  // The buttons, right-aligned in a row, the first on the right as the platform puts them.
  const double bh = 40, gap = 8;
  // x holds the left edge of the button placed last and moves leftwards. With R as its starting
  // value, two buttons 72 wide land at R - 72 and, after the gap of 8, at R - 152.
  double x = cw - PADDING + 8;
  std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(shared_from_this());
  for (std::size_t i = 0; i < rec->buttons.size(); ++i) {
    auto b = rt::make<Button>();
    b->setStyle("chromeColor", double(i == 0 ? ACCENT : 0xE8F7FF));
    b->setStyle("color", double(i == 0 ? 0xFFFFFF : 0x1B8CC4));
    b->setStyle("fontSize", 15.0);
    b->setStyle("fontWeight", std::string("bold"));
    b->setLabel(rec->buttons[i]);
    b->setExplicitHeight(bh);
    b->initialize();
    // A button is as wide as its label needs, but at least 72 and never wider than the card's
    // inner width.
    const double bw = std::min(inner, std::max(72.0, b->measuredWidth() + 8));
    b->setExplicitWidth(bw);
    b->validateNow();
    x -= bw + (i ? gap : 0);
    b->setPosition(std::max(PADDING - 8, x), y);
    // The position travels as text, the form in which AlertUtil compares it. The captured id ties
    // the tap to the alert this button was drawn for, even if a newer one has opened since.
    const std::string index = std::to_string(i);
    b->addEventListener(rt::MouseEvent::CLICK, [weak, id, index](rt::Event&) {
      auto self = weak.lock();
      if (self && self->m_dialogs) self->m_dialogs->answer(id, index);
    }).release();
    m_card->addChild(b);
    m_buttons.push_back(b);
  }
  y += (rec->buttons.empty() ? 0 : bh) + 16;
  m_cardW = cw;
  m_cardH = y;
  // The background is drawn last because the card's height is known only once the labels and
  // buttons are laid out.
  auto& g = m_card->graphics();
  g.beginFill(0x000000, 0.12);  // a soft edge under the card
  g.drawRoundRect(-1, 1, cw + 2, y + 2, 18, 18);
  g.endFill();
  g.beginFill(0xFFFFFF, 1);
  g.drawRoundRect(0, 0, cw, y, 16, 16);
  g.endFill();
  m_card->setPosition(std::round((w - cw) / 2), std::round(std::max(0.0, (h - y) / 2)));
  m_backdrop->addChild(m_card);
}

void AlertView::drawToast(double w, double h) {
  auto* r = rt::Runtime::currentOrNull();
  // Finished toasts leave the queue first, so its front is the one to show or to wait for. A toast
  // counts as over at its exact end time, which is when the timer below asks for a redraw.
  const double now = r ? r->getTimer() : 0;
  while (!m_toasts.empty() && m_toasts.front().end <= now) m_toasts.erase(m_toasts.begin());
  if (m_toast) m_toast->removeFromParent();
  m_toast.reset();
  m_shownToast.clear();
  // Each redraw replaces the timer, so at most one is pending however often a refresh runs.
  if (r && m_toastTimer) r->cancel(m_toastTimer);
  m_toastTimer = 0;
  if (m_toasts.empty()) return;
  const Toast& t = m_toasts.front();
  if (r) {
    // Draw again when this toast starts or ends.
    std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(shared_from_this());
    // For a toast running from 2000 to 4000, a redraw at 500 waits 1500 and the one at 2000 waits
    // another 2000.
    const double next = t.start > now ? t.start : t.end;
    m_toastTimer = r->schedule(next - now, [weak] {
      if (auto self = weak.lock()) {
        // The timer has fired, so its id is cleared before the refresh, which would otherwise
        // cancel it.
        self->m_toastTimer = 0;
        self->refresh();
      }
    });
  }
  // A toast still waiting is not drawn; the timer set above brings the redraw at its start.
  if (t.start > now) return;
  m_shownToast = t.text;
  const double padX = 20, padY = 12;
  auto l = textLabel(t.text, 15, 0xFFFFFF, false, std::max(40.0, w - 2 * 32 - 2 * padX));
  // As wide as its text when that is short.
  auto* field = l->textField().get();
  // The label was first laid out at the greatest allowed width to measure its text. It then
  // shrinks to the text plus the gutter on both sides and 2 spare, but never grows beyond the
  // first width.
  const double textW = std::min(l->componentWidth(), field->textWidth() + 2 * rt::TextField::GUTTER + 2);
  l->setExplicitWidth(textW);
  l->setStyle("textAlign", std::string("center"));
  l->validateNow();
  m_toastW = textW + 2 * padX;
  m_toastH = l->componentHeight() + 2 * padY;
  m_toast = rt::make<rt::Sprite>();
  // The toast takes no taps, neither itself nor through its label.
  m_toast->setMouseEnabled(false);
  m_toast->setMouseChildren(false);
  auto& g = m_toast->graphics();
  g.beginFill(0x323232, 0.92);
  g.drawRoundRect(0, 0, m_toastW, m_toastH, std::min(m_toastH, 40.0), std::min(m_toastH, 40.0));
  g.endFill();
  l->setPosition(padX, padY);
  m_toast->addChild(l);
  m_toast->setPosition(std::round((w - m_toastW) / 2), std::round(h - TOAST_BOTTOM - m_toastH));
  addChildAt(m_toast, 0);  // under an alert's dimmed screen
}

// Two opposite corners are converted, which covers shifting and scaling but not rotation. At scale
// 2 with its origin at (10, 20), a 50 by 30 object gives a rectangle at (10, 20) of 100 by 60.
rt::Rectangle AlertView::stageRect(const rt::DisplayObject& o, double w, double h) {
  rt::Point a = o.localToGlobal(rt::Point(0, 0));
  rt::Point b = o.localToGlobal(rt::Point(w, h));
  return rt::Rectangle(a.x, a.y, b.x - a.x, b.y - a.y);
}

// An empty rectangle means that no alert is drawn.
rt::Rectangle AlertView::cardBounds() const { return m_card ? stageRect(*m_card, m_cardW, m_cardH) : rt::Rectangle(); }

rt::Rectangle AlertView::toastBounds() const {
  return m_toast ? stageRect(*m_toast, m_toastW, m_toastH) : rt::Rectangle();
}

// The index follows the alert's button order, so 0 is the rightmost button. An index past the end,
// or any index with no alert drawn, gives an empty rectangle.
rt::Rectangle AlertView::buttonBounds(std::size_t index) const {
  if (index >= m_buttons.size()) return {};
  auto& b = *m_buttons[index];
  return stageRect(b, b.componentWidth(), b.componentHeight());
}

}  // namespace app
