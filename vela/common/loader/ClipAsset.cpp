#include "vela/common/loader/ClipAsset.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "rt/clip/ClipPart.h"
#include "rt/files/FileSystem.h"
#include "rt/data/Json.h"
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
// The clip's JSON, parsed; discarded when missing or unreadable. Skins ask for the names and
// boxes of several files' layers one after the other, each time a page with one is made: each
// file's document is kept and serves again while the file keeps its size and time of change.
std::shared_ptr<const Json> readClip(const std::string& file) {
  struct Kept {
    std::uintmax_t size;
    std::filesystem::file_time_type changed;
    std::shared_ptr<const Json> doc;
  };
  static std::unordered_map<std::string, Kept> kept;
  const std::string path = ClipAsset::path(file);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  const auto changed = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, ec);
  if (ec) {
    kept.erase(path);
  } else if (auto it = kept.find(path); it != kept.end() && it->second.size == size && it->second.changed == changed) {
    return it->second.doc;
  }
  auto text = rt::FileSystem::readFile(path);
  if (!text) return std::make_shared<const Json>(Json::value_t::discarded);
  auto clip = rt::parseJson(*text);
  auto doc = std::make_shared<const Json>(clip ? std::move(*clip) : Json(Json::value_t::discarded));
  // Kept only when the file read is the one measured (it did not change in between).
  if (!ec && text->size() == size) kept[path] = Kept{size, changed, doc};
  return doc;
}
}  // namespace

std::vector<std::string> ClipAsset::layerNames(const std::string& file) {
  std::vector<std::string> names;
  const auto doc = readClip(file);
  const Json& j = *doc;
  if (j.is_discarded() || !j.is_object() || !j.contains("layers") || !j["layers"].is_array()) return names;
  for (const auto& l : j["layers"])
    if (l.is_object() && l.contains("nm") && l["nm"].is_string()) names.push_back(l["nm"].get<std::string>());
  return names;
}

bool ClipAsset::hasParts(const std::string& file, const std::vector<std::string>& parts) {
  const std::vector<std::string> names = layerNames(file);
  if (names.empty()) return false;
  return std::all_of(parts.begin(), parts.end(),
                     [&](const std::string& p) { return std::find(names.begin(), names.end(), p) != names.end(); });
}

namespace {
// The static two-number value of a property ({"k": [x, y, ...]}); none when animated or absent.
std::optional<rt::Point> pointOf(const Json& owner, const char* key) {
  if (!owner.is_object() || !owner.contains(key) || !owner[key].is_object()) return std::nullopt;
  const Json& k = owner[key].value("k", Json());
  if (!k.is_array() || k.size() < 2 || !k[0].is_number() || !k[1].is_number()) return std::nullopt;
  return rt::Point{k[0].get<double>(), k[1].get<double>()};
}

// The first rectangle among a layer's shapes, groups searched in order.
std::optional<rt::Rectangle> firstRect(const Json& shapes, int depth) {
  if (!shapes.is_array() || depth > 8) return std::nullopt;
  for (const auto& s : shapes) {
    if (!s.is_object()) continue;
    const std::string ty = s.value("ty", "");
    if (ty == "rc") {
      auto c = pointOf(s, "p"), size = pointOf(s, "s");
      if (c && size && size->x > 0 && size->y > 0)
        return rt::Rectangle{c->x - size->x / 2, c->y - size->y / 2, size->x, size->y};
    } else if (ty == "gr") {
      if (auto r = firstRect(s.value("it", Json()), depth + 1)) return r;
    }
  }
  return std::nullopt;
}

// A layer's move: its position less its anchor.
rt::Point layerOffset(const Json& layer) {
  const Json ks = layer.value("ks", Json());
  const rt::Point p = pointOf(ks, "p").value_or(rt::Point{0, 0}), a = pointOf(ks, "a").value_or(rt::Point{0, 0});
  return {p.x - a.x, p.y - a.y};
}
}  // namespace

std::optional<rt::Rectangle> ClipAsset::layerBox(const std::string& file, const std::string& layer) {
  const auto doc = readClip(file);
  const Json& j = *doc;
  if (j.is_discarded() || !j.is_object() || !j.contains("layers") || !j["layers"].is_array()) return std::nullopt;
  const Json& layers = j["layers"];
  auto named = [&](auto match) -> const Json* {
    for (const auto& l : layers)
      if (l.is_object() && match(l)) return &l;
    return nullptr;
  };
  const Json* l = named([&](const Json& c) { return c.contains("nm") && c["nm"] == layer; });
  if (!l) return std::nullopt;
  auto box = firstRect(l->value("shapes", Json()), 0);
  if (!box) return std::nullopt;
  // The layer and its parents move the box; a parent chain longer than the layers is a loop.
  for (std::size_t hops = 0; l && hops <= layers.size(); ++hops) {
    const rt::Point d = layerOffset(*l);
    box->x += d.x;
    box->y += d.y;
    if (!l->contains("parent") || !(*l)["parent"].is_number()) break;
    const Json parent = (*l)["parent"];
    l = named([&](const Json& c) { return c.contains("ind") && c["ind"] == parent; });
  }
  return box;
}

std::shared_ptr<rt::AnimationClip> ClipAsset::partClip(const std::string& file, const std::string& part) {
  auto clip = make(file, part);
  std::weak_ptr<rt::AnimationClip> weak = clip;
  clip->addEventListener(rt::Event::COMPLETE, [weak, part](rt::Event&) {
    auto c = weak.lock();
    if (!c) return;
    c->gotoAndStop(1);
    for (const std::string& name : c->partNames())
      if (auto p = c->part(name)) p->setVisible(name == part);
  }).release();
  return clip;
}

std::shared_ptr<rt::Sprite> ClipAsset::look(const std::string& file, const std::string& part) {
  auto holder = rt::make<rt::Sprite>();
  holder->setName(part);
  const auto doc = readClip(file);
  const Json& j = *doc;
  if (j.is_discarded() || !j.is_object()) return holder;
  const double w = StrUtil::nteFloat(j.value("w", Json()), 0), h = StrUtil::nteFloat(j.value("h", Json()), 0);
  // An invisible box of the authored size: the look measures and takes the pointer at once.
  auto& g = holder->graphics();
  g.beginFill(0xFFFFFF, 0);
  g.drawRect(0, 0, w, h);
  g.endFill();
  auto clip = partClip(file, part);
  holder->addChild(clip);
  return holder;
}

}  // namespace vela
