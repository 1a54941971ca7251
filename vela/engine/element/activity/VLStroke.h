#pragma once
// VLStroke ("zeto:stroke"): the stroke order of a letter. On a timer it paints one stroke
// after the other along its centre line, revealed through a mask of the stroke's outline, in a
// focus colour that turns to the normal colour when the stroke is done. Its data is the JSON
// of its "data" attribute, points written as two base-36 integers ("1a,2f"). It plays, stops
// and loops like a small player: the page plays it, a centre play button starts it, and the
// action system plays stroke ranges, stops it at a stroke and follows its state and passes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Timer.h"
#include "vela/common/util/StrUtil.h"
#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "vela/engine/element/VLImage.h"

namespace vela {

class VLButton;

class VLStroke final : public VLPooled<VLStroke, VLImage> {
public:
  static constexpr const char* TAG = "zeto:stroke";
  static constexpr double DEFAULT_SPEED = 60;

  // One stroke: its outline polygon, centre line, shapes, pen width and animation step.
  struct MyInfo {
    std::vector<rt::Point> m_lines;
    std::vector<rt::Point> m_dirs;
    std::shared_ptr<rt::Shape> m_outline;
    std::shared_ptr<rt::Shape> m_draw;
    std::uint32_t m_thick = 10;
    int m_idx = -1;
  };

  // Animation steps of a centre-line segment of length len when the longest segment of the
  // picture is longest: ceil(10 x len / longest), none when every segment has no length.
  static int segmentSteps(double len, double longest);
  // A point text: two base-36 integers split by one comma; none when it is not one.
  static std::optional<rt::Point> parsePoint(const std::string& text);

  VLStroke();
  ~VLStroke() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void returnMe() override;
  void initElement() override;
  void playElement(bool userStarted) override;
  void pauseElement() override;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::Stroke; }
  PlayStopState rangeState() const override { return {static_cast<double>(currentTime()), state()}; }
  void playRange(double start, double end, int loop) override;
  void stopRange(double at) override { stopAt(static_cast<int>(at)); }

  void playFrom(int start = -1, int end = -1, int passes = -1);
  void stopAt(int n = -1);
  std::string state() const;
  int currentTime() const;
  bool isBmpLoaded() const;

  // --- tests and hosts
  const std::vector<MyInfo>& strokes() const { return m_infos; }
  const std::string& playerState() const { return m_state; }
  double maxLen() const { return m_maxLen; }
  double speed() const { return m_timer ? m_timer->delay() : DEFAULT_SPEED; }
  bool timerRunning() const { return m_timer && m_timer->running(); }
  std::uint32_t color() const { return m_color; }
  std::uint32_t focusColor() const { return m_focusColor; }
  const std::vector<rt::Point>& steps() const { return m_aniArr; }
  rt::Sprite* strokeLayer() const { return m_box.get(); }

protected:
  void contentLoadComplete() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  void placeBox();
  void initVar(const std::optional<Json>& data);
  void destroyStrokes();
  void onTick();
  bool animate(MyInfo& info);
  void drawFill(MyInfo& info, std::uint32_t color);
  void drawToIdx(int k);
  void onPlayButton();
  void sendState(const char* state);

  std::shared_ptr<rt::Sprite> m_box;
  std::vector<MyInfo> m_infos;
  int m_infoIdx = -1;
  bool m_autoPlay = false;
  int m_loop = 1;
  std::uint32_t m_color = 0;
  std::uint32_t m_focusColor = 0;
  std::string m_playBtnID;
  bool m_isPlaying = false;
  std::weak_ptr<VLButton> m_playBtn;
  std::string m_state = "uninitialized";
  int m_startIdx = -1, m_endIdx = -1, m_loopTmp = -1;
  std::uint32_t m_loopCnt = 0;
  std::shared_ptr<rt::Timer> m_timer;
  double m_maxLen = 0;
  std::vector<rt::Point> m_aniArr;
  rt::Connection m_tickConn, m_btnConn;
};

}  // namespace vela
