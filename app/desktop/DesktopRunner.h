#pragma once
// DesktopRunner: the application on the desktop host. The runtime runs on the real clock
// from the GTK main loop; what the application logs goes to the output stream.
#include <iosfwd>
#include <memory>
#include <string>

#include "app/MediaSigning.h"
#include "rt/device/DeviceProfile.h"

namespace rt {
class Runtime;
class DesktopHost;
class GtkWebView;
}  // namespace rt

namespace app {

class DI_Razudiza;

struct DesktopOptions {
  std::string host;             // the service's web host
  rt::DeviceProfile profile;
  std::string appDir;           // application directory (default: the runtime's)
  std::string storageDir;       // application storage (default: the runtime's)
  bool permissionNotice = true;
  MediaSigning mediaSigning;    // the media-URL service's signing words
};

class DesktopRunner {
public:
  // Needs the toolkit (rt::DesktopHost::initToolkit).
  DesktopRunner(DesktopOptions options, std::ostream& out);
  ~DesktopRunner();

  // Shows the window and starts the application.
  void start();
  // Runs until the application exits; its exit code.
  int run();

  rt::Runtime& runtime() { return *m_runtime; }
  rt::DesktopHost& host() { return *m_host; }
  DI_Razudiza& application() { return *m_app; }
  // The main and the pop-up web views.
  rt::GtkWebView& view(bool pop);

private:
  void print(const std::string& line);

  DesktopOptions m_options;
  std::ostream& m_out;
  std::unique_ptr<rt::Runtime> m_runtime;
  std::unique_ptr<rt::DesktopHost> m_host;
  std::shared_ptr<DI_Razudiza> m_app;
};

}  // namespace app
