/*
 * Runs the application in a desktop window. The constructor builds the runtime and then the host
 * on top of it; start() creates the application, connects its log to print() and shows the window;
 * run() then gives control to the window until the application exits.
 */
#include "app/desktop/DesktopRunner.h"

#include <iomanip>
#include <ostream>

#include "app/DI_Razudiza.h"
#include "app/view/WebViewUICom.h"
#include "rt/core/Runtime.h"
#include "rt/desktop/DesktopDevice.h"
#include "rt/desktop/DesktopHost.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/desktop/GtkWebView.h"
#include "rt/files/FileSystem.h"

namespace app {

DesktopRunner::DesktopRunner(DesktopOptions options, std::ostream& out) : m_options(std::move(options)), m_out(out) {
  rt::RuntimeOptions ro;
  ro.manualClock = false;
  ro.stageWidth = m_options.profile.screenWidth;
  ro.stageHeight = m_options.profile.screenHeight;
  m_runtime = std::make_unique<rt::Runtime>(ro);
  if (!m_options.appDir.empty()) rt::FileSystem::setApplicationDirectory(m_options.appDir);
  if (!m_options.storageDir.empty()) rt::FileSystem::setApplicationStorageDirectory(m_options.storageDir);
  m_host = std::make_unique<rt::DesktopHost>(*m_runtime, m_options.profile);
  m_host->device().setExitHandler([this](int code) { print("application exited (" + std::to_string(code) + ")"); });
}

DesktopRunner::~DesktopRunner() {
  // The application lets go of its views and fields before the window they live in goes.
  m_app.reset();
  // The host was given the runtime by reference, so it goes while the runtime still stands.
  m_host.reset();
  m_runtime.reset();
}

void DesktopRunner::print(const std::string& line) {
  m_out << "[" << std::setw(7) << m_runtime->getTimer() << " ms] " << line << "\n";
  m_out.flush();
}

void DesktopRunner::start() {
  AppOptions o;
  o.host = m_options.host;
  o.showPermissionNotice = m_options.permissionNotice;
  o.mediaSigning = m_options.mediaSigning;
  m_app = rt::make<DI_Razudiza>(o);
  m_app->onLog = [this](const std::string& line) { print(line); };
  print("start: service " + m_options.host + ", device language " + m_host->device().language());
  m_host->window().show();
  m_app->start();
}

int DesktopRunner::run() {
  // An application that has already exited during start() does not enter the main loop; its exit
  // code is returned at once.
  if (!m_host->device().hasExited()) m_host->window().run();
  return m_host->device().exitCode();
}

rt::GtkWebView& DesktopRunner::view(bool pop) {
  // Usable only after start(), which creates m_app; the cast is unchecked and relies on the web
  // views being GTK ones.
  auto& com = pop ? m_app->popWebView() : m_app->mainWebView();
  return static_cast<rt::GtkWebView&>(*com->webView());
}

}  // namespace app
