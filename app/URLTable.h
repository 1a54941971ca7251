#pragma once
// URLTable: the server paths of the configuration document. Every path key is prefixed with
// HOST; MEDIA_SERVER is absolute. A key that is missing or empty (or any path key while HOST
// is missing) stays empty: whatever depends on it is refused, never requested.
#include <string>
#include <vector>

namespace app {

class AppMessage;

struct URLTable {
  std::string host, index, getViewInfo, setClipping, result, imgUpload, setLogin, login, pn, recData, lms;
  std::string mediaServer;
  std::vector<std::string> missing;  // the keys that were absent, in table order

  static URLTable fromMessage(const AppMessage& msg);
};

}  // namespace app
