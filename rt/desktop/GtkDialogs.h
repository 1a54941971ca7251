#pragma once
// GtkDialogs: alerts as GTK message dialogs, modal to the desktop window, one button per
// label (the first is the default); the answer is the index of the button pressed, or
// DISMISSED when the dialog is closed without one, delivered on the loop thread after the
// dialog's response, exactly once. A save is a file chooser in save mode, modal to the window,
// with the suggested name and an overwrite confirmation; the bytes are written where the person
// chose. Toasts go to a stage-drawn toast layer (the headless
// dialogs' observer, which the application draws on the stage), so they look the same on both
// hosts.
#include <gtk/gtk.h>

#include <map>
#include <memory>

#include "rt/core/Runtime.h"
#include "rt/dialogs/Dialogs.h"

namespace rt {

class DesktopWindow;
class HeadlessDialogs;

class GtkDialogs : public Dialogs {
public:
  GtkDialogs(DesktopWindow& window, std::shared_ptr<HeadlessDialogs> toasts);
  ~GtkDialogs() override;

  // Makes one and registers it with the runtime as Dialogs; toasts go to a HeadlessDialogs
  // registered as such (the application draws what it shows).
  static std::shared_ptr<GtkDialogs> install(Runtime& runtime, DesktopWindow& window);

  AlertId alert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                AnswerFn onAnswer) override;
  void toast(const std::string& text, int durationCode = 1) override;
  void saveFile(const std::string& suggestedName, std::vector<std::uint8_t> bytes, SaveFn onSaved) override;

  // The dialogs open now, oldest first (for tests and the host).
  std::vector<GtkWidget*> openDialogs() const;

private:
  static void onResponse(GtkDialog* d, int response, gpointer self);
  static void onSaveResponse(GtkDialog* d, int response, gpointer self);
  struct Save {
    std::vector<std::uint8_t> bytes;
    SaveFn fn;
  };
  std::map<GtkWidget*, Save> m_saves;
  struct Open {
    GtkWidget* dialog;
    AnswerFn fn;
    int buttons;
  };
  DesktopWindow& m_window;
  std::shared_ptr<HeadlessDialogs> m_toasts;
  std::map<AlertId, Open> m_open;
  AlertId m_nextId = 1;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace rt
