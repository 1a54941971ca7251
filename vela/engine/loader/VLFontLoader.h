#pragma once
// VLFontLoader: the engine's font loading settings. embeded: the shell has registered the
// fonts the content names, so the loader does not fetch font files.
namespace vela {

class VLFontLoader {
public:
  static inline bool embeded = false;
};

}  // namespace vela
