#include "vela/common/loader/ClipAsset.h"

#include <algorithm>

#include "rt/clip/ClipPart.h"
#include "rt/files/FileSystem.h"
#include "vela/common/util/StrUtil.h"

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

namespace {
// The clip's JSON, parsed; discarded when missing or unreadable.
Json readClip(const std::string& file) {
  auto text = rt::FileSystem::readFile(ClipAsset::path(file));
  if (!text) return Json(Json::value_t::discarded);
  return Json::parse(*text, nullptr, false);
}
}  // namespace

bool ClipAsset::hasParts(const std::string& file, const std::vector<std::string>& parts) {
  Json j = readClip(file);
  if (j.is_discarded() || !j.is_object() || !j.contains("layers") || !j["layers"].is_array()) return false;
  std::vector<std::string> names;
  for (const auto& l : j["layers"])
    if (l.is_object() && l.contains("nm") && l["nm"].is_string()) names.push_back(l["nm"].get<std::string>());
  return std::all_of(parts.begin(), parts.end(),
                     [&](const std::string& p) { return std::find(names.begin(), names.end(), p) != names.end(); });
}

std::shared_ptr<rt::Sprite> ClipAsset::look(const std::string& file, const std::string& part) {
  auto holder = rt::make<rt::Sprite>();
  holder->setName(part);
  Json j = readClip(file);
  if (j.is_discarded() || !j.is_object()) return holder;
  const double w = StrUtil::nteFloat(j.value("w", Json()), 0), h = StrUtil::nteFloat(j.value("h", Json()), 0);
  // An invisible box of the authored size: the look measures and takes the pointer at once.
  auto& g = holder->graphics();
  g.beginFill(0xFFFFFF, 0);
  g.drawRect(0, 0, w, h);
  g.endFill();
  auto clip = make(file, part);
  std::weak_ptr<rt::AnimationClip> weak = clip;
  clip->addEventListener(rt::Event::COMPLETE, [weak, part](rt::Event&) {
    auto c = weak.lock();
    if (!c) return;
    c->gotoAndStop(1);
    for (const std::string& name : c->partNames())
      if (auto p = c->part(name)) p->setVisible(name == part);
  }).release();
  holder->addChild(clip);
  return holder;
}

}  // namespace vela
