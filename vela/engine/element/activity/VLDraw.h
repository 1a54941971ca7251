#pragma once
// VLDraw ("zeto:draw"): tracing on a picture. The learner draws with a finger through the
// ordered guide points of the page's activity ("correct-answer": objects with x, y and move,
// move starting a new stroke). One guide shows at a time: a circle on the point to reach, or
// the segment to draw with its circles and an arrow. Every pen event is judged against square
// hit zones around the points and a corridor along the segment (both turned with it); going
// wrong blinks the guide and plays the error sound; the ink stays on the picture. After every
// judged pen-up the page hears whether all points have been traced.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/display/Shape.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/engine/element/VLImage.h"

namespace rt {
class SoundChannel;
}

namespace vela {

class VLPage;

class VLDraw final : public VLPooled<VLDraw, VLImage> {
public:
  static constexpr const char* TAG = "zeto:draw";

  struct PTInfo {
    int x = 0, y = 0;
    bool move = false;
  };

  VLDraw();
  ~VLDraw() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void returnMe() override;
  void initElement() override;
  void playElement(bool userStarted) override;

  // --- state (tests and hosts)
  const std::vector<PTInfo>& points() const { return m_corrects; }
  int reached() const { return m_inputIdx; }
  int guideIndex() const { return m_guideIdx; }
  int radius() const { return m_radius; }
  bool showArrow() const { return m_showArrow; }
  bool blinking() const { return m_blinkCnt > 0; }
  bool guideVisible() const { return m_guide && m_guide->visible(); }
  bool errorPlaying() const { return static_cast<bool>(m_channel_e); }
  bool stroking() const { return m_stroking; }
  rt::Shape* ink() const { return m_draw.get(); }
  rt::Shape* guide() const { return m_guide.get(); }

protected:
  void unload() override;
  void contentLoadComplete() override;

private:
  VLPage* page() const;
  bool inputAllowed() const;
  void initVars();
  rt::Point penPosition() const;
  void drawStart(rt::MouseEvent& e);
  void drawMove(rt::MouseEvent& e);
  void drawEnd(rt::Event& e);
  void removePenListeners();
  // A stage pen listener takes an event in its own phase only: capture for events aimed below
  // the stage, at target for those aimed at the stage itself.
  static bool penPhase(const rt::Event& e, bool capture);
  void checkInput(bool penUp);
  void drawGuide(int k);
  void drawCircle(rt::Graphics& g, double x, double y);
  // The guide frame of point k: d is the segment's length (0 for a single point).
  rt::Matrix frameOf(int k, double& d) const;
  void startBlink();
  void stopBlink();
  void onBlinkFrame();
  void prepareErrorSound();
  void playError();
  void stopError();
  void refresh();

  std::shared_ptr<rt::Shape> m_draw;
  std::shared_ptr<rt::Shape> m_guide;
  int m_thick = 1;
  std::uint32_t m_color = 0;
  int m_radius = 5;
  int m_circleThick = 0;
  std::uint32_t m_circleBG = 0;
  std::uint32_t m_circleLine = 0;
  bool m_showArrow = false;
  std::uint32_t m_arrowColor = 0;
  int m_arrowThick = 1;
  std::string m_errorSound;
  std::vector<PTInfo> m_corrects;
  int m_inputIdx = 0;
  int m_guideIdx = -1;
  double m_dist = 0;
  std::uint32_t m_blinkCnt = 0;
  bool m_checked = false;
  bool m_isError = false;
  bool m_isError_prev = false;
  bool m_stroking = false;
  rt::Point m_lastPen;
  SoundCachePtr m_sound_e;
  std::shared_ptr<rt::SoundChannel> m_channel_e;
  rt::Connections m_penConns;
  rt::Connection m_pressConn, m_blinkConn, m_channelConn;
  // Sound callbacks of an earlier use find this changed.
  std::shared_ptr<int> m_use = std::make_shared<int>(0);
};

}  // namespace vela
