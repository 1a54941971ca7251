// layer_check <layers.txt> <source root> [<library folder>]: prints every include (and, given
// the folder of the built static libraries, every link edge) that breaks the declared layers
// (see tools/LayerCheck.h) and fails when there is one.
// layer_check --write-maps <layers.txt> <source root>: rewrites the module maps the manifest
// names from the manifest.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/LayerCheck.h"

namespace {

// Handles the maps in manifest order and stops at the first file without a section, so maps before
// it are already rewritten when this returns 1. A file that cannot be opened yields empty text and
// ends up on the same path.
int writeMaps(const parlo::layers::Manifest& manifest, const std::filesystem::path& root) {
  for (const auto& map : manifest.maps) {
    const auto path = root / map.file;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const auto replaced = parlo::layers::replaceMap(text.str(), parlo::layers::moduleMap(manifest, root, map.top));
    if (!replaced) {
      std::cerr << "layer_check: " << path.string() << " has no module map section\n";
      return 1;
    }
    // The old text is fully in memory by now, which matters because opening the output stream
    // truncates the file.
    std::ofstream(path) << *replaced;
    std::cout << "wrote the module map of " << map.top << " to " << map.file << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc > 1 && std::string(argv[1]) == "--write-maps";
  // Index of the manifest path, so argc - first counts the arguments from there on: "layer_check
  // layers.txt src build" gives 4 - 1 = 3 and turns on the link check, while with --write-maps
  // exactly 2 must remain.
  const int first = write ? 2 : 1;
  if (argc - first < 2 || argc - first > (write ? 2 : 3)) {
    std::cerr << "usage: layer_check <layers.txt> <source root> [<library folder>]\n"
                 "       layer_check --write-maps <layers.txt> <source root>\n";
    return 2;
  }
  std::ifstream in(argv[first]);
  if (!in) {
    std::cerr << "layer_check: cannot read " << argv[first] << "\n";
    return 2;
  }
  // A malformed manifest line throws out of parse and ends as status 2, apart from the 1 that
  // reports findings.
  try {
    const auto manifest = parlo::layers::Manifest::parse(in);
    const std::filesystem::path root = argv[first + 1];
    if (write) return writeMaps(manifest, root);
    std::vector<parlo::layers::Finding> findings;
    if (argc - first == 3) {
      const std::filesystem::path libs = argv[first + 2];
      parlo::layers::Libraries libraries;
      for (const auto& mod : manifest.modules) {
        // Absent modules have no archive, so without this skip the read below would fail and end
        // the run.
        if (std::find(manifest.absent.begin(), manifest.absent.end(), mod.name) != manifest.absent.end()) continue;
        const auto file = libs / ("lib" + mod.name + ".a");
        auto symbols = parlo::layers::LibrarySymbols::read(file);
        // One unreadable library stops everything, since a check without its symbols would be
        // incomplete.
        if (!symbols) {
          std::cerr << "layer_check: cannot read the symbols of " << file.string() << " (is it built?)\n";
          return 2;
        }
        libraries.emplace(mod.name, std::move(*symbols));
      }
      findings = parlo::layers::check(manifest, root, libraries);
    } else {
      findings = parlo::layers::check(manifest, root);
    }
    for (const auto& f : findings) std::cout << parlo::layers::describe(f) << "\n";
    // Status 1 means the check ran and found something.
    if (!findings.empty()) {
      std::cout << findings.size() << " layer fault(s)\n";
      return 1;
    }
    std::cout << manifest.modules.size() << " modules, every include"
              << (argc - first == 3 ? " and link" : "") << " points down its layers\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "layer_check: " << e.what() << "\n";
    return 2;
  }
}
