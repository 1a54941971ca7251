/*
 * Draws a frame with handles over a content and turns pointer drags into changes of its geometry.
 * A press on the focused box stores a snapshot of the geometry and the handle index; dragHandler
 * derives every later box from that snapshot and the pointer, so rounding does not build up over a
 * drag. Moves mostly draw a preview, and the release writes the result to the geometry. Without
 * focus, a press just asks the content for it. Content listeners exist while the box is on a
 * stage, stage listeners during a drag.
 */
#include "vela/common/container/ResizeBox.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Trace.h"
#include "rt/device/Device.h"
#include "rt/display/Stage.h"
#include "rt/text/TextField.h"
#include "rt/text/TextInputField.h"
#include "vela/common/cursors/CustomCursor.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/common/util/GeomUtil.h"

namespace vela {

std::uint32_t ResizeBox::m_bgcolor_over = 0x95D8EC;
std::uint32_t ResizeBox::m_bgcolor_focus = 0x7BBFE9;
std::uint32_t ResizeBox::m_linecolor_over = 0x3A9BD6;
std::uint32_t ResizeBox::m_linecolor_focus = 0x3DC7F4;
// When set, this value replaces the query of the device in touchDevice.
std::optional<bool> ResizeBox::s_touch;

namespace {
// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
int roundHalfUpToInt(double v) { return static_cast<int>(std::floor(v + 0.5)); }
// The size handles are numbered by rows: 1 to 3 along the top, 4 and 6 at the sides, 7 to 9 along
// the bottom. A corner belongs to two of these groups, so it changes both axes.
bool isLeftHandle(int i) { return i == 1 || i == 4 || i == 7; }
bool isRightHandle(int i) { return i == 3 || i == 6 || i == 9; }
bool isTopHandle(int i) { return i == 1 || i == 2 || i == 3; }
bool isBottomHandle(int i) { return i == 7 || i == 8 || i == 9; }
}  // namespace

rt::Point ResizeBox::referPoint(unsigned index, double w, double h) {
  switch (index) {
    case IDX_CENTER_TOP: return {w / 2, 0};
    case IDX_RIGHT_TOP: return {w, 0};
    case IDX_LEFT_MIDDLE: return {0, h / 2};
    case IDX_RIGHT_MIDDLE: return {w, h / 2};
    case IDX_LEFT_BOTTOM: return {0, h};
    case IDX_CENTER_BOTTOM: return {w / 2, h};
    case IDX_RIGHT_BOTTOM: return {w, h};
    case IDX_MOVE: return {w / 2, h / 2};
    // Covers the left top corner as well as any index that names no reference point.
    default: return {0, 0};
  }
}

ResizeBox::ResizeBox(IResizeContent* content, bool draw) : m_content(content), m_bDraw(draw) {
  m_shape = rt::make<rt::Shape>();
  m_shape->setBlendMode(rt::BlendMode::Invert);
  addChild(m_shape);
  // The handles are created together and released together, so other methods test m_btns[0] for
  // the whole set. A box made without drawing keeps them null.
  if (m_bDraw) {
    for (auto& b : m_btns) {
      b = rt::make<rt::Sprite>();
      b->setVisible(false);
      addChild(b);
    }
  }
}

ResizeBox::~ResizeBox() = default;

// The colours are shared by all boxes. Handles already drawn keep their old colours until they are
// drawn again.
void ResizeBox::setDrawColor(std::uint32_t bgOver, std::uint32_t bgFocus, std::uint32_t lineOver,
                             std::uint32_t lineFocus) {
  m_bgcolor_over = bgOver;
  m_bgcolor_focus = bgFocus;
  m_linecolor_over = lineOver;
  m_linecolor_focus = lineFocus;
}

rt::Point ResizeBox::invertConnectionPoint(IResizeContent* content) {
  if (!content || !content->igeom()) return {};
  rt::Point p = content->igeom()->connectionPoint();
  ResizeBox* box = content->ibox();
  if (!box) return p;
  // The geometry's point lies outside the box's own coordinates, so the inverse matrix brings it
  // in: with a box moved by (100, 50), the point (130, 70) becomes (30, 20).
  return box->matrix().inverted().transformPoint(p);
}

bool ResizeBox::touchDevice() {
  if (s_touch) return *s_touch;
  rt::Runtime* r = rt::Runtime::currentOrNull();
  rt::Device* dev = r ? r->service<rt::Device>() : nullptr;
  // Without a runtime or a device service the answer is false.
  return dev && dev->touchscreen();
}

void ResizeBox::drawButtonRect(rt::Sprite& c, double size, unsigned index, bool highlighted) {
  rt::Graphics& g = c.graphics();
  g.clear();
  g.lineStyle({.thickness = 1, .color = highlighted ? m_linecolor_focus : m_linecolor_over, .pixelHinting = true,
               .scaleMode = rt::LineScaleMode::None});
  g.beginFill(highlighted ? m_bgcolor_focus : m_bgcolor_over, 0.5);
  g.drawRect(0, 0, size, size);
  g.endFill();
  if (touchDevice()) {
    // Offsets, in handle sizes, of an enlarged area four sizes wide that grows away from the
    // frame. With size 10, handle 1 covers -30 to 10 on both axes and handle 9 covers 0 to 40.
    static const double off[10][2] = {{0, 0},  {-3, -3},   {-1.5, -3}, {0, -3}, {-3, -1.5},
                                      {0, 0},  {0, -1.5},  {-3, 0},    {-1.5, 0}, {0, 0}};
    if (index >= 1 && index <= 9 && index != IDX_ROTATE) {
      g.noLine();
      // The fill has alpha 0: it extends the handle's shape without being seen.
      g.beginFill(0, 0);
      g.drawRect(off[index][0] * size, off[index][1] * size, 4 * size, 4 * size);
      g.endFill();
    }
  }
  if (highlighted) {
    g.noLine();
    g.beginFill(0, 0);
    g.drawRect(-size, -size, 3 * size, 3 * size);
    g.endFill();
  }
}

void ResizeBox::onStageChanged(rt::Stage* stage) {
  if (stage) addedToStage();
  else removedFromStage();
}

void ResizeBox::listenContent(bool on) {
  rt::EventDispatcher* d = m_content ? m_content->resizeDispatcher() : nullptr;
  // Repeated calls with the same value do nothing, which matters because unload reaches this both
  // directly and through removedFromStage.
  if (on == m_listening) return;
  m_listening = on;
  if (on) {
    if (d) {
      m_conns += d->addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ResizeBox::contentMouseDown);
      m_conns += d->addEventListener(rt::MouseEvent::MOUSE_MOVE, this, &ResizeBox::contentMouseMove);
      m_conns += d->addEventListener(rt::FocusEvent::FOCUS_IN, this, &ResizeBox::focusInHandler);
      m_conns += d->addEventListener(rt::FocusEvent::FOCUS_OUT, this, &ResizeBox::focusOutHandler);
    }
    m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ResizeBox::myMouseDown);
    m_conns += addEventListener(rt::MouseEvent::MOUSE_MOVE, this, &ResizeBox::myMouseMove);
    m_conns += addEventListener(rt::MouseEvent::ROLL_OUT, this, &ResizeBox::myRollOut);
  } else {
    if (d) d->removeListenersOf(this);
    removeListenersOf(this);
  }
}

void ResizeBox::listenStage(bool on) {
  // The stage is remembered weakly from addedToStage, so the drag listeners can be removed even
  // after the box has left it, and a destroyed stage is skipped.
  auto st = m_stage.lock();
  if (!st) return;
  if (on) {
    // Listening on the stage in the capture phase keeps the drag going when the pointer leaves the
    // box or passes over other objects.
    m_conns += st->addEventListener(rt::MouseEvent::MOUSE_MOVE, this, &ResizeBox::myDragMove, {.useCapture = true});
    m_conns += st->addEventListener(rt::MouseEvent::MOUSE_UP, this, &ResizeBox::myDragEnd, {.useCapture = true});
  } else {
    st->removeEventListener(rt::MouseEvent::MOUSE_MOVE, this, &ResizeBox::myDragMove, true);
    st->removeEventListener(rt::MouseEvent::MOUSE_UP, this, &ResizeBox::myDragEnd, true);
  }
}

void ResizeBox::unload() {
  // The pending hook holds a pointer to this box, so it goes before anything is torn down.
  m_waitHook.disconnect();
  graphics().clear();
  if (m_shape) {
    m_shape->graphics().clear();
    m_shape->removeFromParent();
    m_shape.reset();
  }
  listenContent(false);
  listenStage(false);
  for (auto& b : m_btns)
    if (b) {
      b->graphics().clear();
      b->removeFromParent();
      b.reset();
    }
  // The shape and the handles are already null here; setFocusOut, which this calls, tests them
  // before use.
  removedFromStage();
}

void ResizeBox::addedToStage() {
  if (rt::Stage* st = stage()) m_stage = std::static_pointer_cast<rt::Stage>(st->shared());
  m_enable = true;
  // Set so that setFocusOut below passes its early return; it then hides the handles and tells the
  // content that it has no focus.
  m_focused = true;
  changeScale();
  setFocusOut();
  listenContent(true);
  if (m_content && m_content->igeom()) setMatrix(m_content->igeom()->getMatrix(false));
}

void ResizeBox::removedFromStage() {
  m_enable = false;
  setFocusOut();
  // Makes changeScale see a new size when the box is added again; otherwise it would return
  // without drawing the handles.
  m_btn_size = 0;
  listenContent(false);
  listenStage(false);
}

// Postpones a focus change to a frame hook. One request is pending at a time, and a new one
// replaces it. The focus is tested again in the hook because a direct call may have changed it in
// between.
void ResizeBox::waitFrame(bool focusIn) {
  m_waitHook.disconnect();
  rt::Runtime* r = rt::Runtime::currentOrNull();
  if (!r) return;
  m_waitHook = r->addFrameHook([this, focusIn] {
    m_waitHook.disconnect();
    if (focusIn && !m_focused) setFocusIn();
    if (!focusIn && m_focused) setFocusOut();
  });
}

void ResizeBox::focusInHandler(rt::Event&) {
  if (!m_focused) waitFrame(true);
}

void ResizeBox::focusOutHandler(rt::Event&) {
  // With m_bFocusOutDelay off the event is ignored, and the box keeps its focus until setFocusOut
  // is called directly.
  if (m_focused && m_bFocusOutDelay) waitFrame(false);
}

void ResizeBox::contentMouseMove(rt::MouseEvent& e) {
  if (m_focused) {
    // Over a text field of the content the pointer belongs to the field: nobody else hears it.
    rt::EventDispatcher* t = e.target();
    if (dynamic_cast<rt::TextField*>(t) || dynamic_cast<rt::TextInputField*>(t)) e.stopImmediatePropagation();
    return;
  }
  myMouseMove(e);
}

void ResizeBox::contentMouseDown(rt::MouseEvent& e) {
  // Once the box is focused, presses on the content are left to the content; before that, they are
  // how the box asks for focus.
  if (!m_focused) myMouseDown(e);
}

int ResizeBox::handleIndexOf(const rt::EventDispatcher* target) const {
  for (std::size_t i = 0; i < m_btns.size(); ++i)
    if (m_btns[i] && target && static_cast<const rt::EventDispatcher*>(m_btns[i].get()) == target) return int(i);
  return -1;
}

rt::Point ResizeBox::pointerInBox() const {
  auto st = m_stage.lock();
  rt::Point p = st ? st->pointer() : rt::Point();
  return globalToLocal(p);
}

void ResizeBox::myMouseDown(rt::MouseEvent& e) {
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  if (m_focused && m_bDraw && geom) {
    // A geometry that gives no snapshot cannot be dragged: the press is refused.
    std::shared_ptr<IResizeGeom> snap = geom->iclone();
    if (!snap) {
      rt::trace("ResizeBox: the geometry gives no snapshot; the press is refused");
      return;
    }
    int idx = handleIndexOf(e.target());
    // A press on the box that hits no handle moves it.
    if (idx < 0) idx = IDX_MOVE;
    bool allowed = idx == int(IDX_ROTATE) ? canChangeRotate()
                   : idx == int(IDX_CPOINT) ? canChangeCPt()
                   : idx == int(IDX_MOVE)   ? canChangePos()
                                            : canChangeSize();
    // Returning before the drag fields are written means that a forbidden handle changes neither
    // the snapshot nor the index.
    if (!allowed) return;
    m_downGeom = snap;
    m_downIdx = idx;
    m_downPt = globalToLocal({e.stageX, e.stageY});
    if (idx == int(IDX_ROTATE)) {
      m_globalCenter = localToGlobal({0, 0});
      double a = GeomUtil::getRadianForDown({e.stageX, e.stageY}, m_globalCenter);
      // Keeps the difference between the pointer's angle and the box's rotation, so the box does
      // not jump when grabbed. At pointer angle 40 and rotation 30 it is 10; moving the pointer to
      // 65 then gives rotation 55.
      m_downRotate = (a - M_PI) * 180 / M_PI - geom->rotate();
    }
    listenStage(true);
    geom->changeStarted();
    e.preventDefault();
    e.stopImmediatePropagation();
  } else if (!m_focused && m_bDraw) {
    if (m_content) m_content->applyFocus(true);
    e.preventDefault();
    e.stopPropagation();
  }
  m_minW = 0;
  m_minH = 0;
}

void ResizeBox::myDragMove(rt::MouseEvent& e) {
  // A move without the button means that the release did not arrive here. The drag is dropped
  // without its final step.
  if (m_downIdx < 0 || !e.buttonDown) {
    listenStage(false);
    m_downIdx = -1;
    return;
  }
  e.preventDefault();
  e.stopPropagation();
  mySetCursor(m_downIdx);
  dragHandler(false);
}

void ResizeBox::myDragEnd(rt::MouseEvent& e) {
  e.preventDefault();
  e.stopPropagation();
  listenStage(false);
  // The final step still reads m_downIdx, so the index is cleared after it.
  if (m_downIdx >= 0) dragHandler(true);
  m_downIdx = -1;
}

// Fills and returns the one shared ResizeResult, so a caller that wants to keep the values has to
// copy them before the next call. Without a snapshot or a geometry it is returned unchanged.
ResizeResult& ResizeBox::dragHandler(bool final) {
  ResizeResult& r = ResizeResult::instance();
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  if (!m_downGeom || !geom) return r;
  const IResizeGeom& s = *m_downGeom;
  r.matr = matrix();
  r.rotate = s.rotate();
  r.radius = static_cast<std::int32_t>(s.conerRadius());
  r.rect = s.rect();
  r.rect_s = s.rect();
  r.cPt = s.connectionPoint();
  r.isLeft = r.isTop = r.isWidth = r.isHeight = false;

  rt::Point now = pointerInBox();
  // Both points are in the box's own coordinates, so dx runs along its width even when the box is
  // rotated.
  double dx = now.x - m_downPt.x, dy = now.y - m_downPt.y;
  rt::Rectangle& R = r.rect;
  const int idx = m_downIdx;
  if (idx == int(IDX_RADIUS)) {
    // The radius stays between 0 and half the shorter side: in a 100 by 40 box, 30 is cut to 20.
    double rad = r.radius + dx;
    if (rad < 0) rad = 0;
    else if (2 * rad > R.width || 2 * rad > R.height) rad = std::min(R.width, R.height) / 2;
    r.radius = static_cast<std::int32_t>(rad);
  } else if (idx == int(IDX_CPOINT)) {
    // The connection point is kept outside the box's coordinates, so the movement is transformed
    // before it is added.
    rt::Point a = r.matr.transformPoint(now), b = r.matr.transformPoint(m_downPt);
    r.cPt = r.cPt + (a - b);
  } else if (idx == int(IDX_ROTATE)) {
    auto st = m_stage.lock();
    rt::Point sp = st ? st->pointer() : rt::Point();
    double a = GeomUtil::getRadianForDown(sp, m_globalCenter);
    r.rotate = static_cast<std::int32_t>((a - M_PI) * 180 / M_PI - m_downRotate);
  } else if (idx == int(IDX_MOVE)) {
    R.x += dx;
    R.y += dy;
    r.isLeft = r.isTop = true;
  } else {
    if (isLeftHandle(idx)) {
      R.x += dx;
      R.width -= dx;
      // Past the minimum, the left edge stops and the right one stays in place. With x 10, width
      // 50, dx 60 and minimum 0, the width becomes -10 and x 70, corrected to width 0 and x 60.
      if (R.width < m_minW) {
        R.x -= m_minW - R.width;
        R.width = m_minW;
      }
      r.isLeft = true;
    } else if (isRightHandle(idx)) {
      R.width = std::max(m_minW, R.width + dx);
      r.isWidth = true;
    }
    if (isTopHandle(idx)) {
      R.y += dy;
      R.height -= dy;
      if (R.height < m_minH) {
        R.y -= m_minH - R.height;
        R.height = m_minH;
      }
      r.isTop = true;
    } else if (isBottomHandle(idx)) {
      R.height = std::max(m_minH, R.height + dy);
      r.isHeight = true;
    }
  }
  // Shrinking the box can make the old radius too large, so it is limited again after the size is
  // known.
  if (2 * r.radius > R.width || 2 * r.radius > R.height) r.radius = roundHalfUpToInt(std::min(R.width, R.height) / 2);
  const rt::Rectangle& S = r.rect_s;
  if (s.isSameRatio() && (R.width != S.width || R.height != S.height) && S.width > 0 && S.height > 0) {
    // The side that changed more leads. From 100 by 50 to 140 by 60, the width leads and the
    // height becomes 70. The positive size test above prevents a division by zero.
    if (std::abs(R.width - S.width) > std::abs(R.height - S.height)) {
      R.height = R.width * S.height / S.width;
      // The top handles keep the bottom edge fixed, so the top moves to absorb the corrected
      // height; handles 1 and 7 do the same for the right edge below.
      if (idx == 1 || idx == 3) R.y = S.y + S.height - R.height;
    } else {
      R.width = R.height * S.width / S.height;
      if (idx == 1 || idx == 7) R.x = S.x + S.width - R.width;
    }
  }
  limitDrag(r, final);

  rt::Point o(R.x - S.x, R.y - S.y);
  // The shift is measured along the box's axes, but the geometry's position is not. The matrix
  // turns it without adding its translation: in a box rotated by 90 degrees, (10, 0) becomes (0,
  // 10). A plain preview is drawn inside the box and needs no conversion.
  if ((final || m_bResizingEvent) && idx != int(IDX_ROTATE)) o = r.matr.deltaTransformPoint(o);
  if (final) {
    geom->chgLeftTop(roundHalfUpToInt(S.x + o.x), roundHalfUpToInt(S.y + o.y));
    geom->chgRect(roundHalfUpToInt(R.width), roundHalfUpToInt(R.height));
    geom->setRotate(r.rotate);
    myChangeGeom();
    geom->changeComplete();
    if (m_content) m_content->resizeComplete();
  } else if (idx == int(IDX_ROTATE)) {
    // Rotation is written to the geometry during the drag, unlike moving and sizing, which reach
    // it before the release just when m_bResizingEvent is set.
    geom->setRotate(r.rotate);
    myChangeGeom();
  } else if (idx == int(IDX_RADIUS) || idx == int(IDX_CPOINT)) {
    myChangeGeom();
  } else {
    if (m_bResizingEvent) {
      geom->chgLeftTop(roundHalfUpToInt(S.x + o.x), roundHalfUpToInt(S.y + o.y));
      geom->chgRect(roundHalfUpToInt(R.width), roundHalfUpToInt(R.height));
      if (m_content) m_content->resized();
    }
    drawMe(R, r.radius, invertConnectionPoint(m_content), o.x, o.y, true);
  }
  return r;
}

// Redraws from the current geometry like myChangeGeom, but without calling the content's
// resized().
void ResizeBox::resizMe() {
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  if (!geom) return;
  m_content->changedGeomMatrix();
  setMatrix(geom->getMatrix(false));
  drawMe(geom->rect(), geom->conerRadius(), invertConnectionPoint(m_content));
}

void ResizeBox::myChangeGeom() {
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  if (!geom) return;
  m_content->changedGeomMatrix();
  m_content->resized();
  // The matrix is read after changedGeomMatrix, so it includes what the content updates there, and
  // it is set before drawing because invertConnectionPoint uses the box's matrix.
  setMatrix(geom->getMatrix(false));
  drawMe(geom->rect(), geom->conerRadius(), invertConnectionPoint(m_content));
}

void ResizeBox::showCursor(int id, const char* name, bool forced) {
  m_cursor = name;
  m_cursorId = id;
  m_cursorForced = forced;
  // Forced cursors turn with the box (the size cursors use the angle).
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  double angle = forced && geom ? geom->rotate() : 0;
  CustomCursor::setCursor(id, false, "", forced, angle);
}

void ResizeBox::myRollOut(rt::MouseEvent&) { showCursor(CustomCursor::AUTO, "AUTO", false); }

void ResizeBox::myMouseMove(rt::MouseEvent& e) {
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  if (m_focused && geom && !geom->isFreeze()) {
    int idx = handleIndexOf(e.target());
    if (idx < 0 && e.target() == static_cast<rt::EventDispatcher*>(this)) idx = IDX_MOVE;
    // Targets that are neither a handle nor the box keep their cursor, and the event goes on to
    // other listeners.
    if (idx < 0) return;
    mySetCursor(idx);
  } else {
    showCursor(CustomCursor::HAND, "HAND", false);
  }
  e.preventDefault();
  e.stopPropagation();
}

void ResizeBox::setSelectIn() {
  if (m_selected) return;
  // Selection and focus exclude each other. Focus ends first because setFocusOut clears
  // m_selected, which would undo the line below.
  setFocusOut();
  m_selected = true;
  setBtnsVisible();
}

void ResizeBox::setSelectOut() {
  if (!m_selected) return;
  m_selected = false;
  if (m_shape) m_shape->graphics().clear();
  setBtnsVisible();
}

void ResizeBox::setFocusIn() {
  // These two steps run even when the box already has focus: they end the tracking of a drag and
  // refresh which handles are shown.
  listenStage(false);
  setBtnsVisible();
  if (m_focused) return;
  m_focused = true;
  m_selected = false;
  setBtnsVisible();
  myChangeGeom();
  if (m_content) m_content->changedFocus(true);
  // Moves the box above its siblings so that they do not cover the handles.
  if (auto* p = parent()) p->setChildIndex(this, p->numChildren() - 1);
}

void ResizeBox::setFocusOut() {
  if (!m_focused) return;
  m_selected = false;
  // Cleared before the content is told, so a call back into setFocusOut from changedFocus returns
  // at once.
  m_focused = false;
  if (m_shape) m_shape->graphics().clear();
  listenStage(false);
  for (auto& b : m_btns)
    if (b) b->setVisible(false);
  if (m_content) m_content->changedFocus(false);
}

void ResizeBox::changeScale(double scale) {
  if (std::isnan(scale)) scale = 1;
  if (!m_bDraw || !(scale > 0)) return;
  int s = roundHalfUpToInt(BTN_SIZE / scale);
  if (s == m_btn_size) return;
  m_btn_size = s;
  // Dividing by the scale keeps the handles about the same size on screen: 15 becomes 8 at scale 2
  // and 30 at scale 0.5.
  m_btn_size_control = roundHalfUpToInt(15 / scale);
  for (unsigned i = 0; i < m_btns.size(); ++i) {
    if (!m_btns[i]) continue;
    if (i == IDX_RADIUS || i == IDX_CPOINT) {
      drawButtonRect(*m_btns[i], m_btn_size_control, i);
    } else if (i == IDX_ROTATE) {
      rt::Graphics& g = m_btns[i]->graphics();
      g.clear();
      g.lineStyle({.thickness = 1, .color = m_linecolor_over, .pixelHinting = true, .scaleMode = rt::LineScaleMode::None});
      g.moveTo(s / 2.0, s);
      // The handle sits three sizes above the frame, so a stem to 2s ends at the top of handle 2,
      // and one to 3s reaches the frame itself when the size handles are not available.
      g.lineTo(s / 2.0, canChangeSize() ? 2.0 * s : 3.0 * s);
      g.noLine();
      g.beginFill(m_bgcolor_over, 0.5);
      g.drawCircle(s / 2.0, s / 2.0, s / 2.0);
      g.endFill();
    } else {
      drawButtonRect(*m_btns[i], s, i, int(i) == m_referIdx);
    }
  }
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  if (geom) drawMe(geom->rect(), geom->conerRadius(), invertConnectionPoint(m_content));
}

void ResizeBox::setBtnsVisible() {
  if (!m_btns[0]) return;
  m_btns[IDX_RADIUS]->setVisible(canChangeRadius());
  m_btns[IDX_CPOINT]->setVisible(canChangeCPt());
  m_btns[IDX_ROTATE]->setVisible(canChangeRotate());
  for (unsigned i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) m_btns[i]->setVisible(canChangeSize());
}

void ResizeBox::setBtnsPos(const rt::Rectangle& rect, double r, const rt::Point& p, double offX, double offY) {
  if (!m_btns[0]) return;
  double s = m_btn_size, c = m_btn_size_control, w = rect.width, h = rect.height;
  // The size handles lie just outside the frame: with s 10 and w 100, handle 2 is at (45, -10).
  // The corrections with c centre the radius handle, which may differ in size, on the point (r - s
  // / 2, -s / 2).
  const rt::Point pos[11] = {{r - s - (c - s) / 2, -s - (c - s) / 2},
                             {-s, -s},
                             {(w - s) / 2, -s},
                             {w, -s},
                             {-s, (h - s) / 2},
                             {(w - s) / 2, -3 * s},
                             {w, (h - s) / 2},
                             {-s, h},
                             {(w - s) / 2, h},
                             {w, h},
                             {p.x - c / 2, p.y - c / 2}};
  for (unsigned i = 0; i < 11; ++i) {
    // The offset of a preview moves the frame and its handles, but the connection point stays
    // where it is.
    double ox = i == IDX_CPOINT ? 0 : offX, oy = i == IDX_CPOINT ? 0 : offY;
    m_btns[i]->setPosition(pos[i].x + ox, pos[i].y + oy);
  }
}

void ResizeBox::drawMe(const rt::Rectangle& rect, double radius, const rt::Point& cPt, double offX, double offY,
                       bool) {
  if (!m_shape || !m_btns[0]) return;
  // The frame is drawn at least 2 wide and high so that a collapsed box stays visible; the handles
  // still use the real size.
  double w = std::max(2.0, rect.width), h = std::max(2.0, rect.height);
  m_shape->setBlendMode(m_selected || m_focused ? rt::BlendMode::Normal : rt::BlendMode::Invert);
  rt::Graphics* g = &m_shape->graphics();
  g->clear();
  if (bBorderDraw()) {
    CustomGraphicsPtr pen = CustomGraphics::getInstance(CustomGraphics::SOLID, g);
    pen->myLineStyle(m_borderThick, m_borderColor, m_borderAlpha, false, rt::LineScaleMode::None, std::nullopt,
                     rt::JointStyle::Miter);
    pen->drawRect(offX, offY, w, h);
    double b;
    // Adds an invisible band just outside the frame, as the stroke is centred half its width away.
    // With m_bBGDraw the inside is filled as well; otherwise it stays open and the band is made
    // wider.
    if (m_bBGDraw) {
      b = m_btn_size ? m_btn_size : m_borderThick;
      pen->myLineStyle(b, 0, 0);
      pen->myBeginFill(0, 0);
    } else {
      b = m_btn_size ? 2.0 * m_btn_size : 4 * m_borderThick;
      pen->myLineStyle(b, 0, 0);
    }
    pen->drawRect(offX - b / 2, offY - b / 2, w + b, h + b);
    pen->myEndFill();
    CustomGraphics::returnInstance(pen);
  } else if (bBorderDraw_normal()) {
    CustomGraphicsPtr pen = CustomGraphics::getInstance(CustomGraphics::DASHED, g);
    pen->myLineStyle(m_borderThick_normal, m_borderColor_normal, m_borderAlpha_normal, false,
                     rt::LineScaleMode::None, std::nullopt, rt::JointStyle::Miter);
    if (m_bBGDraw) pen->myBeginFill(0, 0);
    pen->drawRect(offX, offY, w, h);
    pen->myEndFill();
    CustomGraphics::returnInstance(pen);
    if (!m_bBGDraw) {
      CustomGraphicsPtr solid = CustomGraphics::getInstance(CustomGraphics::SOLID, g);
      double b = m_btn_size ? m_btn_size : 3 * m_borderThick;
      solid->myLineStyle(b, 0, 0);
      solid->drawRect(offX - b / 2, offY - b / 2, w + b, h + b);
      CustomGraphics::returnInstance(solid);
    }
  } else if (m_bBGDraw) {
    g->beginFill(0, 0);
    g->drawRect(offX, offY, w, h);
    g->endFill();
  }
  setBtnsVisible();
  setBtnsPos(rect, radius, cPt, offX, offY);
}

void ResizeBox::mySetCursor(int index) {
  switch (index) {
    case int(IDX_RADIUS):
    case int(IDX_CPOINT): showCursor(CustomCursor::HAND, "HAND", true); break;
    case int(IDX_ROTATE): showCursor(CustomCursor::ROTATE, "ROTATE", true); break;
    case 1:
    case 9: showCursor(CustomCursor::SIZE_WNES, "SIZE_WNES", true); break;
    case 3:
    case 7: showCursor(CustomCursor::SIZE_WSEN, "SIZE_WSEN", true); break;
    case 2:
    case 8: showCursor(CustomCursor::SIZE_NS, "SIZE_NS", true); break;
    case 4:
    case 6: showCursor(CustomCursor::SIZE_EW, "SIZE_EW", true); break;
    default:
      if (canChangePos()) showCursor(CustomCursor::MOVE, "MOVE", true);
      else showCursor(CustomCursor::AUTO, "AUTO", true);
      break;
  }
}

// Gives -1 outside the box and its margin, 0 inside it away from the handles, or the number of the
// size handle hit. The margin is at least 11, as small handles count as 9. A point within the
// margin also makes the box visible, and it stays so.
int ResizeBox::getButtonIdx(double stageX, double stageY) {
  rt::Point p = globalToLocal({stageX, stageY});
  IResizeGeom* geom = m_content ? m_content->igeom() : nullptr;
  rt::Rectangle r = geom ? geom->rect() : rt::Rectangle();
  double m = std::max(m_btn_size, 9) + 2;
  if (!(p.x >= -m && p.x < r.width + m && p.y >= -m && p.y < r.height + m)) return -1;
  setVisible(true);
  int result = 0;
  for (unsigned i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) {
    if (!m_btns[i]) continue;
    bool was = m_btns[i]->visible();
    // Shown just for the hit test and then restored. The loop does not stop at a hit, so of
    // overlapping handles the highest number wins.
    m_btns[i]->setVisible(true);
    if (m_btns[i]->hitTestPoint(stageX, stageY, true)) result = int(i);
    m_btns[i]->setVisible(was);
  }
  return result;
}

// Shows the eight size handles as reference points with the chosen one highlighted; a negative
// index hides them. The index is kept even without handles, and changeScale uses it to restore the
// highlight when it redraws.
void ResizeBox::setReferenceView(int index) {
  if (index == m_referIdx) return;
  m_referIdx = index;
  if (!m_btns[0]) return;
  m_btns[IDX_RADIUS]->setVisible(false);
  m_btns[IDX_CPOINT]->setVisible(false);
  m_btns[IDX_ROTATE]->setVisible(false);
  for (unsigned i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) {
    m_btns[i]->setVisible(index >= 0);
    drawButtonRect(*m_btns[i], m_btn_size, i, int(i) == index);
  }
}

}  // namespace vela
