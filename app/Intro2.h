#pragma once
// Intro2: the splash shown while the application starts: the stage filled with 0x47C2FF and
// the splash centred, never scaled up. It holds for 2000 ms after its last frame, then
// removes itself and calls the completion function.
#include <functional>
#include <optional>

#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "rt/core/Connection.h"

namespace app {

class Intro2 : public rt::Sprite {
public:
  static constexpr std::uint32_t bgColor = 0x47C2FF;
  static constexpr double bgAlpha = 1;
  static constexpr double delayTime = 2000;
  static constexpr double SPLASH_W = 240, SPLASH_H = 240;
  static constexpr const char* TITLE = "Parlo";

  ~Intro2() override;
  // Shows the splash on the stage; done runs after the hold.
  void begin(rt::Stage& stage, std::function<void()> done);
  bool finished() const { return m_finished; }
  // When the splash hands over, on the runtime's clock; none once it has.
  std::optional<double> handOverAt() const;
  // Fits the splash to the stage (also on every resize).
  void refit();

private:
  std::function<void()> m_done;
  std::shared_ptr<rt::Sprite> m_splash;
  rt::Runtime::TaskId m_hold = 0;
  bool m_finished = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace app
