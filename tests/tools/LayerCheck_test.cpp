/*
 * Tests the layer checker on small source trees written to the temporary folder. A case starts
 * from a tree and manifest that agree, changes a file or a manifest line, and compares the
 * described findings with the expected text. Library cases use symbol sets made by hand, while one
 * test reads a built archive through nm. Further tests cover the owner of a demangled symbol, the
 * module table kept in a README, and manifests that must not parse.
 */
#include "tools/LayerCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// The fields after a module's name are its paths, its dependencies, the libraries it links
// privately and those it exports. App.cpp may include rt/core/Core.h although app lists only
// vela_common, because the chain vela_common, rt_display, rt_core reaches it. Cases edit this text
// by exact match, so its spacing matters, even the double blanks of empty fields.
const std::string kManifest =
    "order rt vela app\n"
    "library threads | thread\n"
    "library cairo | cairo\n"
    "module rt_core | rt/core |  | threads | \n"
    "module rt_display | rt/display | rt_core |  | cairo\n"
    "module rt_net | rt/net | rt_core |  | \n"
    "module vela_common | vela/common | rt_display |  | \n"
    "module app | app | vela_common |  | \n";

// The name also becomes part of a folder name, so it must be valid in one. The expected text is a
// whole finding with its line number: the second line of Core.h gives "rt/core/Core.h:2".
struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // added or replaced
  std::vector<std::pair<std::string, std::string>> manifestEdits;  // text replaced in the manifest
  std::string expected;  // one finding, as described; empty: none
  Libraries libraries = {};  // given: the link edges are checked too
};

// Writes the edited tree to disk, checks it against the edited manifest and returns the findings
// as text, in the order check gives them.
std::vector<std::string> runCase(const Case& c) {
  const fs::path root = fs::path(::testing::TempDir()) / ("layercheck_" + std::string(c.name));
  fs::remove_all(root);
  auto files = kTree;
  // A file is replaced whole, so a case must repeat the includes it still needs. The cycle case
  // keeps <thread> in Core.cpp, or rt_core would also be reported for linking threads without
  // using it.
  for (const auto& [p, text] : c.files) files[p] = text;
  for (const auto& [p, text] : files) {
    fs::create_directories((root / p).parent_path());
    std::ofstream(root / p) << text;
  }
  std::string manifest = kManifest;
  for (const auto& [from, to] : c.manifestEdits) {
    // Each edit changes the first match in the text left by the edits before it. A missing match
    // fails the case, which would otherwise run on an unedited manifest, and the test below it
    // keeps replace from throwing on npos.
    const auto at = manifest.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) manifest.replace(at, from.size(), to);
  }
  std::istringstream in(manifest);
  std::vector<std::string> out;
  const Manifest parsed = Manifest::parse(in);
  // Without libraries only the sources and the manifest are checked, so include cases need no
  // symbols.
  for (const auto& f : c.libraries.empty() ? check(parsed, root) : check(parsed, root, c.libraries))
    out.push_back(describe(f));
  fs::remove_all(root);
  return out;
}

// An upper module's class that lives in vela/common's folder.
const std::map<std::string, std::string> kRoot = {
    {"vela/common/Root.h", "#pragma once\n#include \"vela/common/Util.h\"\n"},
    {"vela/common/Root.cpp", "#include \"vela/common/Root.h\"\n"},
};
// The path names a file stem, not a folder: Root.h and Root.cpp go to vela_root while the rest of
// vela/common stays with vela_common. Cases insert this line by putting it in front of "module app
// |".
const std::string kRootModule = "module vela_root | vela/common/Root | vela_common |  | \n";

// Covers includes, libraries, dependencies and folders in turn. Inside rt, rt_core including a
// header of rt_display, which depends on it, is an upward include; between rt_net and rt_display
// there is no dependency either way, so the include is reported as undeclared instead. A case that
// alters a dependency also alters an include where needed, as dependency_above does, so that the
// new dependency is used.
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
         // Util.cpp lies in the same folder as Root.h but is not claimed, so it still belongs to
         // vela_common, and its include reaches up to vela_root.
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

// The libraries of kManifest's modules, each defining one symbol of its own; edits add more.
Libraries libraries(std::map<std::string, LibrarySymbols> edits = {}) {
  Libraries libs;
  // Every module gets an entry, even with no symbols. The map is therefore never empty, which
  // runCase would take as a request to leave the link edges out.
  for (const char* m : {"rt_core", "rt_display", "rt_net", "vela_common", "app"}) libs[m] = {};
  libs["rt_core"].defined = {"_ZN2rt4Core5startEv"};
  libs["rt_display"].defined = {"_ZN2rt4View4drawEv"};
  for (auto& [m, s] : edits) {
    // Edits add to the defaults: in links_up, rt_core still defines rt::Core::start() while it
    // gains an undefined rt::View::draw().
    libs[m].defined.insert(s.defined.begin(), s.defined.end());
    libs[m].weak.insert(s.weak.begin(), s.weak.end());
    libs[m].undefined.insert(s.undefined.begin(), s.undefined.end());
  }
  return libs;
}

TEST(LayerCheck, HoldsTheLibrariesToTheDeclaredLayers) {
  // rt/core declares a class; a module above it may use it, not define its members.
  const std::map<std::string, std::string> runtime = {
      {"rt/core/Runtime.h", "#pragma once\nnamespace rt {\nclass Runtime;  // ahead\nclass Runtime final {\n public:\n  void stage();\n};\n}\n"}};
  // Each set of braces lists defined, weak and undefined symbols, in that order. In links_clean,
  // app may use rt::Core::start() of rt_core through its chain of dependencies, and malloc, which
  // none of these libraries defines, gives no finding. The two last cases place the same symbol,
  // rt::Runtime::stage(), in different libraries: it is a finding in rt_display but not in
  // rt_core, whose header declares the class.
  const std::vector<Case> cases = {
      {"links_clean",
       {},
       {},
       "",
       libraries({{"vela_common", {{}, {}, {"_ZN2rt4View4drawEv", "_ZN2rt4Core5startEv", "malloc"}}},
                  {"app", {{}, {}, {"_ZN2rt4Core5startEv"}}}})},
      {"links_up",
       {},
       {},
       "module rt_core links rt::View::draw() from rt_display, which is above it",
       libraries({{"rt_core", {{}, {}, {"_ZN2rt4View4drawEv"}}}})},
      {"links_sibling",
       {},
       {},
       "module rt_net links rt::View::draw() from rt_display, which it does not depend on",
       libraries({{"rt_net", {{}, {}, {"_ZN2rt4View4drawEv"}}}})},
      // Only a weak copy above (an inline function it did not emit itself) is an edge too.
      {"links_weak_only",
       {},
       {},
       "module rt_core links rt::View::size() from rt_display, which is above it",
       libraries({{"rt_core", {{}, {}, {"_ZN2rt4View4sizeEv"}}}, {"rt_display", {{}, {"_ZN2rt4View4sizeEv"}, {}}}})},
      {"defines_a_lower_class",
       runtime,
       {},
       "module rt_display defines rt::Runtime::stage(), of rt::Runtime, which rt_core declares: define it there",
       libraries({{"rt_display", {{"_ZN2rt7Runtime5stageEv"}, {}, {}}}})},
      {"defines_its_own_class", runtime, {}, "", libraries({{"rt_core", {{"_ZN2rt7Runtime5stageEv"}, {}, {}}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = runCase(c);
    if (c.expected.empty()) {
      EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
    } else {
      // The whole list is compared, so a second finding fails the case too.
      EXPECT_EQ(found, std::vector<std::string>{c.expected});
    }
  }
}

TEST(LayerCheck, ReadsWhatALibraryDefinesAndLeavesUndefined) {
  std::istringstream nm(
      "liba.a[one.o]:\n"
      "_ZN2rt4Core5startEv T 0 10\n"
      "_ZN2rt4View4drawEv U\n"
      "_ZN2rt4Core4stopEv U\n"
      "_ZN2rt4Core4nameEv W 0 4\n"
      "__cxa_pure_virtual w\n"
      "\n"
      "liba.a[two.o]:\n"
      "_ZN2rt4Core4stopEv T 20 8\n"
      "_ZN2rt4Core5countE B 0 4\n"
      "_ZN2rt4Core4nameEv U\n");
  // The members of an archive are merged: Core::stop is undefined in one.o but defined in two.o,
  // so it counts as defined, and Core::name, weak in one.o, also drops out of the undefined set.
  // View::draw has no definition in either and stays. Data (B) counts as defined, and the
  // undefined weak reference (w) lands in no set.
  const auto s = LibrarySymbols::parseNm(nm);
  EXPECT_EQ(s.defined, (std::set<std::string>{"_ZN2rt4Core5startEv", "_ZN2rt4Core4stopEv", "_ZN2rt4Core5countE"}));
  EXPECT_EQ(s.weak, (std::set<std::string>{"_ZN2rt4Core4nameEv"}));
  EXPECT_EQ(s.undefined, (std::set<std::string>{"_ZN2rt4View4drawEv"}));

  // A library of this build, through nm.
  const auto core = LibrarySymbols::read(fs::path(PARLO_BINARY_DIR) / "librt_core.a");
  // The test needs librt_core.a to be built first; stopping here keeps the next line from
  // dereferencing an empty result.
  ASSERT_TRUE(core);
  EXPECT_TRUE(core->defined.count("_ZN2rt7Runtime7advanceEd"));
  EXPECT_FALSE(LibrarySymbols::read(fs::path(PARLO_BINARY_DIR) / "libno_such_module.a"));
}

// The owner is what precedes the last name of the symbol, once a leading description or return
// type is dropped. Blanks and colons inside template arguments do not split it, so
// rt::Pool<vela::Item, 4> stays whole. A lambda belongs to the class of its enclosing function, a
// free function gives its namespace, and a global one gives an empty text.
TEST(LayerCheck, NamesTheClassASymbolBelongsTo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rt::Runtime::stage()", "rt::Runtime"},
      {"vtable for rt::Stage", "rt::Stage"},
      {"typeinfo for rt::Stage", "rt::Stage"},
      {"non-virtual thunk to rt::Sprite::hitTest(double, double) const", "rt::Sprite"},
      {"std::shared_ptr<rt::Stage> rt::Runtime::stagePtr<rt::Stage>()", "rt::Runtime"},
      {"rt::Runtime::stage()::{lambda()#1}::operator()() const", "rt::Runtime"},
      {"rt::Point::operator==(rt::Point const&) const", "rt::Point"},
      {"rt::Pool<vela::Item, 4>::take(int)", "rt::Pool<vela::Item, 4>"},
      {"rt::Trace::s_level", "rt::Trace"},
      {"rt::getTimer()", "rt"},
      {"main", ""},
  };
  for (const auto& [symbol, owner] : cases) EXPECT_EQ(ownerOf(symbol), owner) << symbol;
  EXPECT_EQ(demangle("_ZN2rt7Runtime5stageEv"), "rt::Runtime::stage()");
  // A name that is not mangled comes back unchanged, so C symbols can pass through as well.
  EXPECT_EQ(demangle("malloc"), "malloc");
}

// The manifest of kManifest with an engine module declared before the module it uses and a
// class claimed out of a lower module's folder.
const std::string kMapManifest = kManifest + kRootModule +
                                 "module vela_late | vela/late | vela_root |  | \n"
                                 "map vela/README.md | vela\n";

TEST(LayerCheck, KeepsTheModuleMapToTheManifest) {
  const fs::path root = fs::path(::testing::TempDir()) / "layercheck_map";
  // A failed ASSERT leaves the test before the removal at its end, so an earlier run may have left
  // files here.
  fs::remove_all(root);
  auto files = kTree;
  for (const auto& [p, text] : kRoot) files[p] = text;
  files["vela/late/Late.h"] = "#pragma once\n#include \"vela/common/Root.h\"\n";
  for (const auto& [p, text] : files) {
    fs::create_directories((root / p).parent_path());
    std::ofstream(root / p) << text;
  }
  std::istringstream in(kMapManifest);
  const Manifest manifest = Manifest::parse(in);
  ASSERT_EQ(manifest.maps.size(), 1u);
  // Only vela's modules get rows. The one dependency of vela_common lies in rt, hence "runtime
  // only", and vela_root, which claims a class but no folder, has an empty folders cell.
  const std::string map = moduleMap(manifest, root, "vela");
  // Layer order, the folders, the claimed class with the module of its folder; rt stays out.
  EXPECT_EQ(map, std::string(kMapBegin) +
                     "\n\n| layer | module | folders | classes claimed out of another module's folder | depends on (vela) |\n"
                     "|---|---|---|---|---|\n"
                     "| 1 | `vela_common` | `vela/common` |  | runtime only |\n"
                     "| 2 | `vela_root` |  | `Root` (vela/common, of `vela_common`) | `vela_common` |\n"
                     "| 3 | `vela_late` | `vela/late` |  | `vela_root` |\n"
                     "\n" + kMapEnd);

  // Checks the tree again on each call, so every expectation below sees the README as last
  // written.
  auto findings = [&] {
    std::vector<std::string> out;
    for (const auto& f : check(manifest, root)) out.push_back(describe(f));
    return out;
  };
  EXPECT_EQ(findings(), std::vector<std::string>{"vela/README.md: the module map of vela is missing"});
  const std::string intro = "# The engine\n\nModules:\n\n";
  std::ofstream(root / "vela/README.md") << intro << "no table\n";
  EXPECT_EQ(findings(), std::vector<std::string>{std::string("vela/README.md: has no module map section (") +
                                                  kMapBegin + " ... " + kMapEnd + ")"});
  // Both markers are present, but the table between them has a single shortened row, so the
  // section is found and reported as different.
  std::ofstream(root / "vela/README.md") << intro << kMapBegin << "\n| 1 | `vela_common` |\n" << kMapEnd << "\nmore\n";
  EXPECT_EQ(findings(), std::vector<std::string>{"vela/README.md: the module map differs from layers.txt: rewrite it "
                                                  "with layer_check --write-maps <layers.txt> <source root>"});
  // Rewritten, the text around the table stays.
  std::ifstream stale(root / "vela/README.md");
  std::stringstream text;
  text << stale.rdbuf();
  // The new map brings its own markers, so the old section is replaced from the first marker to
  // the last, and neither marker ends up doubled.
  const auto rewritten = replaceMap(text.str(), map);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(*rewritten, intro + map + "\nmore\n");
  std::ofstream(root / "vela/README.md") << *rewritten;
  EXPECT_TRUE(findings().empty()) << ::testing::PrintToString(findings());
  fs::remove_all(root);
}

TEST(LayerCheck, RejectsAMalformedManifest) {
  // In turn: a module without its fields, a library with two names, an unknown keyword, a map
  // without its layer, and a map with two files.
  for (const char* text : {"module only_a_name\n", "library a b | x\n", "layers rt vela\n", "map a.md\n",
                           "map a.md b.md | vela\n"}) {
    std::istringstream in(text);
    EXPECT_THROW(Manifest::parse(in), std::runtime_error) << text;
  }
}

}  // namespace
