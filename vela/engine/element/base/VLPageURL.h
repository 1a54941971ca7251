#pragma once
// VLPageURL: the URL rules of a page. A page's base URL comes from its "data-base-url" and
// the book's base URL; a content URL resolves against the page's base (its "assets" folder)
// or the common library. Only what the engine may load comes out: http and https URLs with a
// host, streaming (rtmp, rtmps) addresses, entries of the open content package (named exactly,
// "//assets/..." included, never with "." or ".." segments), and file URLs inside the engine's
// own temporary folder. Outside package mode a path beginning with one "/" is the book host's,
// never a local file. Anything else resolves to the empty text.
#include <string>

namespace vela {

class VLPageURL {
public:
  static constexpr const char* ASSETS = "assets";
  static constexpr const char* COMMON_PREFIX = "/zeto-common_lib_url/";

  // The page's base URL from its "data-base-url" value.
  static std::string pageBase(const std::string& value);
  // The page's common-library URL from its "data-common-url" value.
  static std::string pageCommon(const std::string& value);
  // The absolute form of a content URL for a page with these base and common URLs; empty
  // when the result is not something the engine may load.
  static std::string resolve(const std::string& url, const std::string& base, const std::string& common);
  // Whether the engine may load the URL as it is.
  static bool allowed(const std::string& url);
  // The book's host ("https://host:port"): from the book's base URL, else the engine's host.
  static std::string bookHost();

private:
  static std::string bookInfo(const char* key);
  // A path beginning with one "/" put on the book's host (outside package mode).
  static std::string onHost(const std::string& path);
};

}  // namespace vela
