/*
 * Sends a file through one shared uploader and re-dispatches the request's events from it.
 * upload() raises the busy flag, hooks listeners onto a new request and starts it; the end of the
 * transfer lowers the flag. Reply data has its own listener group, since it may follow completion,
 * when the first group is already gone.
 */
#include "app/camera/FileUploader.h"

#include "rt/net/DataEvent.h"

namespace app {

FileUploader& FileUploader::instance() {
  static std::shared_ptr<FileUploader> one(new FileUploader());
  return *one;
}

bool FileUploader::upload(const std::string& file, const rt::URLRequest& request, const std::string& fieldName) {
  if (_isBusy || file.empty()) return false;
  _isBusy = true;
  _file = file;
  _bytesLoaded = _bytesTotal = 0;
  m_conns.clear();
  // Also drops a reply-data listener left from an upload that completed without sending any.
  m_dataConns.clear();
  m_request = rt::HttpRequest::create();
  rt::HttpRequest& r = *m_request;
  m_conns.add(r.addEventListener(rt::ProgressEvent::PROGRESS, [this](rt::Event& e) {
    if (auto* pe = dynamic_cast<rt::ProgressEvent*>(&e)) {
      _bytesLoaded = pe->bytesLoaded;
      _bytesTotal = pe->bytesTotal;
    }
    dispatchEvent(e);
  }));
  m_conns.add(r.addEventListener(rt::ErrorEvent::IO_ERROR, [this](rt::Event& e) { ended(e); }));
  m_conns.add(r.addEventListener(rt::ErrorEvent::SECURITY_ERROR, [this](rt::Event& e) { ended(e); }));
  m_conns.add(r.addEventListener(rt::Event::COMPLETE, [this](rt::Event& e) { ended(e); }));
  m_dataConns.add(r.addEventListener(rt::DataEvent::UPLOAD_COMPLETE_DATA, [this](rt::Event& e) {
    _isBusy = false;
    m_dataConns.clear();
    dispatchEvent(e);
  }));
  r.upload(request, rt::UploadSource::file(file), fieldName.empty() ? "Filedata" : fieldName);
  _url = request.url;
  return true;
}

void FileUploader::ended(rt::Event& e) {
  // Lowered before the dispatch, so a listener may call upload() from its handler without being
  // refused.
  _isBusy = false;
  m_conns.clear();
  // A failed transfer sends no reply data.
  if (e.type() != rt::Event::COMPLETE) m_dataConns.clear();
  dispatchEvent(e);
}

}  // namespace app
