#include "rt/clip/AnimationClip.h"

#include <glib.h>
#include <rlottie.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <string_view>
#include <unordered_map>

#include "rt/clip/ClipPart.h"
#include "rt/core/Trace.h"
#include "rt/core/Strings.h"
#include "rt/data/Json.h"
#include "rt/net/NetworkService.h"
#include "rt/sound/MediaLoader.h"

namespace rt {

// Key order is kept: the renderer reads some keys (a shape's "ty") before the others.
using json = nlohmann::ordered_json;

namespace {

void scaleOpacity(json& o, double f);

// A layer drawn at a part's alpha (its own opacity, static or keyframed, scaled).
void fadeLayer(json& layer, double alpha) {
  if (!layer.contains("ks") || !layer["ks"].is_object()) layer["ks"] = json::object();
  scaleOpacity(layer["ks"]["o"], std::clamp(alpha, 0.0, 1.0));
}

// A clip file as checked and read: what every clip loaded from the same text shares.
struct CheckedClip {
  json doc;              // without external assets
  std::string text;      // the document as the renderer reads it
  std::string source;    // the loaded text as it came
  std::string identity;  // the loaded text's size and SHA-256 digest
  double width = 0, height = 0, frameRate = 0, firstFrame = 0;
  std::size_t totalFrames = 0;
  // The text in pieces, for drawing a state of the clip without copying and writing out the
  // whole document: what comes before the layers and after them, and each layer as it stands
  // and hidden. Empty when the pieces would not give the document's text.
  struct Layer {
    std::string name, plain, hidden;
    bool object = false;
  };
  // Cut when a state other than the file's own is first drawn (many files never are).
  mutable bool cut = false;
  mutable std::string head, tail;
  mutable std::vector<Layer> layers;

  // How a state draws one layer: as it stands, hidden, or changed (faded, moved).
  enum class Look { Plain, Hidden, Changed };
  // The document's text with each layer as look(index, layer, changed) says, `changed` holding
  // the layer's changed form when it says Changed.
  template <class LookFn>
  std::string variant(LookFn look) const;
};

void cutIntoPieces(const CheckedClip& c);

template <class LookFn>
std::string CheckedClip::variant(LookFn look) const {
  if (!cut) {
    cutIntoPieces(*this);
    cut = true;
  }
  const json& all = doc["layers"];
  if (head.empty()) {
    // Without pieces: the document copied, changed and written out.
    json d = doc;
    for (std::size_t i = 0; i < all.size(); ++i) {
      json changed;
      switch (look(i, all[i], changed)) {
        case Look::Plain: break;
        case Look::Hidden: d["layers"][i]["hd"] = true; break;
        case Look::Changed: d["layers"][i] = std::move(changed); break;
      }
    }
    return d.dump();
  }
  std::string t = head;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (i) t += ',';
    json changed;
    switch (look(i, all[i], changed)) {
      case Look::Plain: t += layers[i].plain; break;
      case Look::Hidden: t += layers[i].hidden; break;
      case Look::Changed: t += changed.dump(); break;
    }
  }
  return t + tail;
}

// Cuts a checked document's text into its pieces (see CheckedClip).
void cutIntoPieces(const CheckedClip& c) {
  std::string before, after;
  bool seen = false;
  for (auto it = c.doc.begin(); it != c.doc.end(); ++it) {
    std::string& out = seen ? after : before;
    if (!out.empty() || seen) out += ',';
    out += json(it.key()).dump() + ':';
    if (it.key() == "layers") {
      seen = true;
      after.clear();
      continue;
    }
    out += it.value().dump();
  }
  if (!seen) return;
  c.head = '{' + before + '[';
  c.tail = ']' + after + '}';
  for (const json& layer : c.doc["layers"]) {
    CheckedClip::Layer l;
    l.plain = layer.dump();
    l.object = layer.is_object();
    if (l.object) {
      l.name = layer.contains("nm") && layer["nm"].is_string() ? layer["nm"].get<std::string>() : "";
      json hidden = layer;
      hidden["hd"] = true;
      l.hidden = hidden.dump();
    }
    c.layers.push_back(std::move(l));
  }
  // The pieces must give the document's own text, or they are not used.
  std::string whole = c.head;
  for (std::size_t i = 0; i < c.layers.size(); ++i) whole += (i ? "," : "") + c.layers[i].plain;
  if (whole + c.tail != c.text) {
    c.head.clear();
    c.tail.clear();
    c.layers.clear();
  }
}

// The renderer's animations of clip states, by file, isolated part and state: a clip that
// goes back to a state it showed, and clips of one file showing the same state, draw with one
// animation. The most recently used are kept, within a count and the size of their texts.
class BuiltAnimations {
public:
  static BuiltAnimations& instance() {
    static BuiltAnimations built;
    return built;
  }
  std::shared_ptr<rlottie::Animation> find(const std::string& key) {
    auto it = m_byKey.find(key);
    if (it == m_byKey.end()) return nullptr;
    m_kept.splice(m_kept.begin(), m_kept, it->second);
    return it->second->anim;
  }
  void clear() {
    m_byKey.clear();
    m_kept.clear();
    m_bytes = 0;
  }
  void keep(const std::string& key, std::shared_ptr<rlottie::Animation> anim, std::size_t textBytes) {
    if (textBytes > kMaxBytes) return;
    if (auto it = m_byKey.find(key); it != m_byKey.end()) drop(it->second);
    m_kept.push_front({key, std::move(anim), textBytes});
    m_byKey.emplace(m_kept.front().key, m_kept.begin());
    m_bytes += textBytes;
    while (m_kept.size() > kMaxCount || m_bytes > kMaxBytes) drop(std::prev(m_kept.end()));
  }

private:
  // A state's animation takes a few times its text in memory.
  static constexpr std::size_t kMaxCount = 64, kMaxBytes = 2u << 20;
  struct Entry {
    std::string key;
    std::shared_ptr<rlottie::Animation> anim;
    std::size_t bytes;
  };
  void drop(std::list<Entry>::iterator it) {
    m_bytes -= it->bytes;
    m_byKey.erase(std::string_view(it->key));
    m_kept.erase(it);
  }
  std::list<Entry> m_kept;  // the most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> m_byKey;  // views of the keys above
  std::size_t m_bytes = 0;
};

std::uint64_t g_animationsBuilt = 0;

// The checked files that some clip still holds, by a hash of their loaded text (a file is only
// the one whose text is the same, compared whole).
std::unordered_multimap<std::size_t, std::weak_ptr<const CheckedClip>>& checkedClips() {
  static std::unordered_multimap<std::size_t, std::weak_ptr<const CheckedClip>> clips;
  return clips;
}

}  // namespace

struct AnimationClip::Model {
  std::shared_ptr<const CheckedClip> file;
  std::uint64_t serial = 0;  // distinguishes builds for rlottie's keys
};

namespace {

// Multiplies an opacity property (static or keyframed) by f.
void scaleOpacity(json& o, double f) {
  auto scaleValue = [f](json& v) {
    if (v.is_number()) v = v.get<double>() * f;
    else if (v.is_array()) for (auto& x : v) if (x.is_number()) x = x.get<double>() * f;
  };
  if (!o.is_object() || !o.contains("k")) { o = json{{"a", 0}, {"k", 100.0 * f}}; return; }
  json& k = o["k"];
  if (k.is_number()) { scaleValue(k); return; }
  if (k.is_array()) {
    for (auto& key : k) {
      if (key.is_object()) {
        if (key.contains("s")) scaleValue(key["s"]);
        if (key.contains("e")) scaleValue(key["e"]);
      } else if (key.is_number()) {
        key = key.get<double>() * f;
      }
    }
  }
}

// Adds d to a one-dimensional property (static or keyframed).
void shiftScalar(json& prop, double d) {
  if (!prop.is_object() || !prop.contains("k")) return;
  json& k = prop["k"];
  auto add = [d](json& v) {
    if (v.is_number()) v = v.get<double>() + d;
    else if (v.is_array() && !v.empty() && v[0].is_number()) v[0] = v[0].get<double>() + d;
  };
  if (k.is_number() || (k.is_array() && !k.empty() && k[0].is_number())) { add(k); return; }
  if (k.is_array())
    for (auto& key : k)
      if (key.is_object()) {
        if (key.contains("s")) add(key["s"]);
        if (key.contains("e")) add(key["e"]);
      }
}

// Moves a layer by (dx, dy) in its parent's space: its position (static, keyframed or split
// into x and y) shifts by that much.
void shiftPosition(json& layer, double dx, double dy) {
  if (!layer.contains("ks") || !layer["ks"].is_object()) layer["ks"] = json::object();
  json& ks = layer["ks"];
  if (!ks.contains("p") || !ks["p"].is_object()) {
    ks["p"] = json{{"a", 0}, {"k", json::array({dx, dy, 0})}};
    return;
  }
  json& p = ks["p"];
  if (p.contains("x") && p.contains("y") && !p.contains("k")) {
    shiftScalar(p["x"], dx);
    shiftScalar(p["y"], dy);
    return;
  }
  if (!p.contains("k")) return;
  auto add = [dx, dy](json& v) {
    if (v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number()) {
      v[0] = v[0].get<double>() + dx;
      v[1] = v[1].get<double>() + dy;
    }
  };
  json& k = p["k"];
  if (k.is_array() && !k.empty() && k[0].is_number()) { add(k); return; }
  if (k.is_array())
    for (auto& key : k)
      if (key.is_object()) {
        if (key.contains("s")) add(key["s"]);
        if (key.contains("e")) add(key["e"]);
      }
}

// External files named by image assets are never opened; embedded (data:) images stay.
void dropExternalAssets(json& doc) {
  if (!doc.contains("assets") || !doc["assets"].is_array()) return;
  for (auto& a : doc["assets"]) {
    if (!a.is_object() || !a.contains("p")) continue;
    const json& p = a["p"];
    const bool embedded = p.is_string() && rt::startsWith(p.get<std::string>(), "data:");
    if (!embedded) {
      a["p"] = "";
      a["u"] = "";
    }
  }
}

}  // namespace

AnimationClip::AnimationClip() : m_model(std::make_unique<Model>()) {}

AnimationClip::~AnimationClip() {
  if (m_transfer) if (auto* r = Runtime::currentOrNull()) if (auto* net = r->service<NetworkService>()) net->cancel(m_transfer);
  for (auto& p : m_parts) p->m_clip = nullptr;
}

double AnimationClip::widthOrg() const { return m_loaded ? m_width : std::numeric_limits<double>::quiet_NaN(); }
double AnimationClip::heightOrg() const { return m_loaded ? m_height : std::numeric_limits<double>::quiet_NaN(); }

void AnimationClip::fail(const std::string& text, int id) {
  trace("AnimationClip: ", text);
  ErrorEvent e(ErrorEvent::IO_ERROR, text, id);
  dispatchEvent(e);
}

void AnimationClip::load(const std::string& url) {
  const std::uint64_t gen = ++m_generation;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  m_pending = true;
  auto deliver = [weak, gen](bool ok, std::string data, std::string text, int id) {
    auto self = std::static_pointer_cast<AnimationClip>(weak.lock());
    if (!self || self->m_generation != gen) return;
    self->m_transfer = 0;
    self->m_pending = false;
    if (!ok) self->fail(text, id);
    else self->finishLoad(data);
  };
  MediaLoadHandlers h;
  h.done = [deliver, url](const MediaBytes& r) {
    const std::string where = r.local ? url : r.url;
    deliver(r.ok, r.bytes, r.errorText.empty() ? "Error #2032: Stream Error. URL: " + where : r.errorText,
            r.errorID ? r.errorID : ERROR_STREAM);
  };
  m_transfer = MediaLoader::load(URLRequest(url), std::move(h));
}

void AnimationClip::loadBytes(const std::string& data) {
  const std::uint64_t gen = ++m_generation;
  m_pending = true;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  Runtime::current().post([weak, gen, data] {
    auto self = std::static_pointer_cast<AnimationClip>(weak.lock());
    if (!self || self->m_generation != gen) return;
    self->m_pending = false;
    self->finishLoad(data);
  });
}

void AnimationClip::finishLoad(const std::string& data) {
  std::string error;
  if (!parse(data, error)) {
    fail("Error #2124: not an animation clip (" + error + ")", ERROR_FORMAT);
    return;
  }
  Event e(Event::COMPLETE);
  dispatchEvent(e);
}

namespace {

// Checks a clip file's text: what clips of it share, or none with the reason.
std::shared_ptr<const CheckedClip> checkClip(const std::string& data, std::size_t maxLayers, double maxFrameRate,
                                             int maxFrames, std::string& error,
                                             std::unique_ptr<rlottie::Animation>& checked) {
  // A clip must never be shown as another: a held file serves only for the same text.
  auto& cache = checkedClips();
  const std::size_t hash = std::hash<std::string_view>()(data);
  for (auto [it, end] = cache.equal_range(hash); it != end; ++it)
    if (auto held = it->second.lock(); held && held->source == data) return held;
  JsonError jsonError;
  std::optional<json> parsed = parseJson(data, &jsonError);
  if (!parsed || !parsed->is_object()) {
    error = parsed ? "not a JSON object" : "not JSON: " + jsonError.message;
    return nullptr;
  }
  auto c = std::make_shared<CheckedClip>();
  c->doc = std::move(*parsed);
  json& doc = c->doc;
  auto num = [&](const char* k) { return doc.contains(k) && doc[k].is_number() ? doc[k].get<double>() : 0.0; };
  const double w = num("w"), h = num("h"), fr = num("fr"), ip = num("ip"), op = num("op");
  // Sizes, rate and frame range within what the timeline can count (the frame numbers are ints,
  // and one pulse never plays more than a few frames).
  if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384 && fr > 0 && fr <= maxFrameRate && std::isfinite(ip) &&
        std::isfinite(op) && op > ip && op - ip <= maxFrames) ||
      !doc.contains("layers") || !doc["layers"].is_array()) {
    error = "missing size, frame rate, frames or layers";
    return nullptr;
  }
  if (doc["layers"].size() > maxLayers) {
    error = "more than " + std::to_string(maxLayers) + " layers";
    return nullptr;
  }
  dropExternalAssets(doc);
  c->text = doc.dump();
  auto anim = rlottie::Animation::loadFromData(c->text, "clip-check", "", false);
  if (!anim) {
    error = "the renderer refused it";
    return nullptr;
  }
  c->width = w;
  c->height = h;
  c->frameRate = fr;
  c->firstFrame = ip;
  c->totalFrames = anim->totalFrame();
  checked = std::move(anim);  // the clip that asked draws with it
  c->source = data;
  // A digest no other content can be made to share names the file where clips of it share what
  // they measured (made once for each new file).
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()),
                                              data.size());
  c->identity = std::to_string(data.size()) + ':' + (digest ? digest : "");
  g_free(digest);
  // Entries of files no clip holds any more go when the table has grown.
  if (cache.size() >= 64)
    for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
  cache.emplace(hash, c);
  return c;
}

}  // namespace

bool AnimationClip::parse(const std::string& data, std::string& error) {
  if (data.size() > kMaxBytes) {
    error = "the file has " + std::to_string(data.size()) + " bytes, more than " + std::to_string(kMaxBytes);
    return false;
  }
  // The renderer's animation of the file comes with a file checked now; a clip of a file known
  // already builds one when it is first drawn, for the state it is in then (a clip showing one
  // part draws with the others hidden).
  std::unique_ptr<rlottie::Animation> anim;
  std::shared_ptr<const CheckedClip> file = checkClip(data, kMaxLayers, kMaxFrameRate, kMaxFrames, error, anim);
  if (!file) return false;
  const double w = file->width, h = file->height, fr = file->frameRate, ip = file->firstFrame;

  // A new clip replaces the old one.
  setPlaying(false);
  for (auto& p : m_parts) {
    p->m_clip = nullptr;
    removeChild(p.get());
  }
  m_parts.clear();
  m_anims.clear();
  m_rasters.clear();
  m_labels.clear();

  m_model->file = file;
  const json& d = file->doc;
  m_width = static_cast<int>(std::lround(w));
  m_height = static_cast<int>(std::lround(h));
  m_frameRate = fr;
  m_totalFrames = static_cast<int>(std::clamp<std::size_t>(file->totalFrames, 1, static_cast<std::size_t>(kMaxFrames)));
  if (d.contains("markers") && d["markers"].is_array()) {
    for (const auto& m : d["markers"]) {
      if (!m.is_object() || !m.contains("cm") || !m["cm"].is_string() || !m.contains("tm") || !m["tm"].is_number())
        continue;
      // Counted in doubles and held to the clip's frames before it becomes an int; a marker
      // time that is no finite number is skipped.
      const double frame = std::round(m["tm"].get<double>() - ip) + 1;
      if (!std::isfinite(frame)) continue;
      m_labels.push_back({m["cm"].get<std::string>(), static_cast<int>(std::clamp(frame, 1.0, double(m_totalFrames)))});
    }
    std::stable_sort(m_labels.begin(), m_labels.end(), [](const FrameLabel& a, const FrameLabel& b) { return a.frame < b.frame; });
  }
  // Parts, bottom layer first so that the top layer is the top child.
  const json& layers = d["layers"];
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (!it->is_object() || !it->contains("nm") || !(*it)["nm"].is_string()) continue;
    std::string name = (*it)["nm"].get<std::string>();
    if (name.empty() || part(name)) continue;
    auto p = std::make_shared<ClipPart>(this, name);
    m_parts.push_back(p);
    addChild(p);
  }
  m_loaded = true;
  m_frame = 1;
  m_pulseCarry = 0;
  if (anim) {
    std::shared_ptr<rlottie::Animation> whole = std::move(anim);
    BuiltAnimations::instance().keep(sharedKey("", stateKey()), whole, file->text.size());
    m_anims[""] = {stateKey(), std::move(whole)};
  }
  invalidate();
  return true;
}

std::string AnimationClip::currentLabel() const {
  std::string label;
  for (const auto& l : m_labels)
    if (l.frame <= m_frame) label = l.name;
  return label;
}

int AnimationClip::frameOfLabel(const std::string& label) const {
  for (const auto& l : m_labels)
    if (l.name == label) return l.frame;
  return 0;
}

void AnimationClip::setFrame(int frame) {
  if (!m_loaded) return;
  frame = std::clamp(frame, 1, m_totalFrames);
  if (frame == m_frame) return;
  m_frame = frame;
  invalidate();
}

void AnimationClip::setPlaying(bool on) {
  if (on == m_playing) return;
  m_playing = on;
  Runtime* r = Runtime::currentOrNull();
  if (!r) return;
  if (on) {
    m_pulseCarry = 0;
    std::weak_ptr<EventDispatcher> weak = weak_from_this();
    m_hook = r->addFrameHook([weak] {
      if (auto self = std::static_pointer_cast<AnimationClip>(weak.lock())) self->onPulse();
    });
  } else {
    m_hook.disconnect();
  }
}

void AnimationClip::onPulse() {
  if (!m_playing || !m_loaded) return;
  const double perPulse = m_frameRate / Runtime::current().frameRate();
  m_pulseCarry += perPulse;
  auto keep = weak_from_this().lock();
  while (m_playing && m_pulseCarry >= 1 - 1e-9) {
    m_pulseCarry -= 1;
    setFrame(m_frame >= m_totalFrames ? 1 : m_frame + 1);
    if (m_frameEnd) {
      auto fn = m_frameEnd;  // the callback may replace itself
      fn();
    }
  }
}

void AnimationClip::play() {
  if (m_loaded) setPlaying(true);
}
void AnimationClip::stop() { setPlaying(false); }
void AnimationClip::gotoAndPlay(int frame) {
  setFrame(frame);
  play();
}
void AnimationClip::gotoAndStop(int frame) {
  stop();
  setFrame(frame);
}
bool AnimationClip::gotoAndPlay(const std::string& label) {
  int f = frameOfLabel(label);
  if (f) gotoAndPlay(f);
  return f != 0;
}
bool AnimationClip::gotoAndStop(const std::string& label) {
  int f = frameOfLabel(label);
  if (f) gotoAndStop(f);
  return f != 0;
}
void AnimationClip::nextFrame() { gotoAndStop(m_frame + 1); }
void AnimationClip::prevFrame() { gotoAndStop(m_frame - 1); }

std::vector<std::string> AnimationClip::partNames() const {
  std::vector<std::string> out;
  for (auto& p : m_parts) out.push_back(p->layerName());
  return out;
}

std::shared_ptr<ClipPart> AnimationClip::part(const std::string& name) const {
  for (auto& p : m_parts)
    if (p->layerName() == name) return p;
  return nullptr;
}

std::string AnimationClip::stateKey() const {
  // Asked on every drawing, hit and bound of the clip: made again only when a part changed,
  // its numbers written exactly.
  const std::uint64_t version = treeVersion();
  if (m_keyKnown && m_keyVersion == version) return m_key;
  std::string key;
  auto add = [&key](double v, char end) {
    char buf[32];
    key.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    key += end;
  };
  for (auto& p : m_parts)
    if (!p->visible() || p->alpha() < 1 || p->x() != 0 || p->y() != 0) {
      key += p->layerName();
      key += '\x1f';
      key += p->visible() ? '1' : '0';
      key += '\x1f';
      add(p->alpha(), '\x1f');
      add(p->x(), '\x1f');
      add(p->y(), '\x1e');
    }
  m_key = key;
  m_keyVersion = version;
  m_keyKnown = true;
  return key;
}

std::string AnimationClip::variantKey(const std::string& isolate) const {
  if (isolate.empty()) return stateKey();
  // Drawn alone, a part depends only on its own visibility and alpha.
  auto p = part(isolate);
  if (!p || !p->visible()) return "0";
  char buf[32];
  return "1" + std::string(buf, std::to_chars(buf, buf + sizeof buf, p->alpha()).ptr);
}

rlottie::Animation* AnimationClip::animation(const std::string& isolate, bool* made) const {
  if (!m_loaded) return nullptr;
  const std::string key = variantKey(isolate);
  auto& slot = m_anims[isolate];
  if (slot.second && slot.first == key) return slot.second.get();
  const CheckedClip& file = *m_model->file;
  std::string shared = sharedKey(isolate, key);
  BuiltAnimations& built = BuiltAnimations::instance();
  if (auto kept = built.find(shared)) {
    slot = {key, std::move(kept)};
    return slot.second.get();
  }
  using Look = CheckedClip::Look;
  // A part drawn alone (for its bounds and hits) shows with the others hidden, in its own space
  // (as authored); in the whole clip a hidden part's layer is hidden, a faded one fades and a
  // moved one moves.
  std::string text = file.variant([&](std::size_t, const json& layer, json& changed) {
    if (!layer.is_object()) return Look::Plain;
    const std::string name = layer.contains("nm") && layer["nm"].is_string() ? layer["nm"].get<std::string>() : "";
    if (!isolate.empty() && name != isolate) return Look::Hidden;
    auto p = name.empty() ? nullptr : part(name);
    if (!p) return isolate.empty() ? Look::Plain : Look::Hidden;
    if (!p->visible()) return Look::Hidden;
    const bool fade = p->alpha() < 1, move = isolate.empty() && (p->x() != 0 || p->y() != 0);
    if (!fade && !move) return Look::Plain;
    changed = layer;
    if (fade) fadeLayer(changed, p->alpha());
    if (move) shiftPosition(changed, p->x(), p->y());
    return Look::Changed;
  });
  const std::size_t bytes = text.size();
  std::shared_ptr<rlottie::Animation> anim =
      rlottie::Animation::loadFromData(std::move(text), "clip-" + std::to_string(++m_model->serial), "", false);
  ++g_animationsBuilt;
  if (made) *made = true;
  if (anim) built.keep(shared, anim, bytes);
  slot = {key, std::move(anim)};
  return slot.second.get();
}

std::string AnimationClip::sharedKey(const std::string& isolate, const std::string& variant) const {
  std::string key = m_model->file->identity;
  key.append(1, '\x1d').append(isolate).append(1, '\x1d').append(variant);
  return key;
}

bool AnimationClip::prepared() const {
  auto it = m_anims.find("");
  return it != m_anims.end() && it->second.second && it->second.first == variantKey("");
}

bool AnimationClip::prepare() {
  if (!m_loaded || prepared()) return false;
  bool made = false;
  rlottie::Animation* a = animation("", &made);
  // Drawn once, small: the renderer builds what it keeps for drawing the animation (and starts
  // its workers the first time), which a drawing at any size then finds. One taken from
  // another clip of the file was drawn by it.
  if (a && made) {
    std::uint32_t scratch[4] = {};
    rlottie::Surface s(scratch, 2, 2, 2 * 4);
    a->renderSync(static_cast<std::size_t>(m_frame - 1), s, false);
  }
  return made;
}

bool AnimationClip::prepareWithin(DisplayObject& root, int& budget) {
  bool done = true;
  if (auto* clip = dynamic_cast<AnimationClip*>(&root)) {
    if (clip->m_pending) {
      done = false;  // its state is known once it has loaded
    } else if (clip->m_loaded && !clip->prepared()) {
      // A state another clip has made costs nothing to take.
      if (budget <= 0 && !BuiltAnimations::instance().find(clip->sharedKey("", clip->variantKey("")))) return false;
      if (clip->prepare()) --budget;
    }
  }
  if (auto* c = root.asContainer())
    for (int i = 0; i < c->numChildren(); ++i) {
      if (budget <= 0 && !done) return false;
      if (auto child = c->getChildAt(i); child && !prepareWithin(*child, budget)) done = false;
    }
  return done;
}

std::uint64_t AnimationClip::animationsBuilt() { return g_animationsBuilt; }

void AnimationClip::forgetBuilt() { BuiltAnimations::instance().clear(); }

AnimationClip::Raster& AnimationClip::raster(int width, int height, const std::string& isolate) const {
  const std::string slotName = isolate + "@" + std::to_string(width) + "x" + std::to_string(height);
  Raster& r = m_rasters[slotName];
  const std::string key = stateKey();
  if (r.frame == m_frame && r.width == width && r.height == height && r.key == key) return r;
  r.frame = m_frame;
  r.width = width;
  r.height = height;
  r.key = key;
  r.boxFound = false;
  r.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  if (rlottie::Animation* a = animation(isolate)) {
    rlottie::Surface s(r.pixels.data(), static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                       static_cast<std::size_t>(width) * 4);
    a->renderSync(static_cast<std::size_t>(m_frame - 1), s, false);
  }
  return r;
}

void AnimationClip::content(ContentSink& out) const {
  if (!m_loaded) return;
  out.frame({static_cast<double>(m_width), static_cast<double>(m_height),
             [this](int w, int h) { return raster(w, h, "").pixels.data(); }});
}

Rectangle AnimationClip::contentBounds(bool) const {
  return m_loaded ? Rectangle(0, 0, m_width, m_height) : Rectangle();
}

namespace {
bool alphaAt(const std::vector<std::uint32_t>& px, int w, int h, const Point& p) {
  const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  return (px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] >> 24) != 0;
}
}  // namespace

// Hit tests and part bounds use pixels of at most kHitMax on a side, so that a clip that
// claims a huge size cannot make them allocate and draw without limit.
double AnimationClip::hitScale() const {
  const int side = std::max(m_width, m_height);
  return side > kHitMax ? static_cast<double>(kHitMax) / side : 1.0;
}

int AnimationClip::hitSize(int authored) const {
  return std::max(1, static_cast<int>(std::ceil(authored * hitScale())));
}

bool AnimationClip::hitContent(const Point& local) const {
  if (!m_loaded) return false;
  const double k = hitScale();
  const int w = hitSize(m_width), h = hitSize(m_height);
  const Raster& r = raster(w, h, "");
  return alphaAt(r.pixels, w, h, {local.x * k, local.y * k});
}

bool AnimationClip::boundsHoldChild(const DisplayObject& child) const {
  // Its pixels are found on a raster of the clip's authored size (unless the clip is too large
  // for that) and it is neither moved nor transformed: its box is within the frame's.
  auto* p = dynamic_cast<const ClipPart*>(&child);
  if (!p || p->m_clip != this || !m_loaded || hitScale() != 1) return false;
  const Homography h = p->localToParent(), identity;
  return std::equal(std::begin(h.m), std::end(h.m), std::begin(identity.m));
}

bool AnimationClip::partHit(const std::string& name, const Point& local) const {
  auto p = part(name);
  return p && partLocalHit(name, {local.x - p->x(), local.y - p->y()});
}

Rectangle AnimationClip::partBounds(const std::string& name) const {
  auto p = part(name);
  if (!p) return {};
  Rectangle r = partLocalBounds(name);
  if (r.width <= 0 || r.height <= 0) return r;
  return Rectangle(r.x + p->x(), r.y + p->y(), r.width, r.height);
}

bool AnimationClip::partLocalHit(const std::string& name, const Point& local) const {
  auto p = m_loaded ? part(name) : nullptr;
  if (!p || !p->visible() || p->alpha() <= 0) return false;
  const double k = hitScale();
  const int w = hitSize(m_width), h = hitSize(m_height);
  const Raster& r = raster(w, h, name);
  return alphaAt(r.pixels, w, h, {local.x * k, local.y * k});
}

Rectangle AnimationClip::partLocalBounds(const std::string& name) const {
  auto p = m_loaded ? part(name) : nullptr;
  // A hidden or transparent part draws nothing when drawn alone.
  if (!p || !p->visible() || p->alpha() <= 0) return {};
  const double k = hitScale();
  const int w = hitSize(m_width), h = hitSize(m_height);
  // Drawn alone, a part depends only on the file, the frame and its own opacity: clips of one
  // file (a skin used by every speaking element of a page) share what one of them found.
  static std::unordered_map<std::string, Rectangle> shared;
  std::string key = m_model->file->identity;
  key.append(1, '\x1f').append(name).append(1, '\x1f').append(std::to_string(m_frame));
  key.append(1, '\x1f').append(std::to_string(std::bit_cast<std::uint64_t>(std::min(p->alpha(), 1.0))));
  if (auto it = shared.find(key); it != shared.end()) return it->second;
  if (shared.size() >= 4096) shared.clear();  // bounded: many clips or frames start it afresh
  // Layout asks for a part's bounds many times a frame: the raster is scanned once per drawing.
  Raster& r = raster(w, h, name);
  if (!r.boxFound) {
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* row = r.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      int first = -1, last = -1;
      for (int x = 0; x < w; ++x)
        if (row[x] >> 24) {
          if (first < 0) first = x;
          last = x;
        }
      if (first < 0) continue;
      minX = std::min(minX, first);
      maxX = std::max(maxX, last);
      minY = std::min(minY, y);
      maxY = y;
    }
    r.minX = minX;
    r.minY = minY;
    r.maxX = maxX;
    r.maxY = maxY;
    r.boxFound = true;
  }
  const Rectangle box = r.maxX < 0 ? Rectangle()
                                   : Rectangle(r.minX / k, r.minY / k, (r.maxX - r.minX + 1) / k,
                                               (r.maxY - r.minY + 1) / k);
  shared.emplace(std::move(key), box);
  return box;
}

}  // namespace rt
