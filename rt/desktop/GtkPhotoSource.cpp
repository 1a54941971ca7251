/*
 * Lets the user pick one image file in a GTK dialog and reports the outcome as events on a
 * request. A request's start() opens the dialog and records it in the source too, which is how a
 * second request is turned away while one is open. The response handler closes the dialog, then
 * posts the file reading and the dispatch to the runtime. Source and request may go in either
 * order: a weak token tells the request whether the source still exists, and the dialog's destroy
 * signal clears the request's pointer.
 */
#include "rt/desktop/GtkPhotoSource.h"

#include <string>

#include "rt/core/Runtime.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/files/FileSystem.h"

namespace rt {

namespace {
// Far above any camera's photo; the decoder caps the pixels as well.
constexpr std::int64_t kMaxPhotoBytes = 256ll * 1024 * 1024;
}  // namespace

class GtkPhotoSource::Request : public PhotoRequest {
public:
  Request(GtkPhotoSource& source, PhotoMode mode)
      : PhotoRequest(mode), m_source(&source), m_sourceAlive(source.m_alive) {}
  ~Request() override { close(); }

  bool start() override {
    // A request opens a chooser at most once, as m_started stays set after it closes. The token is
    // tested before m_source is followed, because the source may be gone.
    if (m_started || mode() != PhotoMode::Library || m_sourceAlive.expired() || m_source->m_chooser) return false;
    m_started = true;
    GtkWidget* d = gtk_file_chooser_dialog_new("Choose a photo", GTK_WINDOW(m_source->m_window.widget()),
                                               GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open",
                                               GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(d), TRUE);
    GtkFileFilter* images = gtk_file_filter_new();
    gtk_file_filter_set_name(images, "Images");
    for (const char* type : {"image/jpeg", "image/png", "image/gif"}) gtk_file_filter_add_mime_type(images, type);
    // Patterns are case-sensitive, hence both spellings; a file passes if one type or one pattern
    // matches.
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.JPG", "*.JPEG", "*.png", "*.PNG", "*.gif", "*.GIF"})
      gtk_file_filter_add_pattern(images, pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), images);
    g_signal_connect(d, "response", G_CALLBACK(onResponse), this);
    // The source closes an open chooser when it goes.
    g_signal_connect(d, "destroy", G_CALLBACK(onDestroyed), this);
    m_dialog = d;
    m_source->m_chooser = d;
    gtk_widget_show_all(d);
    return true;
  }

private:
  static void onResponse(GtkDialog* d, int response, gpointer p) {
    auto* self = static_cast<Request*>(p);
    std::string path;
    if (response == GTK_RESPONSE_ACCEPT) {
      // Null for a choice with no local path; path then stays empty and the request ends as
      // cancelled, as with Cancel or a closed dialog.
      if (gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
        path = f;
        g_free(f);
      }
    }
    self->close();
    // The posted work holds no ownership: a request dropped meanwhile gets no event.
    std::weak_ptr<EventDispatcher> weak = self->weak_from_this();
    Runtime::current().post([weak, path] {
      auto me = weak.lock();
      if (!me) return;
      if (path.empty()) {
        Event e(Event::CANCEL);
        me->dispatchEvent(e);
        return;
      }
      std::string error;
      // A chosen file far larger than any photo is refused before it is read into memory.
      const std::int64_t size = FileSystem::fileSize(path);
      if (size > kMaxPhotoBytes) {
        ErrorEvent e(ErrorEvent::ERROR, "PhotoSource: the picture is too large", 1);
        me->dispatchEvent(e);
        return;
      }
      auto bytes = FileSystem::readFile(path, &error);
      if (!bytes) {
        ErrorEvent e(ErrorEvent::ERROR, "PhotoSource: cannot read the picture: " + error, 1);
        me->dispatchEvent(e);
        return;
      }
      PhotoEvent e(Event::COMPLETE, MediaPromise::withBytes(std::move(*bytes), path));
      me->dispatchEvent(e);
    });
  }

  static void onDestroyed(GtkWidget*, gpointer p) { static_cast<Request*>(p)->m_dialog = nullptr; }

  void close() {
    if (!m_dialog) return;
    GtkWidget* d = m_dialog;
    m_dialog = nullptr;
    // Disconnected first, so destroying d does not call back into this request, which may be in
    // its destructor.
    g_signal_handlers_disconnect_by_data(d, this);
    if (!m_sourceAlive.expired() && m_source->m_chooser == d) m_source->m_chooser = nullptr;
    gtk_widget_destroy(d);
  }

  GtkPhotoSource* m_source;
  std::weak_ptr<int> m_sourceAlive;
  GtkWidget* m_dialog = nullptr;
};

GtkPhotoSource::~GtkPhotoSource() {
  // Dropped first, so a request that closes from here on no longer touches the source.
  m_alive.reset();
  if (m_chooser) gtk_widget_destroy(m_chooser);  // its request forgets it
}

std::shared_ptr<GtkPhotoSource> GtkPhotoSource::install(Runtime& runtime, DesktopWindow& window) {
  auto p = std::make_shared<GtkPhotoSource>(window);
  runtime.setService<PhotoSource>(p);
  return p;
}

PhotoRequestPtr GtkPhotoSource::request(PhotoMode mode) { return std::make_shared<Request>(*this, mode); }

}  // namespace rt
