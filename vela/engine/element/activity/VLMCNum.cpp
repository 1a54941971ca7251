/*
 * Builds an option's badge from two parts of an icon-set clip shared through the page: the off and
 * on children whose names end in the option's number. init and later look changes both go through
 * changeType, which drops the old look first, and selection then only switches between the two
 * parts. The page's clip is made once, by the first badge that finds none, so later badges draw
 * from that set even if their own option names another.
 */
#include "vela/engine/element/activity/VLMCNum.h"

#include "vela/common/util/DisplayUtil.h"
#include "vela/engine/component/VLActivityArt.h"
#include "vela/engine/component/VLVectorButtons.h"
#include "vela/engine/element/activity/VLMC.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

namespace {
bool isCheckSet(const std::string& type) {
  // checkLook cuts three characters off the type, so it is called only for types that pass this
  // test.
  return type == VLMCNum::TYPE_MC_R || type == VLMCNum::TYPE_MC_G || type == VLMCNum::TYPE_MC_B;
}
// "MC_G" -> "MC_CHECK_G".
std::string checkLook(const std::string& type) { return "MC_CHECK_" + type.substr(3); }
}  // namespace

VLMCNum::VLMCNum() = default;
VLMCNum::~VLMCNum() = default;

std::shared_ptr<rt::Sprite> VLMCNum::getIcon(const std::string& type) {
  if (type == TYPE_MC_1) return VLActivityArt::make("MC_1");
  if (isCheckSet(type) && VLActivityArt::has("MC_NUM") && VLActivityArt::has(checkLook(type)))
    return VLActivityArt::make("MC_NUM");
  return VLActivityArt::make("MC_A");
}

SetupResult VLMCNum::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLPooled::init(node, owner);
  if (!r.ok()) return r;
  if (!changeType(false)) return SetupResult::fail(LOOK_ERROR);
  return r;
}

void VLMCNum::releaseLook() {
  if (m_check) {
    m_check->removeFromParent();
    DisplayUtil::unloadAll(m_check);
    m_check.reset();
  }
  // m_comp holds the same object as m_look, so both references have to go before a new look is
  // built.
  m_look.reset();
  releaseComponent();
}

bool VLMCNum::changeType(bool add) {
  releaseLook();
  auto* option = dynamic_cast<VLMC*>(owner());
  auto* page = dynamic_cast<VLPage*>(ownerPage());
  if (!option || !page) return false;
  const std::string type = option->mc_num_type();
  const std::string n = std::to_string(option->mc_num());
  if (!page->mc_mov()) page->setMc_mov(getIcon(type));
  auto clip = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(page->mc_mov());
  if (!clip) return false;
  rt::DisplayObjectPtr off = clip->getChildByName("icon_off_" + n);
  rt::DisplayObjectPtr on = clip->getChildByName("icon_on_" + n);
  if (isCheckSet(type)) {
    // The check replaces only the on part; the off part still comes from the page's clip.
    if (auto check = VLActivityArt::make(checkLook(type))) on = m_check = check;
  }
  if (!off || !on) {
    m_check.reset();
    return false;
  }
  m_look = std::make_shared<VLVectorIconOnOff>(off, on);
  m_comp = m_look;
  if (add) addNextBG(m_look->disp());
  m_look->setOn(focused());
  return true;
}

bool VLMCNum::isOn() const { return m_look && m_look->on(); }

void VLMCNum::setFocused(bool v) {
  VLPooled::setFocused(v);
  if (m_look) m_look->setOn(v);
}

bool VLMCNum::load() {
  // The option's selected state is copied before the base loads, so the badge agrees with its
  // option.
  if (auto* option = dynamic_cast<VLMC*>(owner())) setFocused(option->focused());
  return VLPooled::load();
}

void VLMCNum::returnMe() {
  releaseLook();
  VLPooled::returnMe();
}

}  // namespace vela
