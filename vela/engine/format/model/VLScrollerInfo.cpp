/*
 * Turns an element node's scroll-bar attributes into checked values and writes them back. Both
 * directions use the same defaults, so an attribute that setXML leaves out on a new node reads
 * back in init as the value it stood for.
 */
#include "vela/engine/format/model/VLScrollerInfo.h"

#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

VLScrollerInfo::VLScrollerInfo() : m_barColor(VLConfig::SBAR_COLOR) {}

void VLScrollerInfo::init(const pugi::xml_node& node) {
  std::uint32_t show = StrUtil::nteUInt(node.attribute("data-bar-show"), 0);
  // A number outside the three modes, such as 7, becomes BAR_SHOW_SCROLLING.
  m_barShow = show == BAR_SHOW_ALLWAYS || show == BAR_HIDE_ALLWAYS ? show : BAR_SHOW_SCROLLING;
  auto colorAttr = node.attribute("data-bar-color");
  auto c = colorAttr ? VLColor::parse(colorAttr.value()) : std::nullopt;
  // The 0xFFFFFF limit keeps the signed cast from turning negative, which setXML would not write.
  m_barColor = c && c->color <= 0xFFFFFF ? static_cast<std::int32_t>(c->color) : VLConfig::SBAR_COLOR;
  m_barGap = StrUtil::nteInt(node.attribute("data-bar-gap"), 0);
  m_scrUpBtnID = StrUtil::nteString(node.attribute("data-scroll-up-btn"), "");
  m_scrDownBtnID = StrUtil::nteString(node.attribute("data-scroll-down-btn"), "");
}

void VLScrollerInfo::setXML(pugi::xml_node node) const {
  auto set = [&](const char* name, const std::string& value) {
    auto a = node.attribute(name);
    if (!a) a = node.append_attribute(name);
    a.set_value(value.c_str());
  };
  // Defaults are skipped, not erased: an attribute already on the node keeps its text.
  if (m_barShow == BAR_SHOW_ALLWAYS || m_barShow == BAR_HIDE_ALLWAYS) set("data-bar-show", std::to_string(m_barShow));
  if (m_barColor >= 0 && m_barColor != VLConfig::SBAR_COLOR)
    set("data-bar-color", "#" + VLFormatUtil::color2hex(static_cast<std::uint32_t>(m_barColor)));
  if (m_barGap != 0) set("data-bar-gap", std::to_string(m_barGap));
  if (!m_scrUpBtnID.empty()) set("data-scroll-up-btn", m_scrUpBtnID);
  if (!m_scrDownBtnID.empty()) set("data-scroll-down-btn", m_scrDownBtnID);
}

}  // namespace vela
