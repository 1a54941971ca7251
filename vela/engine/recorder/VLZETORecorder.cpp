/*
 * Records microphone samples as floats and, for recognition, turns them into a curve of band
 * energies with one value per A_LEN samples. While samples arrive, only placeholders go into
 * m_datas; when a try in which voice was heard ends, scheduled batches read the stored audio
 * through a ring buffer, window it, transform it with FFT2 and fill the values in. getPitch then
 * scales them to 0 to 100. m_isStoped guards the capture and m_analysisSerial the batches, so work
 * left from an earlier try returns without effect.
 */
#include "vela/engine/recorder/VLZETORecorder.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/mic/MicSampleEvent.h"
#include "rt/mic/Microphone.h"
#include "vela/codexinterface/IRecorderOwner.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/common/pool/DelayPool.h"

namespace vela {

static_assert(std::endian::native == std::endian::little, "the recording is stored as little-endian floats");

std::shared_ptr<VLZETORecorder> VLZETORecorder::getInstance() {
  if (!s_instance) s_instance.reset(new VLZETORecorder());
  return s_instance;
}

void VLZETORecorder::destroyInstance() {
  if (!s_instance) return;
  auto r = std::move(s_instance);
  r->destory();
}

VLZETORecorder::VLZETORecorder() {
  for (unsigned k = 0; k < BUF_LEN / 2; ++k) m_freq[k] = k * static_cast<double>(SAMPLE_RATE) / BUF_LEN;
  // A Hann window whose weights add up to 2. A sine centred on a bin splits evenly between
  // positive and negative frequency, so its bin shows the sine's own amplitude.
  for (unsigned k = 0; k < BUF_LEN; ++k)
    m_win[k] = (4.0 / BUF_LEN) * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / BUF_LEN));
  // Starts one past the last usable bin, so that the first bin inside the band replaces it in the
  // minimum below.
  m_bandFirst = BUF_LEN / 2;
  for (unsigned k = 0; k < BUF_LEN / 2; ++k) {
    if (m_freq[k] < BAND_LOW || m_freq[k] > BAND_HIGH) continue;
    m_bandFirst = std::min(m_bandFirst, k);
    m_bandLast = k;
  }
}

VLZETORecorder::~VLZETORecorder() {
  // The handler captures this, so it must be gone before the object is.
  m_handler.disconnect();
  if (m_mic) m_mic->stop();
}

// --- the microphone

int VLZETORecorder::prepareMic() {
  if (!rt::Microphone::isSupported()) return RecorderUtil::INIT_ERR_MIC;
  m_isStoped = true;
  detach();
  std::shared_ptr<rt::Microphone> mic = rt::Microphone::getMicrophone();
  if (!mic || mic->muted()) return RecorderUtil::INIT_ERR_MIC;
  mic->setGain(m_gain);
  mic->setRate(RecorderUtil::rateHz(m_rate));
  mic->setSilenceLevel(0, -1);
  m_mic = std::move(mic);
  return 1;
}

void VLZETORecorder::detach() {
  // The listener goes first, so that no sample event reaches this object while the microphone is
  // being stopped.
  m_handler.disconnect();
  if (m_mic) m_mic->stop();
  m_mic = nullptr;
}

int VLZETORecorder::init(int type, int /*modelType*/, int timeLimit, int /*pauseLength*/, int /*threshold*/,
                         int gain, int rate) {
  m_recordType = type;
  m_gain = gain;
  m_rate = rate;
  // Hundredths of a second become milliseconds: 500 gives 5000. The pause length and threshold are
  // not used here: a pause only decides where the tail is cut and does not end the try.
  m_timeOver = timeLimit * 10;
  return prepareMic();
}

// --- a try

int VLZETORecorder::startMicRecording(int /*startMode*/) {
  const int prepared = prepareMic();
  if (prepared != 1) return prepared;
  // The analysis of an earlier try, if still pending, reads the buffer emptied below: it ends.
  ++m_analysisSerial;
  m_analysing = false;
  if (m_bytes) m_bytes->clear();
  else m_bytes = std::make_shared<Bytes>();
  if (m_datas) m_datas->clear();
  else m_datas.emplace();
  m_firstCount = rt::getTimer();
  // -1 means no voice yet; the pause fields use -1 in the same way for no pause running.
  m_time = -1;
  m_started = false;
  m_pauseCount = -1;
  m_pauseIdx = -1;
  const bool recognize = m_recordType == RecorderUtil::TYPE_RECOGNIZE;
  if (recognize) {
    m_bufPos = 0;
    // Recording does not write to the ring, so these zeros are what the first analysis windows see
    // ahead of the audio.
    m_buf.fill(0);
  }
  // Must be lowered before the microphone starts, because the handlers detach on the first event
  // that finds it set.
  m_isStoped = false;
  m_handler = m_mic->addEventListener(rt::MicSampleEvent::SAMPLE_DATA, [this, recognize](rt::Event& e) {
    if (recognize) onRecognitionSamples(e);
    else onRecordSamples(e);
  });
  if (!m_mic->start()) {
    rt::trace("VLZETORecorder: the microphone did not start");
    m_isStoped = true;
    detach();
    return RecorderUtil::INIT_ERR_MIC;
  }
  return 1;
}

float VLZETORecorder::sampleAt(std::size_t i) const {
  float f;
  // The bytes are copied out because a byte buffer promises no alignment for a float; i must be
  // below the stored byte count divided by 4.
  std::memcpy(&f, m_bytes->data() + i * 4, 4);
  return f;
}

void VLZETORecorder::appendSamples(const std::vector<float>& samples, bool steps) {
  const std::size_t at = m_bytes->size();
  m_bytes->resize(at + samples.size() * 4);
  if (!samples.empty()) std::memcpy(m_bytes->data() + at, samples.data(), samples.size() * 4);
  if (!steps) return;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ++m_bufPos;
    // Adds a placeholder for each completed step, which keeps the number of steps in line with the
    // stored audio; batch later writes the energies into these places.
    if (m_bufPos % A_LEN == 0) m_datas->push_back(0);
    if (m_bufPos == BUF_LEN) m_bufPos = 0;
  }
}

void VLZETORecorder::onRecognitionSamples(rt::Event& e) {
  if (m_isStoped || !m_mic) {
    detach();
    return;
  }
  auto keep = shared_from_this();  // the owner's callbacks may drop the instance
  if (!m_started) {
    m_started = true;
    if (auto ui = m_ui.lock()) ui->recordActivated();
    if (m_isStoped) return;  // the owner ended the try
  }
  std::vector<double>& datas = *m_datas;
  if (m_time == -1 && datas.size() >= KEEP_STEPS) {
    // Waiting for voice: keep only the last 16 steps of audio.
    datas.erase(datas.begin(), datas.end() - KEEP_STEPS);
    const std::size_t keepBytes = std::size_t{KEEP_STEPS} * A_LEN * 4;
    if (m_bytes->size() > keepBytes) m_bytes->erase(m_bytes->begin(), m_bytes->end() - keepBytes);
  }
  appendSamples(static_cast<rt::MicSampleEvent&>(e).samples, true);

  const int now = rt::getTimer();
  if (m_mic->activityLevel() >= VOICE_LEVEL) {
    // The first voice restarts the clock, so the wait and the speech each get the full limit: with
    // 5000 ms and voice at 3000 ms, the try ends just after 8000 ms.
    if (m_time == -1) {
      m_time = now;
      m_firstCount = now;
    }
    // Voice after a pause cancels it, so only the last pause counts when the tail is cut.
    m_pauseCount = -1;
    m_pauseIdx = -1;
  } else if (m_time == -1) {
    // Nothing was heard within the limit: the try ends as stopped, with no analysis.
    if (now - m_firstCount > m_timeOver) {
      m_isStoped = true;
      detach();
      if (auto ui = m_ui.lock()) ui->recordStoped();
    }
    return;
  } else if (m_pauseCount == -1) {
    m_pauseCount = now;
    m_pauseIdx = static_cast<int>(datas.size());
  }

  if (now - m_firstCount > m_timeOver) {
    m_isStoped = true;
    // Keep 16 steps after the pause began, and the audio of the steps kept.
    if (m_pauseCount != -1)
      while (datas.size() > static_cast<std::size_t>(m_pauseIdx) + KEEP_STEPS) datas.pop_back();
    // For a pause begun at step 40 at most 56 steps remain, and the audio is cut to 56 * A_LEN
    // samples of 4 bytes, which also drops an unfinished last step.
    const std::size_t keepBytes = datas.size() * A_LEN * 4;
    if (m_bytes->size() > keepBytes) m_bytes->resize(keepBytes);
    detach();
    startAnalysis();
  }
}

void VLZETORecorder::onRecordSamples(rt::Event& e) {
  if (m_isStoped || !m_mic) {
    detach();
    return;
  }
  auto keep = shared_from_this();
  if (!m_started) {
    m_started = true;
    if (auto ui = m_ui.lock()) ui->recordActivated();
    if (m_isStoped) return;
  }
  appendSamples(static_cast<rt::MicSampleEvent&>(e).samples, false);
  // Here the limit counts from the start of the try, not from the first voice.
  if (rt::getTimer() - m_firstCount > m_timeOver) {
    m_isStoped = true;
    detach();
    if (auto ui = m_ui.lock()) ui->recordStoped();
  }
}

void VLZETORecorder::stopAndEvent() {
  if (m_isStoped) return;
  m_isStoped = true;
  detach();
  std::shared_ptr<IRecorderUI> ui = m_ui.lock();
  if (!ui) return;
  // Only a recognition try with voice in it is analysed, and its recordCompleted follows later
  // from batch; without a UI neither happens.
  if (m_recordType == RecorderUtil::TYPE_RECOGNIZE && m_time != -1) startAnalysis();
  else ui->recordStoped();
}

void VLZETORecorder::stopMicRecording() {
  m_isStoped = true;
  detach();
  // Ends the try without a callback; a batch still waiting finds another serial and returns. The
  // recorded bytes stay until clear or the next try.
  ++m_analysisSerial;
  m_analysing = false;
}

void VLZETORecorder::clear() {
  stopMicRecording();
  if (m_bytes) m_bytes->clear();
  if (m_datas) m_datas->clear();
}

// --- the analysis

void VLZETORecorder::startAnalysis() {
  const std::uint64_t serial = ++m_analysisSerial;
  m_analysing = true;
  if (auto owner = std::dynamic_pointer_cast<IRecorderOwner>(m_ui.lock())) owner->recordCompleting();
  if (serial != m_analysisSerial) return;  // the owner moved on meanwhile
  m_bufPos = 0;
  m_readPos = 0;
  scheduleBatch(0, 1);
}

void VLZETORecorder::scheduleBatch(std::uint32_t stepIdx, int frames) {
  // The waiting batch holds only a weak pointer, so it does not keep a dropped recorder alive.
  std::weak_ptr<VLZETORecorder> self = weak_from_this();
  const std::uint64_t serial = m_analysisSerial;
  auto run = [self, serial, stepIdx] {
    if (auto r = self.lock()) r->batch(serial, stepIdx);
  };
  if (DelayPool::allocated()) {
    DelayPool::addDelay(std::move(run), frames);
  } else {
    rt::Runtime::current().post(std::move(run));  // no frame scheduler: run on the loop
  }
}

double VLZETORecorder::bandEnergy(const double* samples) {
  for (unsigned k = 0; k < BUF_LEN; ++k) m_tempRe[k] = m_win[k] * samples[k];
  return transformBand();
}

double VLZETORecorder::transformBand() {
  // The transform works in place and leaves its result in both arrays, so the imaginary part has
  // to be zeroed each time.
  m_tempIm.fill(0);
  m_fft.run(m_tempRe.data(), m_tempIm.data(), FFT2::FORWARD);
  double sum = 0;
  for (unsigned k = m_bandFirst; k <= m_bandLast; ++k) sum += std::sqrt(m_tempRe[k] * m_tempRe[k] + m_tempIm[k] * m_tempIm[k]);
  return sum;
}

void VLZETORecorder::batch(std::uint64_t serial, std::uint32_t stepIdx) {
  if (serial != m_analysisSerial || !m_analysing) return;
  if (!m_datas) m_datas.emplace();
  const std::size_t total = m_bytes ? m_bytes->size() / 4 : 0;
  // The end is noticed at the start of a batch, so recordCompleted comes in a later call than the
  // last energy; an empty recording completes at once.
  if (m_readPos >= total) {
    m_analysing = false;
    if (auto ui = m_ui.lock()) ui->recordCompleted();
    return;
  }
  std::vector<double>& datas = *m_datas;
  unsigned windows = 0;
  while (m_readPos < total) {
    m_buf[m_bufPos++] = sampleAt(m_readPos++);
    if (m_bufPos % A_LEN == 0) {
      // The window in time order, from the oldest sample of the ring.
      const unsigned oldest = m_bufPos % BUF_LEN;
      for (unsigned k = 0; k < BUF_LEN; ++k) m_tempRe[k] = m_win[k] * m_buf[(k + oldest) & (BUF_LEN - 1)];
      const double energy = transformBand();
      if (stepIdx >= datas.size()) datas.resize(stepIdx + 1, 0.0);
      datas[stepIdx++] = energy;
    }
    if (m_bufPos == BUF_LEN) {
      m_bufPos = 0;
      // Gives the loop a turn after BATCH_WINDOWS passes of the ring; m_readPos, m_bufPos and
      // stepIdx carry the position into the next batch.
      if (++windows == BATCH_WINDOWS) break;
    }
  }
  scheduleBatch(stepIdx, 0);
}

IRecorder::Json VLZETORecorder::getPitch() const {
  Json out = Json::array();
  if (!m_datas) return out;
  std::vector<double>& datas = *m_datas;
  // Starting from the smallest positive double keeps the divisor above zero even for an empty or
  // silent curve.
  double largest = DBL_TRUE_MIN;
  for (double v : datas) largest = std::max(largest, v);
  const bool anyEnergy = std::any_of(datas.begin(), datas.end(), [](double v) { return v > 0; });
  const double scale = 100.0 / largest;
  // Rewrites the stored values in place: energies 2, 5 and 8 become 25, 63 and 100. A second call
  // finds 100 as the largest and changes nothing.
  for (double& v : datas) {
    if (!anyEnergy) v = 0;  // nothing was heard: a flat curve, not 0 x infinity
    else if (std::isfinite(scale)) v = std::floor(v * scale + 0.5);
    else v = std::floor(v / largest * 100.0 + 0.5);
    out.push_back(static_cast<std::int64_t>(v));
  }
  return out;
}

}  // namespace vela
