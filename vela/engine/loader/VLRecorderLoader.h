#pragma once
// VLRecorderLoader: chooses the recorder when a book needs one, holds the single shared
// recorder and its owner (the speaking element that claimed it last), and uploads finished
// recordings to the address the study screen gives for the current page.
//
// Uploads run one at a time, in the order asked; each reports to the element that asked for
// it (uploadProgress, uploadComplete, uploadError), and a report for an element that has gone
// or has been back to its pool since is traced and dropped. Only an HTTP 2xx reply counts as
// success. Each upload with data writes the recording to "<unic>.pcm" in a fresh temporary
// folder, removed with the file when the upload ends.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "vela/codexinterface/IRecorder.h"
#include "vela/codexinterface/IRecorderOwner.h"

namespace rt {
class HttpRequest;
}

namespace vela {

class VLRecorderLoader {
public:
  using Json = IRecorder::Json;
  using Complete = std::function<void()>;
  using Progress = std::function<void(double loaded, double total)>;
  using Error = std::function<void(int code, const std::string& text)>;
  static constexpr const char* FILE_FIELD = "pcmFile";

  // Chooses the recorder and calls complete before returning; address, progress and error are
  // not used.
  static void load(const std::string& address, Complete complete, Progress progress = {}, Error error = {});
  // The shared recorder once chosen; null before and after destroy.
  static std::shared_ptr<IRecorder> recorder();
  // Installs a recorder of the caller's making as the shared one, loaded (none: no recorder);
  // the owner, when there is one, hears it from now on.
  static void setRecorder(std::shared_ptr<IRecorder> recorder);
  static std::uint32_t loadState();

  static std::shared_ptr<IRecorderOwner> ui();
  // Makes the element the owner; a recorder, when there is one, calls it back from now on.
  static void setUi(const std::shared_ptr<IRecorderOwner>& owner);

  // The address recordings are posted to, used exactly as given.
  static void setUploadURL(const std::string& url);
  static std::string uploadURL();
  // Posts a recording for the current owner (empty or null data: the form without a file).
  static void upload(const IRecorder::BytesPtr& data, const std::string& title, const std::string& text,
                     const std::string& activityType, int score = 0, const Json& pitchs = nullptr,
                     const Json& refPitchs = nullptr);
  // An upload is running.
  static bool isUploading();
  // Uploads waiting behind the running one.
  static std::size_t queued();

  // Destroys the recorder and releases the running upload; the owner and the address stay.
  static void destroy();
  static void setURL(const std::string& movieURL, const std::string& dataURL, const std::string& uploadURL);

private:
  struct Upload;
  VLRecorderLoader() = default;
  static VLRecorderLoader& instance();
  void pump();
  bool begin(Upload& u);
  void finish(bool ok);
  void progress(double sent, double total);
  void release();

  std::uint32_t m_loadState = 2;  // LoadState::INITED
  std::shared_ptr<IRecorder> m_recorder;
  std::weak_ptr<IRecorderOwner> m_ui;
  std::string m_upload_url;
  bool m_isUploading = false;
  std::shared_ptr<rt::HttpRequest> m_uploader;
  std::string m_upFile;
  std::string m_upFolder;
  std::deque<std::shared_ptr<Upload>> m_queue;
  std::shared_ptr<Upload> m_current;
  std::vector<rt::Connection> m_listeners;
  bool m_pumping = false;
  std::string m_movieURL, m_dataURL;
  static inline std::unique_ptr<VLRecorderLoader> s_instance;
};

}  // namespace vela
