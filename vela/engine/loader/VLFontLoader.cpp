/*
 * Downloads one font library, writes it to a temporary folder and registers that file for text.
 * All state sits in a single instance behind the static functions: setURL() picks the library,
 * load() starts the transfer, and its events end in finish() or fail(), which set the state and
 * then call back. URLs that were registered once are remembered, so loading them again completes
 * at once.
 */
#include "vela/engine/loader/VLFontLoader.h"

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "rt/fonts/FontRegistry.h"
#include "vela/engine/LoadState.h"

namespace vela {

namespace {
// The file kind of font bytes, by their signature; empty when they are no font file.
std::string fontExtension(const std::string& b) {
  auto starts = [&](std::string_view sig) { return b.compare(0, sig.size(), sig) == 0; };
  // The length is given explicitly because the signature begins with a zero byte; built from the
  // bare literal, the view would be empty and match any bytes.
  if (starts(std::string_view("\x00\x01\x00\x00", 4)) || starts("true")) return ".ttf";
  if (starts("OTTO")) return ".otf";
  if (starts("ttcf")) return ".ttc";
  return "";
}
}  // namespace

VLFontLoader& VLFontLoader::instance() {
  static VLFontLoader* s = [] {
    auto* l = new VLFontLoader();
    l->m_loadState = LoadState::INITED;
    return l;
  }();
  return *s;
}

std::uint32_t VLFontLoader::loadState() { return instance().m_loadState; }

void VLFontLoader::setURL(const std::string& url) {
  VLFontLoader& f = instance();
  // The same URL keeps a running download and its callbacks; a new one must reset the state, or a
  // LOADED left from the old URL would make load() complete without fetching.
  if (url == f.m_url) return;
  destroy();
  f.m_url = url;
}

// Pending callbacks are dropped without being called. The remembered URLs and the folder stay, so
// a later load() of a registered URL still completes at once.
void VLFontLoader::destroy() {
  VLFontLoader& f = instance();
  if (f.m_loader) {
    f.m_loader->close();
    f.m_loader->removeAllEventListeners();
    f.m_loader.reset();
  }
  f.m_complete = nullptr;
  f.m_progress = nullptr;
  f.m_error = nullptr;
  f.m_loadState = LoadState::INITED;
}

void VLFontLoader::load(Complete complete, Progress progress, Error error) {
  VLFontLoader& f = instance();
  if (embeded || f.m_loadState == LoadState::LOADED || f.m_loadedUrls.count(f.m_url)) {
    f.m_loadState = LoadState::LOADED;
    if (complete) complete();
    return;
  }
  if (f.m_loadState == LoadState::LOADING) return;
  // Stored before the empty URL check, because fail() reports through m_error.
  f.m_complete = std::move(complete);
  f.m_progress = std::move(progress);
  f.m_error = std::move(error);
  if (f.m_url.empty()) {
    f.fail(-1, "no font library");
    return;
  }
  // Set before the transfer starts: a packaged answer can arrive inside loadByUrl, and setting it
  // afterwards would overwrite the final state.
  f.m_loadState = LoadState::LOADING;
  f.m_loader = VLURLLoader::create(VLURLLoader::DataFormat::BINARY);
  f.m_loader->addEventListener(rt::ProgressEvent::PROGRESS, [](rt::Event& e) {
    auto* p = dynamic_cast<rt::ProgressEvent*>(&e);
    if (p && instance().m_progress) instance().m_progress(p->bytesLoaded, p->bytesTotal);
  });
  f.m_loader->addEventListener(rt::Event::COMPLETE, [](rt::Event&) { instance().finish(); });
  auto onError = [](rt::Event& e) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    instance().fail(err ? err->errorID : -1, err ? err->text : "font library load error");
  };
  f.m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, onError);
  f.m_loader->addEventListener(rt::ErrorEvent::SECURITY_ERROR, onError);
  f.m_loader->loadByUrl(f.m_url);
}

void VLFontLoader::finish() {
  const std::string bytes = m_loader->data();
  const std::string ext = fontExtension(bytes);
  if (ext.empty()) {
    fail(-1, "not a font library: " + m_url);
    return;
  }
  std::string error;
  if (m_folder.empty()) {
    auto dir = rt::FileSystem::createTempDirectory("fonts", &error);
    if (!dir) {
      fail(-1, error);
      return;
    }
    m_folder = *dir;
  }
  // The counter goes up even when a later step fails, so no two attempts of this instance share a
  // file name: "0.ttf", then "1.otf".
  const std::string path = m_folder + "/" + std::to_string(m_files++) + ext;
  if (!rt::FileSystem::writeFile(path, bytes, &error)) {
    fail(-1, error);
    return;
  }
  if (!rt::FontRegistry::instance().registerFont(path, rt::FontType::EmbeddedCFF)) {
    fail(-1, "no usable face in the font library: " + m_url);
    return;
  }
  m_loadedUrls.insert(m_url);
  m_loadState = LoadState::LOADED;
  // The callback is moved out and the members cleared first, so that it may call load() or
  // setURL() without its new callbacks being wiped afterwards.
  Complete cb = std::move(m_complete);
  m_complete = nullptr;
  m_progress = nullptr;
  m_error = nullptr;
  if (cb) cb();
}

void VLFontLoader::fail(int code, const std::string& text) {
  rt::trace("VLFontLoader: ", text);
  // Back to INITED before the callback runs, so a load() made from it is not ignored as one still
  // downloading.
  m_loadState = LoadState::INITED;
  Error cb = std::move(m_error);
  m_complete = nullptr;
  m_progress = nullptr;
  m_error = nullptr;
  if (cb) cb(code, text);
}

}  // namespace vela
