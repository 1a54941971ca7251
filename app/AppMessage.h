#pragma once
// AppMessage: the configuration document of the service's web host: its URL table and one
// message set per language. loadInfo() fetches it; COMPLETE follows when it arrived and
// parsed, an ErrorEvent (IO_ERROR, SECURITY_ERROR, or ERROR for a document that is not
// well-formed XML or not the configuration document) otherwise.
#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "rt/core/EventDispatcher.h"
#include "rt/net/HttpRequest.h"
#include "rt/core/Connection.h"

namespace app {

struct LangFont {
  std::string lang;
  std::string langname;
  std::string langfont;
};

class AppMessage : public rt::EventDispatcher {
public:
  static AppMessage& instance();
  // A table of its own (tests; the application uses instance()).
  static std::shared_ptr<AppMessage> create();

  // Requests the document with a plain GET.
  void loadInfo(const std::string& url);
  // Takes a document's text directly; false (and nothing kept) when it is not well-formed or
  // lacks a URL table with non-empty HOST and INDEX.
  bool parse(const std::string& text, std::string* error = nullptr);
  bool loaded() const { return m_loaded; }
  // Back to the start: no document, language "en" (a new run of the application).
  void reset();

  // The message language; "kr" reads "ko", "jp" "ja", "cn", "ch" and "zh-CN" "zh-Hans",
  // "zh-TW" "zh-Hant"; other codes unchanged.
  void setLang(const std::string& code);
  const std::string& lang() const { return m_lang; }
  static std::string mapLang(const std::string& code);

  // The message in the current language, else the document's English one, else the shell's
  // built-in English text of that key, else empty.
  std::string getMsg(const std::string& key) const;
  static std::string builtInEnglish(const std::string& key);
  // The trimmed value of a URL key; none when the key is missing or its value empty.
  std::optional<std::string> getURL(const std::string& key) const;
  // The message set of a language, or none.
  std::optional<LangFont> getLangFont(const std::string& code) const;

private:
  AppMessage() = default;
  std::string msgIn(const std::string& lang, const std::string& key) const;

  std::string m_lang = "en";
  pugi::xml_document m_xml;
  bool m_loaded = false;
  rt::HttpRequestPtr m_request;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
