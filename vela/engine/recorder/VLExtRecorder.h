#pragma once
// VLExtRecorder: the shared recorder over the microphone extension (MicExt) and the
// speech-evaluation extension (VOCUUtteranceEvaluation). In recognition every chunk goes to
// the engine, which ends the try with end of speech or an error; a plain recording collects
// the chunks as 32-bit float samples. The time limit and a stop request are looked at on each
// chunk and, when no chunk comes, by a watchdog at the time limit, so every try ends.
// zetoPath is the path or file URL of the speech data folder, set before the first getInstance.
// The evaluation extension's context is opened when the instance is made and the microphone's on
// its first use: their native sides must be registered before then.
#include <cstdint>
#include <memory>
#include <string>

#include "rt/core/Runtime.h"
#include "vela/codexinterface/IRecorderExt.h"
#include "vela/speech/VOCUUtteranceEvaluation.h"

namespace rt {
class FolderCopy;
class Microphone;
}  // namespace rt

namespace vela {

class VLExtRecorder : public IRecorderExt {
public:
  static constexpr const char* VERSION = "VOCU_EXT_20160921";
  static constexpr const char* FOLDER = "vocuData";
  static constexpr const char* EPD_FILE = "kb_embedded/input_epd.pcm";
  static constexpr const char* INPUT_FILE = "kb_embedded/input.pcm";
  static inline std::string zetoPath;

  static std::shared_ptr<VLExtRecorder> getInstance();
  static bool exists() { return static_cast<bool>(s_instance); }
  // Drops the single instance (its try and engine released); the next getInstance makes one.
  static void destroyInstance();
  ~VLExtRecorder() override;

  // The speech data folder (a native path), empty when none is known.
  const std::string& dataPath() const { return m_zetoFdr; }

  std::string version() const override { return VERSION; }
  int resultCount() const override { return m_lastResult ? 1 : 0; }
  BytesPtr pcmData() override;
  Json referenceData() const override { return nullptr; }
  std::shared_ptr<IRecorderUI> ui() const override { return m_ui.lock(); }
  void setUi(const std::shared_ptr<IRecorderUI>& ui) override { m_ui = ui; }
  int resultProc() override;
  int getRecordResult() const override { return resultCount(); }
  int getResult() const override { return resultCount(); }
  Json getPitch() const override;
  Json getRefPitch() const override;
  double getScore() const override;
  int setRefData(const RefData& data) override;
  int init(int type, int modelType, int timeLimit, int pauseLength, int threshold, int gain, int rate) override;
  int setVocab(const std::string& sentence) override;
  void destory() override;
  void clear() override;
  int startMicRecording(int startMode) override;
  void stopMicRecording() override { m_stopflag = true; }
  Json getResultObject() const override;

  // For diagnostics and tests.
  bool isRecognized() const { return m_isRecognized; }
  bool isStoped() const { return m_isStoped; }
  int timeOver() const { return m_timeOver; }
  int pauseLength() const { return m_pauseLength; }
  int threshold() const { return m_threshold; }
  VOCUUtteranceEvaluation& libVocu() { return *m_libVocu; }

private:
  VLExtRecorder();
  int prepareMic();
  void stopTry();  // marks the try stopped and stops capture (no callback)
  void onRecognitionChunk(std::vector<std::uint8_t>& chunk);
  void onRecordChunk(std::vector<std::uint8_t>& chunk);
  void onWatchdog();
  bool timePassed() const;
  void forgetResults();
  void installFolder();
  static int versionOf(const std::string& folder);

  std::weak_ptr<IRecorderUI> m_ui;
  std::shared_ptr<rt::Microphone> m_mic;
  BytesPtr m_bytes;
  bool m_stopflag = false;
  bool m_isRecognized = false;
  bool m_isStoped = true;
  int m_recordType = 1;
  int m_gain = 60;
  int m_rate = 16;
  int m_timeOver = -1;
  int m_pauseLength = -1;
  int m_threshold = -1;
  int m_firstCount = -1;
  std::unique_ptr<VOCUUtteranceEvaluation> m_libVocu;
  VOCUUtteranceEvaluationResultPtr m_lastResult;
  VOCUUtteranceEvaluationResultPtr m_refResult;
  std::string m_zetoFdr;
  unsigned m_errCnt = 0;
  std::unique_ptr<rt::FolderCopy> m_copy;
  rt::Runtime::TaskId m_watchdog = 0;
  rt::Runtime* m_watchdogRuntime = nullptr;
  static inline std::shared_ptr<VLExtRecorder> s_instance;
};

}  // namespace vela
