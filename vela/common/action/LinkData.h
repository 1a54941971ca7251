#pragma once
// LinkData: one link as written in a link action's "href" or in rich text: a web address,
// a page turn, an action to start, an activity to pop up, or the page slot's completion.
#include <memory>
#include <string>

namespace vela {

class LinkData {
public:
  static constexpr const char* TYPE_URL = "url";
  static constexpr const char* TYPE_PAGE = "page";
  static constexpr const char* TYPE_ACTION = "action";
  static constexpr const char* TYPE_ACTIVITY = "activity";
  static constexpr const char* TYPE_COMPLETE = "complete";

  static constexpr const char* LINK_HTTP = "http://";
  static constexpr const char* LINK_HTTPS = "https://";
  static constexpr const char* LINK_MAIL = "mail:";
  static constexpr const char* LINK_TEL = "tel:";
  static constexpr const char* LINK_PAGE = "javascript:void _gotoPage";
  static constexpr const char* LINK_ACTION = "javascript:void _startAction";
  static constexpr const char* LINK_ACTIVITY = "javascript:void _popupActivity()";

  static constexpr const char* PAGE_FIRST = "first";
  static constexpr const char* PAGE_LAST = "last";
  static constexpr const char* PAGE_PREV = "prev";
  static constexpr const char* PAGE_NEXT = "next";
  static constexpr const char* PAGE_PAGEID = "pageID";
  static constexpr const char* PAGE_CLOSE = "close";
  static constexpr const char* PAGE_RESET = "reset";
  static constexpr const char* POPUP_CLOSE = "closePopup";

  LinkData(std::string type, std::string prefix, std::string href, std::string targetID)
      : m_type(std::move(type)), m_prefix(std::move(prefix)), m_href(std::move(href)), m_targetID(std::move(targetID)) {}

  // The link written in the text. The forms are recognised at the start of the trimmed text;
  // anything else is a web link with an empty address, which is never opened.
  static std::shared_ptr<LinkData> parse(const std::string& text);
  static std::string getLinkHref(const std::string& type, const std::string& prefix, const std::string& href,
                                 const std::string& targetID);
  static bool isSame(const LinkData* a, const LinkData* b);

  const std::string& type() const { return m_type; }
  const std::string& prefix() const { return m_prefix; }
  const std::string& href() const { return m_href; }
  const std::string& targetID() const { return m_targetID; }
  void setTargetID(std::string id) { m_targetID = std::move(id); }

  std::string getHref() const { return getLinkHref(m_type, m_prefix, m_href, m_targetID); }
  // The address a web link opens: "mail:" opens as "mailto:"; empty for a link with no
  // address or of another type.
  std::string openAddress() const;
  std::string pageDiv() const;
  std::string toString() const;
  std::shared_ptr<LinkData> clone() const { return std::make_shared<LinkData>(*this); }
  void copy(const LinkData& other) { *this = other; }

private:
  std::string m_type, m_prefix, m_href, m_targetID;
};

using LinkDataPtr = std::shared_ptr<LinkData>;

}  // namespace vela
