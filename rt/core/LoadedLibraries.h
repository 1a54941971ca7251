#pragma once
// LoadedLibraries: shared libraries the runtime opens itself (dlopen) when a facility is first
// used, rather than the dynamic loader at the program's start, for libraries that bring many
// of their own (a web engine, media codecs) and that a start does not need. They stay open for
// the rest of the run. A facility keeps a table of the functions it calls, filled by bind().
#include <initializer_list>
#include <string>
#include <vector>

namespace rt {

class LoadedLibraries {
public:
  // Opens the libraries by file name (their sonames), in order; a failure is kept in why().
  explicit LoadedLibraries(std::initializer_list<const char*> names);
  LoadedLibraries(const LoadedLibraries&) = delete;
  LoadedLibraries& operator=(const LoadedLibraries&) = delete;

  // Whether every library opened and every function bound so far was found.
  bool ok() const { return m_why.empty(); }
  // What failed first ("" when nothing did).
  const std::string& why() const { return m_why; }

  // The address of a symbol in the first library that has it; null when none has.
  void* symbol(const char* name) const;
  // Sets f to the function of that name (null, and a fault kept, when there is none).
  template <class F>
  void bind(F& f, const char* name) {
    f = reinterpret_cast<F>(symbol(name));
    if (!f && m_why.empty()) m_why = std::string("no function ") + name + " in " + m_names;
  }

private:
  std::vector<void*> m_handles;
  std::string m_names;
  std::string m_why;
};

}  // namespace rt
