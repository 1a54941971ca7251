#include "vela/engine/element/activity/VLExplanationText.h"

#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"

namespace vela {

void VLExplanationText::_srcToHtml() {
  pugi::xml_node node = xml();
  if (!node) return;
  std::string src = _getMySrc();
  const std::string prefix = etcInfo() ? etcInfo()->prefix() : "";
  const std::string sufix = etcInfo() ? etcInfo()->sufix() : "";
  const std::string text = "<div>" + prefix + src + sufix + "</div>";
  if (text.size() > MAX_SOURCE_BYTES) {
    rt::trace("VLExplanationText: the explanation is too large and is not shown");
    return;
  }
  // A guarded parse: no document type, so no declared or external entities; the five XML
  // entities and character references are read.
  rt::XmlParseOptions o;
  o.keepWhitespaceText = true;
  o.strictNamespaces = false;
  o.maxDepth = MAX_DEPTH;
  auto doc = rt::parseXmlDocument(text, nullptr, o);
  if (!doc) return;  // the previous content stays
  node.remove_children();
  node.append_copy(doc->document_element());
}

}  // namespace vela
