#pragma once
// LibrarySymbols: what a static library defines and what it leaves for other libraries to
// define, read from `nm -g -P` (mangled names, one symbol a line).
#include <filesystem>
#include <istream>
#include <optional>
#include <set>
#include <string>

namespace parlo::layers {

struct LibrarySymbols {
  std::set<std::string> defined;    // strong definitions: functions and data the library owns
  std::set<std::string> weak;       // weak definitions: inline functions, template instances
  std::set<std::string> undefined;  // references none of the library's own objects define

  // Parses `nm -g -P` output of an archive or object. References one object of the archive
  // makes to another are not left undefined.
  static LibrarySymbols parseNm(std::istream& nmOutput);
  // Runs nm on the library; nullopt when it does not exist or nm fails.
  static std::optional<LibrarySymbols> read(const std::filesystem::path& library);
};

// The demangled form of a symbol (the symbol itself when it is not a C++ name).
std::string demangle(const std::string& symbol);

// The class or namespace a demangled symbol is a member of ("rt::Runtime" for
// "rt::Runtime::stage()" and for "vtable for rt::Runtime"); empty for a free symbol.
std::string ownerOf(const std::string& demangled);

}  // namespace parlo::layers
