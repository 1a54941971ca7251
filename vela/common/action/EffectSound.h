#pragma once
// EffectSound: the short sound an action may play when it starts (drag and puzzle pieces:
// when a drag begins). The sound is resolved against the action's page, read from the content
// package when it is packaged, and shared with every other user through SoundCache. A play
// asked for before the sound has loaded happens when the load completes, unless the action
// was stopped meanwhile; a sound that fails to load stays silent.
#include <memory>

#include "vela/common/loader/SoundCache.h"

namespace rt {
class SoundChannel;
}

namespace vela {

class Action;

class EffectSound {
public:
  explicit EffectSound(Action& action);
  ~EffectSound();
  EffectSound(const EffectSound&) = delete;
  EffectSound& operator=(const EffectSound&) = delete;

  // Starts loading once; with reload the cache entry is looked up again first.
  void load(bool reload = false);
  // Plays the sound once from its start (now, or when the load completes).
  void play();
  // Forgets a pending play and stops the last one.
  void stop();
  // Stops and forgets the cache entry (the cache keeps the sound until the book closes).
  void unload();

  bool playWanted() const { return m_playWanted; }
  const SoundCachePtr& entry() const { return m_entry; }
  const std::shared_ptr<rt::SoundChannel>& channel() const { return m_channel; }

private:
  void playNow();

  Action& m_action;
  SoundCachePtr m_entry;
  std::shared_ptr<rt::SoundChannel> m_channel;
  bool m_playWanted = false;
  // Lets a load completing after this object is gone find nothing to do.
  std::shared_ptr<EffectSound*> m_self;
};

}  // namespace vela
