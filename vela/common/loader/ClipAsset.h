#pragma once
// ClipAsset: the application's packaged animation clips (the widgets' artwork), kept as
// Lottie files in the "clips" folder of the application directory.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/clip/AnimationClip.h"
#include "rt/display/Sprite.h"

namespace vela {

class ClipAsset {
public:
  // The path of a packaged clip by its file name without extension.
  static std::string path(const std::string& file);
  // A clip named `name` that loads the packaged clip `file` (it shows once loaded; a missing
  // file leaves it empty, with a trace).
  static std::shared_ptr<rt::AnimationClip> make(const std::string& file, const std::string& name);
  // The names of the packaged clip's layers, top layer first (empty when the clip is missing or
  // unreadable; unnamed layers are left out).
  static std::vector<std::string> layerNames(const std::string& file);
  // Whether the packaged clip exists and has every one of the named parts (layers).
  static bool hasParts(const std::string& file, const std::vector<std::string>& parts);
  // The box of a named layer that holds a rectangle (where a text field of the clip goes), in
  // the clip's space: the layer's first rectangle moved by the layer's position less its anchor
  // and by those of its parent layers. None when the clip, the layer or its rectangle is missing.
  static std::optional<rt::Rectangle> layerBox(const std::string& file, const std::string& layer);
  // One named part (layer) of the packaged clip as a clip of its own, named after the part: once
  // loaded it stands at frame 1 and draws only that part, where the whole clip draws it.
  static std::shared_ptr<rt::AnimationClip> partClip(const std::string& file, const std::string& part);
  // One look of a drawn asset: a sprite of the clip's authored size (its size is known at
  // once) that shows only the named part of the packaged clip once loaded. A missing clip
  // gives an empty sprite.
  static std::shared_ptr<rt::Sprite> look(const std::string& file, const std::string& part);
};

}  // namespace vela
