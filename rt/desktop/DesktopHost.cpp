/*
 * Builds the GTK side of the runtime around one window, which is made first because the device,
 * dialogs, web views, text fields and photo source are given it. Members are destroyed in reverse
 * order, so the window goes last among them. Before that, the destructor clears the field factory
 * and disposes the web views.
 */
#include "rt/desktop/DesktopHost.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "rt/camera/GstCamera.h"
#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/desktop/DesktopDevice.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/desktop/GtkDialogs.h"
#include "rt/desktop/GtkPhotoSource.h"
#include "rt/desktop/GtkTextInputField.h"
#include "rt/desktop/GtkWebView.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/SdlMicSource.h"
#include "rt/net/UrlOpener.h"
#include "rt/permissions/DesktopPermissions.h"
#include "rt/sound/SdlAudioOutput.h"
#include "rt/sound/SoundMixer.h"

namespace rt {

// Has to succeed before a host is made, since its window needs the display. Unlike gtk_init,
// gtk_init_check reports a missing display instead of ending the process.
bool DesktopHost::initToolkit(int* argc, char*** argv) {
  if (gtk_init_check(argc, argv)) return true;
  std::fprintf(stderr, "cannot open the display (is DISPLAY set?)\n");
  return false;
}

DesktopHost::DesktopHost(Runtime& runtime, DeviceProfile profile, const std::string& title) : m_runtime(runtime) {
  m_window = std::make_unique<DesktopWindow>(runtime, title);
  m_device = DesktopDevice::install(runtime, std::move(profile), *m_window);
  m_dialogs = GtkDialogs::install(runtime, *m_window);
  m_webViews = std::make_shared<GtkWebViewProvider>(*m_window);
  runtime.setService<WebViewProvider>(m_webViews);
  DesktopWindow* window = m_window.get();
  // The factory is static and captures a bare window pointer, which keeps nothing alive, so it
  // must not outlast this host.
  TextInputField::setFactory([window](const TextInputOptions& o) -> TextInputFieldPtr {
    return std::make_shared<GtkTextInputField>(*window, o);
  });
  DesktopPermissions::install(runtime);
  GstCameraService::install(runtime);
  GtkPhotoSource::install(runtime, *m_window);
  runtime.setService<UrlOpener>(std::make_shared<XdgUrlOpener>());
  // Sound through the audio device; where there is none, the null sink keeps time instead.
  m_soundDevice = SoundMixer::of(runtime).setOutput(std::make_unique<SdlAudioOutput>());
  if (!m_soundDevice) {
    trace("desktop: no audio output device; sound is silent");
    SoundMixer::of(runtime).setOutput(std::make_unique<NullAudioOutput>());
  }
  if (SdlMicSource::deviceAvailable())
    Microphone::setDefault(runtime, std::make_shared<Microphone>(std::make_unique<SdlMicSource>()));
}

DesktopHost::~DesktopHost() {
  // Done while the window still exists, so no later field is built on a dangling pointer.
  TextInputField::setFactory({});
  // Views and fields still held by the application outlive the window only as disposed ones.
  for (auto& v : m_webViews->views()) v->dispose();
}

}  // namespace rt
