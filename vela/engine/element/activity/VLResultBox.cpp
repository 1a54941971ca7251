/*
 * Shows the result popup in one of three styles and turns its button clicks into events on the
 * page host's view box. setComponentType tears down the old art, builds the new clip and connects
 * the buttons it finds. Style 02 pairs a submit panel with a result panel, and that pair's on
 * state is the record of having submitted. The other styles have a home button only.
 */
#include "vela/engine/element/activity/VLResultBox.h"

#include "rt/core/Event.h"
#include "vela/common/util/DisplayUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/component/VLActivityArt.h"
#include "vela/engine/component/VLVectorButtons.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

namespace {
// A panel of style 02 that is not shown lets taps through to what lies below it.
void takesTaps(const rt::DisplayObjectPtr& d, bool on) {
  // A missing panel is ignored. The panel and its children are switched together, so the buttons
  // inside follow the panel.
  if (!d) return;
  d->setMouseEnabled(on);
  if (auto* c = dynamic_cast<rt::DisplayObjectContainer*>(d.get())) c->setMouseChildren(on);
}
}  // namespace

VLResultBox::VLResultBox() = default;
VLResultBox::~VLResultBox() = default;

// Click connections go first because their handlers capture this, then the buttons and the pair,
// and last the clips they wrap. Each step tolerates null, so calling it twice or before any type
// is set does no harm.
void VLResultBox::tearDown() {
  m_btnConns.clear();
  for (auto* b : {&m_btn_home, &m_btn_submit, &m_btn_result}) {
    if (*b) (*b)->destory();
    b->reset();
  }
  m_pair.reset();
  releaseComponent();
  for (auto* p : {&m_popup1, &m_popup2}) {
    if (*p) {
      (*p)->removeFromParent();
      DisplayUtil::unloadAll(*p);
    }
    p->reset();
  }
  if (m_mov) {
    m_mov->removeFromParent();
    DisplayUtil::unloadAll(m_mov);
    m_mov.reset();
  }
}

// The button clip keeps its place in the clip that holds it, on top of that clip's children.
std::shared_ptr<VLVectorBtn> VLResultBox::makeButton(rt::DisplayObjectContainer& in, const std::string& name) {
  // Returns null when the named child is absent or is not a container, and listen then skips that
  // button.
  auto clip = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(in.getChildByName(name));
  if (!clip) return nullptr;
  // The position is read before the wrapper takes the clip and written back afterwards, so the
  // button stays where the art placed it.
  const double x = clip->x(), y = clip->y();
  auto b = std::make_shared<VLVectorBtn>(clip, clip->getChildByName("btn_off"), clip->getChildByName("btn_on"));
  clip->setPosition(x, y);
  in.addChild(clip);
  return b;
}

void VLResultBox::setComponentType(const std::string& value) {
  tearDown();
  // Any unrecognised value falls back to style 01, and m_componentType later stores this resolved
  // type, not the value passed in.
  const std::string type = value == ICON_TYPE_02 || value == ICON_TYPE_03 ? value : std::string(ICON_TYPE_01);
  m_mov = VLActivityArt::make(type == ICON_TYPE_02 ? "RESULT_POPUP_02"
                              : type == ICON_TYPE_03 ? "RESULT_POPUP_03"
                                                     : "RESULT_POPUP_01");
  if (m_mov) {
    if (type == ICON_TYPE_02) {
      m_popup1 = m_mov->getChildByName("popup_1");
      m_popup2 = m_mov->getChildByName("popup_2");
      if (auto c = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(m_popup1)) m_btn_submit = makeButton(*c, "btn_submit");
      if (auto c = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(m_popup2)) {
        m_btn_result = makeButton(*c, "btn_result");
        m_btn_home = makeButton(*c, "btn_home");
      }
      m_pair = std::make_shared<VLVectorIconOnOff>(m_popup1, m_popup2);
      // The submit panel starts as the one taking taps. _clickSubmit swaps the two.
      takesTaps(m_popup2, false);
      m_comp = m_pair;
    } else {
      m_btn_home = makeButton(*m_mov, "btn_home");
      m_comp = std::make_shared<VLComponentInfo>(m_mov);
    }
  }
  auto listen = [this](const std::shared_ptr<VLVectorBtn>& b, void (VLResultBox::*fn)()) {
    if (b && b->disp()) m_btnConns += b->disp()->addEventListener(rt::MouseEvent::CLICK, [this, fn](rt::Event&) { (this->*fn)(); });
  };
  listen(m_btn_home, &VLResultBox::_clickHome);
  listen(m_btn_submit, &VLResultBox::_clickSubmit);
  listen(m_btn_result, &VLResultBox::_clickResult);
  if (m_comp) addNextBG(m_comp->disp());
  // A type change after loading has to lay out the new art here.
  if (loadState() >= LoadState::LOADED) resized();
  m_componentType = type;
}

// Styles without a pair always answer false.
bool VLResultBox::submitted() const { return m_pair && m_pair->on(); }

// Without a host view box the event is dropped silently.
void VLResultBox::send(const char* type) {
  rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr;
  if (!box) return;
  rt::Event e(type);
  box->dispatchEvent(e);
}

void VLResultBox::_clickHome() { send(VelaEvent::GOTO_HOME); }

void VLResultBox::_clickSubmit() {
  // One-way: the submit panel stops taking taps, so its button cannot send the result twice.
  if (!m_pair || m_pair->on()) return;
  // The pair is switched before the event goes out, so a listener that asks submitted() already
  // gets true.
  m_pair->setOn(true);
  takesTaps(m_popup1, false);
  takesTaps(m_popup2, true);
  send(VelaEvent::SUBMIT_RESULT);
}

void VLResultBox::_clickResult() { send(VelaEvent::GOTO_RESULT); }

// The art is released before the box goes back to the pool, so its next user does not inherit
// clips or click handlers.
void VLResultBox::returnMe() {
  tearDown();
  VLPooled::returnMe();
}

}  // namespace vela
