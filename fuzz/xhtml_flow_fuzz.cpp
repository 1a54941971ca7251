// Rich text of content pages: the XHTML of an element through the guarded XML parse into a
// text flow (VLXhtmlParser), then composed at a narrow width so that boxed spans, ruby,
// links and breaks are laid out too. Input: the element's style, then (after a newline) its
// XHTML, which is wrapped in a "div" that declares the content namespace.
#include <functional>

#include "fuzz/FuzzTarget.h"
#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/display/Sprite.h"
#include "rt/fonts/FontRegistry.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextLine.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/tfl/VLXhtmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (rt::setTraceEnabled(false), true);
  (void)quiet;
  static rt::Runtime runtime;
  static const bool fonts = [] {
    auto& reg = rt::FontRegistry::instance();
    reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    return true;
  }();
  (void)fonts;
  const auto [styleText, xhtml] = parlo::fuzz::split(parlo::fuzz::text(data, size));
  auto doc = vela::XMLUtil::toXML("<div xmlns:zeto=\"" + std::string(vela::XMLUtil::ZETO_URI) + "\">" + xhtml + "</div>");
  if (!doc) return 0;
  auto style = vela::VLStyle::parseString(styleText);
  auto flow = vela::VLXhtmlParser::parse(doc->first_child(), style);
  (void)flow->getText();
  (void)flow->getElementsByStyleName(vela::VLStyle::CLASS_BORDER);
  // Composition is the layout's own concern (its own tests and targets); here it runs for text
  // of page-like sizes, so that the boxes, spacers and ruby built above get laid out.
  std::function<bool(const rt::FlowElement&)> pageSized = [&](const rt::FlowElement& e) {
    if (double fs = e.format().fontSize.value_or(12); !(fs >= 0 && fs <= 500)) return false;
    if (auto* g = dynamic_cast<const rt::FlowGroupElement*>(&e))
      for (const auto& c : g->children())
        if (!pageSized(*c)) return false;
    return true;
  };
  if (flow->textLength() < 4000 && pageSized(*flow)) {
    auto layer = rt::make<rt::Sprite>();
    flow->setArea(std::make_shared<rt::CompositionArea>(layer, 120, rt::CompositionArea::UNLIMITED));
    flow->compose();
    for (int i = 0; i < flow->numLines(); ++i) (void)flow->getLineAt(i)->atomCount();
  }
  return 0;
}
