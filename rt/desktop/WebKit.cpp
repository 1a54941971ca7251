/*
 * Opens the libraries once, inside a function-local static, and binds the listed functions into
 * one table. load() and why() both read that result, so a failed attempt is remembered and not
 * repeated.
 */
#include "rt/desktop/WebKit.h"

#include "rt/core/LoadedLibraries.h"
#include "rt/core/Trace.h"

namespace rt {

namespace {

struct Loaded {
  WebKit table;
  std::string why;
};

Loaded& open() {
  static Loaded loaded = [] {
    Loaded l;
    // The API versions the headers are of (4.1, with libsoup 3) are in the names.
    static LoadedLibraries libs{"libjavascriptcoregtk-4.1.so.0", "libsoup-3.0.so.0", "libwebkit2gtk-4.1.so.0"};
    if (libs.ok()) {
#define PARLO_WEBKIT_BIND(name) libs.bind(l.table.name, #name);
      PARLO_WEBKIT_FUNCTIONS(PARLO_WEBKIT_BIND)
#undef PARLO_WEBKIT_BIND
    }
    l.why = libs.why();
    if (!l.why.empty()) {
      // Clears pointers bound before a failure, so no half-filled table remains.
      l.table = WebKit{};
      trace("web views: ", l.why);
    }
    return l;
  }();
  return loaded;
}

}  // namespace

const WebKit* WebKit::load() {
  Loaded& l = open();
  return l.why.empty() ? &l.table : nullptr;
}

std::string WebKit::why() { return open().why; }

}  // namespace rt
