/*
 * Connects a mute button and a slider to the player's volume. Pointer input ends in
 * _setFromPointer, which writes to the player; the player's volume and mute events lead back to
 * _drawVolume, which paints the track and places the knob. m_nBtnDrag keeps the two from fighting
 * over the knob: 0 is idle, 2 is dragging, 1 lasts from release to the next drawing. initUI builds
 * the slider once, and can build it again after unload.
 */
#include "vela/widgets/mplayer/VolumeBox.h"

#include <algorithm>
#include <cmath>

#include "rt/display/Stage.h"
#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {
// Paints one vertical bar along x = 0. Callers pass the bottom end first, so the gradient box is
// placed at the smaller y.
void gradientStroke(rt::Graphics& g, double y0, double y1, std::uint32_t c0, std::uint32_t c1, double a0,
                    double a1) {
  rt::GradientSpec spec;
  spec.colors = {c0, c1};
  spec.alphas = {a0, a1};
  spec.ratios = {0, 255};
  const double w = VolumeBox::PROG_W;
  spec.matrix.createGradientBox(w, w, 0, -w, std::min(y0, y1));
  g.lineStyle(w, 0, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Round);
  g.lineGradientStyle(spec);
  g.moveTo(0, y0);
  g.lineTo(0, y1);
  g.noLine();
}
}  // namespace

VolumeBox::VolumeBox(MPRBase* player) : PopupBox(player) { listenPlayer(true); }

VolumeBox::~VolumeBox() {
  listenStage(false);
  listenPlayer(false);
}

void VolumeBox::listenPlayer(bool on) {
  if (!m_player || on == m_listeningPlayer) return;
  m_listeningPlayer = on;
  for (const char* t : {MPRAudioEvent::MPR_VOLUME_CHANGE, MPRAudioEvent::MPR_MUTED_CHANGE}) {
    if (on) m_conns += m_player->addEventListener(t, this, &VolumeBox::_volumeChanged);
    else m_player->removeEventListener(t, this, &VolumeBox::_volumeChanged);
  }
}

void VolumeBox::initUI(rt::DisplayObjectPtr volBox, rt::DisplayObjectPtr volBtn, rt::DisplayObjectPtr volBtnOn,
                       rt::DisplayObjectPtr muteBtn, rt::DisplayObjectPtr muteBtnOn, rt::DisplayObjectPtr knob) {
  if (m_sbox) return;
  for (auto* p : {volBox.get(), volBtn.get(), volBtnOn.get(), muteBtn.get(), muteBtnOn.get(), knob.get()})
    MPRUtil::resetTransform(p);
  m_sbox = rt::make<rt::Sprite>();
  m_bg = std::move(volBox);
  if (m_bg) m_sbox->addChild(m_bg);
  m_progShp = rt::make<rt::Shape>();
  m_sbox->addChild(m_progShp);
  m_sbtn = std::move(knob);
  if (auto* s = dynamic_cast<rt::Sprite*>(m_sbtn.get())) {
    s->setButtonMode(true);
    s->setUseHandCursor(true);
    s->setTabChildren(false);
  }
  if (m_sbtn) m_sbox->addChild(m_sbtn);
  m_conns += m_sbox->addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &VolumeBox::_sliderDown);
  m_conns += m_sbox->addEventListener(rt::MouseEvent::MOUSE_UP, this, &VolumeBox::_sliderUp);
  wire(ButtonObj::make(std::move(volBtn), std::move(volBtnOn), nullptr, std::move(muteBtn), std::move(muteBtnOn), true),
       m_sbox);
  _drawVolume();
}

double VolumeBox::sliderHeight() const { return m_bg ? m_bg->height() : 0; }

bool VolumeBox::opensOnRollOver() const { return m_player && m_player->config() && m_player->config()->volumeBox; }

void VolumeBox::buttonClick() {
  const bool slider = opensOnRollOver();
  if (!m_hover && slider) {
    isOpen() ? close() : open();
    return;
  }
  if (m_player) m_player->setMuted(!m_player->muted());
}

void VolumeBox::opened() {
  if (!m_sbox) return;
  const double w = m_bg ? m_bg->width() : 0;
  // The bars lie at x = 0 of their shape, so w / 2 centres them. The knob is placed by its left
  // edge: width 40 and knob 16 give x = 12.
  m_progShp->setX(w / 2);
  if (m_sbtn) m_sbtn->setX((w - m_sbtn->width()) / 2);
}

void VolumeBox::closed() {
  m_nBtnDrag = 0;
  listenStage(false);
}

void VolumeBox::_volumeChanged(rt::Event&) { _drawVolume(); }

void VolumeBox::_drawVolume() {
  // Off the stage nothing is drawn and m_progH keeps its former value, which is NAN before the
  // first drawing.
  if (!m_progShp || !m_progShp->stage() || !m_player) return;
  double v = m_player->volume();
  if (std::isnan(v)) v = 1;
  if (m_player->muted()) {
    if (m_button) m_button->setOn(true);
    v = 0;
    MPRUtil::detach(m_sbtn);
  } else {
    if (m_button) m_button->setOn(false);
    MPRUtil::attach(m_sbox.get(), m_sbtn);
  }
  // A height of 138 gives L = 100; at volume 0.25 the bar's top and the knob's centre are then at
  // y = 16 + 100 - 25 = 91.
  const double L = sliderHeight() - 2 * PROG_Y - 6;
  m_progH = L;
  auto& g = m_progShp->graphics();
  g.clear();
  if (L <= 0) return;
  gradientStroke(g, PROG_Y + L, PROG_Y, 0x000000, 0x333333, 0.7, 0.7);
  gradientStroke(g, PROG_Y + L, PROG_Y + L - L * v, 0x66E7FD, 0x368FAE, 1, 1);
  if (!m_sbtn) return;
  // While dragged (2) the knob follows the pointer, not the player. After release (1) one drawing
  // leaves it where it was dropped and returns to 0.
  if (m_nBtnDrag == 0) m_sbtn->setY(PROG_Y + L - L * v - m_sbtn->height() / 2);
  else if (m_nBtnDrag == 1) m_nBtnDrag = 0;
}

void VolumeBox::_sliderDown(rt::Event& e) {
  MPRUtil::stopEvent(e);
  // No track (never drawn, or a slider too short for one): nothing to set.
  if (!(m_progH > 0)) return;
  auto* target = dynamic_cast<rt::DisplayObject*>(e.target());
  auto* knob = dynamic_cast<rt::DisplayObjectContainer*>(m_sbtn.get());
  // The press may land on a child of the knob. A press elsewhere starts no drag; its release sets
  // the volume in _sliderUp.
  const bool onKnob = m_sbtn && (target == m_sbtn.get() || (knob && knob->contains(target)));
  if (onKnob && stage()) {
    auto& me = static_cast<rt::MouseEvent&>(e);
    m_nBtnDrag = 2;
    m_downPt = m_sbox->globalToLocal({me.stageX, me.stageY});
    m_downPos = {m_sbtn->x(), m_sbtn->y()};
    listenStage(true);
  }
}

void VolumeBox::listenStage(bool on) {
  MPRUtil::holdScreenPointer(*this, m_stage, on, [this](rt::Event& e) { _dragMove(e); },
                             [this](rt::Event& e) { _dragUp(e); });
}

void VolumeBox::_dragMove(rt::Event& e) {
  if (!m_sbtn || !(m_progH > 0)) return;
  auto& me = static_cast<rt::MouseEvent&>(e);
  const rt::Point p = m_sbox->globalToLocal({me.stageX, me.stageY});
  const double half = m_sbtn->height() / 2;
  // Moves the knob's centre by the pointer's travel since the press, so the knob does not jump to
  // the pointer and its centre stays on the track. The volume is not written until release.
  const double centre = std::clamp(m_downPos.y + half + (p.y - m_downPt.y), double(PROG_Y), PROG_Y + m_progH);
  m_sbtn->setY(centre - half);
}

void VolumeBox::_dragUp(rt::Event& e) {
  // Set before _setFromPointer, because the player's events may cause a drawing during that call.
  m_nBtnDrag = 1;
  listenStage(false);
  MPRUtil::stopEvent(e);
  _setFromPointer(static_cast<rt::MouseEvent&>(e));
}

void VolumeBox::_sliderUp(rt::Event& e) {
  // The release of a drag belongs to _dragUp. The negated test also rejects NAN, for which m_progH
  // <= 0 would be false.
  if (m_nBtnDrag != 0 || !(m_progH > 0)) return;
  MPRUtil::stopEvent(e);
  _setFromPointer(static_cast<rt::MouseEvent&>(e));
}

void VolumeBox::_setFromPointer(const rt::MouseEvent& e) {
  const double L = m_progH;
  if (!(L > 0) || !m_player) return;
  const double y = m_sbox->globalToLocal({e.stageX, e.stageY}).y;
  // With L = 100, a pointer at y = 41 gives (100 - 25) / 100 = 0.75. Above the track the result is
  // held at 1, below it at 0.
  const double v = std::clamp((L - (y - PROG_Y)) / L, 0.0, 1.0);
  m_player->setMuted(false);
  m_player->setVolume(v);
  if (!m_hover) close();
}

void VolumeBox::clear() {
  close();
  if (m_button) m_button->setOn(false);
}

void VolumeBox::unload() {
  listenStage(false);
  if (m_sbox) {
    m_sbox->removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &VolumeBox::_sliderDown);
    m_sbox->removeEventListener(rt::MouseEvent::MOUSE_UP, this, &VolumeBox::_sliderUp);
  }
  if (m_progShp) {
    m_progShp->graphics().clear();
    MPRUtil::detach(m_progShp);
  }
  // The base unloads while the slider still exists. The pointers are dropped last, and a null
  // m_sbox is what lets initUI run again.
  PopupBox::unload();
  if (m_sbtn) MPRUtil::unloadDisplayObj(m_sbtn.get());
  if (m_sbox) MPRUtil::unloadDisplayObj(m_sbox.get());
  m_sbtn.reset();
  m_bg.reset();
  m_sbox.reset();
}

}  // namespace vela
