/*
 * Fills a device profile from command-line options and works out the language and system text when
 * they were not set. parseArgument() takes one argument at a time, and the two number parsers
 * write their output only on success, so a bad number leaves the earlier value in place. The
 * effective getters look at the stored setting first and consult the environment or uname on each
 * call, without storing what they find.
 */
#include "rt/device/DeviceProfile.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>

#include "rt/core/Strings.h"

namespace rt {

namespace {

bool parsePositiveInt(const std::string& s, int& out) {
  // At most six digits, so the largest value is 999999 and the sum below cannot overflow an int.
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v <= 0) return false;
  out = v;
  return true;
}

bool parsePositiveNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The end check refuses trailing text such as "160dpi". Writing !(v > 0) also refuses NaN, which
  // v <= 0 would let through.
  if (end != s.c_str() + s.size() || !(v > 0) || v > 10000) return false;
  out = v;
  return true;
}

void fail(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

// *error is written on a bad value but not cleared on a good one, so a caller that tests it should
// start with an empty string.
bool DeviceProfile::parseArgument(const std::string& arg, std::string* error) {
  // The "=" is part of the prefix: "--lang=" matches with an empty value, while a bare "--lang"
  // does not match and ends up as not a profile option.
  auto valueOf = [&](const char* name, std::string& value) {
    std::string prefix = std::string(name) + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
  };
  std::string v;
  if (valueOf("--lang", v)) {
    bool ok = !v.empty() && v.size() <= 16;
    for (char c : v) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    if (ok) language = v; else fail(error, "bad language code: " + v);
    return true;
  }
  if (valueOf("--screen", v)) {
    // Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" fails because
    // "720x2" is not all digits. Both halves must parse before either field is set.
    auto x = v.find('x');
    int w = 0, h = 0;
    if (x != std::string::npos && parsePositiveInt(v.substr(0, x), w) && parsePositiveInt(v.substr(x + 1), h)) {
      screenWidth = w;
      screenHeight = h;
    } else {
      fail(error, "bad screen size (WIDTHxHEIGHT): " + v);
    }
    return true;
  }
  if (valueOf("--dpi", v)) {
    if (!parsePositiveNumber(v, dpi)) fail(error, "bad density: " + v);
    return true;
  }
  // The text options are taken as they come, even empty; an empty --os brings back the uname text.
  if (valueOf("--os", v)) { os = v; return true; }
  if (valueOf("--app-version", v)) { version = v; return true; }
  if (valueOf("--app-id", v)) { applicationId = v; return true; }
  if (arg == "--touch") { touch = true; return true; }
  if (arg == "--no-touch") { touch = false; return true; }
  if (arg == "--hover") { hoverPointer = true; return true; }
  if (arg == "--no-hover") { hoverPointer = false; return true; }
  if (arg == "--cursors") { cursors = true; return true; }
  if (arg == "--no-cursors") { cursors = false; return true; }
  if (arg == "--phone") {
    touch = true;
    hoverPointer = false;
    cursors = false;
    return true;
  }
  return false;
}

const char* DeviceProfile::usage() {
  return "  --lang=CODE        device language (default: from LANG)\n"
         "  --screen=WxH       full screen size in device pixels\n"
         "  --dpi=N            screen density\n"
         "  --os=TEXT          operating-system text\n"
         "  --app-version=V    the application's version number\n"
         "  --app-id=ID        the application's identifier\n"
         "  --touch, --no-touch, --hover, --no-hover, --cursors, --no-cursors\n"
         "  --phone            touch screen, no hover pointer, no cursors\n";
}

// For example, "pt_BR.UTF-8" is cut to "pt_BR" and gives "pt". "zh_Hant_HK" gives the language
// "zh" and the region "HANT_HK", whose first part already decides for "zh-TW".
std::string DeviceProfile::languageFromLocale(const std::string& locale) {
  // language[_territory][.codeset][@modifier]
  std::string s = locale.substr(0, locale.find_first_of(".@"));
  if (s.empty() || s == "C" || s == "POSIX") return {};
  std::string lang, region;
  auto sep = s.find_first_of("_-");
  lang = s.substr(0, sep);
  if (sep != std::string::npos) region = s.substr(sep + 1);
  lang = rt::lower(lang);
  for (auto& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (lang.empty()) return {};
  for (char c : lang)
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
  if (lang == "zh") {
    // Traditional script or its regions report "zh-TW", every other Chinese locale "zh-CN".
    std::size_t start = 0;
    // Checks the region part by part, since a script may come before the territory. An empty
    // region makes one pass with an empty part and falls through to "zh-CN".
    while (start <= region.size()) {
      std::size_t end = region.find_first_of("_-", start);
      std::string part = region.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (part == "TW" || part == "HK" || part == "MO" || part == "HANT") return "zh-TW";
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return "zh-CN";
  }
  return lang;
}

std::string DeviceProfile::effectiveLanguage() const {
  if (!language.empty()) return language;
  // The first variable that is set and not empty decides: LC_ALL=C with LANG=ko_KR.UTF-8 gives
  // "en", while an empty LC_ALL is passed over.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string code = languageFromLocale(v);
    if (!code.empty()) return code;
    // A set but neutral locale ("C") still decides: later variables do not override it.
    return "en";
  }
  return "en";
}

std::string DeviceProfile::effectiveOs() const {
  if (!os.empty()) return os;
  struct utsname u;
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release;
}

}  // namespace rt
