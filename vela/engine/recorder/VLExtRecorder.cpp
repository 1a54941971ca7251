/*
 * Runs a try in order: init picks the kind and limits and sets the speech engine up once, setVocab
 * gives the text, startMicRecording opens capture, and chunks from MicExt go to one of two
 * handlers until the try ends. Endings reported to the UI go through stopTry first, which raises
 * the stopped flag, changes the try serial and stops capture. After a recognition try, resultProc
 * must run before the score, pitch and result getters have anything to give. The speech data comes
 * from zetoPath or, failing that, from a folder copied into application storage.
 */
#include "vela/engine/recorder/VLExtRecorder.h"

#include <algorithm>
#include <cstring>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "rt/files/FolderCopy.h"
#include "rt/mic/Microphone.h"
#include "vela/codexinterface/RecorderRefData.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/common/util/StrUtil.h"
#include "vela/ext/mic/MicExt.h"

namespace vela {

namespace {

// A folder given as a path or a file URL, as a native path.
std::string nativePath(const std::string& pathOrUrl) {
  // A file URL that cannot be converted becomes an empty path, which the rest of the class reads
  // as no folder known.
  if (pathOrUrl.rfind("file:", 0) == 0) return rt::FileSystem::fileUrlToPath(pathOrUrl).value_or(std::string());
  return pathOrUrl;
}

// Serial of the running try: a watchdog armed for an earlier try does nothing.
std::uint64_t g_trySerial = 0;

}  // namespace

std::shared_ptr<VLExtRecorder> VLExtRecorder::getInstance() {
  if (!s_instance) s_instance.reset(new VLExtRecorder());
  return s_instance;
}

void VLExtRecorder::destroyInstance() {
  if (!s_instance) return;
  // The static pointer is emptied before destory runs, so exists() is already false during the
  // release; r keeps the object alive until it ends.
  auto r = std::move(s_instance);
  r->destory();
}

VLExtRecorder::VLExtRecorder() {
  m_errCnt = 0;
  if (!zetoPath.empty()) m_zetoFdr = nativePath(zetoPath);
  else installFolder();
  m_libVocu = std::make_unique<VOCUUtteranceEvaluation>();
}

VLExtRecorder::~VLExtRecorder() {
  ++g_trySerial;
  // The stored runtime pointer is only compared until it proves to be the current one, since the
  // runtime that armed the watchdog may be gone.
  if (m_watchdog && rt::Runtime::currentOrNull() == m_watchdogRuntime) m_watchdogRuntime->cancel(m_watchdog);
}

// --- the model folder

int VLExtRecorder::versionOf(const std::string& folder) {
  auto text = rt::FileSystem::readFile(folder + "/version.txt");
  return static_cast<int>(StrUtil::nteUInt(text, 0u));
}

void VLExtRecorder::installFolder() {
  const std::string source = rt::FileSystem::applicationDirectory() + "/" + FOLDER;
  if (!rt::FileSystem::isDirectory(source)) return;
  const std::string target = rt::FileSystem::applicationStorageDirectory() + "/" + FOLDER;
  m_zetoFdr = target;
  // Copies only when the bundled data is newer: bundled 4 over installed 3 is copied, 3 over 3 is
  // not.
  if (rt::FileSystem::exists(target) && versionOf(source) <= versionOf(target)) return;
  m_copy = std::make_unique<rt::FolderCopy>();
  m_copy->addEventListener(rt::Event::COMPLETE, [](rt::Event&) { rt::trace("VLExtRecorder: speech data copied"); });
  auto failed = [this, target](rt::Event&) {
    ++m_errCnt;
    rt::trace("VLExtRecorder: speech data copy failed (", m_errCnt, ")");
    // The first two failures delete the target and try again; the third gives up, so there are at
    // most three attempts per instance.
    if (m_errCnt >= 3) return;
    if (!rt::FileSystem::deleteTree(target)) return;
    // The copy object is still dispatching: start again once it has finished.
    rt::Runtime::current().post([this] {
      // The instance may have been destroyed before this task runs, so the pointer is compared
      // before a member is touched.
      if (s_instance.get() == this) installFolder();
    });
  };
  m_copy->addEventListener(rt::ErrorEvent::IO_ERROR, failed).release();
  m_copy->addEventListener(rt::ErrorEvent::SECURITY_ERROR, failed).release();
  if (!m_copy->start(source, target)) {
    // Without its version file a leftover target does not pass for the current version at a later
    // install.
    rt::FileSystem::deleteFile(target + "/version.txt");
    rt::trace("VLExtRecorder: speech data copy could not start");
  }
}

// --- set-up

int VLExtRecorder::prepareMic() {
  if (!rt::Microphone::isSupported()) return RecorderUtil::INIT_ERR_MIC;
  // A running try ends here without a callback, so both init and startMicRecording cut off
  // whatever was being recorded.
  stopTry();
  m_mic = nullptr;
  if (m_recordType == RecorderUtil::TYPE_RECOGNIZE) return 1;
  // A plain recording is made only with a usable platform microphone; the audio itself
  // always comes from the extension.
  std::shared_ptr<rt::Microphone> mic = rt::Microphone::getMicrophone();
  if (!mic || mic->muted()) return RecorderUtil::INIT_ERR_MIC;
  mic->setGain(m_gain);
  mic->setRate(RecorderUtil::rateHz(m_rate));
  mic->setSilenceLevel(0, -1);
  m_mic = mic;
  return 1;
}

int VLExtRecorder::init(int type, int /*modelType*/, int timeLimit, int pauseLength, int threshold, int gain,
                        int rate) {
  m_gain = gain;
  m_rate = rate;
  // The microphone test follows the kind being prepared.
  const int previousType = m_recordType;
  m_recordType = type;
  const int mic = prepareMic();
  if (mic != 1) {
    // A refused microphone leaves the earlier kind in force, as the getters and handlers choose
    // their path by it.
    m_recordType = previousType;
    return mic;
  }
  if (type == RecorderUtil::TYPE_RECOGNIZE) {
    // The engine is set up only once; later calls just replace the limits, until destory clears
    // the flag.
    if (!m_isRecognized) {
      // Picks up a zetoPath that was set after the instance had been made without a folder.
      if (m_zetoFdr.empty() && !zetoPath.empty()) m_zetoFdr = nativePath(zetoPath);
      // Without a speech data folder the engine has nothing to work from.
      if (m_zetoFdr.empty()) {
        rt::trace("VLExtRecorder: no speech data folder; the speech engine is not set up");
        return 0;
      }
      if (m_libVocu->Init(m_zetoFdr, 30) != 1) {
        rt::trace("VLExtRecorder: the speech engine could not be set up (", m_zetoFdr, ")");
        return 0;
      }
    }
    // The limit arrives in hundredths of a second and is kept in milliseconds: 500 becomes 5000.
    m_timeOver = timeLimit * 10;
    m_pauseLength = pauseLength * 2;
    m_threshold = threshold;
    m_isRecognized = true;
  } else {
    m_timeOver = timeLimit * 10;
  }
  return 1;
}

int VLExtRecorder::setVocab(const std::string& sentence) {
  std::string s = sentence;
  // Drops one closing semicolon: "cat;" is passed on as "cat", while ";" alone leaves nothing and
  // gives -1.
  if (!s.empty() && s.back() == ';') s.pop_back();
  if (s.empty()) return -1;
  return m_libVocu->setScript(s);
}

int VLExtRecorder::setRefData(const RefData& data) {
  if (m_refResult) m_refResult->Reset();
  m_refResult = nullptr;
  // Reference data is optional: when it is absent, too short or unreadable the call still returns
  // 1, and the engine's reference is not touched.
  if (!data[0]) return 1;
  std::optional<std::string> text = RecorderRefData::unpack(*data[0]);
  if (!text) {
    rt::trace("VLExtRecorder: reference data shorter than its length");
    return 1;
  }
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result parsed = doc->load_buffer(text->data(), text->size());
  if (!parsed) {
    rt::trace("VLExtRecorder: reference description unreadable: ", parsed.description());
    return 1;
  }
  m_libVocu->setReference("XML", std::move(doc));
  return 1;
}

// --- a try

void VLExtRecorder::stopTry() {
  m_isStoped = true;
  ++g_trySerial;
  // Cancelling is possible only on the runtime that armed the watchdog; elsewhere the new serial
  // is what disarms it.
  if (m_watchdog && rt::Runtime::currentOrNull() == m_watchdogRuntime) m_watchdogRuntime->cancel(m_watchdog);
  m_watchdog = 0;
  MicExt::instance().stop();
}

int VLExtRecorder::startMicRecording(int /*startMode*/) {
  if (m_lastResult) m_lastResult->Reset();
  m_lastResult = nullptr;
  const bool recognize = m_recordType == RecorderUtil::TYPE_RECOGNIZE;
  if (recognize) {
    // A pause length outside 10 to 2000 is not sent, so the engine keeps the setting it has. The
    // value was doubled by init: 100 there is 200 here.
    if (m_pauseLength >= 10 && m_pauseLength <= 2000)
      m_libVocu->setConfig("EPD_LEN_TRAILINGSILENCE", std::to_string(m_pauseLength));
    m_libVocu->setConfig("FRONTEND_OPTION_DOEPDAFTERWF", "0");
    const int started = m_libVocu->startProcess();
    if (started < 0) return started;
  }
  // prepareMic calls stopTry, which sets the stopped flag and moves the serial on, so the flag is
  // lowered and the new serial drawn only after it.
  const int mic = prepareMic();
  if (mic != 1) return mic;
  m_stopflag = false;
  if (auto ui = m_ui.lock()) ui->recordActivated();
  // The buffer is emptied in place, so a caller still holding the pointer that pcmData gave for a
  // plain recording sees it emptied too.
  if (m_bytes) m_bytes->clear();
  else m_bytes = std::make_shared<Bytes>();
  m_isStoped = false;
  const std::uint64_t serial = ++g_trySerial;
  auto handler = recognize ? MicExt::Callback([this](std::vector<std::uint8_t>& c) { onRecognitionChunk(c); })
                           : MicExt::Callback([this](std::vector<std::uint8_t>& c) { onRecordChunk(c); });
  // Without the extension no chunk comes; the watchdog still ends the try.
  if (!MicExt::instance().start(std::move(handler), m_rate)) rt::trace("VLExtRecorder: capture did not start");
  rt::Runtime& runtime = rt::Runtime::current();
  m_firstCount = runtime.getTimer();
  m_watchdogRuntime = &runtime;
  // The extra millisecond matches the strict comparison in timePassed: with a limit of 5000, 5000
  // ms is still in time and 5001 is over. The task holds only the serial and goes through
  // s_instance, so it may outlive the recorder.
  m_watchdog = runtime.schedule(std::max(m_timeOver, 0) + 1, [serial] {
    if (s_instance && g_trySerial == serial) s_instance->onWatchdog();
  });
  return 1;
}

bool VLExtRecorder::timePassed() const { return rt::getTimer() - m_firstCount > m_timeOver; }

void VLExtRecorder::onRecognitionChunk(std::vector<std::uint8_t>& chunk) {
  // A chunk can still arrive after the try has ended; it is dropped and capture is told to stop
  // again.
  if (m_isStoped) {
    MicExt::instance().stop();
    return;
  }
  // The engine's answer is looked at first: a chunk that returns PROC_END completes the try even
  // when the limit has passed or a stop was asked for.
  const int code = m_libVocu->ProcessInputBuffer(chunk, 0, chunk.size());
  if (code == RecorderUtil::PROC_END) {
    // stopProcess is not called on this path, because resultProc calls it to obtain the
    // evaluation.
    stopTry();
    if (auto ui = m_ui.lock()) ui->recordCompleted();
  } else if (code == 2 || code == 3 || code == 4 || timePassed()) {
    stopTry();
    if (auto ui = m_ui.lock()) ui->recordError(code);
    m_libVocu->stopProcess();
  } else if (m_stopflag) {
    stopTry();
    if (auto ui = m_ui.lock()) ui->recordStoped();
    m_libVocu->stopProcess();
  }
}

void VLExtRecorder::onRecordChunk(std::vector<std::uint8_t>& chunk) {
  if (m_isStoped) {
    MicExt::instance().stop();
    return;
  }
  // Two bytes, low one first, make a signed sample: FF 7F is 32767 and becomes 1.0, 00 80 is
  // -32768 and falls just below -1.0. An odd last byte is ignored, and the stored data is twice
  // the size of the chunk.
  for (std::size_t i = 0; i + 1 < chunk.size(); i += 2) {
    auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(chunk[i] | (chunk[i + 1] << 8)));
    const float f = static_cast<float>(s) / 32767.0f;
    std::uint8_t le[4];
    std::memcpy(le, &f, 4);  // the platforms here are little-endian
    m_bytes->insert(m_bytes->end(), le, le + 4);
  }
  // Tested after the samples are stored, so the chunk that ends the try is still part of the
  // recording.
  if (m_stopflag || timePassed()) {
    stopTry();
    if (auto ui = m_ui.lock()) ui->recordStoped();
  }
}

void VLExtRecorder::onWatchdog() {
  // This task has already fired, so its id is cleared first and stopTry has nothing to cancel.
  m_watchdog = 0;
  if (m_isStoped) return;
  // No chunk came in time: the try ends as a late chunk would have ended it.
  stopTry();
  auto ui = m_ui.lock();
  if (m_recordType == RecorderUtil::TYPE_RECOGNIZE) {
    if (m_stopflag) {
      if (ui) ui->recordStoped();
    } else if (ui) {
      ui->recordError(RecorderUtil::PROC_CONTINUE);
    }
    m_libVocu->stopProcess();
  } else if (ui) {
    ui->recordStoped();
  }
}

// --- results

int VLExtRecorder::resultProc() {
  const int started = rt::getTimer();
  // The engine must finish before its results are fetched; they are then held here until
  // forgetResults or the next try drops them.
  const int result = m_libVocu->stopProcess();
  m_lastResult = m_libVocu->userResult();
  m_refResult = m_libVocu->refResult();
  rt::trace("VLExtRecorder: evaluated in ", rt::getTimer() - started, " ms: ", result, "\n",
            m_lastResult->ReturnString(false), m_refResult->ReturnString(true));
  return result;
}

VLExtRecorder::BytesPtr VLExtRecorder::pcmData() {
  // A plain recording hands out the live buffer itself, whereas recognition reads the audio from a
  // file in the speech data folder.
  if (m_recordType != RecorderUtil::TYPE_RECOGNIZE) return m_bytes;
  if (!m_lastResult) return nullptr;
  const std::string epd = m_zetoFdr + "/" + EPD_FILE;
  std::optional<std::string> data = m_zetoFdr.empty() ? std::nullopt : rt::FileSystem::readFile(epd);
  if (!data) {
    if (!m_zetoFdr.empty()) rt::FileSystem::deleteFile(m_zetoFdr + "/" + INPUT_FILE);
    return nullptr;
  }
  // Reading uses the file up: unless a new one has been written, a second call finds nothing,
  // deletes INPUT_FILE as well and returns null.
  rt::FileSystem::deleteFile(epd);
  return std::make_shared<Bytes>(data->begin(), data->end());
}

IRecorder::Json VLExtRecorder::getPitch() const { return m_lastResult ? m_lastResult->intonation : Json(); }

IRecorder::Json VLExtRecorder::getRefPitch() const { return m_refResult ? m_refResult->intonation : Json(); }

double VLExtRecorder::getScore() const {
  if (!m_lastResult) return 0;
  const int ref = m_refResult ? m_refResult->uttScore : -1;
  // Takes the larger of the two scores and never less than 0: 55 with a reference score of 72
  // gives 72, and -1 without a reference gives 0.
  return std::max({m_lastResult->uttHolisticScore, ref, 0});
}

IRecorder::Json VLExtRecorder::getResultObject() const {
  if (!m_lastResult) return nullptr;
  Json r = Json::object();
  r["result"] = m_lastResult->toRecord();
  // Without a reference a default result stands in, so result_ref is filled whenever result is.
  r["result_ref"] = m_refResult ? m_refResult->toRecord() : VOCUUtteranceEvaluationResult().toRecord();
  return r;
}

void VLExtRecorder::forgetResults() {
  // Reset acts on the shared object itself, so other holders of the result are affected too;
  // dropping the pointer alone would not reach them.
  if (m_lastResult) m_lastResult->Reset();
  if (m_refResult) m_refResult->Reset();
  m_lastResult = nullptr;
  m_refResult = nullptr;
}

void VLExtRecorder::clear() {
  // Ends the try without telling the UI. Unlike destory it leaves the engine set up, so the next
  // recognition needs no new Init.
  stopTry();
  m_mic = nullptr;
  if (m_bytes) m_bytes->clear();
  forgetResults();
}

void VLExtRecorder::destory() {
  forgetResults();
  if (m_isRecognized) {
    m_libVocu->Finalize();
    // With the flag down, the next init for recognition sets the engine up again.
    m_isRecognized = false;
  }
  stopTry();
  m_mic = nullptr;
  if (m_bytes) m_bytes->clear();
}

}  // namespace vela
