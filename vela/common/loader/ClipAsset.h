#pragma once
// ClipAsset: the application's packaged animation clips (the widgets' artwork), kept as
// Lottie files in the "clips" folder of the application directory.
#include <memory>
#include <string>

#include "rt/clip/AnimationClip.h"

namespace vela {

class ClipAsset {
public:
  // The path of a packaged clip by its file name without extension.
  static std::string path(const std::string& file);
  // A clip named `name` that loads the packaged clip `file` (it shows once loaded; a missing
  // file leaves it empty, with a trace).
  static std::shared_ptr<rt::AnimationClip> make(const std::string& file, const std::string& name);
};

}  // namespace vela
