#pragma once
// VLRecorderLoader: the shared recorder's loader; holds the recording-upload address of the
// current page, which the study screen gives it.
#include <string>

namespace vela {

class VLRecorderLoader {
public:
  static VLRecorderLoader& instance() {
    static VLRecorderLoader s;
    return s;
  }
  void setUploadURL(const std::string& url) { m_uploadURL = url; }
  const std::string& uploadURL() const { return m_uploadURL; }

private:
  VLRecorderLoader() = default;
  std::string m_uploadURL;
};

}  // namespace vela
