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
//   - a listed folder that does not exist, a source folder that belongs to no module,
//   - a module map (a README's table of a top folder's modules) that differs from the manifest.
// Given the built static libraries, it also reads the link edges the includes cannot show:
//   - a symbol a library leaves undefined that only modules it does not reach define,
//   - a module that defines members of a class declared in another module's header (a lower
//     module's function implemented above it is an upward edge for every caller).
//
// Manifest lines (fields separated by " | ", lists by spaces):
//   order <top folder>...                     lowest first, e.g. "order rt vela app"
//   library <name> | <include prefix>...      e.g. "library pango | pango/"
//   module <name> | <dirs> | <deps> | <libs> | <public libs>
//   absent <module>...                        modules this build leaves out: no library to read
//   map <file> | <top folder>                 e.g. "map vela/README.md | vela"
#include <filesystem>
#include <optional>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "tools/LibrarySymbols.h"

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
  std::vector<std::string> absent;
  struct Map {
    std::string file, top;
  };
  std::vector<Map> maps;

  // Throws std::runtime_error on a malformed line.
  static Manifest parse(std::istream& in);
};

struct Finding {
  std::string file;  // relative to the source root; empty for findings about the manifest
  int line = 0;
  std::string message;
};

// Module name -> the symbols of its static library.
using Libraries = std::map<std::string, LibrarySymbols>;

// Every finding for the tree under root, in a stable order; with libraries, the link edges too.
std::vector<Finding> check(const Manifest& manifest, const std::filesystem::path& root);
std::vector<Finding> check(const Manifest& manifest, const std::filesystem::path& root, const Libraries& libraries);

// The module table of a top folder's modules, in layer order (a module after every module it
// depends on), between the markers a module map is found by.
std::string moduleMap(const Manifest& manifest, const std::filesystem::path& root, const std::string& top);
inline constexpr const char* kMapBegin = "<!-- module map: generated from layers.txt by layer_check --write-maps -->";
inline constexpr const char* kMapEnd = "<!-- end of module map -->";
// The text with its module map section replaced by map; nullopt when it has no section.
std::optional<std::string> replaceMap(const std::string& text, const std::string& map);

std::string describe(const Finding& f);

}  // namespace parlo::layers
