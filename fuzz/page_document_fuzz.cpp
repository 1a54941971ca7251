// Page documents as a slot of the book downloads them in partial loading: the input is the
// document of the slot's base page, answered from the open content package (so that the slot
// builds its pages at once), with the real element classes on a headless stage. The slot is
// shown on the view box and runs a few frames (loads, layout, actions), then goes back to its
// pool with the rest of the book.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "rt/fonts/FontRegistry.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"

namespace {

constexpr const char* PAGE_URL = "/pages/p1.xml";
constexpr int FRAMES = 4;

rt::Runtime& runtime() {
  static rt::Runtime* r = [] {
    rt::setTraceEnabled(false);
    auto& reg = rt::FontRegistry::instance();
    reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    rt::RuntimeOptions o;
    o.stageWidth = 600;
    o.stageHeight = 800;
    auto* run = new rt::Runtime(o);
    vela::DelayPool::allocateDelay(&run->stage(), 30, 10);
    vela::ActionManager::initInstance(&run->stage());
    vela::ActionManager::attachToEngine();
    vela::VLContentElements::install();
    vela::Vela::installHooks();
    vela::Vela::instance().initVariable(
        {{"pageWidth", 600}, {"pageHeight", 800}, {"isDoublePage", false}, {"isOneImgTwoPage", false}});
    run->stage().addChild(vela::Vela::vbox().shared());
    return run;
  }();
  return *r;
}

// The package file of this process, written afresh for every input (the name is never
// destroyed, so that the exit handler can still remove the file).
const std::string& packagePath() {
  static const std::string& path = *new std::string([] {
    std::string p = (std::filesystem::temp_directory_path() / ("parlo-page-fuzz-" + std::to_string(::getpid()) + ".zpk")).string();
    std::atexit([] { std::filesystem::remove(packagePath()); });
    return p;
  }());
  return path;
}

bool openPackage(const std::string& page) {
  vela::zpk::Writer w;
  if (!w.open(packagePath()) || !w.addBytes(PAGE_URL, page) || !w.finish()) return false;
  return vela::VLZPKManager::instance().parse(packagePath());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rt::Runtime& run = runtime();
  if (!openPackage(parlo::fuzz::text(data, size))) std::abort();
  vela::VLConfig::isPartialLoad = true;
  auto& box = vela::Vela::vbox();
  auto body = vela::VLBody::getInstance();
  body->setBasePageURL(PAGE_URL);
  body->setQnum(1);
  box.bodys().push_back(body);
  box.setCurBody(body.get());
  run.stepFrames(FRAMES);
  (void)body->isComplete();
  (void)body->getUserInputs();
  (void)body->allActions();
  box.unload();
  vela::VLZPKManager::cleanUp();
  vela::VLConfig::isPartialLoad = false;
  return 0;
}
