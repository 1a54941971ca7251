#pragma once
// AlertView: the headless host's alerts and toasts, drawn over the stage (its NativeLayer) in
// the application's look, as a device shows its own: an open alert dims the screen under a
// white card with its title, message and buttons, and takes every tap; a toast shows as a
// dark pill near the bottom for its duration, one after another. A tap on a button answers
// the alert. Sizes are in units of 1/160 inch (the root scale), as the platform's dialogs.
#include <memory>
#include <string>
#include <vector>

#include "app/components/Button.h"
#include "app/components/Label.h"
#include "rt/core/Runtime.h"
#include "rt/dialogs/HeadlessDialogs.h"
#include "rt/display/Shape.h"

namespace rt {
class Stage;
}

namespace app {

class AlertView : public rt::Sprite {
public:
  static constexpr std::uint32_t ACCENT = 0x47C2FF;  // the application's blue
  static constexpr double CARD_MAX_W = 400, MARGIN = 24, PADDING = 24;
  static constexpr double TOAST_BOTTOM = 64;

  // Draws the dialogs of `dialogs` over `stage` until the view goes (it observes them).
  static std::shared_ptr<AlertView> attach(rt::Stage& stage, rt::HeadlessDialogs& dialogs);
  ~AlertView() override;
  // Stops observing and leaves the stage.
  void detach();

  // --- what it shows
  // The alert drawn (0: none).
  rt::Dialogs::AlertId shownAlert() const { return m_shownAlert; }
  // The text of the toast drawn (empty: none).
  const std::string& shownToast() const { return m_shownToast; }
  // Stage rectangles: the alert's card, its buttons (in order), the toast.
  rt::Rectangle cardBounds() const;
  rt::Rectangle buttonBounds(std::size_t index) const;
  rt::Rectangle toastBounds() const;
  const std::vector<ButtonPtr>& buttons() const { return m_buttons; }

  // Draws again from the open alerts and the toast queue (also after a stage resize).
  void refresh();

private:
  struct Toast {
    std::string text;
    double start = 0, end = 0;
  };
  void observe(const rt::HeadlessDialogs::Record& r);
  void drawAlert(double w, double h);
  void drawToast(double w, double h);
  static rt::Rectangle stageRect(const rt::DisplayObject& o, double w, double h);

  rt::HeadlessDialogs* m_dialogs = nullptr;
  rt::Stage* m_stage = nullptr;
  std::shared_ptr<rt::Sprite> m_backdrop, m_card, m_toast;
  std::vector<ButtonPtr> m_buttons;
  std::vector<rt::DisplayObjectPtr> m_retired;
  std::vector<Toast> m_toasts;
  rt::Dialogs::AlertId m_shownAlert = 0;
  std::string m_shownToast;
  rt::Runtime::TaskId m_toastTimer = 0;
  rt::Connection m_resize;  // the stage's resizes redraw the view
  double m_cardW = 0, m_cardH = 0, m_toastW = 0, m_toastH = 0;
};

using AlertViewPtr = std::shared_ptr<AlertView>;

}  // namespace app
