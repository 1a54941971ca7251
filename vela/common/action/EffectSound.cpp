/*
 * Ties an action's sound to an entry of the shared cache. load finds the entry and hands it
 * callbacks; play records the wish and starts at once if the entry is loaded, otherwise the load
 * callback reads that wish, and stop withdraws it.
 */
#include "vela/common/action/EffectSound.h"

#include <utility>
#include <vector>

#include "rt/core/Trace.h"
#include "rt/sound/SoundChannel.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/IActionTarget.h"

namespace vela {

EffectSound::EffectSound(Action& action) : m_action(action), m_self(std::make_shared<EffectSound*>(this)) {}

EffectSound::~EffectSound() {
  *m_self = nullptr;
  if (m_channel) m_channel->stop();
}

void EffectSound::load(bool reload) {
  if (reload) m_entry.reset();
  if (m_entry) return;
  const std::string text = m_action.info()->effectSound();
  if (text.empty()) return;
  // A new entry starts with no pending play, so a wish made before this point is dropped: call
  // load first, then play.
  m_playWanted = false;
  IActionTarget* target = m_action.target();
  const std::string url = target ? target->getABSUrl(text) : text;
  std::vector<std::uint8_t> bytes;
  const bool packaged = target && target->lengthOfZPK(url) > 0;
  if (packaged) bytes = target->loadZPK(url);
  m_entry = SoundCache::getInstance(url, packaged ? &bytes : nullptr);
  // The callback holds only a weak pointer to the cell that the destructor nulls, so it finds
  // nothing once the object is gone.
  std::weak_ptr<EffectSound*> self = m_self;
  m_entry->load(
      [self] {
        auto p = self.lock();
        if (p && *p && (*p)->m_playWanted) (*p)->playNow();
      },
      [url](int code, const std::string& why) {
        rt::trace("effect sound ", url, " did not load (", code, " ", why, "); the action plays silently");
      });
}

void EffectSound::play() {
  m_playWanted = true;
  if (m_entry && m_entry->isLoaded()) playNow();
}

void EffectSound::playNow() {
  if (!m_entry) return;
  m_channel = m_entry->play(0, 1);  // null when the play fails: no channel is kept
}

void EffectSound::stop() {
  m_playWanted = false;
  if (m_channel) m_channel->stop();
}

void EffectSound::unload() {
  stop();
  m_channel.reset();
  m_entry.reset();
}

}  // namespace vela
