/*
 * Declares a sprite that sits over an IResizeContent and turns mouse input on numbered handles
 * into changes of that content's geometry. One index range, 0 to 11, names the handles, the
 * reference points and the body, and the press, hit-test and cursor methods pass it around as an
 * int. A gesture runs from myMouseDown through myDragMove to myDragEnd, and dragHandler and
 * limitDrag hand on a ResizeResult by reference. Focus, selection and one switch per feature
 * together decide what the getters report as changeable or drawn. Draw colours and the touch
 * override are static, so a change to them reaches all boxes.
 */
#pragma once
// The interactive selection box: handles to resize, rotate and change the corner radius or
// the connection point of a content, moving by the body, focus and selection states, cursor
// feedback and a solid or dashed outline.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "vela/common/container/IResizeContent.h"
#include "vela/common/container/IResizeGeom.h"
#include "vela/common/container/ResizeResult.h"
#include "vela/common/cursors/CustomCursor.h"
#include "rt/core/Connection.h"

namespace vela {

class ResizeBox : public rt::Sprite {
public:
  // Reference-point and handle indices.
  static constexpr unsigned IDX_RADIUS = 0;
  // Indices 1 to 9 run row by row through a 3 x 3 grid, with the rotate handle in the middle cell.
  // Column is (index - 1) % 3 and row is (index - 1) / 3, so 6 gives column 2, row 1, the right
  // middle. Opposite handles add up to 10, as 1 and 9 or 4 and 6 do; renumbering breaks both
  // relations.
  static constexpr unsigned IDX_LEFT_TOP = 1;
  static constexpr unsigned IDX_CENTER_TOP = 2;
  static constexpr unsigned IDX_RIGHT_TOP = 3;
  static constexpr unsigned IDX_LEFT_MIDDLE = 4;
  static constexpr unsigned IDX_ROTATE = 5;
  static constexpr unsigned IDX_RIGHT_MIDDLE = 6;
  static constexpr unsigned IDX_LEFT_BOTTOM = 7;
  static constexpr unsigned IDX_CENTER_BOTTOM = 8;
  static constexpr unsigned IDX_RIGHT_BOTTOM = 9;
  static constexpr unsigned IDX_CPOINT = 10;
  // Lies one past the last slot of m_btns, because moving is done by the body and has no handle
  // sprite; button(IDX_MOVE) therefore returns null.
  static constexpr unsigned IDX_MOVE = 11;
  static constexpr unsigned BTN_SIZE = 9;

  static std::uint32_t m_bgcolor_over;
  static std::uint32_t m_bgcolor_focus;
  static std::uint32_t m_linecolor_over;
  static std::uint32_t m_linecolor_focus;

  // The point of a reference index in a box of w x h (its left-top for 0, 5, 10 and others).
  static rt::Point referPoint(unsigned index, double w, double h);

  ResizeBox(IResizeContent* content, bool draw);
  ~ResizeBox() override;

  static void setDrawColor(std::uint32_t bgOver, std::uint32_t bgFocus, std::uint32_t lineOver,
                           std::uint32_t lineFocus);
  static rt::Point invertConnectionPoint(IResizeContent* content);
  static void drawButtonRect(rt::Sprite& container, double size, unsigned index, bool highlighted = false);
  // Touch devices get wider transparent handle squares. Whether the device delivers touch
  // events is asked of the device; setTouchDevice overrides that answer until cleared.
  static bool touchDevice();
  static void setTouchDevice(bool on) { s_touch = on; }
  static void clearTouchDevice() { s_touch.reset(); }

  bool focused() const { return m_focused; }
  bool selected() const { return m_selected; }
  bool enable() const { return m_enable; }
  // The five canChange getters combine a stored switch with m_bDraw and focus, while the setters
  // write the switch alone. After setCanChangeSize(true) on an unfocused box, canChangeSize()
  // still returns false until focus arrives.
  bool canChangeSize() const { return m_bDraw && m_focused && m_canChangeSize; }
  bool canChangePos() const { return m_bDraw && m_focused && m_canChangePos; }
  bool canChangeRotate() const { return m_bDraw && m_focused && m_canChangeRotate; }
  bool canChangeRadius() const { return m_bDraw && m_focused && m_canChangeRadius; }
  bool canChangeCPt() const { return m_bDraw && m_focused && m_canChangeCPt; }
  bool bBorderDraw() const { return m_bDraw && (m_focused || m_selected) && m_bBorderDraw; }
  // Excludes the active border, so at most one of the two getters is true at a time. It isn't
  // limited to idle boxes: with focus on, m_bBorderDraw off and m_bBorderDraw_normal on,
  // bBorderDraw() is false and this one returns true.
  bool bBorderDraw_normal() const { return m_bDraw && !bBorderDraw() && m_bBorderDraw_normal; }
  void setCanChangeSize(bool v) { m_canChangeSize = v; }
  void setCanChangePos(bool v) { m_canChangePos = v; }
  void setCanChangeRotate(bool v) { m_canChangeRotate = v; }
  void setCanChangeRadius(bool v) { m_canChangeRadius = v; }
  void setCanChangeCPt(bool v) { m_canChangeCPt = v; }
  void setBBorderDraw(bool v) { m_bBorderDraw = v; }
  void setBBorderDraw_normal(bool v) { m_bBorderDraw_normal = v; }
  void setBBGDraw(bool v) { m_bBGDraw = v; }
  void setBResizingEvent(bool v) { m_bResizingEvent = v; }
  void setBorderColor(std::uint32_t v) { m_borderColor = v; }
  void setBorderAlpha(double v) { m_borderAlpha = v; }
  void setBorderThick(double v) { m_borderThick = v; }
  void setBFocusOutDelay(bool v) { m_bFocusOutDelay = v; }

  // State for callers and tests.
  int downIdx() const { return m_downIdx; }
  int referIdx() const { return m_referIdx; }
  int btnSize() const { return m_btn_size; }
  int btnSizeControl() const { return m_btn_size_control; }
  // The cursor last asked for: its name ("HAND", "SIZE_WNES", ...), id and force flag.
  const std::string& cursor() const { return m_cursor; }
  int cursorId() const { return m_cursorId; }
  bool cursorForced() const { return m_cursorForced; }
  rt::Shape& shape() { return *m_shape; }
  // Null means either an index past 10 or a slot that holds no sprite. A -1 passed in wraps to a
  // huge unsigned value and also ends up as null. The pointer is borrowed, since the box keeps the
  // shared ownership.
  rt::Sprite* button(unsigned index) const { return index < m_btns.size() ? m_btns[index].get() : nullptr; }

  virtual void unload();
  virtual void addedToStage();
  virtual void removedFromStage();
  virtual void focusInHandler(rt::Event& e);
  virtual void focusOutHandler(rt::Event& e);
  virtual void contentMouseMove(rt::MouseEvent& e);
  virtual void contentMouseDown(rt::MouseEvent& e);
  virtual void myMouseDown(rt::MouseEvent& e);
  virtual void myDragMove(rt::MouseEvent& e);
  virtual void myDragEnd(rt::MouseEvent& e);
  virtual ResizeResult& dragHandler(bool final);
  virtual void resizMe();
  virtual void myChangeGeom();
  // Hook for subclasses to restrict a drag; the base version passes the record through unchanged.
  // It returns a reference, so an override should hand back r or something that outlives the call,
  // not a local copy.
  virtual ResizeResult& limitDrag(ResizeResult& r, bool /*final*/) { return r; }
  virtual void myRollOut(rt::MouseEvent& e);
  virtual void myMouseMove(rt::MouseEvent& e);
  virtual void setSelectIn();
  virtual void setSelectOut();
  virtual void setFocusIn();
  virtual void setFocusOut();
  // NaN stands for "no scale given", which leaves every real number, 0 included, usable as an
  // argument. NaN compares unequal even to itself, so an override has to test for it with
  // std::isnan, not with ==.
  virtual void changeScale(double scale = std::numeric_limits<double>::quiet_NaN());
  virtual void setBtnsVisible();
  virtual void setBtnsPos(const rt::Rectangle& rect, double radius, const rt::Point& cPt, double offX = 0,
                          double offY = 0);
  virtual void drawMe(const rt::Rectangle& rect, double radius, const rt::Point& cPt, double offX = 0,
                      double offY = 0, bool dragging = false);
  virtual void mySetCursor(int index);
  virtual int getButtonIdx(double stageX, double stageY);
  virtual void setReferenceView(int index);

protected:
  void onStageChanged(rt::Stage* stage) override;

private:
  void listenContent(bool on);
  void listenStage(bool on);
  void waitFrame(bool focusIn);
  int handleIndexOf(const rt::EventDispatcher* target) const;
  rt::Point pointerInBox() const;
  void showCursor(int id, const char* name, bool forced);

  std::shared_ptr<rt::Shape> m_shape;
  // A plain pointer: the box doesn't keep the content alive.
  IResizeContent* m_content;
  bool m_focused = false;
  bool m_selected = false;
  // One slot for each index from 0 to IDX_CPOINT; adding a handle index means growing this array
  // too. Slots start out null.
  std::array<std::shared_ptr<rt::Sprite>, 11> m_btns{};
  bool m_enable = false;
  int m_btn_size = 0;
  int m_btn_size_control = 0;
  // Starts at -1, which matches none of the IDX constants: compared with an unsigned it converts
  // to the largest value. It must stay distinct from 0, because 0 is the radius handle.
  int m_downIdx = -1;
  rt::Point m_downPt;
  rt::Point m_globalCenter;
  double m_downRotate = 0;
  // Has no default here, so the constructor must set it before any of the getters that test it
  // first are called.
  bool m_bDraw;
  // Weak, so the box doesn't prolong the stage's life; it has to be locked and checked before each
  // use.
  std::weak_ptr<rt::Stage> m_stage;
  int m_referIdx = -1;
  std::shared_ptr<IResizeGeom> m_downGeom;
  double m_minW = 0, m_minH = 0;
  bool m_canChangeSize = true, m_canChangePos = true, m_canChangeRotate = true, m_canChangeRadius = true,
       m_canChangeCPt = true;
  bool m_bBorderDraw = true;
  bool m_bBorderDraw_normal = false;
  bool m_bBGDraw = false;
  bool m_bResizingEvent = false;
  std::uint32_t m_borderColor = 0x999999;
  double m_borderAlpha = 0.5, m_borderThick = 1;
  std::uint32_t m_borderColor_normal = 0xCCCCCC;
  double m_borderAlpha_normal = 0.3, m_borderThick_normal = 1;
  bool m_bFocusOutDelay = false;
  std::string m_cursor = "AUTO";
  int m_cursorId = CustomCursor::AUTO;
  bool m_cursorForced = false;
  rt::Connection m_waitHook;  // the frame the focus change waits for
  bool m_listening = false;
  // Three states: empty leaves the answer to the device, while true and false both override it.
  // Storing false is thus not the same as clearing.
  static std::optional<bool> s_touch;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
