#pragma once
// VLScroller: the engine's one scrolling container. A host puts its content into the masked
// content box and sets the view and content sizes; the learner drags the content, with a
// fling and an ease back into range, under an auto-hiding scroll bar; the host can scroll to
// an offset or bring rectangles into view. Layout changes and moves are announced with
// CHANGED_SCROLL on the scroller (not bubbling).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Event.h"
#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "vela/common/events/SwipeChecker.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/component/VLScrollBar.h"
#include "vela/engine/events/VelaEvent.h"
#include "rt/core/Connection.h"

namespace vela {

// The scroll-bar options a host reads from its element's XML ("data-bar-show",
// "data-bar-color", "data-bar-gap").
struct VLScrollBarOptions {
  int barShow = 0;             // 0 automatic, 1 always shown, 2 never shown
  std::int64_t barColor = -1;  // negative: VLConfig::SBAR_COLOR
  double barGap = 0;
};

class VLScroller : public rt::Sprite {
  struct Marker {};

public:
  static constexpr const char* CHANGED_SCROLL = VelaEvent::CHANGED_SCROLL;
  static constexpr const char* OFF = "off";
  static constexpr const char* AUTO = "auto";
  static constexpr const char* ON = "on";
  static constexpr const char* UI_SCROLLER = "scroller";
  static constexpr const char* UI_NONE = "none";
  static constexpr const char* UI_BUTTON = "button";
  static constexpr int BAR_SHOW_AUTO = 0;
  static constexpr int BAR_SHOW_ALLWAYS = 1;
  static constexpr int BAR_HIDE_ALLWAYS = 2;

  explicit VLScroller(Marker);
  ~VLScroller() override;

  // A scroller for the style's overflow policies (an axis the host does not allow is off);
  // null when both axes are off.
  static std::shared_ptr<VLScroller> getInstance(const VLStyle& style, bool allowH, bool allowV, bool reverse = false);
  static void returnInstance(const std::shared_ptr<VLScroller>& s);
  static std::size_t poolSize() { return pool().size(); }

  const std::shared_ptr<rt::Sprite>& contentBox() const { return m_contentBox; }
  void setInfo(std::optional<VLScrollBarOptions> options);

  struct Info {
    bool isH = false, isV = false, isReverseDir = false;
    double x = 0, y = 0, minX = 0, minY = 0, maxX = 0, maxY = 0, bndW = 0, bndH = 0, cntW = 0, cntH = 0;
  };
  std::optional<Info> curInfo() const;
  bool isOverflow() const { return scrollsH() || scrollsV(); }
  const std::string& overflowX() const { return m_overflowX; }
  const std::string& overflowY() const { return m_overflowY; }
  const std::string& uiMode() const { return m_ui; }
  int barShow() const { return m_options ? m_options->barShow : 0; }
  std::int64_t barColor() const;
  double barGap() const { return m_options ? m_options->barGap : 0; }
  const std::shared_ptr<VLScrollBar>& bar() const { return m_bar; }
  bool barTakesPart() const { return m_ui == UI_SCROLLER && barShow() != BAR_HIDE_ALLWAYS; }

  void resizeMe(double width, double height);
  void resizedContentBnd(double width, double height);
  void setOverflow(const std::string& h, const std::string& v, bool reverse);
  void scroll(double h, double v, bool showBar, bool force = false);
  void scrollToBnd(const rt::Rectangle& primary, const std::optional<rt::Rectangle>& secondary, bool ease = true,
                   bool stopDrag = false);

  // What runs per frame, for hosts and tests.
  bool flinging() const { return m_fling; }
  bool easing() const { return m_ease; }
  bool fading() const { return m_fade; }
  bool dragging() const { return m_drag; }

private:
  static std::vector<std::shared_ptr<VLScroller>>& pool();
  void init(const std::string& h, const std::string& v, bool reverse, const std::string& ui, bool inside);
  bool scrollsH() const { return m_overflowX != OFF && m_content->width > m_view->width; }
  bool scrollsV() const { return m_overflowY != OFF && m_content->height > m_view->height; }
  void updateLayout();
  void positionBar();
  void dispatchChanged();
  void listenPointer(bool on);
  void listenTop(bool on);
  void listenDragTop(bool on);
  void setFrames(bool fling, bool ease, bool fade);
  void moveTo(double x, double y);

  void onDown(rt::MouseEvent& e);
  void onMove(rt::MouseEvent& e);
  void onUp(rt::MouseEvent& e);
  void release(rt::MouseEvent* e, bool withFling);
  void onFrame(rt::Event& e);
  void flingStep();
  void easeStep();
  void fadeStep();

  std::string m_overflowX = OFF, m_overflowY = OFF, m_ui = UI_SCROLLER;
  bool m_reverse = false, m_inside = true;
  std::shared_ptr<rt::Rectangle> m_view, m_content;
  double m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
  std::shared_ptr<rt::Shape> m_mask;
  std::shared_ptr<rt::Sprite> m_contentBox;
  std::unique_ptr<SwipeChecker> m_swipe;
  bool m_drag = false;
  rt::Point m_start;
  double m_vx = 0, m_vy = 0, m_releaseTime = 0;
  rt::Point m_target;
  std::shared_ptr<VLScrollBar> m_bar;
  std::optional<VLScrollBarOptions> m_options;
  bool m_pointer = false, m_top = false, m_dragTop = false, m_frames = false;
  bool m_fling = false, m_ease = false, m_fade = false;
  std::weak_ptr<rt::EventDispatcher> m_topStage;  // where the top-level listeners are

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
