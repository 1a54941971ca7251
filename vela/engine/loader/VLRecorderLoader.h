#pragma once
// VLRecorderLoader: the shared recorder's loader; holds the recording-upload address of the
// current page, which the study screen gives it, and prepares the recorder for a book with a
// speaking activity. The recorder itself is installed through `preparer`; without one the
// preparation completes at once.
#include <functional>
#include <string>

namespace vela {

class VLRecorderLoader {
public:
  using Complete = std::function<void()>;
  using Progress = std::function<void(double loaded, double total)>;
  using Error = std::function<void(int code, const std::string& text)>;
  using Preparer = std::function<void(const std::string& recordURL, Complete, Progress, Error)>;

  static VLRecorderLoader& instance() {
    static VLRecorderLoader s;
    return s;
  }
  void setUploadURL(const std::string& url) { m_uploadURL = url; }
  const std::string& uploadURL() const { return m_uploadURL; }

  // The recorder's preparation (none: nothing to prepare).
  static inline Preparer preparer;
  // Prepares the recorder for recordings sent to recordURL; one of complete or error follows.
  static void load(const std::string& recordURL, Complete complete, Progress progress, Error error) {
    if (preparer) preparer(recordURL, std::move(complete), std::move(progress), std::move(error));
    else if (complete) complete();
  }

private:
  VLRecorderLoader() = default;
  std::string m_uploadURL;
};

}  // namespace vela
