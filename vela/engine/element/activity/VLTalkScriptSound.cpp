// A dialogue line's sounds: its audio through the sound cache, the learner's recording replayed
// through a generated sound, what a tap on the line plays, and the blink of what plays.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rt/core/Event.h"
#include "rt/core/Timer.h"
#include "rt/display/Stage.h"
#include "rt/sound/SampleDataEvent.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLTalkScript.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/recorder/VLRecordKind.h"

namespace vela {

namespace {
// tapCountsDuringPlay looks the page's recorder up under this id; a page with no such child takes
// no line taps while the dialogue plays.
constexpr const char* kRecordId = "activity_record";

// A 16-bit sample of the recording as a value in [-1, 1] after the volume.
float sampleValue(std::int16_t s) {
  // The divisor suits the positive peak, so -32768 comes out just below -1 and the clamp brings it
  // back. A NaN from the volume turns into silence, since clamp would let NaN through.
  const double v = double(s) / 32767.0 * VLConfig::myRecordVolume;
  return float(std::clamp(std::isnan(v) ? 0.0 : v, -1.0, 1.0));
}
}  // namespace

void VLTalkScript::onStageChanged(rt::Stage* stage) {
  rt::Sprite::onStageChanged(stage);
  if (!stage) stopAllSound();
}

// Whatever played on this line is cut off first, without a report, and its callback is dropped. A
// false return means nothing was started and the new callBack will not be called. The callBack is
// used only when callPlayComplete is false; otherwise the box is told.
bool VLTalkScript::playSound(bool callPlayComplete, std::function<void()> callBack) {
  stopAllSound();
  if (!m_box || !stage() || m_mp3.empty()) return false;
  m_bPlaySound = true;
  m_bCallPlayComplete = callPlayComplete;
  m_callBackPlayComplete = std::move(callBack);
  loadAndPlay();
  return true;
}

void VLTalkScript::loadAndPlay() {
  if (!m_sound) {
    const std::string url = m_box->getABSUrl(m_mp3);
    std::vector<std::uint8_t> bytes;
    // Audio from the package is handed to the cache as bytes; with none, the cache gets a null
    // pointer and only the url.
    if (VLZPKManager::length(url) > 0)
      if (auto packed = VLZPKManager::load(url)) bytes = std::move(*packed);
    m_sound = SoundCache::getInstance(url, bytes.empty() ? nullptr : &bytes);
  }
  // Also for an entry whose last load failed: the cache loads it again.
  const std::uint64_t gen = ++m_loadGen;
  std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
  // The expired test must stay first, because the other two read members of an object that may be
  // gone when the load answers.
  auto current = [this, weak, gen] { return !weak.expired() && gen == m_loadGen && m_bPlaySound; };
  m_sound->load(
      [this, current] {
        if (!current()) return;
        if (m_sound && m_sound->length() > 0)
          startPlay();
        else
          playEnd();
      },
      [this, current](int, const std::string&) {
        if (current()) playEnd();
      });
}

// Every condition is tested again, since the line may have been stopped or taken off the stage
// during the load. A channel already held means the sound is playing, and a second one is not
// opened.
void VLTalkScript::startPlay() {
  if (!m_bPlaySound || !stage() || !m_sound || !(m_sound->length() > 0) || m_channel) return;
  m_channel = m_sound->play(0, 0);
  if (!m_channel) {
    // The platform refused the sound: end as a finished play, so that the dialogue goes on.
    playEnd();
    return;
  }
  m_channelEnd = m_channel->addEventListener(rt::Event::SOUND_COMPLETE, [this](rt::Event&) { playEnd(); });
}

void VLTalkScript::playEnd() {
  // The report flag and the callback are taken out before the fields go back to their defaults, so
  // a play started from the report finds a clean state and its own settings aren't overwritten.
  const bool report = m_bCallPlayComplete;
  std::function<void()> fn = std::move(m_callBackPlayComplete);
  m_bPlaySound = false;
  m_channelEnd.disconnect();
  m_channel.reset();
  m_bCallPlayComplete = true;
  m_callBackPlayComplete = nullptr;
  stopBlink();
  m_icon->setAlpha(1);
  // Last: the report may start the next play, of this line too.
  if (report && m_box)
    m_box->scriptPlayComplete(*this);
  else if (!report && fn)
    fn();
}

// Ends both the line's audio and the replay silently: neither the box nor a waiting callback hears
// of it, unlike playEnd.
void VLTalkScript::stopAllSound() {
  m_bPlaySound = false;
  m_bCallPlayComplete = true;
  m_callBackPlayComplete = nullptr;
  stopBlink();
  m_icon->setAlpha(1);
  // The listener goes before the channel is stopped, so that stopping can't run playEnd and report
  // a finished play.
  m_channelEnd.disconnect();
  if (auto ch = std::move(m_channel)) ch->stop();
  stopMySound();
}

// With m_sound empty, the next loadAndPlay asks the cache again for the current m_mp3.
void VLTalkScript::dropSound() {
  stopAllSound();
  m_sound.reset();
}

void VLTalkScript::stopMySound() {
  m_sampleFeed.disconnect();
  m_channelMyEnd.disconnect();
  if (auto ch = std::move(m_channel_my)) ch->stop();
  stopBlink();
  m_sprMY->setAlpha(1);
}

// Copies the recording's bytes. With null data the old recording is still erased and the score
// still stored, but the text's visibility stays as it was. The replay icon stays hidden until
// playEnded shows it.
void VLTalkScript::setMYData(const std::vector<std::uint8_t>* data, double score, bool viewText) {
  m_score = score;
  m_data_my.clear();
  m_phase = 0;
  m_sprMY->setVisible(false);
  m_sprMY->setAlpha(1);
  if (data) {
    m_data_my.assign(data->begin(), data->end());
    m_textSpr->setVisible(viewText);
  }
  m_icon->setAlpha(1);
}

void VLTalkScript::playStarted() {
  m_sprMY->setVisible(false);
  m_sprMY->setAlpha(1);
}

// An empty playType brings the icon back on any line that has a recording. With "a" only speaker
// "A" gets it, so a line of "B" stays without.
void VLTalkScript::playEnded(const std::string& playType) {
  if (!m_data_my.empty() &&
      (playType.empty() || (playType == "a" && m_speaker == "A") || (playType == "b" && m_speaker == "B")))
    m_sprMY->setVisible(true);
  m_sprMY->setAlpha(1);
}

void VLTalkScript::initMe(bool clearRecord) {
  setFocus(false);
  m_sprMY->setVisible(false);
  m_sprMY->setAlpha(1);
  if (clearRecord) {
    m_score = -1;
    m_data_my.clear();
    m_phase = 0;
  }
}

// The line's own audio is stopped even when there is no recording and the result is false.
bool VLTalkScript::playMySound() {
  stopAllSound();
  if (m_data_my.empty()) return false;
  if (!m_sound_my) m_sound_my = std::make_shared<rt::Sound>();
  // Connected before play(), because the sound has no data of its own and gets all its samples
  // through this listener.
  m_sampleFeed = m_sound_my->addEventListener(rt::SampleDataEvent::SAMPLE_DATA, [this](rt::Event& e) {
    auto& req = static_cast<rt::SampleDataEvent&>(e);
    if (!stage() || m_data_my.empty()) {
      // Nothing to answer: the replay stops (an empty answer also ends the sound).
      stopMySound();
      return;
    }
    writeMySamples(req.data);
  });
  m_phase = 0;
  m_channel_my = m_sound_my->play();
  if (!m_channel_my) {
    m_sampleFeed.disconnect();
    return false;
  }
  m_channelMyEnd = m_channel_my->addEventListener(rt::Event::SOUND_COMPLETE, [this](rt::Event&) { myEnd(); });
  return true;
}

// The natural end of a replay: the channel is only let go, not stopped, and the dialogue gets no
// report.
void VLTalkScript::myEnd() {
  m_sampleFeed.disconnect();
  m_channelMyEnd.disconnect();
  m_channel_my.reset();
  stopBlink();
  m_sprMY->setAlpha(1);
}

// Answers one request with stereo frames, the same value left and right. m_phase is a byte offset
// that carries over between requests; an incomplete sample at the end of the data is left out.
void VLTalkScript::writeMySamples(std::vector<float>& out) {
  const std::uint32_t type = VLConfig::redorderType;
  const std::uint8_t* data = m_data_my.data();
  const std::size_t size = m_data_my.size();
  if (type == VLRecordKind::TYPE_ZETO) {
    for (std::size_t i = 0; i < 4096 && m_phase + 4 <= size; ++i) {
      // Built byte by byte as little-endian, so the result doesn't depend on the machine. These
      // floats go out without the volume or the clamp of sampleValue.
      std::uint32_t bits = std::uint32_t(data[m_phase]) | std::uint32_t(data[m_phase + 1]) << 8 |
                           std::uint32_t(data[m_phase + 2]) << 16 | std::uint32_t(data[m_phase + 3]) << 24;
      float v;
      std::memcpy(&v, &bits, sizeof v);
      m_phase += 4;
      for (int k = 0; k < 2; ++k) out.insert(out.end(), {v, v});
    }
    return;
  }
  const bool speech = type == VLRecordKind::TYPE_VOCU;
  // Fewer samples are read for speech because each gives more frames: 2048 samples make 5461
  // frames, against 4096 from 4096 in the plain case.
  const std::size_t count = speech ? 2048 : 4096;
  for (std::size_t i = 0; i < count && m_phase + 2 <= size; ++i) {
    const auto s = std::int16_t(std::uint16_t(data[m_phase]) | std::uint16_t(data[m_phase + 1]) << 8);
    m_phase += 2;
    const float v = sampleValue(s);
    // The speech recorder's 16 kHz samples: 8 frames for every 3 samples, near the output's
    // 44.1 kHz.
    const int frames = speech ? (i % 3 != 0 ? 3 : 2) : 1;
    for (int k = 0; k < frames; ++k) out.insert(out.end(), {v, v});
  }
}

// While the dialogue plays, only the line now playing takes a tap, and only with a visible
// recorder that isn't recording. The caller has checked m_box.
bool VLTalkScript::tapCountsDuringPlay() const {
  VLPage* page = m_box->scriptPage();
  auto* rec = page ? dynamic_cast<VLRecord*>(page->getChildByID(kRecordId, false)) : nullptr;
  if (!rec || !rec->visible() || rec->recorderState() == VLRecord::STATE_RECORDING) return false;
  const auto& lines = m_box->scripts();
  const int idx = m_box->playIdx();
  return idx >= 0 && std::size_t(idx) < lines.size() && lines[std::size_t(idx)].get() == this;
}

void VLTalkScript::onTap(rt::Event& e) {
  if (!m_box) return;
  const bool inDialogue = m_box->isPlaying();
  if (inDialogue && !tapCountsDuringPlay()) return;
  auto* target = dynamic_cast<rt::DisplayObject*>(e.target());
  auto* pointer = dynamic_cast<rt::MouseEvent*>(&e);
  const bool onMyIcon = target && m_sprMY->visible() && m_sprMY->contains(target);
  // The balloon is a shape, which takes no pointer input itself: its drawn area tells.
  const bool onBalloon =
      !onMyIcon && target &&
      (m_textSpr->contains(target) || (pointer && m_ballonSpr->hitTestPoint(pointer->stageX, pointer->stageY, true)));
  // These defaults serve a tap outside both the balloon and the replay icon: it plays the line's
  // audio.
  bool playOrg = true, playMy = onMyIcon, toggle = false;
  if (onBalloon) {
    const int click = m_box->ballonClick();
    // A record setting on a line with no recording plays nothing; it doesn't fall back to the
    // line's audio.
    playMy = (click == ITalkScriptBox::PLAY_RECORD || click == ITalkScriptBox::PLAY_RECORD_TOGGLE) && !m_data_my.empty();
    playOrg = click == ITalkScriptBox::PLAY_ORG || click == ITalkScriptBox::PLAY_ORG_TOGGLE;
    const std::string type = inDialogue ? m_box->playType() : std::string();
    toggle = (click == ITalkScriptBox::PLAY_ORG_TOGGLE || click == ITalkScriptBox::PLAY_NONE_TOGGLE ||
              click == ITalkScriptBox::PLAY_RECORD_TOGGLE) &&
             (!inDialogue || (type != "a" && type != "b"));
  } else if (playMy) {
    playOrg = false;
  }
  if (!playOrg && !playMy && !toggle) return;
  if (playOrg || playMy) {
    if (!inDialogue) m_box->setFocusByScript(*this);
    if (playMy) {
      if (playMySound()) blink(m_sprMY);
    } else if (playSound(true)) {
      blink(m_icon);
    }
    // The tap is used up only when a sound was asked for; one that just toggles the translation
    // goes on to other listeners.
    e.preventDefault();
    e.stopImmediatePropagation();
  }
  if (toggle) setViewTrans(!m_viewTrans);
}

// Must follow the play call, as playSound and playMySound both stop the blink on their way in.
void VLTalkScript::blink(const std::shared_ptr<rt::DisplayObject>& o) {
  if (m_blinkObj) m_blinkObj->setAlpha(1);
  m_blinkObj.reset();
  if (VLConfig::talkBlinkTime <= 0) return;
  m_blinkObj = o;
  if (!m_blinkTimer) {
    m_blinkTimer = std::make_shared<rt::Timer>(double(VLConfig::talkBlinkTime), 0);
    m_blinkTick = m_blinkTimer->addEventListener(rt::TimerEvent::TIMER, [this](rt::Event&) {
      if (!m_blinkObj) {
        m_blinkTimer->stop();
        return;
      }
      const int n = m_blinkTimer->currentCount();
      // Fades in steps of a tenth and jumps back: count 1 gives 0.9, 10 gives 0 and 11 gives 1
      // again.
      m_blinkObj->setAlpha(double(10 - n % 11) / 10.0);
    });
  }
  if (m_blinkTimer->running()) m_blinkTimer->reset();
  m_blinkTimer->start();
}

// Full opacity is restored here, since the fade may be cut at any step, even at 0.
void VLTalkScript::stopBlink() {
  if (m_blinkTimer) m_blinkTimer->stop();
  if (m_blinkObj) m_blinkObj->setAlpha(1);
  m_blinkObj.reset();
}

}  // namespace vela
