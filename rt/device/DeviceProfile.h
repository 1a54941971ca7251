#pragma once
// DeviceProfile: what a device says about itself (language, screen, density, system text,
// the application's own version and identifier, input capabilities). The headless host
// fills it from its command line; the desktop host from the machine.
#include <string>

namespace rt {

struct DeviceProfile {
  std::string language;             // device language code ("en", "ko", "zh-CN"); empty: from the environment
  int screenWidth = 1024;           // full screen in device pixels, as held in the default orientation
  int screenHeight = 768;
  double dpi = 160;                 // screen density
  std::string os;                   // operating-system text; empty: from the machine (uname)
  std::string version = "1.0.0";    // the application's version number
  std::string applicationId = "org.parlo.app";
  bool touch = false;               // a touch screen
  bool hoverPointer = true;         // a pointer that can hover (a mouse)
  bool cursors = true;              // mouse cursors can be shown and registered

  // Reads one command-line option into the profile. Returns false when the argument is not a
  // profile option; a profile option with a bad value returns true and sets *error.
  // Options: --lang=CODE --screen=WxH --dpi=N --os=TEXT --app-version=V --app-id=ID
  //          --touch --no-touch --hover --no-hover --cursors --no-cursors --phone
  // (--phone: touch on, no hover pointer, no cursors).
  bool parseArgument(const std::string& arg, std::string* error = nullptr);
  static const char* usage();

  // The language the device reports: the setting, else from LC_ALL, LC_MESSAGES or LANG
  // ("ko_KR.UTF-8" gives "ko"; Chinese keeps its region: "zh-CN", "zh-TW"), else "en".
  std::string effectiveLanguage() const;
  std::string effectiveOs() const;

  // A POSIX locale name to the device's language code; "" for none ("C", "POSIX", empty).
  static std::string languageFromLocale(const std::string& locale);
};

}  // namespace rt
