#pragma once
// IRecorder: the one shared recorder that speaking elements drive. The owner set through `ui`
// receives the callbacks; it is held weakly, so an owner that has gone is simply not called.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vela/codexinterface/IRecorderUI.h"

namespace vela {

class IRecorder {
public:
  using Bytes = std::vector<std::uint8_t>;
  using BytesPtr = std::shared_ptr<Bytes>;
  using Json = nlohmann::ordered_json;
  // Eight reference buffers, each may be absent.
  using RefData = std::array<std::optional<Bytes>, 8>;

  virtual ~IRecorder() = default;
  virtual std::string version() const = 0;
  virtual int resultCount() const = 0;
  // The recording of the last try, or null. The caller copies it and may empty the buffer.
  virtual BytesPtr pcmData() = 0;
  virtual Json referenceData() const = 0;
  virtual std::shared_ptr<IRecorderUI> ui() const = 0;
  virtual void setUi(const std::shared_ptr<IRecorderUI>& ui) = 0;
  virtual int resultProc() = 0;
  virtual int getRecordResult() const = 0;
  virtual int getResult() const = 0;
  // A list, or null.
  virtual Json getPitch() const = 0;
  virtual Json getRefPitch() const = 0;
  virtual double getScore() const = 0;
  virtual int setRefData(const RefData& data) = 0;
  virtual int init(int type, int modelType, int timeLimit, int pauseLength, int threshold, int gain, int rate) = 0;
  virtual int setVocab(const std::string& sentence) = 0;
  virtual void destory() = 0;
  virtual void clear() = 0;
  virtual int startMicRecording(int startMode) = 0;
  virtual void stopMicRecording() = 0;
};

using IRecorderPtr = std::shared_ptr<IRecorder>;

}  // namespace vela
