#include "vela/engine/player/VLEngineImages.h"

#include <memory>

#include "rt/core/Event.h"
#include "vela/engine/format/model/VLImageSource.h"
#include "vela/engine/loader/VLImgLoader.h"
#include "rt/core/Connection.h"

namespace vela {

namespace {

// One request: holds a reference of the shared loader until it is dropped.
class LoaderRequest : public VLImageSource::Request {
public:
  LoaderRequest(const std::string& url, VLImageSource::Done done)
      : m_loader(VLImgLoader::getInstance(url)), m_done(std::move(done)) {}
  ~LoaderRequest() override {
    m_loader->removeListenersOf(this);
    VLImgLoader::returnInstance(m_loader);
  }
  void start() {
    m_conns += m_loader->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 1}, [this](rt::Event&) { finish(true); });
    m_conns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, 2}, [this](rt::Event&) { finish(false); });
    m_loader->load();
  }

private:
  void finish(bool ok) {
    m_loader->removeListenersOf(this);
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done) done(ok ? m_loader->bmpData() : nullptr);
  }
  VLImgLoaderPtr m_loader;
  VLImageSource::Done m_done;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace

void VLEngineImages::install() {
  VLImageSource::setLoader([](const std::string& url, VLImageSource::Done cb) -> std::unique_ptr<VLImageSource::Request> {
    auto r = std::make_unique<LoaderRequest>(url, std::move(cb));
    r->start();
    return r;
  });
}

}  // namespace vela
