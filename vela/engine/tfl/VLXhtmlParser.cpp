/*
 * Turns an XHTML node into a text flow and routes clicks on its links. parse starts parseChildren,
 * which makes spans of text nodes and hands elements to parseElement; that picks the reader for
 * the tag, and the readers call parseChildren again for nested content. Each element's style is
 * built on its parent's, so formats pass down the walk. Inline content reaches its paragraph
 * through groupForInline. After parsing, a click goes from the link's listener to clickFromFlow,
 * which finds the page showing the flow and calls the engine's link handler.
 */
#include "vela/engine/tfl/VLXhtmlParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "rt/core/Runtime.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/device/Device.h"
#include "rt/text/CompositionArea.h"
#include "vela/common/action/LinkData.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/format/TextFormatMapping.h"

namespace vela {

namespace {

using rt::FlowElementPtr;
using rt::FlowGroupElement;

// State shared by one whole parse: the handler given to find-word links, and a flag that limits
// the depth message to one per parse.
struct Walk {
  VLXhtmlParser::FindWordHandler findWord;
  bool deepTraced = false;
};

// The local name in lower case (a namespace prefix ignored).
std::string tagOf(const pugi::xml_node& n) {
  // Cuts at the last colon, so "x:P" becomes "p".
  std::string name = n.name();
  std::size_t colon = name.rfind(':');
  if (colon != std::string::npos) name = name.substr(colon + 1);
  return rt::lower(name);
}

// The halfwidth Hangul filler shows as a blank.
std::string fillerToSpace(std::string s) {
  // Each three-byte filler becomes one space, and the search resumes at that space, so runs of
  // fillers are all replaced.
  static const std::string filler = "\xEF\xBE\xA0";  // U+FFA0
  for (std::size_t at = s.find(filler); at != std::string::npos; at = s.find(filler, at)) s.replace(at, 3, " ");
  return s;
}

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The node's own text nodes joined.
std::string ownText(const pugi::xml_node& n) {
  // Text inside child elements is left out; parseRuby relies on this to keep the reading out of
  // the base text.
  std::string s;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (isText(c)) s += c.value();
  return s;
}

bool hasElementChildren(const pugi::xml_node& n) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

// A missing attribute reads as an empty string, so callers treat absent and empty alike.
std::string attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

rt::TextFormat layoutFormatOf(const VLStylePtr& style) { return toTextLayoutFormat(*style->getFormat()); }

void setIdAndClass(rt::FlowElement& e, const pugi::xml_node& n) {
  if (std::string id = attr(n, "id"); !id.empty()) e.setId(id);
  if (std::string cls = attr(n, "class"); !cls.empty()) e.setStyleName(cls);
}

bool isBlockParent(const FlowGroupElement* p) {
  return dynamic_cast<const rt::TextFlow*>(p) || dynamic_cast<const rt::DivElement*>(p);
}

// Inline content goes into a paragraph: a paragraph, group or link takes it directly; the flow
// or a division hands it to its last child when that is a paragraph, else to a new one.
FlowGroupElement* groupForInline(FlowGroupElement* parent) {
  // Loose text that follows a paragraph in the flow therefore continues that paragraph instead of
  // starting a new one.
  if (!isBlockParent(parent)) return parent;
  if (parent->numChildren() > 0)
    if (auto* p = dynamic_cast<rt::ParagraphElement*>(parent->getChildAt(parent->numChildren() - 1).get())) return p;
  auto p = rt::makeElement<rt::ParagraphElement>();
  parent->addChild(p);
  return p.get();
}

// False means the group refused the child; callers then skip the content that would have gone
// below it.
bool addLeaf(FlowGroupElement* parent, const FlowElementPtr& leaf) {
  return groupForInline(parent)->addChild(leaf) != nullptr;
}

void parseChildren(Walk& w, const pugi::xml_node& node, const VLStylePtr& style, FlowGroupElement* parent, int depth);

std::shared_ptr<rt::SpanElement> spanOf(const std::string& text, const rt::TextFormat& f) {
  auto s = rt::makeElement<rt::SpanElement>(text);
  s->setFormat(f);
  return s;
}

// A span of class "classBorder" or "classUnderline": leading spacer, the boxed span, trailing
// spacer and, with a gap above 1, a closing spacer, all in the span's one format.
void parseBoxedSpan(const pugi::xml_node& node, const VLStylePtr& style, rt::TextFormat f, const std::string& text,
                    FlowGroupElement* parent) {
  const std::string type = attr(node, "activity_type");
  const bool minimise = type == VLXhtmlParser::TYPE_SA && attr(node, "minimize") == "y";
  int gap = StrUtil::nteInt(style->getStyle(VLStyle::ST_zetoBoxGap), -1);
  // The gap comes from content and sets how many "%" the spacer repeats, so it is capped.
  gap = std::min(gap, VLXhtmlParser::MAX_BOX_GAP);
  double size = f.fontSize.value_or(rt::TextFormat::defaults().fontSize.value_or(12));
  if (!std::isfinite(size)) size = 12;
  const double s = std::trunc(size);  // the integer part, kept as a double: content may give any size

  // Fully transparent text with no background of its own gets one in the text colour at alpha 0; a
  // background colour or alpha already given is left alone.
  if (f.textAlpha && *f.textAlpha == 0 && !f.backgroundColor && !f.backgroundAlpha) {
    f.backgroundColor = f.color.value_or(rt::TextFormat::defaults().color.value_or(0));
    f.backgroundAlpha = 0;
  }

  // At font size 20.5, s is 20: a negative gap gives "%" at 2.5, or at 10 for a puzzle; gap 3
  // gives "%%%" at 5; gap 0 gives "%" at size 1, or an empty spacer at 20.5 when minimised.
  std::string spacerText = "%";
  double spacerSize = s / 8.0;
  if (gap == 0 && minimise) { spacerText = ""; spacerSize = size; }
  else if (gap == 0) spacerSize = 1;
  else if (gap > 0) { spacerText = std::string(static_cast<std::size_t>(gap), '%'); spacerSize = s / 4.0; }
  else if (type == VLXhtmlParser::TYPE_PZ) spacerSize = s / 2.0;

  rt::TextFormat spacer = f;
  spacer.fontSize = spacerSize;
  rt::TextFormat kept = spacer;  // no break inside the box nor between it and its leading spacer
  kept.breakOpportunity = rt::BreakOpportunity::None;
  rt::TextFormat boxF = f;
  boxF.breakOpportunity = rt::BreakOpportunity::None;

  std::string shown = text;
  if (type == VLXhtmlParser::TYPE_PZ) {
    // A puzzle can show a substitute text, so that its box takes that text's width; the blanks on
    // both sides pad it.
    std::string same = attr(node, "puzzle-same-width");
    shown = " " + (same.empty() ? text : same) + " ";
  } else if (type == VLXhtmlParser::TYPE_SA && minimise) {
    if (gap != 0) shown = " " + text + " ";
  } else if (type == VLXhtmlParser::TYPE_SA) {
    std::string base = attr(node, "contractions");
    if (base.empty()) base = text;
    // The cast matters, since toupper is undefined for negative char values. It works byte by
    // byte, so in the default C locale only ASCII letters change and multi-byte characters stay
    // whole.
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // With "_" as the extra character, "cat" becomes "CAT__" when n is 2 and "_CAT_" when n is 0.
    const std::uint32_t n = VLConfig::extraLenForSA;
    if (n > 0) {
      shown = base;
      for (std::uint32_t i = 0; i < n; ++i) shown += VLConfig::extraCharForSA;
    } else {
      shown = VLConfig::extraCharForSA + base + VLConfig::extraCharForSA;
    }
  }

  // The group is looked up once, so the spacers and the box land side by side in the same
  // paragraph.
  FlowGroupElement* group = groupForInline(parent);
  group->addChild(spanOf(spacerText, kept));
  auto box = spanOf(shown, boxF);
  setIdAndClass(*box, node);
  // The shown text may be padded, upper-cased or substituted, so the type name keeps the original.
  box->setTypeName(text);
  group->addChild(box);
  // With a gap above 1 the trailing spacer stays joined to the box, and the closing spacer below,
  // which keeps the span's own break setting, is where the line may break. With a smaller gap the
  // trailing spacer itself allows the break.
  group->addChild(spanOf(spacerText, gap > 1 ? kept : spacer));
  if (gap > 1) {
    rt::TextFormat closing = f;
    closing.fontSize = 1;
    group->addChild(spanOf("%", closing));
  }
}

void parseSpan(Walk& w, const pugi::xml_node& node, const VLStylePtr& style, const rt::TextFormat& f,
               FlowGroupElement* parent, int depth) {
  // This test comes before the class test, so a boxed class on a span with child elements makes a
  // plain group, not a box.
  if (hasElementChildren(node)) {
    auto g = rt::makeElement<rt::SpanGroupElement>();
    g->setFormat(f);
    setIdAndClass(*g, node);
    if (addLeaf(parent, g)) parseChildren(w, node, style, g.get(), depth);
    return;
  }
  const std::string text = fillerToSpace(ownText(node));
  const std::string cls = attr(node, "class");
  // The whole attribute is compared: a box class listed together with a second class does not make
  // a box.
  if (cls == VLStyle::CLASS_BORDER || cls == VLStyle::CLASS_UNDERLINE) {
    parseBoxedSpan(node, style, f, text, parent);
    return;
  }
  auto s = spanOf(text, f);
  setIdAndClass(*s, node);
  addLeaf(parent, s);
}

// A ruby with one "rt", its own text and a reading is one span holding the base text, the
// reading kept as its type name; any other ruby is read as a span.
void parseRuby(Walk& w, const pugi::xml_node& node, const VLStylePtr& style, const rt::TextFormat& f,
               FlowGroupElement* parent, int depth) {
  int rts = 0;
  pugi::xml_node rtNode;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && tagOf(c) == "rt") { ++rts; rtNode = c; }
  const std::string base = ownText(node);
  const std::string reading = rts == 1 ? ownText(rtNode) : std::string();
  // Without exactly one reading and some base text there is nothing to pair, so the node goes
  // through parseSpan like any other span.
  if (rts != 1 || base.empty() || reading.empty()) {
    parseSpan(w, node, style, f, parent, depth);
    return;
  }
  rt::TextFormat rf = f;
  // Keeps the base text on one line, so that one reading belongs to one unbroken piece.
  rf.breakOpportunity = rt::BreakOpportunity::None;
  auto s = spanOf(base, rf);
  std::string id = attr(node, "id");
  // The span gets an id even when the content gives none.
  s->setId(id.empty() ? StrUtil::getUnic() : id);
  s->setStyleName(VLStyle::CLASS_RUBY);
  s->setTypeName(reading);
  addLeaf(parent, s);
}

void setCursor(const char* name) {
  // Does nothing when no runtime or no device service exists.
  if (rt::Runtime* r = rt::Runtime::currentOrNull())
    if (auto* d = r->service<rt::Device>()) d->setCursor(name);
}

void parseLink(Walk& w, const pugi::xml_node& node, const VLStylePtr& style, const rt::TextFormat& f,
               FlowGroupElement* parent, int depth) {
  auto link = rt::makeElement<rt::LinkElement>();
  link->setHref(attr(node, "href"));
  link->setTarget(attr(node, "target"));
  setIdAndClass(*link, node);
  link->setFormat(f);
  if (!addLeaf(parent, link)) return;  // a link inside a link is dropped with its content
  parseChildren(w, node, style, link.get(), depth);
  // The link holds these listeners, so a strong pointer captured in them would keep the link alive
  // through itself.
  std::weak_ptr<rt::LinkElement> weak = link;
  if (attr(node, "activity_type") == VLXhtmlParser::TYPE_FW) {
    // Replaces any class that setIdAndClass took from the content. The handler is copied into the
    // listener because the Walk ends with the parse; with an empty handler the click does nothing.
    link->setStyleName(VLXhtmlParser::CLASS_FIND_WORD);
    link->addEventListener(rt::FlowElementMouseEvent::CLICK, [weak, handler = w.findWord](rt::Event& e) {
      e.preventDefault();  // never navigates
      auto l = weak.lock();
      if (l && handler) handler(*l, static_cast<rt::FlowElementMouseEvent&>(e));
    }).release();
    return;
  }
  link->addEventListener(rt::FlowElementMouseEvent::ROLL_OVER, [](rt::Event&) { setCursor(rt::Device::CURSOR_HAND); });
  link->addEventListener(rt::FlowElementMouseEvent::ROLL_OUT, [](rt::Event&) { setCursor(rt::Device::CURSOR_AUTO); });
  link->addEventListener(rt::FlowElementMouseEvent::CLICK, [weak](rt::Event& e) {
    // The layout's own navigation never sees a content address: the engine's link handler
    // decides what the link may do.
    e.preventDefault();
    auto l = weak.lock();
    if (!l) return;
    // The flow is looked up at the click, not at parse time, so a link since taken out of its flow
    // does nothing.
    if (rt::TextFlow* flow = l->getTextFlow()) VLXhtmlParser::clickFromFlow(*LinkData::parse(l->href()), *flow);
  }).release();
}

void parseElement(Walk& w, const pugi::xml_node& node, const VLStylePtr& style, FlowGroupElement* parent,
                  int depth) {
  const std::string tag = tagOf(node);
  const bool block = tag == "div" || tag == "blockquote";
  // Matches "p" and "h1" to "h6"; headings become ordinary paragraphs, and any difference in look
  // comes from the style.
  const bool para = tag == "p" || (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6');
  if (block || para) {
    // Only the flow or a division can hold a block. A "p" inside a "p", a link or a span group is
    // dropped with its content and leaves a trace.
    if (!isBlockParent(parent)) {
      rt::trace(VLXhtmlParser::NOT_ALLOWED);
      return;
    }
    FlowElementPtr e;
    if (block) e = rt::makeElement<rt::DivElement>();
    else e = rt::makeElement<rt::ParagraphElement>();
    e->setFormat(layoutFormatOf(style));
    if (std::string id = attr(node, "id"); !id.empty()) e->setId(id);
    if (block)
      if (std::string cls = attr(node, "class"); !cls.empty()) e->setStyleName(cls);
    parent->addChild(e);
    // The cast holds because both kinds made above are group elements.
    parseChildren(w, node, style, static_cast<FlowGroupElement*>(e.get()), depth);
    return;
  }
  if (tag == "span" || tag == "sup" || tag == "sub") {
    rt::TextFormat f = layoutFormatOf(style);
    if (tag == "sub") f.baselineShift = rt::BaselineShift::subscript();
    if (tag == "sup") f.baselineShift = rt::BaselineShift::superscript();
    parseSpan(w, node, style, f, parent, depth);
  } else if (tag == "a") {
    parseLink(w, node, style, layoutFormatOf(style), parent, depth);
  } else if (tag == "ruby") {
    parseRuby(w, node, style, layoutFormatOf(style), parent, depth);
  } else if (tag == "br") {
    addLeaf(parent, rt::makeElement<rt::BreakElement>());
  }
  // "hr", lists, tables, images, "pre" and unknown tags: nothing, their content included.
}

void parseChildren(Walk& w, const pugi::xml_node& node, const VLStylePtr& style, FlowGroupElement* parent,
                   int depth) {
  // Bounds the recursion, since content decides the nesting. parse starts at 0 and each element
  // adds 1; an element at MAX_DEPTH is still made, but its children are not read.
  if (depth >= VLXhtmlParser::MAX_DEPTH) {
    if (!w.deepTraced) rt::trace("VLXhtmlParser: content nested too deeply is dropped");
    w.deepTraced = true;
    return;
  }
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (isText(c)) {
      // A text node has the format of a style of its own below its element's; when the
      // element's style holds only inheritable properties, that is the element's format.
      auto s = spanOf(fillerToSpace(c.value()),
                      layoutFormatOf(style->ownsOnlyInheritable() ? style : VLStyle::parseString("", style)));
      addLeaf(parent, s);
    } else if (c.type() == pugi::node_element) {
      // The child's own declarations are read on top of the parent's style, which is how inherited
      // properties reach it. Comments and other node kinds match neither branch and are skipped.
      parseElement(w, c, VLStyle::parseString(c.attribute("style").value(), style), parent, depth + 1);
    }
  }
}

}  // namespace

rt::TextFlowPtr VLXhtmlParser::parse(const pugi::xml_node& node, const VLStylePtr& style, FindWordHandler findWord) {
  auto flow = rt::makeElement<rt::TextFlow>();
  Walk w{std::move(findWord)};
  // The node's own tag and style attribute are not read, only its children, so the caller passes
  // the node's style here; null stands for an empty style.
  VLStylePtr parent = style ? style : std::make_shared<VLStyle>();
  parseChildren(w, node, parent, flow.get(), 0);
  return flow;
}

VLPage* VLXhtmlParser::pageOf(const rt::TextFlow& flow) {
  // A flow without an area or container is shown nowhere and gives null; otherwise the nearest
  // page above the container wins.
  rt::CompositionArea* area = flow.area();
  std::shared_ptr<rt::DisplayObjectContainer> container = area ? area->container() : nullptr;
  for (rt::DisplayObject* d = container.get(); d; d = d->parent())
    if (auto* page = dynamic_cast<VLPage*>(d)) return page;
  return nullptr;
}

void VLXhtmlParser::clickFromFlow(const LinkData& link, const rt::TextFlow& flow) {
  // The handler needs the page the link was clicked on, so without a page the link is traced and
  // dropped before the handler is asked.
  VLPage* page = pageOf(flow);
  if (!page) {
    rt::trace("link: the flow is shown in no page; the ", link.type(), " link is not followed");
    return;
  }
  if (VLPageHost::clickLink) VLPageHost::clickLink(link, page);
  else rt::trace("link: no link handler; the ", link.type(), " link is not followed");
}

}  // namespace vela
