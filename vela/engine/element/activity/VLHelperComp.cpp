/*
 * Shares one live character clip among many displays. A display added to the stage takes the clip
 * if it is free and otherwise shows a still; addClip takes it by force when its element plays.
 * Characters and states reach the clip only through the display that holds it on the stage. Clip,
 * measured size and stills sit in one shared record, and the stills are attempted again on later
 * calls until the artwork has loaded.
 */
#include "vela/engine/element/activity/VLHelperComp.h"

#include <array>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/display/BitmapData.h"
#include "vela/widgets/character/ZETOCHAR.h"

namespace vela {

namespace {
// The shared clip and its stills belong to one runtime and go with it (a runtime service).
struct Shared {
  std::shared_ptr<ZETOCHAR> clip;
  // Not a number until the artwork has been measured, which width_org and height_org pass on.
  double w = NAN, h = NAN;
  std::array<std::shared_ptr<rt::Bitmap>, 7> stills;
  bool stillsMade = false;
};
Shared& sharedState() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  if (!r) {
    static Shared none;
    return none;
  }
  if (!r->service<Shared>()) r->setService(std::make_shared<Shared>());
  return *r->service<Shared>();
}
}  // namespace

int VLHelperComp::TYPE_5() { return ZETOCHAR::TYPE_5 > 0 ? ZETOCHAR::TYPE_5 : 0; }
// The widget defines no sixth character.
int VLHelperComp::TYPE_6() { return 0; }

int VLHelperComp::normalType(int type) {
  if (type >= 1 && type <= 4) return type;
  // The test for a positive type matters because an undefined character is reported as 0, which
  // would otherwise match a type of 0.
  if (type > 0 && (type == TYPE_5() || type == TYPE_6())) return type;
  return 1;
}

std::shared_ptr<ZETOCHAR> VLHelperComp::sharedClip() {
  Shared& s = sharedState();
  if (!s.clip) {
    s.clip = rt::make<ZETOCHAR>();
    s.clip->setMouseEnabled(false);
    s.clip->setMouseChildren(false);
  }
  return s.clip;
}

// The stills are drawn once, as soon as the character artwork has loaded.
void VLHelperComp::makeStills() {
  Shared& s = sharedState();
  if (s.stillsMade || !s.clip || !s.clip->charClip() || !s.clip->charClip()->isLoaded()) return;
  rt::Rectangle b = s.clip->getBounds(s.clip.get());
  // Measured from the origin, where the drawing starts: x 10 and width 200.3 give 210.3, so a
  // bitmap 211 pixels wide.
  s.w = b.x + b.width;
  s.h = b.y + b.height;
  if (!(s.w > 0) || !(s.h > 0)) return;
  s.stillsMade = true;
  // The live clip itself is the model for the stills, so its character and matrix are remembered
  // here and put back after the loop.
  const int keep = s.clip->getChar();
  const std::string state = s.clip->currentState();
  const rt::Matrix m = s.clip->matrix();
  s.clip->setMatrix(rt::Matrix());
  for (int t = 1; t <= 6; ++t) {
    if (t > 4 && t != TYPE_5() && t != TYPE_6()) continue;
    s.clip->setChar(t);
    auto data = std::make_shared<rt::BitmapData>(static_cast<int>(std::ceil(s.w)), static_cast<int>(std::ceil(s.h)), true, 0);
    data->draw(*s.clip, rt::Matrix(), nullptr, nullptr, true);
    s.stills[t] = rt::make<rt::Bitmap>(data, true);
  }
  s.clip->setChar(keep);
  s.clip->setMatrix(m);
}

std::shared_ptr<rt::Bitmap> VLHelperComp::still(int type) {
  makeStills();
  Shared& s = sharedState();
  // Also null for a type whose still was not made.
  return type >= 0 && type < 7 ? s.stills[type] : nullptr;
}

VLHelperComp::VLHelperComp() {
  setMouseEnabled(false);
  setMouseChildren(false);
  sharedClip();
  makeStills();
  m_addedConn = addEventListener(rt::Event::ADDED_TO_STAGE, rt::ListenerKey{this, 1}, [this](rt::Event& e) {
    if (e.target() == this) onAdded();
  });
}

VLHelperComp::~VLHelperComp() = default;

double VLHelperComp::width_org() const {
  makeStills();
  return sharedState().w;
}
double VLHelperComp::height_org() const {
  makeStills();
  return sharedState().h;
}

bool VLHelperComp::holdsClip() const {
  auto clip = sharedState().clip;
  return clip && clip->parent() == this;
}

bool VLHelperComp::enabled() const { return stage() && holdsClip(); }

void VLHelperComp::onAdded() {
  auto clip = sharedClip();
  if (clip->parent() == this) return;
  if (clip->parent()) {
    removeChildren();
    // Without loaded artwork there is no still, and the display stays empty.
    if (auto s = still(m_type)) addChild(s);
    return;
  }
  removeChildren();
  clip->setChar(m_type);
  addChild(clip);
}

void VLHelperComp::addClip() {
  auto clip = sharedClip();
  // Set before the parent check, so that a display already holding the clip also gets its own
  // character.
  clip->setChar(m_type);
  if (clip->parent() == this) return;
  removeChildren();
  addChild(clip);  // takes it away from the display that held it
}

void VLHelperComp::setCharacter(int type) {
  // Stored even when the clip is elsewhere; onAdded and addClip apply it later.
  m_type = normalType(type);
  if (enabled()) sharedClip()->setChar(m_type);
}

void VLHelperComp::setState(const std::string& state) {
  if (enabled()) sharedClip()->setState(state.empty() ? "stand by" : state);
}

void VLHelperComp::setWPM(double n) {
  if (enabled()) sharedClip()->setState("wpm", n);
}

void VLHelperComp::destory() {
  // The reset must come before the children are removed, because enabled() needs the clip to be
  // held on the stage. Removing them then frees the clip for the next display.
  if (enabled()) sharedClip()->setState("stand by");
  removeChildren();
  removeFromParent();
  m_addedConn.disconnect();
}

}  // namespace vela
