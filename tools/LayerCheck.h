#pragma once
// LayerCheck: holds the source tree to the layers the build declares. The build writes a
// manifest (layers.txt) of its third-party libraries, its modules and the order of the top
// folders; the check reads every #include line of every module's folders and reports
//   - an include of a module the including module does not reach through its DEPS (an
//     upward include when the included module sits above it),
//   - a module depending on a module in a higher top folder, or a cycle of modules,
//   - a third-party header of a library the module does not declare,
//   - a declared library or module dependency that no file of the module uses, a PUBLIC_LIBS
//     library that none of its headers includes,
//   - a listed folder that does not exist, a source folder that belongs to no module.
//
// Manifest lines (fields separated by " | ", lists by spaces):
//   order <top folder>...                     lowest first, e.g. "order rt vela app"
//   library <name> | <include prefix>...      e.g. "library pango | pango/"
//   module <name> | <dirs> | <deps> | <libs> | <public libs>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace parlo::layers {

struct Library {
  std::string name;
  std::vector<std::string> headers;  // beginnings of its include paths
};

struct Module {
  std::string name;
  std::vector<std::string> dirs, deps, libs, publicLibs;
};

struct Manifest {
  std::vector<std::string> order;
  std::vector<Library> libraries;
  std::vector<Module> modules;

  // Throws std::runtime_error on a malformed line.
  static Manifest parse(std::istream& in);
};

struct Finding {
  std::string file;  // relative to the source root; empty for findings about the manifest
  int line = 0;
  std::string message;
};

// Every finding for the tree under root, in a stable order.
std::vector<Finding> check(const Manifest& manifest, const std::filesystem::path& root);

std::string describe(const Finding& f);

}  // namespace parlo::layers
