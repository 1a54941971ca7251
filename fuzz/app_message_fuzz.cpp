// The configuration document: AppMessage::parse and the reads the shell makes of it.
#include "app/AppMessage.h"
#include "fuzz/FuzzTarget.h"

// Parses the input as a configuration message and, if that succeeds, looks up URLs, fonts and
// texts on it under several languages.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto msg = app::AppMessage::create();
  std::string error;
  if (!msg->parse(parlo::fuzz::text(data, size), &error)) return 0;
  for (const char* key : {"HOST", "INDEX", "GET_VIEW_INFO", "SET_CLIPPING", "RESULT", "IMG_UPLOAD", "LMS", "MEDIA"})
    (void)msg->getURL(key);
  for (const char* lang : {"en", "kr", "jp", "cn", "zh-TW", "xx"}) {
    // The language is switched first because the font lookup reads it back through lang().
    msg->setLang(lang);
    (void)msg->getLangFont(msg->lang());
    (void)msg->getMsg("hv_loading_pick_info");
    (void)msg->getMsg("");
  }
  return 0;
}
