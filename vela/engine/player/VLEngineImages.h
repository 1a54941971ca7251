#pragma once
// VLEngineImages: puts the shared bitmap loader behind the format model's image hook, so that
// backgrounds and icons decode each address once and share the picture with every other
// user of it (within the decoder's pixel limits).
namespace vela {

class VLEngineImages {
public:
  // Installs the loader (the engine's start-up does it once; again is harmless).
  static void install();
};

}  // namespace vela
