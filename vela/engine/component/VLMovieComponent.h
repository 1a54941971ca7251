#pragma once
// VLMovieComponent: one animation-clip file shown through a pooled display loader, playing
// frame ranges of its timeline with a loop count and an end callback. Its host sets the file
// and the callbacks, loads it, places its display object and drives the frames. Frames count
// from 1; frame numbers and counts are unsigned, so -1 from a caller means "the last frame" as
// an end and "endless" as a loop count.
//
// Pointer events that a part of the movie handles itself (a button, or a node listening for
// them) stop at the movie, so that no page swipe or drag starts from them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "vela/engine/element/base/IComponentInfo.h"
#include "vela/engine/loader/VLLoader.h"
#include "vela/engine/player/VLPlayerConfig.h"

namespace rt {
class AnimationClip;
class Event;
}  // namespace rt

namespace vela {

class VLMovieComponent : public IComponentInfo, public std::enable_shared_from_this<VLMovieComponent> {
  struct Key {
    explicit Key() = default;
  };

public:
  using Callback = std::function<void()>;
  explicit VLMovieComponent(Key);
  ~VLMovieComponent() override;
  static std::shared_ptr<VLMovieComponent> create();

  // Read at load: autoPlay (default on) and loop (default 1; 0 endless).
  VLPlayerConfig& config() { return m_config; }

  // --- IComponentInfo
  rt::DisplayObjectPtr disp() override { return m_loader; }
  bool isLoaded() const override { return m_isLoaded; }
  double width_org() const override { return m_width_org; }
  double height_org() const override { return m_height_org; }
  void load() override;
  void destory() override;
  std::string src() const override { return m_url; }
  // Placement of the display object; nothing without one.
  void setX(double v);
  void setY(double v);
  void setScaleX(double v);
  void setScaleY(double v);
  void setAlpha(double v);

  // The loaded movie's timeline; none before loading or when the content is no clip.
  rt::AnimationClip* clip() const;
  void setInfo(const std::string& url, Callback complete, Callback error);
  void playFrom(std::uint32_t start, std::uint32_t end, std::uint32_t loop, Callback playEnd = {});
  void stopAt(std::uint32_t frame);
  // Plays on from the current frame with the current range and loop count.
  void play();
  // Stops; whether it was playing.
  bool pause();
  bool playing() const { return m_bPlay; }
  std::uint32_t loopCount() const { return m_loopCnt; }

private:
  bool needsWatch() const;
  void watch(bool on);
  void onFrameEnd();
  void onComplete();
  void onFailed();
  void onPointer(rt::Event& e);

  VLPlayerConfig m_config;
  VLLoaderPtr m_loader;
  Callback m_complete, m_error, m_playEnd;
  bool m_bPlay = false;
  std::uint32_t m_startFrame = 0, m_endFrame = 0, m_loop = 0, m_loopCnt = 0;
  double m_width_org, m_height_org;
  bool m_isLoaded = false;
  std::string m_url;
  bool m_watching = false;
  // Counts play requests, so that a deferred loop restart knows whether it is still wanted.
  std::uint64_t m_request = 0;
  rt::Connections m_conns;
};

using VLMovieComponentPtr = std::shared_ptr<VLMovieComponent>;

}  // namespace vela
