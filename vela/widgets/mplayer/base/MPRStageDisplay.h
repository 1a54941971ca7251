#pragma once
// MPRStageDisplay: the stage's display state (normal, full screen, interactive full screen)
// as players see it. The default keeps the state per stage and announces each change on the
// stage with FULL_SCREEN, one loop step later, as a platform does; a host with a real window
// installs its own.
#include <memory>
#include <string>

namespace rt {
class Stage;
}

namespace vela {

class MPRStageDisplay {
public:
  static constexpr const char* NORMAL = "normal";
  static constexpr const char* FULL_SCREEN = "fullScreen";
  static constexpr const char* FULL_SCREEN_INTERACTIVE = "fullScreenInteractive";
  static constexpr const char* FULL_SCREEN_EVENT = "fullScreen";  // on the stage

  virtual ~MPRStageDisplay() = default;
  virtual std::string displayState(const rt::Stage& stage) const;
  virtual void setDisplayState(rt::Stage& stage, const std::string& state);
  virtual bool isDesktop() const { return true; }

  static MPRStageDisplay& get();
  static void set(std::shared_ptr<MPRStageDisplay> display);
};

}  // namespace vela
