#pragma once
// The engine as the benchmarks drive it: one runtime on the manual clock for the process, the
// engine started on its stage with the content elements and the text fonts, and the sample
// service in-process serving a private folder. Pages are made from page documents (the root's
// first child is the page), laid out on the stage until they and their pictures have arrived,
// and drawn to a bitmap of the page's size (the stage's, 1024 x 768, until a page is laid out).
#include <cairo.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/fonts/FontRegistry.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFont.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/VLImage.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "vela/engine/loader/VLURLLoader.h"

namespace parlo::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// CPU time of the process so far (every thread), in ms.
inline double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Peak resident memory of this process so far, in MB.
inline double peakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

class PageBench {
public:
  static constexpr int WIDTH = 1024, HEIGHT = 768;

  // The one engine of the process; `root` is the folder the service serves (a fresh temporary
  // folder when empty); without `serve` no service runs (the pages come from another's).
  static PageBench& instance(const std::string& root = "", bool serve = true) {
    static PageBench b(root, serve);
    return b;
  }

  rt::Runtime& rt() { return m_runtime; }
  rt::Stage& stage() { return m_runtime.stage(); }
  const std::string& root() const { return m_root; }
  std::string url(const std::string& path) const { return m_server->url(path); }
  parlo::test::SampleServer& server() { return *m_server; }

  // Writes a file under the served folder.
  void put(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(m_root + path).parent_path());
    rt::FileSystem::writeFile(m_root + path, data);
  }
  // Copies a folder of the source tree under the served folder.
  void copyFolder(const std::string& sourceFolder, const std::string& path) {
    std::filesystem::create_directories(m_root + path);
    std::filesystem::copy(sourceFolder, m_root + path,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }

  // Pages resolve their content against this base URL (as the book loader hands it out).
  void setBaseURL(const std::string& base) {
    vela::VLPageHost::bookInfo = [base](const std::string& key) {
      return key == "data-base-url" ? base : key == "data-common-url" ? base + "/common" : std::string();
    };
  }

  // The text at a URL, downloaded as the engine downloads documents; none on a failure.
  std::optional<std::string> fetch(const std::string& url) {
    auto loader = vela::VLURLLoader::create();
    int state = 0;  // 1 done, -1 failed
    rt::Connections conns;  // the listeners see this call's locals: gone with them
    conns += loader->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { state = 1; });
    for (const char* e : {rt::ErrorEvent::IO_ERROR, rt::ErrorEvent::SECURITY_ERROR})
      conns += loader->addEventListener(e, [&](rt::Event&) { state = -1; });
    loader->loadByUrl(url);
    m_runtime.waitFor([&] { return state != 0; }, 10000);
    if (state != 1) return std::nullopt;
    return loader->data();
  }

  // The page of a page document (its root's first child); none when it cannot be made.
  std::shared_ptr<vela::VLElement> make(const std::string& pageDocument, std::string* error = nullptr) {
    // The parsed document goes once the page is made, as the loader's does: the elements
    // keep copies of what they read later.
    pugi::xml_document doc;
    auto parsed = doc.load_string(pageDocument.c_str());
    if (!parsed) {
      if (error) *error = parsed.description();
      return nullptr;
    }
    auto m = vela::VLElement::parse(doc.document_element().first_child(), nullptr);
    if (error) *error = m.error;
    return m.element;
  }

  // Puts the page on the stage and loads it, as the view box does (loading lays it out: no
  // second layout); true once it has completed and every picture of its images has arrived
  // (10 s at most).
  bool layOut(const std::shared_ptr<vela::VLElement>& page) {
    auto done = std::make_shared<bool>(false);
    // Held for this call only: a pooled page made again must not gather listeners.
    auto completed = page->addEventListener(rt::Event::COMPLETE, [done](rt::Event&) { *done = true; });
    stage().addChild(page);
    page->load();
    std::vector<vela::VLImage*> images;
    collectImages(page.get(), images);
    const bool ready = m_runtime.waitFor(
        [&] {
          if (!*done) return false;
          for (auto* i : images)
            if (!i->bitmap() || !i->bitmap()->bitmapData()) return false;
          return true;
        },
        10000);
    if (ready) fitTo(page->geom()->rect());
    return ready;
  }

  // Milliseconds spent in each step of opening pages, summed over the opens.
  struct OpenTimes {
    double setUp = 0, layout = 0, draw = 0;
  };
  // Makes, lays out and draws a page, adding each step's time to `times`: the page, left on
  // the stage for the caller to close outside its timing; none (and nothing left) on failure.
  std::shared_ptr<vela::VLElement> openTimed(const std::string& pageDocument, OpenTimes& times,
                                             std::string* error = nullptr) {
    auto t0 = Clock::now();
    auto page = make(pageDocument, error);
    times.setUp += msSince(t0);
    auto t1 = Clock::now();
    if (!page || !layOut(page)) {
      close(page);
      return nullptr;
    }
    times.layout += msSince(t1);
    auto t2 = Clock::now();
    draw();
    times.draw += msSince(t2);
    return page;
  }

  // Draws the stage into the bitmap.
  void draw() {
    cairo_t* cr = cairo_create(m_surface);
    stage().renderFrame(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);
  }
  cairo_surface_t* surface() const { return m_surface; }
  bool writePng(const std::string& path) const {
    return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  }

  // Takes the page off the stage and returns its elements to their pools.
  void close(const std::shared_ptr<vela::VLElement>& page) {
    if (!page) return;
    page->removeFromParent();
    page->returnMe();
  }

  // The bitmap takes the page's size (whole pixels, at least one).
  void fitTo(const rt::Rectangle& r) {
    const int w = std::max(1, int(std::lround(r.width))), h = std::max(1, int(std::lround(r.height)));
    if (w == cairo_image_surface_get_width(m_surface) && h == cairo_image_surface_get_height(m_surface)) return;
    cairo_surface_destroy(m_surface);
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  }

  static void collectImages(vela::VLElement* e, std::vector<vela::VLImage*>& out) {
    if (auto* i = dynamic_cast<vela::VLImage*>(e)) out.push_back(i);
    if (auto* c = dynamic_cast<vela::VLContainer*>(e))
      for (auto* child : c->childElements()) collectImages(child, out);
  }

private:
  PageBench(const std::string& root, bool serve)
      : m_runtime(rt::RuntimeOptions{true, 60.0, WIDTH, HEIGHT}),
        m_root(root.empty() ? parlo::test::tempDir("bench-pages") : root),
        m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, HEIGHT)) {
    auto& fonts = rt::FontRegistry::instance();
    for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                          "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                          "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"})
      fonts.registerFont(f);
    vela::VLFont::resetList();
    if (serve) {
      parlo::service::ServiceOptions o;
      o.root = m_root;
      m_server = std::make_unique<parlo::test::SampleServer>(o);
    }
    vela::Vela::init(stage(), {"DejaVu Sans", m_server ? m_server->url("") : "", "", false, false});
    vela::VLContentElements::install();
  }
  ~PageBench() { cairo_surface_destroy(m_surface); }

  rt::Runtime m_runtime;
  std::string m_root;
  std::unique_ptr<parlo::test::SampleServer> m_server;
  cairo_surface_t* m_surface;
};

}  // namespace parlo::bench
