/*
 * Asks the runtime's photo source for one picture and turns what follows into a load event.
 * start() makes the request, delivered() opens the promise it yields, and report() and fail() send
 * the outcome. The request and the promise's stream have separate listener groups, both emptied
 * when a new start begins. A start can fail before it returns, so callers have to listen before
 * they call it.
 */
#include "app/camera/ImportCameraData.h"

#include <exception>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"

namespace app {

ImportCameraData& ImportCameraData::instance() {
  static std::shared_ptr<ImportCameraData> one(new ImportCameraData());
  return *one;
}

std::string ImportCameraData::dataSource() const { return _imagePromise ? _imagePromise->readAll() : std::string(); }

// For "a:b:c" the colons are at 1 and 3, so substr(2, 1) gives "b"; spaces around the part are
// kept.
std::string ImportCameraData::errorPart(const std::string& text) {
  const auto first = text.find(':');
  if (first == std::string::npos) return {};
  const auto second = text.find(':', first + 1);
  return text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

void ImportCameraData::startLoadingFile() { start(rt::PhotoMode::Library, "Browsing in camera roll is not supported."); }

void ImportCameraData::startTakePicture() { start(rt::PhotoMode::Camera, "Camera interface is not supported."); }

void ImportCameraData::report(const char* type) {
  rt::Event e(type);
  dispatchEvent(e);
}

void ImportCameraData::fail(const std::string& text) {
  // Stored before the dispatch, so a listener can read errmsg() in its handler.
  _errmsg = text;
  report(IMAGE_LOAD_ERROR);
}

void ImportCameraData::start(rt::PhotoMode mode, const char* unsupported) {
  m_requestConns.clear();
  m_streamConns.clear();
  rt::PhotoRequestPtr& slot = mode == rt::PhotoMode::Library ? _cameraRoll : _cameraUI;
  (mode == rt::PhotoMode::Library ? _cameraUI : _cameraRoll).reset();
  slot.reset();
  try {
    rt::Runtime* rtm = rt::Runtime::currentOrNull();
    rt::PhotoSource* source = rtm ? rtm->service<rt::PhotoSource>() : nullptr;
    if (!source || !source->isSupported(mode)) return fail(unsupported);
    slot = source->request(mode);
    if (!slot) return fail(unsupported);
    rt::PhotoRequest& req = *slot;
    // The listeners go on before req.start(), so that a report sent during that call is heard.
    m_requestConns.add(req.addEventListener(rt::Event::COMPLETE, [this](rt::Event& e) {
      auto* pe = dynamic_cast<rt::PhotoEvent*>(&e);
      rt::MediaPromisePtr promise = pe ? pe->promise : nullptr;
      m_requestConns.clear();
      if (!promise) return fail("no picture was delivered");
      delivered(promise);
    }));
    m_requestConns.add(req.addEventListener(rt::Event::CANCEL, [this](rt::Event&) {
      report(IMAGE_LOAD_CANCEL);
      m_requestConns.clear();
    }));
    m_requestConns.add(req.addEventListener(rt::ErrorEvent::ERROR, [this](rt::Event& e) {
      // Emptied before fail(): a listener that starts again from its handler adds new connections
      // here, and a later clear would cut them off.
      m_requestConns.clear();
      auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
      fail(errorPart(ee ? ee->text : std::string()));
    }));
    if (!req.start()) {
      m_requestConns.clear();
      fail(unsupported);
    }
  } catch (const std::exception& ex) {
    m_requestConns.clear();
    fail(ex.what());
  }
}

void ImportCameraData::delivered(const rt::MediaPromisePtr& promise) {
  _imagePromise = promise;
  // A promise that is not async is taken as readable once open() returns, so it needs no
  // listeners.
  if (!promise->isAsync()) {
    promise->open();
    report(IMAGE_LOAD_COMPLETE);
    return;
  }
  // The stream reports later; a stream that fails ends the step with an error instead of
  // leaving it waiting.
  m_streamConns.add(promise->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) {
    m_streamConns.clear();
    report(IMAGE_LOAD_COMPLETE);
  }));
  m_streamConns.add(promise->addEventListener(rt::ErrorEvent::IO_ERROR, [this](rt::Event& e) {
    m_streamConns.clear();
    auto* ee = dynamic_cast<rt::ErrorEvent*>(&e);
    fail(ee ? ee->text : std::string("the picture could not be read"));
  }));
  // Opened last, so a stream that reports at once finds its listeners in place.
  promise->open();
}

}  // namespace app
