#include "vela/engine/loader/VLLoader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/display/Bitmap.h"
#include "rt/image/ImageCodec.h"
#include "rt/sound/MediaWorker.h"
#include "vela/engine/loader/VLDecodedPictures.h"

namespace vela {

namespace {
std::vector<VLLoaderPtr>& pool() {
  static std::vector<VLLoaderPtr> p;
  return p;
}
}  // namespace

VLLoader::~VLLoader() = default;

VLLoaderPtr VLLoader::getInstance() {
  auto& p = pool();
  if (p.empty()) return std::make_shared<VLLoader>(Key{});
  VLLoaderPtr l = std::move(p.back());
  p.pop_back();
  return l;
}

void VLLoader::returnInstance(const VLLoaderPtr& loader) {
  if (!loader) return;
  loader->unloadAndStop();
  loader->removeAllEventListeners();
  loader->removeFromParent();
  auto& p = pool();
  if (std::find(p.begin(), p.end(), loader) == p.end()) p.push_back(loader);
}

std::size_t VLLoader::poolSize() { return pool().size(); }

void VLLoader::unloadAndStop() {
  ++m_generation;
  if (m_fetch) {
    m_fetch->close();
    m_fetch->removeAllEventListeners();
    m_fetch.reset();
  }
  if (m_clip) {
    m_clip->stop();
    m_clip->removeAllEventListeners();
  }
  removeChildren();
  m_clip.reset();
  m_bitmapData.reset();
  m_bytes.clear();
  m_url.clear();
}

void VLLoader::loadByUrl(const std::string& url) {
  unloadAndStop();
  m_url = url;
  const std::uint64_t gen = m_generation;
  m_fetch = VLURLLoader::create(VLURLLoader::DataFormat::BINARY);
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  auto self = [weak, gen]() -> std::shared_ptr<VLLoader> {
    auto s = std::static_pointer_cast<VLLoader>(weak.lock());
    return s && s->m_generation == gen ? s : nullptr;
  };
  m_fetch->addEventListener(rt::Event::COMPLETE, [self](rt::Event&) {
    if (auto s = self()) {
      std::string bytes = s->m_fetch->data();
      // A packaged answer arrives inside loadByUrl: decoding waits for the loop, so that
      // completion always comes after the call.
      rt::Runtime::current().post([self, bytes = std::move(bytes)]() mutable {
        if (auto s2 = self()) s2->decode(std::move(bytes), s2->m_generation);
      });
    }
  }).release();
  auto onError = [self](rt::Event& e) {
    auto s = self();
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    if (!s || !err) return;
    rt::Runtime::current().post([self, type = err->type(), text = err->text, id = err->errorID] {
      if (auto s2 = self()) s2->failed(type, text, id);
    });
  };
  m_fetch->addEventListener(rt::ErrorEvent::IO_ERROR, onError).release();
  m_fetch->addEventListener(rt::ErrorEvent::SECURITY_ERROR, onError).release();
  m_fetch->loadByUrl(url);
}

void VLLoader::loadBytes(std::string bytes) {
  unloadAndStop();
  const std::uint64_t gen = m_generation;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  rt::Runtime::current().post([weak, gen, bytes = std::move(bytes)]() mutable {
    auto s = std::static_pointer_cast<VLLoader>(weak.lock());
    if (s && s->m_generation == gen) s->decode(std::move(bytes), gen);
  });
}

namespace {
// Pictures of at least this many pixels decode off the loop (a millisecond or more each).
constexpr std::int64_t kOffLoopPixels = 512 * 512;
// Results of the worker not yet back on the loop, for the runtime they were started on (by
// its number: results of a runtime that ended never come back, and its address can be reused).
struct OffLoop {
  std::uint64_t runtime = 0;
  int pending = 0;
};
OffLoop& offLoop() {
  static OffLoop o;
  const rt::Runtime* now = rt::Runtime::currentOrNull();
  const std::uint64_t id = now ? now->id() : 0;
  if (o.runtime != id) o = {id, 0};
  return o;
}
}  // namespace

void VLLoader::decode(std::string bytes, std::uint64_t generation) {
  if (m_fetch) {
    m_fetch->removeAllEventListeners();
    m_fetch.reset();
  }
  const bool image = rt::ImageCodec::sniff(bytes) != rt::ImageCodec::Format::Unknown;
  const rt::ImageCodec::Size size = image ? rt::ImageCodec::declaredSize(bytes) : rt::ImageCodec::Size{};
  const bool large = size.width * size.height >= kOffLoopPixels;
  // Small pictures and clips are handled here, as they come, unless results of the worker are
  // still on their way: then they queue behind them, so that completions keep their order.
  if (!large && offLoop().pending == 0) {
    if (image) decoded(VLDecodedPictures::decode(bytes, rt::ImageCodec::limits()));  // the runtime's image limits
    else loadClip(std::move(bytes));
    return;
  }
  // A large picture decodes on the media worker; what the worker hands back runs on the loop in
  // the order the loaders got their bytes (one worker, one queue). A result for a loader
  // reused or gone is dropped.
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  auto self = [weak, generation]() -> std::shared_ptr<VLLoader> {
    auto s = std::static_pointer_cast<VLLoader>(weak.lock());
    return s && s->m_generation == generation ? s : nullptr;
  };
  ++offLoop().pending;
  auto back = [] {
    if (offLoop().pending > 0) --offLoop().pending;
  };
  const rt::ImageLimits limits = rt::ImageCodec::limits();  // the limits at the time of the load
  rt::MediaWorker::of(rt::Runtime::current())
      .submit([self, back, image, limits,
               bytes = std::move(bytes)](const std::atomic<bool>&) mutable -> std::function<void()> {
        if (!image) {
          return [self, back, bytes = std::move(bytes)]() mutable {
            back();
            if (auto s = self()) s->loadClip(std::move(bytes));
          };
        }
        auto img = std::make_shared<rt::DecodedImage>(rt::ImageCodec::decode(bytes, limits));
        return [self, back, img] {
          back();
          if (auto s = self()) s->decoded(*img);
        };
      });
}

void VLLoader::decoded(const rt::DecodedImage& img) {
  if (!img.ok()) {
    failed(rt::ErrorEvent::IO_ERROR, img.error.text, img.error.errorID);
    return;
  }
  m_bitmapData = img.bitmap;
  addChild(rt::make<rt::Bitmap>(m_bitmapData, true));
  auto keep = shared_from_this();
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void VLLoader::loadClip(std::string bytes) {
  const std::uint64_t generation = m_generation;
  m_clip = rt::make<rt::AnimationClip>();
  m_bytes = std::move(bytes);
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  auto self = [weak, generation]() -> std::shared_ptr<VLLoader> {
    auto s = std::static_pointer_cast<VLLoader>(weak.lock());
    return s && s->m_generation == generation ? s : nullptr;
  };
  m_clip->addEventListener(rt::Event::COMPLETE, [self](rt::Event&) {
    if (auto s = self()) {
      s->addChild(s->m_clip);
      rt::Event e(rt::Event::COMPLETE);
      s->dispatchEvent(e);
    }
  }).release();
  m_clip->addEventListener(rt::ErrorEvent::IO_ERROR, [self](rt::Event& e) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    if (auto s = self()) s->failed(rt::ErrorEvent::IO_ERROR, err ? err->text : "not an animation clip",
                                   err ? err->errorID : rt::AnimationClip::ERROR_FORMAT);
  }).release();
  m_clip->loadBytes(m_bytes);
}

void VLLoader::failed(const std::string& type, const std::string& text, int id) {
  auto keep = shared_from_this();
  if (m_clip) m_clip->removeAllEventListeners();
  m_clip.reset();
  m_bytes.clear();
  rt::ErrorEvent e(type, text, id);
  dispatchEvent(e);
}

double VLLoader::contentWidth() const {
  if (m_bitmapData) return m_bitmapData->width();
  if (m_clip && m_clip->isLoaded()) {
    const double w = m_clip->widthOrg();
    return std::isfinite(w) && w > 0 ? w : 0;
  }
  return 0;
}

double VLLoader::contentHeight() const {
  if (m_bitmapData) return m_bitmapData->height();
  if (m_clip && m_clip->isLoaded()) {
    const double h = m_clip->heightOrg();
    return std::isfinite(h) && h > 0 ? h : 0;
  }
  return 0;
}

}  // namespace vela
