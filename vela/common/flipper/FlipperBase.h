#pragma once
// FlipperBase: a pooled card-flip animator. play(n) runs one step in each of the next n frames
// (through DelayPool) and calls back in the frame after those; stop() ends it without callback.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vela {

class FlipperBase;
using FlipperPtr = std::shared_ptr<FlipperBase>;

class FlipperBase : public std::enable_shared_from_this<FlipperBase> {
public:
  struct Step { std::uint32_t done; std::uint32_t total; };

  virtual ~FlipperBase() = default;
  // "3d": an idle Flipper3D from the pool or a new one; null for any other kind.
  static FlipperPtr getInstance(const std::string& kind);
  // Resets it (no steps, not running) and puts it back in its pool.
  static void returnInstance(const FlipperPtr& flipper);

  virtual bool isPlay() const { return m_isPlay; }
  // Ignored while a flip runs. The callback is skipped when the receiver is gone; an empty
  // receiver means the callback has none.
  virtual void play(std::uint32_t frames, std::weak_ptr<void> receiver, std::function<void()> callBack);
  void play(std::uint32_t frames, std::function<void()> callBack) { play(frames, std::weak_ptr<void>(), std::move(callBack)); }
  virtual void stop();
  std::uint32_t stepsDone() const { return m_cnt; }

protected:
  FlipperBase() = default;
  // One step per frame; none when not running or when the flip has just ended.
  virtual std::optional<Step> doPlay();
  void scheduleStep();

  std::weak_ptr<void> m_obj;
  bool m_hasReceiver = false;
  std::function<void()> m_callBack;
  std::uint32_t m_cnt = 0;
  std::uint32_t m_max = 0;
  bool m_isPlay = false;

private:
  void clear();
  std::uint64_t m_generation = 0;  // steps of an earlier flip do nothing
};

}  // namespace vela
