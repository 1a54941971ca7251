// rt::parseJson, then the writer over whatever it accepted.
#include "fuzz/FuzzTarget.h"
#include "rt/data/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s = parlo::fuzz::text(data, size);
  rt::JsonError error;
  if (auto json = rt::parseJson(s, &error)) {
    const std::string compact = rt::jsonDump(*json);
    (void)rt::jsonDump(*json, 2);
    // What was written reads back.
    if (!rt::parseJson(compact)) __builtin_trap();
  }
  rt::JsonParseOptions shallow;
  shallow.maxDepth = 4;
  (void)rt::parseJson(s, nullptr, shallow);
  return 0;
}
