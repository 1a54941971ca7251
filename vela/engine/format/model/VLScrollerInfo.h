#pragma once
// VLScrollerInfo: the scroll-bar options an element with scrolling content reads from its node
// (bar shown while scrolling, always or never; colour; gap; the ids of two sibling buttons that
// scroll it up and down) and hands to its scroller.
#include <cstdint>
#include <string>

#include <pugixml.hpp>

namespace vela {

class VLScrollerInfo {
public:
  // Bar shown while scrolling only; the other two modes keep it shown or never show it.
  static constexpr std::uint32_t BAR_SHOW_SCROLLING = 0;
  static constexpr std::uint32_t BAR_SHOW_ALLWAYS = 1;
  static constexpr std::uint32_t BAR_HIDE_ALLWAYS = 2;

  VLScrollerInfo();
  // Reads "data-bar-show", "data-bar-color", "data-bar-gap", "data-scroll-up-btn" and
  // "data-scroll-down-btn"; absent or unreadable values give the defaults.
  void init(const pugi::xml_node& node);
  // Writes the values that differ from the defaults back as attributes.
  void setXML(pugi::xml_node node) const;
  VLScrollerInfo clone() const { return *this; }
  void copy(const VLScrollerInfo& other) { *this = other; }

  std::uint32_t barShow() const { return m_barShow; }
  std::int32_t barColor() const { return m_barColor; }
  std::int32_t barGap() const { return m_barGap; }
  const std::string& scrUpBtnID() const { return m_scrUpBtnID; }
  const std::string& scrDownBtnID() const { return m_scrDownBtnID; }

private:
  std::uint32_t m_barShow = BAR_SHOW_SCROLLING;
  std::int32_t m_barColor;
  std::int32_t m_barGap = 0;
  std::string m_scrUpBtnID, m_scrDownBtnID;
};

}  // namespace vela
