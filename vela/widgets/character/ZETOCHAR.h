#pragma once
// ZETOCHAR: the helper character: one of five character drawings with overlays for guidance
// (listen, ready, speak), results (excellent, good, try again) and a words-per-minute figure.
// An overlay fades in by 0.1 a frame; guidance and results fade out again by themselves
// 700 ms after showing, and the character then returns to "stand by".
//
// Named parts: "mc_char" (frames 1..5: the character types), "mc_guide" (frames 1 listen,
// 2 ready, 3 speak), "mc_result" (frames 1 excellent, 2 good, 3 try again) and "mc_wpm",
// holding the text field "wpm_txt" and its unit label "wpm_unit".
#include <memory>
#include <string>

#include "rt/clip/AnimationClip.h"
#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "rt/text/TextField.h"
#include "rt/core/Connection.h"

namespace vela {

class ZETOCHAR : public rt::Sprite {
public:
  static constexpr int TYPE_1 = 1;
  static constexpr int TYPE_2 = 2;
  static constexpr int TYPE_3 = 3;
  static constexpr int TYPE_4 = 4;
  static constexpr int TYPE_5 = 5;

  static constexpr const char* STATE_STAND_BY = "stand by";
  static constexpr const char* STATE_LISTEN = "listen";
  static constexpr const char* STATE_READY = "ready";
  static constexpr const char* STATE_SPEAK = "speak";
  static constexpr const char* STATE_EXCELLENT = "excellent";
  static constexpr const char* STATE_GOOD = "good";
  static constexpr const char* STATE_TRYAGAIN = "try again";
  static constexpr const char* STATE_WPM = "wpm";

  ZETOCHAR();
  ~ZETOCHAR() override;

  // Shows that character's frame.
  void setChar(int type);
  // Hides every overlay at once, cancels a pending fade-out, then shows the state's overlay.
  void setState(const std::string& state, double value = 0);
  const std::string& currentState() const { return m_state; }
  int getChar() const { return m_char; }
  int wpm() const { return static_cast<int>(m_wpm); }

  // Milliseconds from showing a guidance or result overlay to the start of its fade-out.
  double intervalDuration = 700;

  std::shared_ptr<rt::AnimationClip> charClip() const { return m_charClip; }
  std::shared_ptr<rt::AnimationClip> guide() const { return m_guide; }
  std::shared_ptr<rt::AnimationClip> result() const { return m_result; }
  std::shared_ptr<rt::Sprite> wpmOverlay() const { return m_wpmClip; }
  std::shared_ptr<rt::TextField> wpmText() const { return m_wpmTxt; }
  // The unit label beside the figure.
  std::shared_ptr<rt::TextField> wpmUnit() const { return m_wpmUnit; }

private:
  enum class Fade { None, In, Out };
  struct Overlay {
    std::shared_ptr<rt::DisplayObject> obj;
    Fade fade = Fade::None;
  };
  void hideAll();
  void show(Overlay& o, bool fadesOut);
  void cancelFadeOut();
  void updateFrameListener();
  void onFrame(rt::Event&);
  void onArtLoaded(rt::Event&);
  void applyFrames();
  double figureRight() const;  // the figure's right edge: just left of its unit

  std::shared_ptr<rt::AnimationClip> m_charClip, m_guide, m_result;
  std::shared_ptr<rt::Sprite> m_wpmClip;
  std::shared_ptr<rt::TextField> m_wpmTxt, m_wpmUnit;
  Overlay m_overlays[3];  // guide, result, wpm
  int m_guideFrame = 1, m_resultFrame = 1;
  std::string m_state = STATE_STAND_BY;
  int m_char = 1;
  double m_wpm = 0;
  rt::Runtime::TaskId intervalId = 0;  // 0: no pending fade-out
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  bool m_listening = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
