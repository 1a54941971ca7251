/*
 * Turns link text into a typed link and back. parse tests the trimmed text against the known
 * beginnings and keeps type, prefix, href and target apart; the other methods rebuild from those
 * fields the link text, the address to open, the page word or a display label, or compare two
 * links by them.
 */
#include "vela/common/action/LinkData.h"

#include "rt/core/Strings.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vela {

namespace {
// The call's argument text without brackets, quotes and semicolons.
std::string cleanArgs(const std::string& s) {
  // Drops these characters wherever they occur, so an id containing one would not survive parsing.
  std::string out;
  for (char c : s)
    if (c != '(' && c != ')' && c != '\'' && c != ';') out += c;
  return out;
}

}  // namespace

std::shared_ptr<LinkData> LinkData::parse(const std::string& raw) {
  const std::string text = rt::trim(raw);
  for (const char* p : {LINK_HTTP, LINK_HTTPS, LINK_MAIL, LINK_TEL})
    if (rt::startsWith(text, p)) return std::make_shared<LinkData>(TYPE_URL, p, rt::trim(text.substr(std::string_view(p).size())), "");
  if (rt::startsWith(text, LINK_PAGE)) {
    auto parts = rt::split(cleanArgs(text.substr(std::string_view(LINK_PAGE).size())), ',');
    std::string href = parts[0], target;
    if (href == PAGE_PAGEID) {
      // Arguments ('pageID','p12'); are cleaned to pageID,p12 and give href pageID with target
      // p12. Without a second part there is no page to go to, so the link becomes next.
      if (parts.size() > 1) target = parts[1];
      else href = PAGE_NEXT;
    }
    return std::make_shared<LinkData>(TYPE_PAGE, LINK_PAGE, href, target);
  }
  if (rt::startsWith(text, LINK_ACTIVITY)) return std::make_shared<LinkData>(TYPE_ACTIVITY, "", "", "");
  if (rt::startsWith(text, LINK_ACTION)) {
    std::string args = cleanArgs(text.substr(std::string_view(LINK_ACTION).size()));
    // All arguments stay in href, but only the first is the target, and getLinkHref writes back
    // that target alone.
    return std::make_shared<LinkData>(TYPE_ACTION, LINK_ACTION, args, rt::split(args, ',')[0]);
  }
  return std::make_shared<LinkData>(TYPE_URL, LINK_HTTP, "", "");
}

std::string LinkData::getLinkHref(const std::string& type, const std::string& prefix, const std::string& href,
                                  const std::string& targetID) {
  if (type == TYPE_URL) return prefix + href;
  if (type == TYPE_PAGE) {
    if (href == PAGE_PAGEID) return std::string(LINK_PAGE) + "('" + href + "','" + targetID + "');";
    return std::string(LINK_PAGE) + "('" + href + "');";
  }
  if (type == TYPE_ACTION) return std::string(LINK_ACTION) + "('" + targetID + "');";
  if (type == TYPE_ACTIVITY) return LINK_ACTIVITY;
  return "";
}

std::string LinkData::openAddress() const {
  if (m_type != TYPE_URL || m_href.empty()) return "";
  if (m_prefix == LINK_MAIL) return "mailto:" + m_href;
  return m_prefix + m_href;
}

std::string LinkData::pageDiv() const {
  // A word that is none of these, even an empty one, turns to the next page.
  for (const char* w : {PAGE_FIRST, PAGE_LAST, PAGE_PREV, PAGE_PAGEID, PAGE_CLOSE, POPUP_CLOSE, PAGE_RESET})
    if (m_href == w) return m_href;
  return PAGE_NEXT;
}

std::string LinkData::toString() const {
  if (m_type == TYPE_URL) return m_prefix + m_href;
  if (m_type == TYPE_ACTION) return "액션";
  if (m_type == TYPE_ACTIVITY) return "Activity";
  if (m_type != TYPE_PAGE) return "";
  static const std::pair<const char*, const char*> labels[] = {
      {PAGE_FIRST, "첫페이지"},   {PAGE_LAST, "마지막페이지"},    {PAGE_PREV, "이전페이지"},
      {PAGE_NEXT, "다음페이지"},  {PAGE_PAGEID, "페이지 이동"},   {PAGE_CLOSE, "닫기"},
      {PAGE_RESET, "페이지 초기화"}, {POPUP_CLOSE, "팝업 닫기"}};
  for (const auto& [w, l] : labels)
    if (m_href == w) return l;
  return "";
}

bool LinkData::isSame(const LinkData* a, const LinkData* b) {
  // Two nulls count as the same link; a null and a link do not.
  if (!a || !b) return a == b;
  return a->m_type == b->m_type && a->m_prefix == b->m_prefix && a->m_href == b->m_href && a->m_targetID == b->m_targetID;
}

}  // namespace vela
