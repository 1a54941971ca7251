#pragma once
// The web pages' command protocol: command URLs, their data, the answers sent back as
// "javascript:" calls, and the origin test that decides which pages may issue commands.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct WebCommand {
  bool isCommand = false;  // the location holds the command marker: its navigation is cancelled
  bool valid = false;      // a command name could be read
  std::string name;
  std::string dataText;    // after the data marker (still encoded); empty when there is none

  // Reads a location: the name runs from the first command marker up to the next "/";
  // the data is what follows the first data marker at or after that "/".
  static WebCommand parse(const std::string& location, const std::string& commandSpliter = "/2mgr/",
                          const std::string& dataSpliter = "?data=");
  // Decodes the data text twice (as a URI component, then as a URI); none on a bad escape.
  static std::optional<std::string> decodeData(const std::string& dataText);
};

struct WebOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case
  int port = 0;        // the scheme's default when the URL names none

  // The origin of an http or https URL, read by the parser the fetch uses (host in lower
  // case); none for every other URL, a malformed one, and one with user info, a backslash
  // in its authority or an IPv6 zone.
  static std::optional<WebOrigin> of(const std::string& url);
  bool operator==(const WebOrigin& o) const { return scheme == o.scheme && host == o.host && port == o.port; }
  static bool same(const std::string& a, const std::string& b);
};

struct WebScript {
  // A JavaScript string literal in single quotes: ASCII letters, digits and the blank as they
  // are, every other UTF-16 code unit as \uXXXX.
  static std::string stringLiteral(const std::string& utf8);
  // A callback name a page may give: dotted identifiers of letters, digits, "_" and "$",
  // none starting with a digit.
  static bool isCallbackName(const std::string& name);
  // "javascript:f('a','b');" ("javascript:f();" without arguments); none for a bad name.
  static std::optional<std::string> call(const std::string& functionName, const std::vector<std::string>& args = {});
};

}  // namespace app
