#include "rt/core/LoadedLibraries.h"

#include <dlfcn.h>

namespace rt {

LoadedLibraries::LoadedLibraries(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!m_names.empty()) m_names += ", ";
    m_names += name;
  }
  for (const char* name : names) {
    // Local: their symbols are reached through the tables, never by the program's own links.
    void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = dlerror();
      m_why = std::string("cannot open ") + name + ": " + (e ? e : "unknown error");
      m_handles.clear();  // a set that did not open whole gives nothing
      return;
    }
    m_handles.push_back(h);
  }
}

void* LoadedLibraries::symbol(const char* name) const {
  for (void* h : m_handles)
    if (void* f = dlsym(h, name)) return f;
  return nullptr;
}

}  // namespace rt
