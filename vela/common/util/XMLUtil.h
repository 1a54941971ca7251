#pragma once
// XMLUtil: the content namespace (prefix "zeto"), the element-name rule of the tag factory,
// empty elements by name, and entity escaping of text put into generated markup.
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

#ifndef VELA_ZETO_URI
#define VELA_ZETO_URI "http://parlo.local/vela/"
#endif

namespace vela {

struct XMLNamespace {
  std::string prefix;
  std::string uri;
};

// A document that owns one element (its first child); callers copy the element into their tree.
using XMLDocPtr = std::shared_ptr<pugi::xml_document>;

class XMLUtil {
public:
  static constexpr const char* ZETO_NAMESPACE = "zeto";
  static constexpr const char* ZETO_URI = VELA_ZETO_URI;

  // "prefix:local" when the element's name has a prefix; otherwise the local name, or
  // "URI::local" when a default namespace (declared without a prefix) is in scope.
  static std::string getNodeName(const pugi::xml_node& element);
  // A new empty element: "zeto:x" declares the zeto prefix; any other name keeps its first
  // piece before ":" ("img" gives an empty img element). The element is doc->first_child().
  static XMLDocPtr getXMLByNodeName(std::string_view name);
  // Escapes & < > and both quotes, and writes every white-space character as "&#160;".
  static std::string encode(std::string_view text);

  // Depth-first, document order: the first descendant whose "id" equals id.
  static pugi::xml_node getXMLByID(const pugi::xml_node& element, std::string_view id);
  // The first direct child whose getNodeName equals name.
  static pugi::xml_node findXMLByNodeName(const pugi::xml_node& element, std::string_view name);
  static XMLNamespace getZETONamespace() { return {ZETO_NAMESPACE, ZETO_URI}; }
  // Removes white space between ">" and "<" and every white-space run ending in a line break,
  // then parses through the runtime's guarded XML parse (its checks and nesting limit). A
  // document that is not well formed, or nests too deeply, gives null and a trace line.
  static XMLDocPtr toXML(std::string_view text);
};

}  // namespace vela
