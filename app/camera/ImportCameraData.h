#pragma once
// ImportCameraData: one picture from the photo library (startLoadingFile) or the system
// camera application (startTakePicture), through the runtime's photo source. Each start ends
// with exactly one of "image_load_complete" (the picture's promise and bytes are readable),
// "image_load_cancel" or "image_load_error" (errmsg says why); an unsupported source reports
// its error before the start returns.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/core/EventDispatcher.h"
#include "rt/photos/PhotoSource.h"

namespace app {

class ImportCameraData : public rt::EventDispatcher {
public:
  static constexpr const char* IMAGE_LOAD_COMPLETE = "image_load_complete";
  static constexpr const char* IMAGE_LOAD_CANCEL = "image_load_cancel";
  static constexpr const char* IMAGE_LOAD_ERROR = "image_load_error";

  static ImportCameraData& instance();

  void startLoadingFile();
  void startTakePicture();

  const std::string& errmsg() const { return _errmsg; }
  const rt::MediaPromisePtr& imagePromise() const { return _imagePromise; }
  // The delivered picture's bytes (empty before one was delivered).
  std::string dataSource() const;

  // The part of an error text between its first and second colon (all after the first when
  // there is no second); empty without a colon.
  static std::string errorPart(const std::string& text);

private:
  ImportCameraData() = default;
  void start(rt::PhotoMode mode, const char* unsupported);
  void report(const char* type);
  void fail(const std::string& text);
  void delivered(const rt::MediaPromisePtr& promise);

  rt::PhotoRequestPtr _cameraRoll;
  rt::PhotoRequestPtr _cameraUI;
  std::string _errmsg;
  rt::MediaPromisePtr _imagePromise;
  rt::Connections m_requestConns;  // the picker's or camera's reports
  rt::Connections m_streamConns;   // the promise's stream
};

}  // namespace app
