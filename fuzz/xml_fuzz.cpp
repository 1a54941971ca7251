// The guarded XML parses (rt::parseXmlDocument, XmlNode::parse) and a walk of the tree.
#include "fuzz/FuzzTarget.h"
#include "rt/data/XmlNode.h"

#include <pugixml.hpp>

namespace {

void walk(const rt::XmlNode& node, int depth) {
  // The root is depth 0, so nodes at depth 600 are still read and those at 601 are not, which
  // bounds this recursion.
  if (node.isNull() || depth > 600) return;
  (void)node.name();
  (void)node.namespaceURI();
  (void)node.lookupNamespaceURI("");
  for (const auto& a : node.attributes()) {
    (void)a.namespaceURI();
    (void)a.value();
  }
  (void)node.text();
  for (const auto& c : node.children()) walk(c, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s = parlo::fuzz::text(data, size);
  rt::XmlError error;
  if (auto doc = rt::parseXmlDocument(s, &error)) (void)doc->document_element().name();
  rt::XmlParseOptions loose;
  loose.keepWhitespaceText = true;
  loose.keepComments = true;
  loose.strictNamespaces = false;
  // The same text is parsed under the default options and then the loose ones, so both settings
  // meet each input.
  for (const auto& options : {rt::XmlParseOptions{}, loose}) {
    rt::XmlNode root = rt::XmlNode::parse(s, &error, options);
    walk(root, 0);
    // walk accepts a null node itself, but serialising needs this check.
    if (!root.isNull()) (void)root.toXmlString(true);
  }
  return 0;
}
