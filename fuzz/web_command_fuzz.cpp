// Command URLs from the web pages: the command and its data, the origin test, the answers.
// Input: the location, then (after a newline) a second URL for the origin comparison.
#include "app/view/WebCommand.h"
#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [location, other] = parlo::fuzz::split(parlo::fuzz::text(data, size));
  const app::WebCommand cmd = app::WebCommand::parse(location);
  if (cmd.valid) (void)app::WebCommand::decodeData(cmd.dataText);
  (void)app::WebCommand::decodeData(location);
  (void)app::WebOrigin::of(location);
  (void)app::WebOrigin::same(location, other);
  (void)app::WebScript::stringLiteral(location);
  (void)app::WebScript::isCallbackName(cmd.name);
  (void)app::WebScript::call(cmd.valid ? cmd.name : location, {other, location});
  return 0;
}
