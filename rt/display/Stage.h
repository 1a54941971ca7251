#pragma once
// Stage: the root of the display tree, its size and layout modes, focus, and the entry
// point of pointer and key input (scripted input for tests and the headless host).
#include <memory>
#include <string>

#include "rt/display/BitmapData.h"
#include "rt/display/CairoTypes.h"
#include "rt/display/DisplayObject.h"

namespace rt {

class FrameList;

enum class StageScaleMode { NoScale, ShowAll, ExactFit, NoBorder };
enum class StageAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

class Stage : public DisplayObjectContainer {
public:
  Stage(int width, int height);
  ~Stage() override;

  int stageWidth() const { return m_width; }
  int stageHeight() const { return m_height; }
  void setSize(int width, int height);  // dispatches RESIZE
  StageScaleMode scaleMode() const { return m_scaleMode; }
  void setScaleMode(StageScaleMode m) { m_scaleMode = m; }
  StageAlign align() const { return m_align; }
  void setAlign(StageAlign a) { m_align = a; }
  double frameRate() const;
  void setFrameRate(double fps);
  std::uint32_t color() const { return m_color; }
  void setColor(std::uint32_t rgb) { m_color = rgb; invalidate(); }

  // Keyboard focus (null: the stage itself).
  DisplayObject* focus() const { return m_focus.lock().get(); }
  void setFocus(const std::shared_ptr<DisplayObject>& o);

  // --- input at stage coordinates: hit test, then capture, target and bubble phases.
  // With touch input on, a press, move and release are touches: TOUCH_BEGIN, TOUCH_MOVE,
  // TOUCH_END (and TOUCH_TAP when released on the object pressed) go out beside the mouse
  // events, each just before its mouse counterpart, with the touch point's id.
  bool touchInput() const { return m_touchInput; }
  void setTouchInput(bool on) { m_touchInput = on; }
  // Clicks this close (runtime clock, ms) on an object with doubleClickEnabled make a
  // DOUBLE_CLICK in place of the second CLICK.
  static constexpr double kDoubleClickMs = 500;
  void pointerDown(double x, double y, int touchId = 0);
  void pointerMove(double x, double y, int touchId = 0);
  void pointerUp(double x, double y, int touchId = 0);
  void tap(double x, double y);                 // down and up at one point
  // The pointer left the stage: Event::MOUSE_LEAVE on the stage; a press held ends there.
  void pointerLeave();
  void keyDown(std::uint32_t keyCode, std::uint32_t charCode = 0);  // to the focus, bubbling to the stage
  void keyUp(std::uint32_t keyCode, std::uint32_t charCode = 0);
  Point pointer() const { return m_pointer; }  // last pointer position (mouseX/mouseY)
  // The topmost object under a stage point that takes pointer input.
  DisplayObjectPtr hitObjectAt(double x, double y) const;

  // --- rendering
  BitmapDataPtr snapshot() const;  // the whole stage, background colour included
  bool writePng(const std::string& path) const;
  // Draws the tree into a Cairo context that maps stage pixels.
  void renderTo(cairo_t* cr) const;
  // Draws the next frame into cr, whose target holds the frame this call drew last (when the
  // target, its size or the stage colour differ, the whole frame is drawn): only the
  // rectangles that changed are drawn again.
  void renderFrame(cairo_t* cr) const;

  // Drag support (Sprite::startDrag).
  void beginDrag(const std::shared_ptr<DisplayObject>& o, bool lockCenter, const Rectangle* bounds);
  void endDrag(const DisplayObject* o);
  const DisplayObject* dragTarget() const { return m_drag.lock().get(); }

private:
  void updateDrag();
  void draw(cairo_t* cr, bool damageOnly) const;
  int m_width, m_height;
  StageScaleMode m_scaleMode = StageScaleMode::NoScale;
  StageAlign m_align = StageAlign::TopLeft;
  std::uint32_t m_color = 0xFFFFFF;
  std::weak_ptr<DisplayObject> m_focus;
  Point m_pointer;
  std::weak_ptr<DisplayObject> m_pressTarget;
  std::weak_ptr<DisplayObject> m_overTarget;
  std::weak_ptr<DisplayObject> m_drag;
  Point m_dragOffset;
  bool m_dragBounded = false;
  Rectangle m_dragBounds;
  bool m_down = false;
  bool m_touchInput = false;
  std::weak_ptr<DisplayObject> m_lastClick;
  double m_lastClickTime = 0;
  // The last frames drawn by renderFrame (what its target shows) and by renderTo.
  mutable std::unique_ptr<FrameList> m_frame, m_shot;
};

using StagePtr = std::shared_ptr<Stage>;

}  // namespace rt
