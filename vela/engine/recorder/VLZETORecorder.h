#pragma once
// VLZETORecorder: the in-house recorder on the platform microphone. It evaluates nothing: a
// recognition try waits for voice (the microphone's activity level reaching VOICE_LEVEL), keeps
// about 371 ms of audio from before it, records until the time limit counted from the voice
// onset, drops what lies more than 16 analysis steps after the last pause began, and then
// computes, over several frames, the speech-band energy (400 to 8000 Hz) of every 512-sample
// step with a Hann-windowed 2048-point FFT2. getPitch gives that curve scaled to 0..100; the
// score is always 100. A plain recording keeps every sample until the time limit.
//
// The recording (pcmData) is 32-bit little-endian float mono at the capture rate. Only the owner
// set through setUi is called back; an owner that is a speaking element (IRecorderOwner) also
// hears recordCompleting() when the analysis begins. A new try, stopMicRecording, clear and
// destory cancel a pending analysis: its batches do nothing and no callback follows.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rt/core/Connection.h"
#include "vela/codexinterface/IRecorder.h"
#include "vela/engine/recorder/FFT2.h"

namespace rt {
class Event;
class Microphone;
}  // namespace rt

namespace vela {

class VLZETORecorder : public IRecorder, public std::enable_shared_from_this<VLZETORecorder> {
public:
  static constexpr unsigned SAMPLE_RATE = 22050;
  static constexpr const char* VERSION = "ZETO_20160112";
  static constexpr unsigned LOGN = 11;
  static constexpr unsigned BUF_LEN = 1u << LOGN;
  static constexpr unsigned A_LEN = BUF_LEN / 4;
  // Steps kept before the voice onset and after a pause began.
  static constexpr unsigned KEEP_STEPS = 16;
  // Steps analysed in one frame at most (four windows).
  static constexpr unsigned BATCH_WINDOWS = 4;
  // The microphone's activity level (the loudest sample of its last chunk, 0..100) that counts
  // as voice.
  static constexpr int VOICE_LEVEL = 8;
  // The speech band whose energy the curve follows, in Hz (bins 38 to 743).
  static constexpr double BAND_LOW = 400;
  static constexpr double BAND_HIGH = 8000;

  static std::shared_ptr<VLZETORecorder> getInstance();
  static bool exists() { return static_cast<bool>(s_instance); }
  // Drops the single instance (its try stopped); the next getInstance makes one.
  static void destroyInstance();
  ~VLZETORecorder() override;

  std::string version() const override { return VERSION; }
  int resultCount() const override { return 0; }
  BytesPtr pcmData() override { return m_bytes; }
  Json referenceData() const override { return nullptr; }
  std::shared_ptr<IRecorderUI> ui() const override { return m_ui.lock(); }
  void setUi(const std::shared_ptr<IRecorderUI>& ui) override { m_ui = ui; }
  int resultProc() override { return 0; }
  int getRecordResult() const override { return 0; }
  int getResult() const override { return 0; }
  // The energy curve scaled in place to 0..100 (whole numbers); zeros when every energy is 0,
  // an empty list before the first try.
  Json getPitch() const override;
  Json getRefPitch() const override { return nullptr; }
  double getScore() const override { return 100; }
  int setRefData(const RefData&) override { return 0; }
  int init(int type, int modelType, int timeLimit, int pauseLength, int threshold, int gain, int rate) override;
  int setVocab(const std::string&) override { return 1; }
  void destory() override { clear(); }
  void clear() override;
  int startMicRecording(int startMode) override;
  // Ends the try at once without a callback.
  void stopMicRecording() override;
  // Ends the running try at once with its callback: in recognition after a voice onset the
  // analysis (untrimmed), otherwise recordStoped(). Does nothing when no try runs.
  void stopAndEvent();

  // For diagnostics and tests.
  bool isStoped() const { return m_isStoped; }
  bool isAnalysing() const { return m_analysing; }
  int timeOver() const { return m_timeOver; }
  int gain() const { return m_gain; }
  int rate() const { return m_rate; }
  int voiceOnset() const { return m_time; }
  // The energy list: 0 per step while recording, the band energy after the analysis.
  const std::optional<std::vector<double>>& energies() const { return m_datas; }
  // The centre frequency of bin k and the analysis window.
  const std::array<double, BUF_LEN / 2>& binFrequencies() const { return m_freq; }
  const std::array<double, BUF_LEN>& window() const { return m_win; }
  // The band energy of one window of BUF_LEN samples in time order (the analysis step).
  double bandEnergy(const double* samples);

private:
  VLZETORecorder();
  int prepareMic();
  void detach();  // handlers off the microphone, capture stopped, microphone dropped
  void onRecognitionSamples(rt::Event& e);
  void onRecordSamples(rt::Event& e);
  void appendSamples(const std::vector<float>& samples, bool steps);
  void startAnalysis();
  void scheduleBatch(std::uint32_t stepIdx, int frames);
  double transformBand();  // the forward transform of m_tempRe, summed over the band
  void batch(std::uint64_t serial, std::uint32_t stepIdx);
  float sampleAt(std::size_t i) const;

  FFT2 m_fft{LOGN};
  std::array<double, BUF_LEN> m_tempRe{};
  std::array<double, BUF_LEN> m_tempIm{};
  std::array<double, BUF_LEN / 2> m_freq{};
  std::array<double, BUF_LEN> m_win{};
  std::uint32_t m_bandFirst = 0, m_bandLast = 0;  // bins whose centre lies in the band
  unsigned m_bufPos = 0;
  std::array<double, BUF_LEN> m_buf{};
  std::size_t m_readPos = 0;
  std::weak_ptr<IRecorderUI> m_ui;
  std::shared_ptr<rt::Microphone> m_mic;
  rt::Connection m_handler;
  BytesPtr m_bytes;
  bool m_isStoped = true;
  int m_recordType = 1;
  int m_gain = 60;
  int m_rate = 16;
  int m_timeOver = -1;
  int m_firstCount = -1;
  int m_pauseCount = -1;
  int m_pauseIdx = -1;
  mutable std::optional<std::vector<double>> m_datas;
  int m_time = 0;
  bool m_started = false;
  bool m_analysing = false;
  std::uint64_t m_analysisSerial = 0;  // a batch of an earlier analysis does nothing
  static inline std::shared_ptr<VLZETORecorder> s_instance;
};

}  // namespace vela
