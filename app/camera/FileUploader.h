#pragma once
// FileUploader: one multipart upload of a file at a time. upload() refuses (false) while an
// earlier upload runs or without a file. The transfer's progress, completion (a 2xx reply),
// input/output error (no reply, or a status outside 2xx) and reply-data events are passed on
// unchanged to the uploader's listeners.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/core/EventDispatcher.h"
#include "rt/net/HttpRequest.h"

namespace app {

class FileUploader : public rt::EventDispatcher {
public:
  static FileUploader& instance();

  bool upload(const std::string& file, const rt::URLRequest& request, const std::string& fieldName = "Filedata");

  bool isBusy() const { return _isBusy; }
  double bytesLoaded() const { return _bytesLoaded; }
  double bytesTotal() const { return _bytesTotal; }
  const std::string& file() const { return _file; }
  const std::string& url() const { return _url; }

private:
  FileUploader() = default;
  void ended(rt::Event& e);

  bool _isBusy = false;
  double _bytesLoaded = 0;
  double _bytesTotal = 0;
  std::string _file;
  std::string _url;
  rt::HttpRequestPtr m_request;
  rt::Connections m_conns;      // progress, error, completion
  rt::Connections m_dataConns;  // the reply data
};

}  // namespace app
