#include "tools/LibrarySymbols.h"

#include <cxxabi.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

extern char** environ;

namespace parlo::layers {

LibrarySymbols LibrarySymbols::parseNm(std::istream& in) {
  LibrarySymbols s;
  std::string line;
  while (std::getline(in, line)) {
    // "name type [value size]"; archive member headers ("lib.a[x.o]:") and blank lines have
    // no type field.
    std::istringstream fields(line);
    std::string name, type;
    if (!(fields >> name >> type) || type.size() != 1) continue;
    switch (type[0]) {
      case 'U': s.undefined.insert(name); break;
      case 'w': case 'v':  // weak, possibly undefined: no one needs to define it
        break;
      case 'W': case 'V': case 'u': s.weak.insert(name); break;
      default: s.defined.insert(name); break;
    }
  }
  for (const auto* own : {&s.defined, &s.weak})
    for (const auto& n : *own) s.undefined.erase(n);
  return s;
}

std::optional<LibrarySymbols> LibrarySymbols::read(const std::filesystem::path& library) {
  if (!std::filesystem::is_regular_file(library)) return std::nullopt;
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  // An argument vector, never a shell: the path is passed as it is.
  std::string path = library.string();
  std::vector<char*> argv = {const_cast<char*>("nm"), const_cast<char*>("-g"), const_cast<char*>("-P"),
                             const_cast<char*>("--"), path.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "nm", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buf[65536];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::istringstream in(text);
  return parseNm(in);
}

std::string demangle(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                 &std::free);
  return status == 0 && d ? std::string(d.get()) : symbol;
}

std::string ownerOf(const std::string& demangled) {
  std::string name = demangled;
  // Symbols that stand for a class as a whole name the class itself.
  for (const char* whole : {"vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for "})
    if (name.rfind(whole, 0) == 0) return name.substr(std::string(whole).size());
  for (const char* prefix : {"non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ",
                             "guard variable for ", "TLS init function for ", "TLS wrapper function for "})
    if (name.rfind(prefix, 0) == 0) name = name.substr(std::string(prefix).size());
  if (name.rfind("construction vtable for ", 0) == 0) return "";
  // The qualified name's components up to the parameter list, the member's own name last;
  // a return type in front (function templates) ends at a space outside brackets.
  std::vector<std::string> parts;
  std::string part;
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (depth == 0 && part.empty() && name.compare(i, 8, "operator") == 0) break;
    if (depth == 0 && name.compare(i, 21, "(anonymous namespace)") == 0) {
      part = "(anonymous namespace)";
      i += 20;
      continue;
    }
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    if (depth == 0 && c == '(') break;
    if (depth == 0 && c == ' ') {
      parts.clear();
      part.clear();
      continue;
    }
    if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      parts.push_back(part);
      part.clear();
      ++i;
      continue;
    }
    part += c;
  }
  std::string owner;
  for (const auto& p : parts) owner += (owner.empty() ? "" : "::") + p;
  return owner;
}

}  // namespace parlo::layers
