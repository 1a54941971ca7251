#pragma once
// GtkPhotoSource: the photo library of the desktop host is a GTK file chooser for one image
// file, modal to the window. Accepted, the file's bytes are delivered as a synchronous media
// promise; closed without a file, the request is cancelled; a file that cannot be read is an
// error. This host has no camera application: the camera mode is not supported.
#include <gtk/gtk.h>

#include <memory>

#include "rt/photos/PhotoSource.h"

namespace rt {

class DesktopWindow;
class Runtime;

class GtkPhotoSource : public PhotoSource {
public:
  explicit GtkPhotoSource(DesktopWindow& window) : m_window(window) {}
  ~GtkPhotoSource() override;

  static std::shared_ptr<GtkPhotoSource> install(Runtime& runtime, DesktopWindow& window);

  bool isSupported(PhotoMode mode) const override { return mode == PhotoMode::Library; }
  PhotoRequestPtr request(PhotoMode mode) override;

  // The chooser open now, or null (tests and the host).
  GtkWidget* openChooser() const { return m_chooser; }

private:
  class Request;
  DesktopWindow& m_window;
  GtkWidget* m_chooser = nullptr;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace rt
