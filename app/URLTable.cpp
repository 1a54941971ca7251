/*
 * Builds the table of server addresses from the parsed configuration message, joining host and
 * path as plain text with no slash added, and collects the keys it could not find so that they are
 * traced together at the end.
 */
#include "app/URLTable.h"

#include "app/AppMessage.h"
#include "rt/core/Trace.h"

namespace app {

URLTable URLTable::fromMessage(const AppMessage& msg) {
  URLTable t;
  auto host = msg.getURL("HOST");
  if (host) t.host = *host;
  else t.missing.push_back("HOST");
  struct Slot { const char* key; std::string URLTable::*field; };
  const Slot slots[] = {{"INDEX", &URLTable::index},         {"GET_VIEW_INFO", &URLTable::getViewInfo},
                        {"SET_CLIPPING", &URLTable::setClipping}, {"RESULT", &URLTable::result},
                        {"IMG_UPLOAD", &URLTable::imgUpload},  {"SET_LOGIN", &URLTable::setLogin},
                        {"LOGIN", &URLTable::login},           {"PN", &URLTable::pn},
                        {"REC_DATA", &URLTable::recData},      {"LMS", &URLTable::lms}};
  // A path found while HOST is missing is not listed itself: only HOST goes into missing, and the
  // field stays empty.
  for (const Slot& s : slots) {
    auto path = msg.getURL(s.key);
    if (path && host) t.*(s.field) = *host + *path;
    else if (!path) t.missing.push_back(s.key);
  }
  if (auto media = msg.getURL("MEDIA_SERVER")) t.mediaServer = *media;
  else t.missing.push_back("MEDIA_SERVER");
  for (const auto& k : t.missing) rt::trace("configuration document: URL key ", k, " is missing; it stays unset");
  return t;
}

}  // namespace app
