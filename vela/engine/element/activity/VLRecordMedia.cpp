// VLRecord: what follows a recording: playback through a generated sound, the pitch graph,
// the upload and its outcome, a stored portfolio recording and the host result object.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/net/HttpRequest.h"
#include "rt/net/Url.h"
#include "rt/sound/Resampler.h"
#include "rt/sound/SampleDataEvent.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"
#include "rt/sound/SoundMixer.h"
#include "vela/codexinterface/IRecorderExt.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/widgets/mplayer/base/MPRBase.h"

namespace vela {

namespace {
constexpr int kRecordingRate = 16000;    // the evaluating recorder's 16-bit recordings
constexpr double kFloatBytesPerMs = 88.2;  // 22,050 Hz x 4 bytes
// Seeks land on multiples of this many bytes. It divides by both 2 and 4, so a seek never splits a
// 16-bit or a float sample.
constexpr std::size_t kSeekStep = 4096;
}  // namespace

// --- playback ----------------------------------------------------------------------------------------

bool VLRecord::holds16Bit() const { return evaluates() && VLConfig::redorderType != TYPE_ZETO; }

// In milliseconds. 16,000 samples of 2 bytes each second are 32 bytes per millisecond, so 64,000
// bytes last 2,000 ms; as floats, 176,400 bytes last the same.
double VLRecord::duration() const {
  const double bytes = m_pcmData ? double(m_pcmData->size()) : 0;
  return holds16Bit() ? bytes / 32 : bytes / kFloatBytesPerMs;
}

void VLRecord::playClick(rt::Event*) {
  // This test comes before claim(), so a refused tap leaves the recorder with its present
  // claimant.
  if (questionPlayCnt_limit() > 0 && m_questionPlayCnt > 0 && userPlayCnt_limit() > 0 && m_userPlayCnt == 1) return;
  claim();
  if (!m_pcmData || m_pcmData->empty()) return;
  // The sound is kept between playbacks. Its handler reads m_pcmData afresh for each block, so the
  // sound is not tied to one recording.
  if (!m_sound) {
    m_sound = std::make_shared<rt::Sound>();
    m_sampleHook = m_sound->addEventListener(rt::SampleDataEvent::SAMPLE_DATA, [this](rt::Event& e) {
      if (auto* s = dynamic_cast<rt::SampleDataEvent*>(&e)) fillSamples(*s);
    });
  }
  // The read position, duration and format are set before startChannel(), because fillSamples()
  // depends on them as soon as the sound asks for data.
  m_phase = 0;
  m_startPosition = 0;
  m_duration = duration();
  m_playing16 = holds16Bit();
  m_resampler.reset();
  if (m_playing16 && VLConfig::redorderType == TYPE_VOCU)
    m_resampler = std::make_unique<rt::Resampler>(kRecordingRate, rt::SoundMixer::RATE);
  startChannel();
  // Without a channel the sound is dropped and the state never becomes playing, so no control
  // waits for an end that cannot come.
  if (!m_channel) {
    stopAndClearSound();
    return;
  }
  _setState(STATE_PLAYING);
  notice(VLAlertEvent::RECORD_PLAY);
}

void VLRecord::startChannel() {
  m_channel = m_sound ? m_sound->play(0, 1) : nullptr;
  if (!m_channel) return;
  m_channelHook = m_channel->addEventListener(rt::Event::SOUND_COMPLETE, [this](rt::Event& e) { onPlayEnd(e); });
}

void VLRecord::stopChannel() {
  // Disconnecting before stop() keeps a deliberate stop from reaching onPlayEnd(), which would set
  // the paused state and might start the replay timer.
  m_channelHook.disconnect();
  if (m_channel) m_channel->stop();
  m_channel = nullptr;
}

// Writes the next block from m_phase on and moves m_phase past what was read. Once the data is
// used up, the loops write nothing more. The 16-bit path collects mono samples first, because they
// may still have to pass the resampler; the float path writes frames directly.
void VLRecord::fillSamples(rt::SampleDataEvent& e) {
  if (!m_pcmData) return;
  const std::vector<std::uint8_t>& b = *m_pcmData;
  if (m_playing16) {
    const std::size_t maxSamples = evaluates() && VLConfig::redorderType == TYPE_VOCU ? 2048 : 4096;
    std::vector<float> mono;
    // Needs two whole bytes, so an odd byte at the end is left unread.
    while (mono.size() < maxSamples && m_phase + 2 <= b.size()) {
      // The low byte comes first: the bytes 0x34 0x12 give 0x1234, or 4660, and 0xFF 0xFF gives
      // -1. The shift binds tighter than the bitwise or, so it applies to the second byte only.
      const auto s = static_cast<std::int16_t>(std::uint16_t(b[m_phase]) | std::uint16_t(b[m_phase + 1]) << 8);
      m_phase += 2;
      float v = float(s) / 32767.0f;
      if (VLConfig::myRecordVolume == 1) {
        if (v < -1 || v > 1) v = 0;
      } else {
        // Louder, but never past full scale.
        v = std::clamp(float(v * VLConfig::myRecordVolume), -1.0f, 1.0f);
      }
      mono.push_back(v);
    }
    if (m_resampler) {
      m_resampler->push(mono.data(), mono.size(), e.data);
      // When the input has run out and the block is still too short, the samples held back inside
      // the resampler are added. If the last input already filled the block, this happens on the
      // next call, with no new input.
      if (m_phase + 2 > b.size() && e.frames() < rt::SampleDataEvent::MIN_FRAMES) m_resampler->flush(e.data);
    } else {
      for (float v : mono) e.writeFrame(v, v);
    }
    return;
  }
  // Each float is written as two stereo frames with equal sides, which turns 22,050 samples into
  // 44,100 frames. One call thus gives at most 8,192 frames from 4,096 samples.
  for (std::size_t n = 0; n < 4096 && m_phase + 4 <= b.size(); ++n, m_phase += 4) {
    float v;
    // The bytes are copied because reading them through a float pointer would break the aliasing
    // rules of the language.
    std::memcpy(&v, &b[m_phase], 4);
    e.writeFrame(v, v);
    e.writeFrame(v, v);
  }
}

// Runs only when the sound ends by itself. The channel has finished, so it is released without
// being stopped.
void VLRecord::onPlayEnd(rt::Event&) {
  m_channelHook.disconnect();
  m_channel = nullptr;
  _setState(STATE_PAUSED);
  // A timer id of 0 means that none is running, which keeps a second replay timer from being
  // started beside the first.
  if (replayAllowed() && m_timer == 0 && userPlayCnt_limit() > 0 && m_userPlayCnt <= userPlayCnt_limit())
    startReplayTimer();
}

double VLRecord::getPlayPosition() const {
  if (!m_channel || !m_sound || m_duration <= 0) return 0;
  // After a seek the new channel counts from zero, so the start of the seek is added. With a
  // duration of 4,000 ms, a start at 1,000 and a channel position of 500, the result is 0.375.
  return (m_channel->position() + m_startPosition) / m_duration;
}

void VLRecord::setPlayPositon(double fraction) {
  if (!m_channel || !m_sound || !m_pcmData || m_pcmData->empty()) return;
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(fraction >= 0)) fraction = 0;
  fraction = std::min(fraction, 1.0);
  const std::size_t len = m_pcmData->size();
  // Rounds down to a whole step: half of 100,000 bytes is 50,000, which gives 12 steps or byte
  // 49,152. The start time below is taken from this rounded position, so the progress shown
  // matches what is heard.
  m_phase = static_cast<std::size_t>(fraction * double(len)) / kSeekStep * kSeekStep;
  m_startPosition = m_duration * double(m_phase) / double(len);
  // A new resampler drops the samples held from the old position, which would otherwise sound at
  // the start of the new one.
  if (m_resampler) m_resampler = std::make_unique<rt::Resampler>(kRecordingRate, rt::SoundMixer::RATE);
  // The channel is replaced without a state change, so the recorder still counts as playing
  // throughout.
  stopChannel();
  startChannel();
}

void VLRecord::stopClick(rt::Event*) {
  // The state is copied first, since the calls below change it. In states other than recording and
  // playing, the tap does nothing.
  const std::string state = recorderState();
  if (state == STATE_RECORDING) {
    endTry();
    if (auto rec = VLRecorderLoader::recorder(); rec && ownsRecorder()) rec->stopMicRecording();
  } else if (state == STATE_PLAYING) {
    // Unlike a playback that runs to its end, this sends a stop notice and starts no replay timer.
    stopChannel();
    _setState(STATE_PAUSED);
    notice(VLAlertEvent::RECORD_PLAY_STOP);
  }
}

// --- pitch graph -----------------------------------------------------------------------------------------

namespace {
std::vector<double> numbers(const Json& j) {
  std::vector<double> v;
  if (!j.is_array()) return v;
  // An entry that is not a number is converted, with 0 as the fallback, instead of being skipped,
  // so the later values keep their place along the curve.
  for (const Json& x : j) v.push_back(x.is_number() ? x.get<double>() : StrUtil::nteFloat(x, 0));
  return v;
}
// From the first value above 0 to the first value of the trailing run of values not above 0.
std::vector<double> trimmed(const std::vector<double>& v) {
  auto first = std::find_if(v.begin(), v.end(), [](double x) { return x > 0; });
  if (first == v.end()) return {};
  // The base of the reverse iterator lies just past the last value above 0, and one more step
  // keeps a single closing value. So 0, 0, 5, 7, 0, 0 becomes 5, 7, 0.
  auto lastPos = std::find_if(v.rbegin(), v.rend(), [](double x) { return x > 0; }).base();
  if (lastPos != v.end()) ++lastPos;
  return std::vector<double>(first, lastPos);
}
}  // namespace

// Gives the size from the first measurement, since the curves are later drawn into this same
// sprite and would count towards its bounds. Measuring again could make the scale drift from one
// graph to the next.
rt::Point VLRecord::graphAreaSize(rt::Sprite& area) {
  struct Measured {
    std::weak_ptr<rt::EventDispatcher> area;
    rt::Point size;
  };
  static std::vector<Measured> measured;
  std::erase_if(measured, [](const Measured& m) { return m.area.expired(); });
  // Two weak references have the same owner when neither orders before the other. Unlike a plain
  // address, this cannot confuse a destroyed area with a new one at the same place.
  std::weak_ptr<rt::EventDispatcher> self = area.weak_from_this();
  for (const Measured& m : measured)
    if (!m.area.owner_before(self) && !self.owner_before(m.area)) return m.size;
  const rt::Rectangle r = area.getBounds(&area);
  const rt::Point size{r.width, r.height};
  // An area nobody owns cannot be told apart later: it is measured each time.
  if (!self.expired()) measured.push_back({self, size});
  return size;
}

void VLRecord::drawGraph(const Json& learnerJ, const Json& referenceJ) {
  if (!m_skin || !m_skin->setGraphData(learnerJ, referenceJ)) return;
  rt::Sprite* area = m_skin->graphClip();
  if (!area) return;
  std::vector<double> learner = trimmed(numbers(learnerJ));
  std::vector<double> refAll = numbers(referenceJ);
  std::vector<double> reference = trimmed(refAll);
  // A reference that has values but none above 0 is still drawn, in its full length, while an
  // empty one is left out.
  const bool refFlat = reference.empty() && !refAll.empty();
  if (refFlat) reference = refAll;
  const rt::Point size = graphAreaSize(*area);
  const double W = size.x, H = size.y, margin = 10;
  rt::Graphics& g = area->graphics();
  g.clear();
  auto maxOf = [](const std::vector<double>& v) {
    // This is the smallest positive normal double, not the most negative one, so the maximum is
    // above 0 and can be divided by.
    double m = std::numeric_limits<double>::min();
    for (double x : v) m = std::max(m, x);
    return m;
  };
  // Needs at least one value, which both callers check. With a width of 220, a margin of 10 and
  // four values, the step is 50 and the points lie at 10, 60, 110 and 160; the closing line then
  // runs to 210 on the baseline. Heights are turned over because y grows downwards: with a height
  // of 100, half the maximum lies at y 50.
  auto path = [&](const std::vector<double>& v, double maximum, bool smooth) {
    const double n = double(v.size());
    const double step = (W - 2 * margin) / n;
    const double scale = maximum > 0 ? H / maximum : 0;
    std::vector<rt::Point> pts;
    for (std::size_t i = 0; i < v.size(); ++i) pts.push_back({margin + double(i) * step, H - v[i] * scale});
    g.moveTo(0, H);
    g.lineTo(margin, H);
    if (!smooth) {
      for (const rt::Point& p : pts) g.lineTo(p.x, p.y);
    } else {
      const rt::Point end{W - margin, H};
      g.lineTo(pts[0].x, pts[0].y);
      for (std::size_t i = 1; i < pts.size(); ++i) {
        const rt::Point A = pts[i - 1], B = pts[i];
        const rt::Point Z = i == 1 ? rt::Point{margin, H} : pts[i - 2];
        const rt::Point C = i + 1 < pts.size() ? pts[i + 1] : end;
        const double c1x = A.x + (B.x - A.x) / 3;
        // Where the curve turns at A, the control point takes A's own height, so the curve leaves
        // A level and does not swing past it. Otherwise it follows the straight line from A to B.
        const double c1y = i > 1 && (A.y - Z.y) * (B.y - A.y) <= 0 ? A.y : A.y + (B.y - A.y) / 3;
        const double c2x = A.x + 2 * (B.x - A.x) / 3;
        double c2y;
        // The same rule at B: for heights 50, 20 and 60 the product of the two differences is
        // negative, so the curve arrives level at 20. Without a turn, the slope towards C is
        // carried back to this control point.
        if ((B.y - A.y) * (C.y - B.y) <= 0) c2y = B.y;
        else c2y = C.x != B.x ? B.y + (C.y - B.y) * (c2x - B.x) / (C.x - B.x) : B.y;
        if (A.y == B.y) g.lineTo(B.x, B.y);
        else g.cubicCurveTo(c1x, c1y, c2x, c2y, B.x, B.y);
      }
    }
    g.lineTo(W - margin, H);
    g.lineTo(W, H);
  };
  if (!learner.empty()) {
    g.lineStyle(2, static_cast<std::uint32_t>(VLConfig::recorderGraphColor_record));
    // The zeto recorder's pitch is drawn as a smooth curve on a fixed scale of 100. For other
    // recorders the highest value fills the height, and straight lines join the points.
    path(learner, VLConfig::redorderType == TYPE_ZETO ? 100 : maxOf(learner), VLConfig::redorderType == TYPE_ZETO);
  }
  if (!reference.empty()) {
    g.lineStyle(2, static_cast<std::uint32_t>(VLConfig::recorderGraphColor_standard), 0.8);
    // A reference without any value above 0 has no scale: it lies on the baseline.
    path(reference, refFlat ? 0 : maxOf(reference), false);
  }
}

// --- upload ---------------------------------------------------------------------------------------------

void VLRecord::save() {
  stopAndClearSound();
  std::string title, text;
  const std::string type = activityType();
  VLPage* p = page();
  if (type == VLActivity::TYPE_PORTFOLIO && p) {
    auto area = [&](const char* id) {
      // The hook that reads a text area may be unset or find nothing. Both count as empty text, so
      // the learner is asked below.
      auto t = pageParts().areaText ? pageParts().areaText(*p, id) : std::nullopt;
      return t ? *t : std::string();
    };
    title = area(VLActivityGroup::ID_SUBJECT);
    // Each missing part raises a notice that can be cancelled. Cancelling returns before the
    // upload notice and the state change, so only the playback has been stopped.
    if (StrUtil::trim(title).empty() && !cancelableNotice(VLAlertEvent::PORTFOLIO_TITLE)) return;
    text = area(VLActivityGroup::ID_TEXTAREA);
    if (StrUtil::trim(text).empty() && !cancelableNotice(VLAlertEvent::PORTFOLIO_CONTENTS)) return;
    if ((!m_pcmData || m_pcmData->empty()) && !cancelableNotice(VLAlertEvent::RECORD_DATA)) return;
  } else if ((type == "tk" || type == "rp") && p) {
    auto progress = pageParts().talkProgress ? pageParts().talkProgress(*p) : std::nullopt;
    // With progress 2 of 5 the title is "2". Once both numbers are equal, title and text stay
    // empty.
    if (progress && progress->first < progress->second) {
      title = std::to_string(progress->first);
      text = m_datas;
    }
  } else {
    title = "0";
    text = m_datas;
  }
  int score = 0;
  Json pitch, refPitch;
  if (evaluates())
    if (auto rec = VLRecorderLoader::recorder()) {
      // Rounds to the nearest whole number, with halves going up: 82.5 becomes 83.
      score = static_cast<int>(std::floor(rec->getScore() + 0.5));
      pitch = rec->getPitch();
      refPitch = rec->getRefPitch();
    }
  notice(VLAlertEvent::UPLOAD_START);
  _setState(STATE_UPLOADING);
  VLRecorderLoader::upload(m_pcmData, title, text, type, score, pitch, refPitch);
}

void VLRecord::uploadProgress(double fraction) {
  if (m_skin) m_skin->setProgress(fraction);
}

void VLRecord::uploadComplete() {
  // Without held data there is nothing to play or send again, so the element returns to ready
  // instead of paused.
  const bool held = m_pcmData && !m_pcmData->empty();
  if (held) {
    if (m_skin) m_skin->setUploaded();
    if (activityType() != "rp") _setState(STATE_PAUSED, "", false);
  } else {
    _setState(STATE_READY, "", false);
  }
  // With neither automatic upload nor a completion function, the finished upload itself is
  // reported to the page as the learner's input.
  if (!VLConfig::recorderAutoUpload && !m_completeFnc) {
    if (VLPage* p = page()) p->userInputs("", true, true, activity() ? activity()->user_point() : 0, false);
  } else {
    callComplete();
  }
  notice(VLAlertEvent::UPLOAD_COMPLETE);
  for (const auto& a : actions()) a->mouseEventHandler(ActionEvent::TGR_RECORD_UPLOADED);
}

void VLRecord::uploadError() {
  const bool held = m_pcmData && !m_pcmData->empty();
  _setState(held ? STATE_PAUSED : STATE_READY, "", false);
  // A failed upload is no answer: the page waits, and the learner can save again.
  if (VLConfig::recorderAutoUpload || m_completeFnc) callComplete();
  notice(VLAlertEvent::UPLOAD_ERROR);
  for (const auto& a : actions()) a->mouseEventHandler(ActionEvent::TGR_RECORD_UPLOADED);
}

// --- stored portfolio ---------------------------------------------------------------------------------

void VLRecord::loadData(const std::string& title, const std::string& text, const std::string& url) {
  // One transfer at a time: a call during a running download is ignored as a whole, including its
  // title and text.
  if (m_isPCMLoading) return;
  VLPage* p = page();
  if (p && activityType() == VLActivity::TYPE_PORTFOLIO && pageParts().setAreaText) {
    pageParts().setAreaText(*p, VLActivityGroup::ID_SUBJECT, title);
    pageParts().setAreaText(*p, VLActivityGroup::ID_TEXTAREA, text);
  }
  if (url.empty()) return;
  auto parsed = rt::Url::parse(url);
  // An address that cannot be parsed gets an empty scheme and is turned away by the same test.
  const std::string scheme = parsed ? parsed->scheme() : "";
  if (scheme != "http" && scheme != "https") {
    rt::trace("VLRecord: a stored recording is fetched over http or https only: ", url);
    return;
  }
  _setState(STATE_LOADING);
  m_isPCMLoading = true;
  auto req = rt::HttpRequest::create();
  // The callbacks may run after the element is gone, so they test this token before touching any
  // member.
  std::weak_ptr<bool> alive = m_alive;
  std::weak_ptr<rt::HttpRequest> weakReq = req;
  // Holds the request until it ends; the callbacks reach it weakly.
  auto done = [this, alive, weakReq](bool ok) {
    if (alive.expired()) return;
    auto r = weakReq.lock();
    // Only the current request may end the load. The first call moves m_transferReq away, so a
    // later callback of the same request stops here and the outcome is handled once.
    if (!r || r != m_transferReq) return;
    m_isPCMLoading = false;
    const bool held = m_pcmData && !m_pcmData->empty();
    if (ok) {
      const std::string& data = r->data();
      // An empty answer does not replace a recording that is already held.
      if (!data.empty()) m_pcmData = std::make_shared<IRecorder::Bytes>(data.begin(), data.end());
      _setState(m_pcmData && !m_pcmData->empty() ? STATE_RECORDED : STATE_READY, "", false);
    } else {
      _setState(held ? STATE_PAUSED : STATE_READY, "", false);
    }
    // This code runs inside a callback owned by the request. Handing the last reference to a later
    // task keeps the request from being destroyed while its callback still runs.
    rt::Runtime::current().post([keep = std::move(m_transferReq)] {});
  };
  req->onProgress = [this, alive, weakReq, done](double loaded, double total) {
    if (alive.expired()) return;
    // The announced total can end an oversized download early; the received count covers a total
    // that is absent or too low.
    if (loaded > MAX_DOWNLOAD_BYTES || total > MAX_DOWNLOAD_BYTES) {
      rt::trace("VLRecord: a stored recording over ", MAX_DOWNLOAD_BYTES, " bytes is not loaded");
      // Settled before close(), so that a callback caused by closing finds the load already ended.
      done(false);
      if (auto r = weakReq.lock()) r->close();
      return;
    }
    if (m_skin && total > 0) m_skin->setProgress(loaded / total);
  };
  req->onComplete = [done, weakReq](const rt::HttpResponse&) {
    auto r = weakReq.lock();
    done(r && r->status() >= 200 && r->status() < 300 && r->data().size() <= MAX_DOWNLOAD_BYTES);
  };
  // Stored before load(), because done() ignores a request that is not the stored one, even if it
  // answers at once.
  m_transferReq = req;
  req->load(rt::URLRequest(url));
}

// --- host result ----------------------------------------------------------------------------------------

namespace {
// Drops slashes, backslashes and angle brackets but not the text between them, so "<b>Hi</b>"
// becomes "bHib". Whitespace is then replaced pair by pair with one space: two spaces become one,
// three become two, and a single line break stays.
std::string hostClean(const std::string& s) {
  std::string t;
  for (char c : s)
    if (c != '\\' && c != '/' && c != '<' && c != '>') t += c;
  std::string out;
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i + 1 < t.size() && ws(t[i]) && ws(t[i + 1])) {
      out += ' ';
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}
}  // namespace

std::optional<Json> VLRecord::getResultObject() const {
  auto rec = VLRecorderLoader::recorder();
  auto* ext = dynamic_cast<IRecorderExt*>(rec.get());
  if (!ext) return std::nullopt;
  Json r = ext->getResultObject();
  if (!r.is_object()) r = Json::object();
  // Merged over the recorder's own result, so an equal key takes the value from m_recgInfo.
  if (m_recgInfo.is_object())
    for (auto it = m_recgInfo.begin(); it != m_recgInfo.end(); ++it) r[it.key()] = it.value();
  VLPage* p = page();
  VLActivity* a = activity();
  // Only a missing key or an empty string counts as empty. Null or a number is kept and not filled
  // in below.
  auto empty = [&](const char* k) { return !r.contains(k) || (r[k].is_string() && r[k].get<std::string>().empty()); };
  if (p && empty("text"))
    if (auto* q = dynamic_cast<VLElement*>(p->question_text())) {
      std::string src = q->getDataSrc();
      r["text"] = hostClean(src.empty() ? m_datas : src);
    }
  if (a && empty("translation"))
    if (auto g = a->getGroupById(VLActivityGroup::ID_QUESTION))
      if (auto d = g->getDataByType(VLActivityData::TYPE_TRANSLATION))
        if (auto* t = p ? p->getChildByID(d->id(), true) : nullptr) r["translation"] = hostClean(t->getDataSrc());
  if (a && empty("pronounce")) {
    const Json& raw = a->recg_data();
    // The data may arrive as JSON text or already parsed; anything that does not end as an object
    // adds no "pronounce".
    Json cfg = raw.is_string() ? StrUtil::parseJson(raw.get<std::string>()) : raw;
    if (cfg.is_object()) r["pronounce"] = StrUtil::trim(StrUtil::nteString(cfg.value("pronounce", Json()), ""));
  }
  if (a && !r.contains("option")) {
    const std::string div = StrUtil::nteString(a->getValue("option_div"), "");
    Json o = Json::object();
    o["option_div"] = div == "a" || div == "b" ? div : "";
    o["option_1"] = StrUtil::trim(StrUtil::nteString(a->getValue("option_1"), ""));
    const Json& o2 = a->getValue("option_2");
    if (div == "b") {
      const std::string code = VLConfig::currentLang ? VLConfig::currentLang->code() : "";
      // For type "b" the second option is an object keyed by language code, so with code "en" its
      // "en" entry is taken. A language without an entry gives an empty string.
      o["option_2"] = o2.is_object() && o2.contains(code) ? StrUtil::trim(StrUtil::nteString(o2[code], "")) : "";
    } else {
      o["option_2"] = StrUtil::trim(StrUtil::nteString(o2, ""));
    }
    r["option"] = o;
  }
  // The functions are named here; callResultFunction runs them.
  for (const char* fn : {"fnPlayRecord", "fnPlayRef", "fnInitRecorder", "fnStartRecorder", "fnGotoNext"})
    if (!r.contains(fn)) r[fn] = fn;
  return r;
}

bool VLRecord::callResultFunction(const std::string& key) {
  // A registered function comes before the built-in action of the same name; an entry holding no
  // function falls through to it.
  if (auto it = m_resultFns.find(key); it != m_resultFns.end() && it->second) {
    it->second();
    return true;
  }
  if (key == "fnPlayRecord") {
    // Clearing the sound first makes playback start over, even if the recording is playing now.
    stopAndClearSound();
    playClick(nullptr);
  } else if (key == "fnPlayRef") {
    if (auto* player = dynamic_cast<MPRBase*>(questionPlayer())) player->playFrom(0, -1, 1);
  } else if (key == "fnInitRecorder") {
    initElement();
  } else if (key == "fnStartRecorder") {
    startRecord(nullptr);
  } else if (key == "fnGotoNext") {
    VLPage* p = page();
    auto* body = dynamic_cast<VLBody*>(ownerBody());
    // The page is removed only when it lies over another base page, so the body's base page itself
    // is never taken away.
    if (p && body && body->basePage() && body->basePage() != p) {
      if (VLActivity* a = activity()) a->setUserInputAll();
      body->removePage(p);
    }
  } else {
    // False means only that the key is unknown. A known key gives true even when its action found
    // nothing to do, such as no question player.
    return false;
  }
  return true;
}

}  // namespace vela
