#pragma once
// VLBookURL: the URL rules of a book document. From the book's URL and its root's
// "data-base-url", "data-common-url" and "data-record-url" it resolves the base URL of the
// book's files, the common library's folder and the recording URL; page documents lie at
// base + "/" + their path. URLs are tested by their scheme prefix and split at their
// authority, never by searching the text, and parts are joined with exactly one "/".
#include <string>

namespace vela {

class VLBookURL {
public:
  struct Attrs {
    std::string base;    // "data-base-url"
    std::string common;  // "data-common-url"
    std::string record;  // "data-record-url"
  };
  struct Resolved {
    std::string base;
    std::string common;
    std::string record;
    std::string host;  // the host put in front of a relative base (empty when none was)
  };

  // Begins with "http://" or "https://" (the scheme in any case) and names a host.
  static bool isAbsolute(const std::string& url);
  // "scheme://authority" of an absolute URL (user info, host, port as written); empty otherwise.
  static std::string hostOf(const std::string& url);
  // a and b with one "/" between them (a's trailing and b's leading slashes dropped).
  static std::string join(const std::string& a, const std::string& b);
  // The text before the last "/" (empty when there is none).
  static std::string folderOf(const std::string& url);
  // The last "/" and what follows it (the whole text when there is no "/").
  static std::string packageName(const std::string& url);

  // The book's URLs. bookURL: the book document's URL; useXMLBase false takes the base from
  // bookURL's folder; package: the book is read from a content package (base empty, "/"
  // paths as written); hostURL: the host for a relative base when bookURL names none.
  static Resolved resolve(const std::string& bookURL, const Attrs& attrs, bool useXMLBase, bool package,
                          const std::string& hostURL);
  // The page document of an entry whose "data-base-url" is path.
  static std::string pageURL(const std::string& base, const std::string& path) { return join(base, path); }
};

}  // namespace vela
