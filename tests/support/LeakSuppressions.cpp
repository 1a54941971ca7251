// Leak suppressions built into each test program and tool: system libraries (font caches,
// type registries) keep allocations for the life of the process; they are not leaks of ours.
// LeakSanitizer asks for this text at start-up; without the sanitizer it is never called.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpangoft2\n"
         "leak:libpango-1.0\n"
         "leak:libgobject-2.0\n"
         "leak:libglib-2.0\n"
         "leak:libharfbuzz\n"
         "leak:libSDL2\n"
         // The desktop host's toolkit and web engine keep theirs for the process's life too.
         "leak:libgtk-3\n"
         "leak:libgdk-3\n"
         "leak:libgio-2.0\n"
         "leak:libdbus-1\n"
         "leak:libjavascriptcoregtk\n"
         "leak:libwebkit2gtk\n"
         "leak:libX11\n"
         // GStreamer's registry and its plugins (the camera) stay loaded once started.
         "leak:libgst\n";
}

// Keeps the list of used suppressions out of the programs' output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
