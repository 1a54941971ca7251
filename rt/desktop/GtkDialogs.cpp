/*
 * Shows alerts and save choosers as non-blocking GTK dialogs and hands their results back through
 * callbacks. Opening a dialog stores its callback in a map and returns at once; GTK's response
 * signal later takes the entry out, destroys the dialog and posts the callback to the runtime's
 * loop. The map entry is what marks a dialog as pending, so a response that finds none is ignored.
 * Posted callbacks hold a weak reference to a token owned by the object, and do nothing once it is
 * gone.
 */
#include "rt/desktop/GtkDialogs.h"

#include <fstream>
#include <string>

#include "rt/desktop/DesktopWindow.h"
#include "rt/dialogs/HeadlessDialogs.h"

namespace rt {

GtkDialogs::GtkDialogs(DesktopWindow& window, std::shared_ptr<HeadlessDialogs> toasts)
    : m_window(window), m_toasts(std::move(toasts)) {}

GtkDialogs::~GtkDialogs() {
  // Alerts still open are never answered.
  for (auto& [id, o] : m_open) {
    // Disconnected before the destroy, so that no response handler can run on an object being torn
    // down.
    g_signal_handlers_disconnect_by_data(o.dialog, this);
    gtk_widget_destroy(o.dialog);
  }
  // Saves still pending are dropped: their bytes are not written and their callbacks not called.
  for (auto& [d, save] : m_saves) {
    g_signal_handlers_disconnect_by_data(d, this);
    gtk_widget_destroy(d);
  }
}

std::shared_ptr<GtkDialogs> GtkDialogs::install(Runtime& runtime, DesktopWindow& window) {
  // One toast object is shared: the service the application draws from is the same one that
  // toast() forwards to.
  auto toasts = std::make_shared<HeadlessDialogs>();
  runtime.setService<HeadlessDialogs>(toasts);
  auto d = std::make_shared<GtkDialogs>(window, toasts);
  runtime.setService<Dialogs>(d);
  return d;
}

Dialogs::AlertId GtkDialogs::alert(const std::string& title, const std::string& message,
                                   const std::vector<std::string>& buttons, AnswerFn onAnswer) {
  const AlertId id = m_nextId++;
  // With no title the message becomes the primary text, and the secondary text below is skipped so
  // it isn't shown twice. The "%s" format keeps percent signs in the text literal.
  GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(m_window.widget()),
                                        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                        GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                        title.empty() ? message.c_str() : title.c_str());
  if (!title.empty() && !message.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", message.c_str());
  // Buttons are laid out last to first so that the first (OK) sits where GTK puts the default.
  for (int i = int(buttons.size()) - 1; i >= 0; --i)
    gtk_dialog_add_button(GTK_DIALOG(d), buttons[std::size_t(i)].c_str(), i);
  if (!buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(d), 0);
  g_object_set_data(G_OBJECT(d), "rt-alert-id", GUINT_TO_POINTER(guint(id)));
  g_signal_connect(d, "response", G_CALLBACK(onResponse), this);
  // The button count is kept to tell a button's index from other response codes later.
  m_open[id] = Open{d, std::move(onAnswer), int(buttons.size())};
  gtk_widget_show_all(d);
  return id;
}

void GtkDialogs::onResponse(GtkDialog* d, int response, gpointer p) {
  auto* self = static_cast<GtkDialogs*>(p);
  const AlertId id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(d), "rt-alert-id"));
  auto it = self->m_open.find(id);
  if (it == self->m_open.end()) return;
  // Moved out first, because the erase destroys the entry that holds it.
  AnswerFn fn = std::move(it->second.fn);
  const int count = it->second.buttons;
  self->m_open.erase(it);
  g_signal_handlers_disconnect_by_data(d, self);
  gtk_widget_destroy(GTK_WIDGET(d));
  // A button's index, or DISMISSED for Escape or the window's close.
  const std::string answer = response >= 0 && response < count ? std::to_string(response) : std::string(DISMISSED);
  std::weak_ptr<int> alive = self->m_alive;
  Runtime::current().post([alive, fn, answer] {
    if (alive.lock() && fn) fn(answer);
  });
}

void GtkDialogs::saveFile(const std::string& suggestedName, std::vector<std::uint8_t> bytes, SaveFn onSaved) {
  GtkWidget* d = gtk_file_chooser_dialog_new(nullptr, GTK_WINDOW(m_window.widget()), GTK_FILE_CHOOSER_ACTION_SAVE,
                                             "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(d), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(d), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), suggestedName.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
  g_signal_connect(d, "response", G_CALLBACK(onSaveResponse), this);
  // The bytes wait here, keyed by the dialog, until a place is chosen.
  m_saves[d] = Save{std::move(bytes), std::move(onSaved)};
  gtk_widget_show_all(d);
}

void GtkDialogs::onSaveResponse(GtkDialog* d, int response, gpointer p) {
  auto* self = static_cast<GtkDialogs*>(p);
  auto it = self->m_saves.find(GTK_WIDGET(d));
  if (it == self->m_saves.end()) return;
  Save save = std::move(it->second);
  self->m_saves.erase(it);
  // Stays empty on cancel, which is how the callback learns that nothing was saved.
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
      path = chosen;
      // GTK hands over ownership of the name, so it is freed once copied.
      g_free(chosen);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(save.bytes.data()), static_cast<std::streamsize>(save.bytes.size()));
      if (!out) path.clear();
    }
  }
  g_signal_handlers_disconnect_by_data(d, self);
  gtk_widget_destroy(GTK_WIDGET(d));
  std::weak_ptr<int> alive = self->m_alive;
  Runtime::current().post([alive, fn = std::move(save.fn), path] {
    if (alive.lock() && fn) fn(path);
  });
}

void GtkDialogs::toast(const std::string& text, int durationCode) { m_toasts->toast(text, durationCode); }

std::vector<GtkWidget*> GtkDialogs::openDialogs() const {
  std::vector<GtkWidget*> out;
  for (auto& [id, o] : m_open) out.push_back(o.dialog);
  for (auto& [d, save] : m_saves) out.push_back(d);
  return out;
}

}  // namespace rt
