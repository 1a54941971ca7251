#include "vela/common/loader/ClipAsset.h"

#include "rt/files/FileSystem.h"

namespace vela {

std::string ClipAsset::path(const std::string& file) {
  return rt::FileSystem::applicationDirectory() + "/clips/" + file + ".json";
}

std::shared_ptr<rt::AnimationClip> ClipAsset::make(const std::string& file, const std::string& name) {
  auto clip = rt::make<rt::AnimationClip>();
  clip->setName(name);
  clip->load(path(file));
  return clip;
}

}  // namespace vela
