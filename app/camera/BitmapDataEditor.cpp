/*
 * Shows a picture fitted to an area, lets the user rotate or crop it, and reports the outcome as
 * an event. A picture passes from setBitmapData through checkHandover to setBmpD, then
 * setCtrlLayout computes the boxes and drawingCtrlMask draws them, with the steps spread over
 * timed tasks that a new picture or the destructor cancels. Rotating and cropping feed their
 * result back into setBmpD, so edits build on each other. _currentT decides what the buttons do,
 * and m_crop, in editor units, is the crop state that dragging changes and doCropping reads.
 */
#include "app/camera/BitmapDataEditor.h"

#include <algorithm>
#include <cmath>

#include "app/camera/CamreaEditButton.h"
#include "app/camera/Utils.h"
#include "rt/display/Stage.h"

namespace app {
namespace {

constexpr double ICON = 64;

// The four button icons, white strokes on a dark round face: a tick, a cross, a turning arrow
// and crop corners.
rt::BitmapDataPtr drawIcon(int which) {
  rt::Sprite s;
  auto& g = s.graphics();
  g.beginFill(0x222222, 0.85);
  g.drawCircle(ICON / 2, ICON / 2, ICON / 2 - 1);
  g.endFill();
  g.lineStyle(5, 0xFFFFFF, 1);
  switch (which) {
    case 0:  // complete
      g.moveTo(17, 33);
      g.lineTo(28, 44);
      g.lineTo(48, 22);
      break;
    case 1:  // cancel
      g.moveTo(21, 21);
      g.lineTo(43, 43);
      g.moveTo(43, 21);
      g.lineTo(21, 43);
      break;
    case 2:  // rotate: three quarters of a circle and an arrow head
      g.moveTo(32, 16);
      g.cubicCurveTo(41, 16, 48, 23, 48, 32);
      g.cubicCurveTo(48, 41, 41, 48, 32, 48);
      g.cubicCurveTo(23, 48, 16, 41, 16, 32);
      g.moveTo(32, 10);
      g.lineTo(38, 16);
      g.lineTo(32, 22);
      break;
    default:  // crop
      g.moveTo(22, 14);
      g.lineTo(22, 42);
      g.lineTo(50, 42);
      g.moveTo(14, 22);
      g.lineTo(42, 22);
      g.lineTo(42, 50);
      break;
  }
  // The bitmap starts fully transparent, so the corners outside the round face stay clear.
  auto b = std::make_shared<rt::BitmapData>(static_cast<int>(ICON), static_cast<int>(ICON), true, 0);
  b->draw(s);
  return b;
}

}  // namespace

// Gives null when there is no runtime or it has no device service; callers must check.
rt::Device* BitmapDataEditor::device() {
  auto* r = rt::Runtime::currentOrNull();
  return r ? r->service<rt::Device>() : nullptr;
}

BitmapDataEditor::BitmapDataEditor() {
  g_bg = rt::make<rt::Sprite>();
  img_base = rt::make<rt::Bitmap>(nullptr, true);
  g_cropCtrlBox = rt::make<rt::Sprite>();
  g_ctrl_mask = rt::make<rt::Sprite>();
  g_ctrl = rt::make<rt::Sprite>();
  p_tl = rt::make<SizeCtrlPoint>();
  p_tr = rt::make<SizeCtrlPoint>();
  p_bl = rt::make<SizeCtrlPoint>();
  p_br = rt::make<SizeCtrlPoint>();
  // The order must match the Corner values, because a handle's index here is what startDrag and
  // dragTo use to tell the corners apart.
  m_handles = {p_tl, p_tr, p_bl, p_br};
  img_base->setVisible(false);
  g_bg->addChild(img_base);
  addChild(g_bg);
  // The dimming layer ignores the pointer. The crop box is added after it and the handles last, so
  // a press on a corner reaches the handle and not the crop box beneath.
  g_ctrl_mask->setMouseEnabled(false);
  g_cropCtrlBox->addChild(g_ctrl_mask);
  g_cropCtrlBox->addChild(g_ctrl);
  for (auto& h : m_handles) {
    h->setSize(_ctrlPointSize);
    g_cropCtrlBox->addChild(h);
  }
  g_cropCtrlBox->setVisible(false);
  addChild(g_cropCtrlBox);

  m_conns.add(g_ctrl->addEventListener(rt::MouseEvent::MOUSE_DOWN, [this](rt::Event& e) {
    if (auto* me = dynamic_cast<rt::MouseEvent*>(&e)) startDrag(4, me->stageX, me->stageY);
  }));
  for (int i = 0; i < 4; ++i)
    m_conns.add(m_handles[static_cast<std::size_t>(i)]->addEventListener(rt::MouseEvent::MOUSE_DOWN, [this, i](rt::Event& e) {
      if (auto* me = dynamic_cast<rt::MouseEvent*>(&e)) startDrag(i, me->stageX, me->stageY);
    }));

  // Declared in the order complete, cancel, rotate, crop.
  void (BitmapDataEditor::*clicks[4])() = {&BitmapDataEditor::onClickComplete, &BitmapDataEditor::onClickCancel,
                                           &BitmapDataEditor::onClickRotate, &BitmapDataEditor::onClickCropping};
  // One index ties together the icon, the click method and the place in the bar, so drawIcon,
  // clicks and the slots in layoutButtons must keep the same order.
  for (int i = 0; i < 4; ++i) {
    auto b = rt::make<Button>();
    m_icons[static_cast<std::size_t>(i)] = drawIcon(i);
    b->setStyle("icon", m_icons[static_cast<std::size_t>(i)]);
    b->setStyle("skinClass", CamreaEditButton::factory());
    b->setExplicitWidth(BUTTON_SIZE);
    b->setExplicitHeight(BUTTON_SIZE);
    auto click = clicks[i];
    m_conns.add(b->addEventListener(rt::MouseEvent::CLICK, [this, click](rt::Event&) { (this->*click)(); }));
    m_buttons[static_cast<std::size_t>(i)] = b;
    addChild(b);
  }
  m_conns.add(addEventListener(rt::Event::ADDED_TO_STAGE, [this](rt::Event& e) {
    // The target check ignores an event that was raised for another object, which would otherwise
    // save the stage settings after they had been changed.
    if (e.target() == this) addedToStage();
  }));
  // Comes last because it lays out the buttons, which must exist by now. The default leaves a
  // picture area of 768 by 904 above the 120 bar.
  setEditorSize(768, 1024);
}

BitmapDataEditor::~BitmapDataEditor() { cancelTimers(); }

void BitmapDataEditor::setEditorSize(double width, double height) {
  m_area = rt::Rectangle{0, 0, width, std::max(1.0, height - BAR_HEIGHT)};
  auto& g = graphics();
  g.clear();
  g.beginFill(0x000000, 1);
  g.drawRect(0, 0, width, height);
  g.endFill();
  layoutButtons();
  // This also puts the crop box back to its starting square, so a resize during cropping loses the
  // user's box.
  if (_bmpD) setCtrlLayout();
}

void BitmapDataEditor::layoutButtons() {
  // complete and cancel at the ends of the bar, rotate and crop between them.
  const double y = m_area.bottom() + (BAR_HEIGHT - BUTTON_SIZE) / 2;
  // Button centres as fractions of the width: at 768 wide, complete has its left edge at 672 - 36
  // = 636 and cancel at 96 - 36 = 60.
  const double slots[4] = {0.875, 0.125, 0.375, 0.625};
  for (int i = 0; i < 4; ++i) {
    auto& b = m_buttons[static_cast<std::size_t>(i)];
    b->setX(std::round(m_area.width * slots[i] - BUTTON_SIZE / 2));
    b->setY(std::round(y));
    b->setLayoutSize(BUTTON_SIZE, BUTTON_SIZE);
    b->validateNow();
  }
}

void BitmapDataEditor::later(double ms, std::function<void()> fn) {
  auto* r = rt::Runtime::currentOrNull();
  if (!r) return;
  // The weak pointer is empty until a shared_ptr owns the editor, so a task queued from the
  // constructor would not run fn.
  std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
  m_tasks.push_back(r->schedule(ms, [weak, fn = std::move(fn)] {
    if (weak.lock()) fn();
  }));
}

void BitmapDataEditor::cancelTimers() {
  if (auto* r = rt::Runtime::currentOrNull())
    for (auto id : m_tasks) r->cancel(id);
  m_tasks.clear();
}

// --------------------------------------------------------------- the picture

void BitmapDataEditor::setBitmapData(rt::BitmapDataPtr bmp, bool initCropMode) {
  // Drops the steps still queued for an earlier picture, which could otherwise appear after the
  // new one was handed over.
  cancelTimers();
  img_base->setVisible(false);
  _appliedInitCropMode = false;
  _initCropMode = initCropMode;
  checkHandover(std::move(bmp), 0);
}

void BitmapDataEditor::checkHandover(rt::BitmapDataPtr bmp, int checks) {
  rt::Stage* st = stage();
  // Without a stage, or on a square one, this is false and the wait goes on. With 15 repeats of
  // 200 ms and the final 500 ms, the picture appears after about 3.5 s at the latest.
  const bool portrait = st && st->stageWidth() < st->stageHeight();
  if (!portrait && checks < HANDOVER_CHECKS) {
    later(CHECK_MS, [this, bmp, checks] { checkHandover(bmp, checks + 1); });
    return;
  }
  later(SHOW_DELAY_MS, [this, bmp] {
    setBmpD(bmp);
  });
}

void BitmapDataEditor::setBmpD(rt::BitmapDataPtr bmp) {
  // The previous picture goes with its last holder.
  _bmpD = std::move(bmp);
  img_base->setBitmapData(_bmpD);
  img_base->setVisible(_bmpD != nullptr);
  // The layout waits for the next update, so m_box and m_crop still describe the previous picture
  // when this returns. A null picture is hidden, and its layout step does nothing.
  later(0, [this] { setCtrlLayout(); });
}

rt::Rectangle BitmapDataEditor::pictureBox() const { return m_box; }
rt::Rectangle BitmapDataEditor::cropBox() const { return m_crop; }
bool BitmapDataEditor::cropOverlayShown() const { return g_cropCtrlBox->visible(); }
bool BitmapDataEditor::pictureShown() const { return img_base->visible() && _bmpD; }

void BitmapDataEditor::setCtrlLayout() {
  if (!_bmpD || _bmpD->width() < 1 || _bmpD->height() < 1) return;
  const double pw = _bmpD->width(), ph = _bmpD->height();
  // The smaller ratio makes the whole picture fit, and it may exceed 1, which enlarges a small
  // picture. For 1536 by 1024 in a 768 by 904 area, k = min(0.5, 0.88) = 0.5, and the box is 768
  // by 512 at x 0, y 196.
  const double k = std::min(m_area.width / pw, m_area.height / ph);
  const double bw = k * pw, bh = k * ph;
  m_box = rt::Rectangle{m_area.x + (m_area.width / 2 - bw / 2), m_area.y + (m_area.height / 2 - bh / 2), bw, bh};
  g_bg->setX(m_box.x);
  g_bg->setY(m_box.y);
  img_base->setScaleX(k);
  img_base->setScaleY(k);
  // The crop box starts as the largest centred square inside the picture: in that example 512 on a
  // side, at x 128, y 196.
  const double side = k * std::min(pw, ph);
  m_crop = rt::Rectangle{m_area.x + (m_area.width / 2 - side / 2), m_area.y + (m_area.height / 2 - side / 2), side, side};
  later(0, [this] { drawingCtrlMask(); });
}

void BitmapDataEditor::drawingCtrlMask() {
  auto& g = g_ctrl_mask->graphics();
  g.clear();
  g.beginFill(0x000000, 0.5);
  // The left and right strips take the full height, the top and bottom ones just the crop's width.
  // They do not overlap, so the half-opaque black is nowhere laid twice.
  g.drawRect(m_box.x, m_box.y, m_crop.x - m_box.x, m_box.height);
  g.drawRect(m_crop.right(), m_box.y, m_box.right() - m_crop.right(), m_box.height);
  g.drawRect(m_crop.x, m_box.y, m_crop.width, m_crop.y - m_box.y);
  g.drawRect(m_crop.x, m_crop.bottom(), m_crop.width, m_box.bottom() - m_crop.bottom());
  g.endFill();
  // The crop box takes the pointer over all of it and shows its edge.
  g_ctrl->setX(m_crop.x);
  g_ctrl->setY(m_crop.y);
  auto& c = g_ctrl->graphics();
  c.clear();
  c.lineStyle(1, 0xFFFFFF, 1);
  c.beginFill(0xFFFFFF, 0);
  c.drawRect(0, 0, m_crop.width, m_crop.height);
  c.endFill();
  const double s = _ctrlPointSize;
  p_tl->setX(m_crop.x);
  p_tl->setY(m_crop.y);
  // Handles lie inside the crop box, their outer corners on its corners, hence the s taken off on
  // the right and bottom. dragTo reads these positions back, so they must be updated whenever
  // m_crop changes.
  p_tr->setX(m_crop.right() - s);
  p_tr->setY(m_crop.y);
  p_bl->setX(m_crop.x);
  p_bl->setY(m_crop.bottom() - s);
  p_br->setX(m_crop.right() - s);
  p_br->setY(m_crop.bottom() - s);
  // Opens crop mode once per handover. Entering it leads back here through setCtrlLayout, and each
  // drag step redraws too, so without the flag the request would be repeated.
  if (_initCropMode && !_appliedInitCropMode) {
    _appliedInitCropMode = true;
    later(0, [this] { onClickCropping(); });
  }
}

void BitmapDataEditor::doCropping() {
  if (!_bmpD || m_box.width <= 0) return;
  // Picture pixels per editor unit, the inverse of the fitting scale. With 1536 pixels shown 768
  // wide, r is 2, and a crop 128 from the left and 512 wide becomes x 256, w 1024. The width check
  // above prevents a division by zero.
  const double r = _bmpD->width() / m_box.width;
  const int x = static_cast<int>((m_crop.x - m_box.x) * r);
  const int y = static_cast<int>((m_crop.y - m_box.y) * r);
  // A crop of a small picture shown enlarged can cut below one pixel: it keeps one.
  const int w = std::max(1, static_cast<int>(m_crop.width * r));
  const int h = std::max(1, static_cast<int>(m_crop.height * r));
  // The start is clamped to an existing pixel, since rounding may put it just outside the picture.
  setBmpD(Utils::cropBitmapData(*_bmpD, rt::Point{double(std::clamp(x, 0, _bmpD->width() - 1)),
                                                   double(std::clamp(y, 0, _bmpD->height() - 1))},
                                w, h));
  g_cropCtrlBox->setVisible(false);
}

// --------------------------------------------------------------- the buttons

void BitmapDataEditor::enterCropMode() {
  // Each entry starts from the centred square again; a box dragged earlier and then cancelled is
  // not kept.
  setCtrlLayout();
  _currentT = T_CROP;
  g_cropCtrlBox->setVisible(true);
}

void BitmapDataEditor::leaveCropMode() {
  // Ends the drag first, so that no stage listener goes on moving the hidden crop box.
  endDrag();
  g_cropCtrlBox->setVisible(false);
  _currentT = T_NONE;
}

void BitmapDataEditor::onClickRotate() {
  // Refused in crop mode, where the box on screen belongs to the picture as it stands.
  if (_currentT != T_NONE || !_bmpD) return;
  setBmpD(Utils::getRotatedBitmapData(_bmpD, 90));
}

void BitmapDataEditor::onClickCropping() {
  if (_currentT != T_NONE || !_bmpD) return;
  enterCropMode();
}

void BitmapDataEditor::onClickComplete() {
  if (_currentT == T_CROP) {
    // The crop is cut before the mode is left; the mode ends even if there was no picture to cut.
    doCropping();
    leaveCropMode();
    return;
  }
  // The settings go back before the event, so a listener that reacts to it already finds the stage
  // restored.
  putStageBack();
  raise(rt::Event::COMPLETE);
}

void BitmapDataEditor::onClickCancel() {
  if (_currentT == T_CROP) {
    leaveCropMode();
    return;
  }
  putStageBack();
  raise(rt::Event::CANCEL);
}

void BitmapDataEditor::backKey() {
  // Unlike the cancel button, this does not stop after leaving crop mode.
  if (_currentT == T_CROP) leaveCropMode();
  putStageBack();
  raise(rt::Event::CANCEL);
}

void BitmapDataEditor::raise(const char* type) {
  rt::Event e(type);
  dispatchEvent(e);
}

// --------------------------------------------------------------- the stage

void BitmapDataEditor::addedToStage() {
  m_savedAspectRatio = rt::AspectRatio::Any;
  rt::Device* d = device();
  if (!d) return;
  // The current values must be read before the calls below overwrite them. The aspect ratio is not
  // read from the device: Any is what putStageBack will set.
  m_savedAutoOrients = d->autoOrients();
  m_savedInputMode = d->inputMode();
  d->setAspectRatio(rt::AspectRatio::Portrait);
  d->setAutoOrients(false);
  d->setInputMode(rt::MultitouchInputMode::Gesture);
}

void BitmapDataEditor::putStageBack() {
  rt::Device* d = device();
  if (!d) return;
  // If addedToStage has not run, these are the members' initial values: Any, false and None.
  d->setAspectRatio(m_savedAspectRatio);
  d->setAutoOrients(m_savedAutoOrients);
  d->setInputMode(m_savedInputMode);
}

// --------------------------------------------------------------- dragging

void BitmapDataEditor::startDrag(int what, double stageX, double stageY) {
  if (_currentT != T_CROP) return;
  // Clears the listeners of a drag whose release was not seen; otherwise each move would be
  // handled twice.
  endDrag();
  rt::Stage* st = stage();
  if (!st) return;
  const rt::Point p = globalToLocal({stageX, stageY});
  m_dragging = what;
  if (what == 4) {
    // Keeping the offset stops the box from jumping to the pointer: pressed at 200 with the box at
    // 128, the grab is 72, and moving to 250 puts the box at 178.
    m_grab = {p.x - m_crop.x, p.y - m_crop.y};
  } else {
    _currentSizeCtrlPoint = m_handles[static_cast<std::size_t>(what)];
    m_grab = {p.x - _currentSizeCtrlPoint->x(), p.y - _currentSizeCtrlPoint->y()};
  }
  // The stage is listened to, not the handle, because a quick pointer easily leaves a 30-unit
  // handle.
  m_stageConns.add(st->addEventListener(rt::MouseEvent::MOUSE_MOVE, [this](rt::Event& e) {
    if (auto* me = dynamic_cast<rt::MouseEvent*>(&e)) dragTo(me->stageX, me->stageY);
  }));
  m_stageConns.add(st->addEventListener(rt::MouseEvent::MOUSE_UP, [this](rt::Event& e) {
    if (auto* me = dynamic_cast<rt::MouseEvent*>(&e)) dragTo(me->stageX, me->stageY);
    endDrag();
  }));
}

void BitmapDataEditor::dragTo(double stageX, double stageY) {
  if (m_dragging < 0) return;
  const rt::Point p = globalToLocal({stageX, stageY});
  const double s = _ctrlPointSize;
  if (m_dragging == 4) {
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow; rounding could cause that when the crop is as wide as the picture.
    m_crop.x = std::clamp(p.x - m_grab.x, m_box.x, std::max(m_box.x, m_box.right() - m_crop.width));
    m_crop.y = std::clamp(p.y - m_grab.y, m_box.y, std::max(m_box.y, m_box.bottom() - m_crop.height));
    drawingCtrlMask();
    return;
  }
  const rt::Point tl{p_tl->x(), p_tl->y()}, tr{p_tr->x(), p_tr->y()}, bl{p_bl->x(), p_bl->y()};
  const bool left = m_dragging == TL || m_dragging == BL;
  const bool top = m_dragging == TL || m_dragging == TR;
  // A handle stops at the picture's edge or one handle's width from its neighbour, so the box
  // stays at least 60 wide when there is room. With handles at 128 and 610, the left one can go
  // from 0 to 580, and at 580 the box spans 580 to 640.
  const double xlo = left ? m_box.x : tl.x + s, xhi = left ? tr.x - s : m_box.right() - s;
  const double ylo = top ? m_box.y : tl.y + s, yhi = top ? bl.y - s : m_box.bottom() - s;
  const double x = std::clamp(p.x - m_grab.x, xlo, std::max(xlo, xhi));
  const double y = std::clamp(p.y - m_grab.y, ylo, std::max(ylo, yhi));
  // The box spans from the dragged corner to the opposite one, which stays.
  const double l = left ? x : m_crop.x, r = left ? m_crop.right() : x + s;
  const double t = top ? y : m_crop.y, b = top ? m_crop.bottom() : y + s;
  m_crop = rt::Rectangle{l, t, r - l, b - t};
  drawingCtrlMask();
}

void BitmapDataEditor::endDrag() {
  // Callable with no drag under way, as startDrag and leaveCropMode do; only a real drag causes a
  // redraw.
  const bool was = m_dragging >= 0;
  m_dragging = -1;
  _currentSizeCtrlPoint.reset();
  m_stageConns.clear();
  if (was) drawingCtrlMask();
}

}  // namespace app
