#pragma once
// VLXhtmlParser: turns the XHTML children of a content element into a rich-text flow:
// divisions, paragraphs, spans, inline groups, links, ruby spans and breaks, with the boxed
// spans ("classBorder", "classUnderline") that answer boxes and underlines are drawn over and
// the invisible spacer spans around them. Unknown tags are dropped with their content.
#include <functional>
#include <pugixml.hpp>

#include "rt/text/TextFlow.h"
#include "vela/engine/VLStyle.h"

namespace vela {

class LinkData;
class VLPage;

class VLXhtmlParser {
public:
  // Style name of find-the-word links; activity types read from "activity_type".
  static constexpr const char* CLASS_FIND_WORD = "fw";
  static constexpr const char* TYPE_SA = "sa";
  static constexpr const char* TYPE_PZ = "pz";
  static constexpr const char* TYPE_FW = "fw";
  // The gap of a boxed span ("-zeto-box-gap", in spacer characters) comes from content; it is
  // capped so that a huge value cannot build a huge spacer.
  static constexpr int MAX_BOX_GAP = 64;
  // Elements nested deeper than this below the element node are dropped with their content.
  static constexpr int MAX_DEPTH = 64;
  // The diagnostic of a block met inside inline content ("not allowed").
  static constexpr const char* NOT_ALLOWED = "허용되지 않음";

  // A tap on a find-the-word link (the question text's handler).
  using FindWordHandler = std::function<void(rt::LinkElement& link, rt::FlowElementMouseEvent& e)>;

  // A new flow made from the children of node, each child's style parsed with style as its
  // parent. Ordinary links run through the engine's link executor (VLPageHost::clickLink)
  // with the page that shows the flow, and only inside a page;
  // find-the-word links go to findWord. The caller sets the flow's own format.
  static rt::TextFlowPtr parse(const pugi::xml_node& node, const VLStylePtr& style,
                               FindWordHandler findWord = nullptr);

  // The page that shows a composed flow: the first page met walking up the display parents
  // from its composition area's container (the container included); null without one.
  static VLPage* pageOf(const rt::TextFlow& flow);
  // A link clicked in a flow: handed to the link executor with the flow's page; nothing
  // happens for a flow shown in no page.
  static void clickFromFlow(const LinkData& link, const rt::TextFlow& flow);

  VLXhtmlParser() = delete;
};

}  // namespace vela
