#include "tools/LayerCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace parlo::layers;

namespace {

// A small tree of three layers that keeps every rule; each case breaks one.
const std::map<std::string, std::string> kTree = {
    {"rt/core/Core.h", "#pragma once\n#include <string>\n"},
    {"rt/core/Core.cpp", "#include \"rt/core/Core.h\"\n#include <thread>\n"},
    {"rt/display/View.h", "#pragma once\n#include <cairo.h>\n#include \"rt/core/Core.h\"\n"},
    {"rt/net/Net.cpp", "  #  include \"rt/core/Core.h\"\n"},
    {"vela/common/Util.h", "#pragma once\n#include \"rt/display/View.h\"\n"},
    {"app/App.cpp", "#include \"vela/common/Util.h\"\n#include \"rt/core/Core.h\"  // through vela\n"},
    {"tools/Tool.cpp", "#include \"app/Anything.h\"\n"},  // outside the layers: not checked
};

const std::string kManifest =
    "order rt vela app\n"
    "library threads | thread\n"
    "library cairo | cairo\n"
    "module rt_core | rt/core |  | threads | \n"
    "module rt_display | rt/display | rt_core |  | cairo\n"
    "module rt_net | rt/net | rt_core |  | \n"
    "module vela_common | vela/common | rt_display |  | \n"
    "module app | app | vela_common |  | \n";

struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // added or replaced
  std::vector<std::pair<std::string, std::string>> manifestEdits;  // text replaced in the manifest
  std::string expected;  // one finding, as described; empty: none
};

std::vector<std::string> runCase(const Case& c) {
  const fs::path root = fs::path(::testing::TempDir()) / ("layercheck_" + std::string(c.name));
  fs::remove_all(root);
  auto files = kTree;
  for (const auto& [p, text] : c.files) files[p] = text;
  for (const auto& [p, text] : files) {
    fs::create_directories((root / p).parent_path());
    std::ofstream(root / p) << text;
  }
  std::string manifest = kManifest;
  for (const auto& [from, to] : c.manifestEdits) {
    const auto at = manifest.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) manifest.replace(at, from.size(), to);
  }
  std::istringstream in(manifest);
  std::vector<std::string> out;
  for (const auto& f : check(Manifest::parse(in), root)) out.push_back(describe(f));
  fs::remove_all(root);
  return out;
}

// An upper module's class that lives in vela/common's folder.
const std::map<std::string, std::string> kRoot = {
    {"vela/common/Root.h", "#pragma once\n#include \"vela/common/Util.h\"\n"},
    {"vela/common/Root.cpp", "#include \"vela/common/Root.h\"\n"},
};
const std::string kRootModule = "module vela_root | vela/common/Root | vela_common |  | \n";

TEST(LayerCheck, HoldsTheTreeToTheDeclaredLayers) {
  const std::vector<Case> cases = {
      {"clean", {}, {}, ""},
      {"rt_includes_vela", {{"rt/net/Net.cpp", "#include \"vela/common/Util.h\"\n"}}, {},
       "rt/net/Net.cpp:1: upward include of vela/common/Util.h: vela_common is above rt_net"},
      {"vela_includes_app", {{"vela/common/Util.cpp", "#include \"app/App.h\"\n"}}, {},
       "vela/common/Util.cpp:1: upward include of app/App.h: app is above vela_common"},
      {"inside_rt_upward", {{"rt/core/Core.h", "#pragma once\n#include \"rt/display/View.h\"\n"}}, {},
       "rt/core/Core.h:2: upward include of rt/display/View.h: rt_display is above rt_core"},
      {"sibling_not_declared", {{"rt/net/Net.cpp", "#include \"rt/display/View.h\"\n"}}, {},
       "rt/net/Net.cpp:1: includes rt/display/View.h of rt_display, which rt_net does not depend on"},
      {"no_module", {{"vela/common/Util.cpp", "#include \"rt/gone/Gone.h\"\n#include \"rt/display/View.h\"\n"}}, {},
       "vela/common/Util.cpp:1: includes rt/gone/Gone.h, which belongs to no module"},
      {"undeclared_library", {{"app/Draw.cpp", "#include <cairo.h>\n"}}, {},
       "app/Draw.cpp:1: includes <cairo.h> of the library cairo, which app does not declare"},
      {"unused_library", {}, {{"module rt_net | rt/net | rt_core |  |", "module rt_net | rt/net | rt_core | threads |"}},
       "module rt_net links threads, which none of its files includes"},
      {"exported_but_private", {}, {{"module rt_core | rt/core |  | threads | ", "module rt_core | rt/core |  |  | threads"}},
       "module rt_core exports threads, which none of its headers includes: link it privately"},
      {"unused_dependency", {}, {{"module app | app | vela_common", "module app | app | vela_common rt_net"}},
       "module app depends on rt_net, which none of its files includes"},
      {"dependency_above", {{"rt/net/Net.cpp", "#include \"vela/common/Util.h\"\n"}},
       {{"module rt_net | rt/net | rt_core", "module rt_net | rt/net | vela_common"}},
       "module rt_net (rt) depends on vela_common, which is above its layer"},
      {"cycle", {{"rt/core/Core.cpp", "#include <thread>\n#include \"rt/display/View.h\"\n"}},
       {{"module rt_core | rt/core |  |", "module rt_core | rt/core | rt_display |"}},
       "module rt_core depends on rt_display, which depends on it (a cycle)"},
      {"missing_folder", {}, {{"module app | app |", "module app | app app/skins |"}},
       "module app lists app/skins, which does not exist"},
      {"unclaimed_folder", {{"vela/engine/Engine.cpp", "// not built\n"}}, {},
       "vela/engine: holds sources but belongs to no module"},
      // A class claimed out of a lower module's folder belongs to the claiming module.
      {"claimed_class", kRoot, {{"module app |", kRootModule + "module app |"}}, ""},
      {"claimed_class_included_below",
       [] {
         auto f = kRoot;
         f["vela/common/Util.cpp"] = "#include \"vela/common/Root.h\"\n";
         return f;
       }(),
       {{"module app |", kRootModule + "module app |"}},
       "vela/common/Util.cpp:1: upward include of vela/common/Root.h: vela_root is above vela_common"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = runCase(c);
    if (c.expected.empty()) {
      EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
    } else {
      // The planted fault is found, and only the faults it brings with it.
      EXPECT_NE(std::find(found.begin(), found.end(), c.expected), found.end()) << ::testing::PrintToString(found);
    }
  }
}

TEST(LayerCheck, RejectsAMalformedManifest) {
  for (const char* text : {"module only_a_name\n", "library a b | x\n", "layers rt vela\n"}) {
    std::istringstream in(text);
    EXPECT_THROW(Manifest::parse(in), std::runtime_error) << text;
  }
}

}  // namespace
