// Motion paths in their text form: PathSegment::parseData and PathGroup::parseStr, then the
// group's own encoding, simplification and drawing.
#include "fuzz/FuzzTarget.h"
#include "rt/display/Graphics.h"
#include "vela/common/draw/PathGroup.h"
#include "vela/common/draw/PathSegment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s = parlo::fuzz::text(data, size);
  (void)vela::PathSegment::parseBase36(s);
  if (auto seg = vela::PathSegment::parseData(s)) (void)vela::PathSegment::parseData(s, &*seg);
  for (bool fit : {false, true}) {
    auto group = vela::PathGroup::parseStr(s, fit);
    if (!group || group->segments().size() > 4096) continue;
    (void)group->encode(fit);
    auto copy = group->clone();
    copy->simplify();
    rt::Graphics g;
    copy->draw(&g, fit);
  }
  return 0;
}
