/*
 * Fetches the configuration XML over HTTP, checks it, and answers look-ups of messages, fonts and
 * addresses from it. loadInfo() starts a request whose completion handler passes the body to
 * parse(); an accepted document replaces the one held, and the outcome goes out again as an event
 * of this object. Look-ups walk the held XML at the time of the call, so their answers change as
 * soon as a new document is taken. Messages fall back to a text table compiled in here and can be
 * asked for before a document has arrived.
 */
#include "app/AppMessage.h"

#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"

namespace app {
namespace {

std::string textOf(const pugi::xml_node& n) { return rt::trim(n.child_value()); }

// The shell's own English texts, for messages shown before (or without) a document that
// holds them.
const std::pair<const char*, const char*> kBuiltInEnglish[] = {
    {"msg_confirm", "OK"},
    {"msg_cancel", "Cancel"},
    {"msg_app_exit", "Are you sure you want to close the app?"},
    {"msg_need_mic_permission", "Allow \"Parlo\" to use a microphone."},
    {"msg_need_file_permission", "Allow \"Parlo\" to access external files."},
    {"tandem_nostudyinfo", "Not found"},
    {"tandem_rec_error1", "Your voice has not been recorded. Please try again."},
    {"tandem_rec_error2", "Your recording has not been uploaded. Please try again."},
    {"tandem_lms_error", "Your study record has not been saved. Please try again."},
    {"msg_retry", "Retry"},
    {"tandem_cant_book_load", "Unable to load Today's Pick"},
    {"tandem_copy_vocudata", "Copying the data for voice recognition\u2026"},
    {"hv_delete_clip_all", "All the clipped pages are deleted."},
    {"hv_exit_study", "Are you sure you want to close Today's Pick?"},
    {"hv_loading_pick_info", "Loading\u2026"},
    {"hv_need_login", "Please log in."},
    {"hv_btn_prev", "Previous"},
    {"hv_btn_next", "Next"},
    {"hv_btn_clip", "Clip"}};

}  // namespace

// Created on the first call. It is held by a shared_ptr although callers get a reference, because
// weak_from_this() in loadInfo() yields an empty pointer for an object that no shared_ptr owns.
AppMessage& AppMessage::instance() {
  static std::shared_ptr<AppMessage> s = create();
  return *s;
}

std::shared_ptr<AppMessage> AppMessage::create() { return std::shared_ptr<AppMessage>(new AppMessage()); }

void AppMessage::loadInfo(const std::string& url) {
  // The handler below reads the body through m_request, whichever request that is by then, so an
  // earlier transfer is closed before the pointer moves on.
  if (m_request) m_request->close();
  m_request = rt::HttpRequest::create();
  // The handler is kept by a connection in m_conns; a strong pointer in it would make the object
  // own itself. Locking it inside keeps the object alive while listeners run.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  auto onDone = [this, self](rt::Event& e) {
    auto keep = self.lock();
    if (!keep) return;
    if (e.type() == rt::Event::COMPLETE) {
      std::string err;
      if (parse(m_request->data(), &err)) {
        rt::Event done(rt::Event::COMPLETE);
        dispatchEvent(done);
      } else {
        rt::trace("AppMessage: the configuration document is not well-formed: ", err);
        rt::ErrorEvent bad(rt::ErrorEvent::ERROR, "configuration document is not well-formed: " + err, -1);
        dispatchEvent(bad);
      }
      return;
    }
    auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
    rt::ErrorEvent out(e.type(), ee ? ee->text : std::string(), ee ? ee->errorID : 0);
    dispatchEvent(out);
  };
  m_conns += m_request->addEventListener(rt::Event::COMPLETE, onDone);
  m_conns += m_request->addEventListener(rt::ErrorEvent::IO_ERROR, onDone);
  m_conns += m_request->addEventListener(rt::ErrorEvent::SECURITY_ERROR, onDone);
  m_request->load(rt::URLRequest(url));
}

bool AppMessage::parse(const std::string& text, std::string* error) {
  rt::XmlError why;
  auto doc = rt::parseXmlDocument(text, &why);
  if (!doc) {
    if (error) *error = why.message;
    return false;
  }
  // Well-formed is not enough: a proxy's or a portal's page, or a document without the host
  // and the index page, cannot start the application.
  pugi::xml_node urls = doc->document_element().child("URL");
  if (!urls || textOf(urls.child("HOST")).empty() || textOf(urls.child("INDEX")).empty()) {
    if (error) *error = "not the configuration document (no URL table with HOST and INDEX)";
    return false;
  }
  // Copies the tree into m_xml. This comes after the checks, so a refused document leaves the
  // previous one, and m_loaded, as they were.
  m_xml.reset(*doc);
  m_loaded = true;
  return true;
}

void AppMessage::reset() {
  if (m_request) m_request->close();
  m_request.reset();
  m_xml.reset();
  m_loaded = false;
  m_lang = "en";
}

std::string AppMessage::mapLang(const std::string& code) {
  if (code == "kr") return "ko";
  if (code == "jp") return "ja";
  if (code == "cn" || code == "ch" || code == "zh-CN") return "zh-Hans";
  if (code == "zh-TW") return "zh-Hant";
  return code;
}

void AppMessage::setLang(const std::string& code) { m_lang = mapLang(code); }

// The key is the name of an element inside the language's Msg set. The first set with that
// language decides: if it lacks the key, the answer is empty even if a later set of the same
// language has it.
std::string AppMessage::msgIn(const std::string& lang, const std::string& key) const {
  if (key.empty()) return {};
  for (pugi::xml_node m : m_xml.document_element().children("Msg"))
    if (m.attribute("lang").value() == lang) return textOf(m.child(key.c_str()));
  return {};
}

// A text that is blank after trimming counts as missing. With language "ja", a blank msg_retry in
// the "ja" set and none in the "en" set, the result is the built-in "Retry".
std::string AppMessage::getMsg(const std::string& key) const {
  std::string s = msgIn(m_lang, key);
  if (s.empty()) s = msgIn("en", key);
  if (s.empty()) s = builtInEnglish(key);
  return s;
}

std::string AppMessage::builtInEnglish(const std::string& key) {
  for (const auto& [k, text] : kBuiltInEnglish)
    if (key == k) return text;
  return {};
}

std::optional<std::string> AppMessage::getURL(const std::string& key) const {
  if (key.empty()) return std::nullopt;
  std::string v = textOf(m_xml.document_element().child("URL").child(key.c_str()));
  if (v.empty()) return std::nullopt;
  return v;
}

// The code is compared as given, without mapLang(): "kr" does not find a set marked "ko".
std::optional<LangFont> AppMessage::getLangFont(const std::string& code) const {
  for (pugi::xml_node m : m_xml.document_element().children("Msg"))
    if (m.attribute("lang").value() == code)
      return LangFont{code, m.attribute("langname").value(), m.attribute("langfont").value()};
  return std::nullopt;
}

}  // namespace app
