#include "vela/engine/element/activity/VLRecordClipSkin.h"

#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/display/Bitmap.h"
#include "rt/display/BitmapData.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/widgets/mplayer/ButtonObj.h"

namespace vela {

void VLRecordClipSkin::SharedClip::build(bool wide) {
  mov = ZETORECORD::make(wide ? ZETORECORD::Layout::Wide : ZETORECORD::Layout::Compact);
  mov->setMatrix(rt::Matrix());
  // The clip's rest size: its own drawing, without the pieces it keeps beside it.
  rt::Rectangle r = mov->contentBounds(false);
  width = r.width;
  height = r.height;
  // The bitmap starts without data; drawSnapshot takes that as the sign that no picture has been
  // drawn yet.
  bmp = rt::make<rt::Bitmap>(nullptr, true);
}

std::shared_ptr<ButtonObj> VLRecordClipSkin::SharedClip::button(const std::string& name, const std::string& placeFrom,
                                                                bool withDisable) {
  if (!mov) return nullptr;
  auto b = ButtonObj::make(mov->look(name, ZETORECORD::LOOK_OFF), nullptr,
                           withDisable ? mov->look(name, ZETORECORD::LOOK_DISABLE) : nullptr,
                           mov->look(name, ZETORECORD::LOOK_ON));
  if (!b) return b;
  b->setName(name);
  // The looks and the place may come from different children, so a stop button can stand exactly
  // where the record button is. Without a placeFrom child the button keeps its own transform.
  if (auto from = mov->child(placeFrom)) b->setMatrix(from->matrix());
  mov->addChild(b);
  b->setButtonVisible(false);
  return b;
}

void VLRecordClipSkin::SharedClip::drawSnapshot() {
  if (!mov || !bmp || bmp->bitmapData() || width <= 0 || height <= 0) return;
  // Adding 0.5 before the cut rounds to the nearest pixel: 250.4 gives 250 and 250.5 gives 251.
  auto pic = std::make_shared<rt::BitmapData>(int(width + 0.5), int(height + 0.5), true, 0x00000000);
  pic->draw(*mov, rt::Matrix(), nullptr, nullptr, true);
  bmp->setBitmapData(pic);
}

// Takes the addresses of the button pointers, so that the caller's own pointers end up null and a
// later build starts from nothing.
void VLRecordClipSkin::SharedClip::reset(std::initializer_list<std::shared_ptr<ButtonObj>*> buttons) {
  for (auto* b : buttons) {
    if (*b) (*b)->unload();
    *b = nullptr;
  }
  if (mov) mov->removeFromParent();
  if (bmp) bmp->removeFromParent();
  mov = nullptr;
  bmp = nullptr;
  width = height = 0;
}

// Keeps a plain pointer to the element and a reference to the clip record, so both must outlive
// the skin.
VLRecordClipSkin::VLRecordClipSkin(VLRecord& element, SharedClip& clip, const char* name)
    : m_record(&element), m_shared(clip) {
  setName(name);
}

VLRecordClipSkin::~VLRecordClipSkin() = default;

bool VLRecordClipSkin::enabled() const { return VLRecordSkinRules::enabled(*this, m_record); }

bool VLRecordClipSkin::canStart() const { return VLRecordSkinRules::canStart(*this, m_record); }

bool VLRecordClipSkin::prepareAhead(int& budget) {
  return !m_shared.mov || rt::AnimationClip::prepareWithin(*m_shared.mov, budget);
}

bool VLRecordClipSkin::showsClip() const { return m_shared.mov && m_shared.mov->parent() == this; }

bool VLRecordClipSkin::showsSnapshot() const { return m_shared.bmp && m_shared.bmp->parent() == this; }

void VLRecordClipSkin::takeClip() {
  if (showsSnapshot()) removeChild(m_shared.bmp.get());
  // The parent test leaves a clip that is already here at its place in the child order.
  if (m_shared.mov && m_shared.mov->parent() != this) addChild(m_shared.mov);
}

void VLRecordClipSkin::addedToStage(rt::DisplayObject*) {
  auto& mov = m_shared.mov;
  // A clip whose parent is off the stage counts as free and may be taken.
  const bool clipOnStage = mov && mov->stage() && mov->parent() != this;
  if (clipOnStage) {
    if (!showsClip() && !showsSnapshot() && m_shared.bmp) addChild(m_shared.bmp);
    return;
  }
  if (showsClip()) return;
  if (showsSnapshot()) removeChild(m_shared.bmp.get());
  // The claim comes before addClip, because a skin is enabled only while its element holds the
  // recorder, and a skin that is not enabled would draw nothing.
  VLRecorderLoader::setUi(std::static_pointer_cast<IRecorderOwner>(std::static_pointer_cast<VLRecord>(m_record->shared())));
  addClip();
}

void VLRecordClipSkin::hook(const std::shared_ptr<ButtonObj>& b, std::function<void(rt::Event&)> fn) {
  // Hooks add up, so a skin that hooks its buttons again must call unhook() first, or one click
  // would run the handler twice.
  if (b) m_buttonHooks += b->addEventListener(rt::MouseEvent::CLICK, std::move(fn));
}

void VLRecordClipSkin::snapshotOnReady(const std::string& state) {
  if (state == VLRecord::STATE_READY) m_shared.drawSnapshot();
}

rt::DisplayObjectPtr VLRecordClipSkin::part(const std::string& name) const {
  return m_shared.mov ? m_shared.mov->child(name) : nullptr;
}

void VLRecordClipSkin::showPart(const std::string& name, bool on) const {
  if (auto p = part(name)) {
    p->setMouseEnabled(false);
    // Switching off the part alone is not enough for a container, whose children could still catch
    // clicks meant for a button beneath.
    if (auto* c = dynamic_cast<rt::DisplayObjectContainer*>(p.get())) c->setMouseChildren(false);
    p->setVisible(on);
  }
}

void VLRecordClipSkin::showButton(const std::shared_ptr<ButtonObj>& b, bool visible, bool enabled) {
  if (!b) return;
  b->setButtonVisible(visible);
  b->setEnable(enabled);
}

bool VLRecordClipSkin::buttonShown(const std::shared_ptr<ButtonObj>& b) { return b && b->visible(); }

bool VLRecordClipSkin::buttonActive(const std::shared_ptr<ButtonObj>& b) { return b && b->visible() && b->enable(); }

void VLRecordClipSkin::rest(const std::shared_ptr<rt::AnimationClip>& a) {
  if (!a) return;
  a->gotoAndStop(1);
  a->setVisible(false);
}

void VLRecordClipSkin::playFromStart(const std::shared_ptr<rt::AnimationClip>& a) {
  if (!a) return;
  a->setVisible(true);
  a->gotoAndPlay(1);
}

}  // namespace vela
