#pragma once
// HeadlessPhotoSource: the photo library and the camera of the headless host and the tests.
// Each mode has an outcome: a configured image file (delivered as synchronous bytes or as an
// asynchronous stream), a cancel, an error with a text, or no support at all. A file that
// cannot be read is reported as an error. Every start is counted.
#include <memory>
#include <string>

#include "rt/core/Runtime.h"
#include "rt/photos/PhotoSource.h"

namespace rt {

class HeadlessPhotoSource : public PhotoSource {
public:
  enum class Outcome { Image, Cancel, Error, Unsupported };
  struct Script {
    Outcome outcome = Outcome::Cancel;
    std::string imageFile;     // Image: the file delivered
    bool asyncStream = false;  // Image: deliver the bytes as an asynchronous stream
    std::string errorText;     // Error
  };

  static std::shared_ptr<HeadlessPhotoSource> install(Runtime& runtime);

  bool isSupported(PhotoMode mode) const override { return script(mode).outcome != Outcome::Unsupported; }
  PhotoRequestPtr request(PhotoMode mode) override;

  void setScript(PhotoMode mode, Script s) { scriptRef(mode) = std::move(s); }
  void setImage(PhotoMode mode, const std::string& file, bool asyncStream = false) {
    setScript(mode, Script{Outcome::Image, file, asyncStream, {}});
  }
  void setCancel(PhotoMode mode) { setScript(mode, Script{Outcome::Cancel, {}, false, {}}); }
  void setError(PhotoMode mode, const std::string& text) { setScript(mode, Script{Outcome::Error, {}, false, text}); }
  void setUnsupported(PhotoMode mode) { setScript(mode, Script{Outcome::Unsupported, {}, false, {}}); }
  const Script& script(PhotoMode mode) const { return m_state->modes[index(mode)].script; }

  int starts(PhotoMode mode) const { return m_state->modes[index(mode)].starts; }

private:
  class Request;
  struct State {
    struct Mode {
      Script script;
      int starts = 0;
    } modes[2];
  };
  static int index(PhotoMode mode) { return mode == PhotoMode::Library ? 0 : 1; }
  Script& scriptRef(PhotoMode mode) { return m_state->modes[index(mode)].script; }
  // Shared with the requests, which may outlive the source.
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace rt
