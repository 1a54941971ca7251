#pragma once
// VLHelperMovie: a custom helper movie (an animation clip file) as a hosted component that
// plays frame ranges: playFrom(first, last, passes, done) clamps first to 1..total and a last
// of 0 or beyond the total to the total; first >= last stops at first and calls done at once;
// else the range plays (passes 0: without end) and done runs after the last pass. A request
// made before the clip has loaded waits for it; without one a loaded clip stops at frame 1.
#include <functional>
#include <memory>
#include <string>

#include "rt/clip/AnimationClip.h"
#include "rt/core/Connection.h"
#include "vela/engine/element/base/IComponentInfo.h"

namespace vela {

class VLHelperMovie final : public IComponentInfo {
public:
  // done runs once the file has loaded or failed.
  VLHelperMovie(std::string url, std::function<void()> done);
  ~VLHelperMovie() override;

  rt::DisplayObjectPtr disp() override { return m_clip; }
  bool isLoaded() const override { return m_loaded; }
  bool failed() const { return m_failed; }
  double width_org() const override;
  double height_org() const override;
  void load() override;
  void destory() override;
  std::string src() const override { return m_url; }

  // The loaded clip, none before.
  rt::AnimationClip* clip() const { return m_loaded ? m_clip.get() : nullptr; }
  void playFrom(int first, int last, int passes, std::function<void()> end);

private:
  void start();
  void onFrameEnd();

  std::string m_url;
  std::function<void()> m_done;
  std::shared_ptr<rt::AnimationClip> m_clip;
  bool m_loading = false, m_loaded = false, m_failed = false;
  bool m_hasRequest = false;
  int m_first = 1, m_last = 0, m_passes = 1, m_passesDone = 0;
  bool m_ranging = false;
  bool m_atEnd = false;
  std::function<void()> m_end;
  rt::Connections m_conns;
};

}  // namespace vela
