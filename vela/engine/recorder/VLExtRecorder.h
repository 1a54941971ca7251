#pragma once
// VLExtRecorder: the one shared recorder backed by the microphone and speech-evaluation
// extensions. zetoPath is the URL of the speech data folder, set before the first getInstance.
#include <memory>
#include <string>

namespace vela {

class VLExtRecorder {
public:
  static inline std::string zetoPath;
  static std::shared_ptr<VLExtRecorder> getInstance();
  static bool exists() { return static_cast<bool>(s_instance); }
  // The speech data folder this recorder was made with.
  const std::string& dataPath() const { return m_dataPath; }

private:
  explicit VLExtRecorder(std::string path) : m_dataPath(std::move(path)) {}
  static inline std::shared_ptr<VLExtRecorder> s_instance;
  std::string m_dataPath;
};

}  // namespace vela
