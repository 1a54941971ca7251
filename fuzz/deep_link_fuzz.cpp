// Deep links and the stored data items of the page commands: the deep link's idx, the stored
// "userinfo" test, and the text form setdata stores for each value of a command's data.
#include "app/DI_Razudiza.h"
#include "fuzz/FuzzTarget.h"
#include "rt/data/Json.h"
#include "vela/common/util/StrUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s = parlo::fuzz::text(data, size);
  (void)app::DI_Razudiza::deepLinkIdx(s);
  (void)app::DI_Razudiza::isQueryFragment(s);
  if (auto json = rt::parseJson(s)) {
    for (const char* f : {"idx", "stepidx", "courseidx", "pickidx", "type", "item", "refunc"})
      (void)app::DI_Razudiza::textField(*json, f);
    if (json->is_object())
      for (auto& [k, v] : json->items()) {
        const std::string stored = v.is_string() ? v.get<std::string>() : vela::StrUtil::textForm(v);
        if (k == "userinfo") (void)app::DI_Razudiza::isQueryFragment(stored);
      }
  }
  return 0;
}
