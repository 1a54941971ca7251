/*
 * Reads, builds and searches small XML trees on top of pugixml. toXML thins out white space before
 * parsing, and getXMLByNodeName makes a document with a single element. findXMLByNodeName compares
 * names in the form getNodeName gives, which includes the namespace. Nodes returned by the
 * searches point into their document, so the caller must keep that document alive while using
 * them.
 */
#include "vela/common/util/XMLUtil.h"

#include <cstring>
#include <vector>

#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"

namespace vela {

namespace {
bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The default namespace in scope of an element (the nearest xmlns="..."), or empty.
std::string defaultNamespace(pugi::xml_node n) {
  for (; n; n = n.parent()) {
    if (n.type() != pugi::node_element) continue;
    // The nearest declaration decides even when empty: xmlns="" ends the search and cancels an
    // outer namespace.
    if (pugi::xml_attribute a = n.attribute("xmlns")) return a.value();
  }
  return "";
}
}  // namespace

std::string XMLUtil::getNodeName(const pugi::xml_node& element) {
  if (!element) return "";
  std::string name = element.name();
  size_t colon = name.find(':');
  if (colon != std::string::npos && colon > 0) return name;
  std::string uri = defaultNamespace(element);
  // An unprefixed item under xmlns="urn:a" is named "urn:a::item", and findXMLByNodeName matches
  // only that full form. Prefixed names are returned as written.
  if (!uri.empty()) return uri + "::" + name;
  return name;
}

XMLDocPtr XMLUtil::getXMLByNodeName(std::string_view name) {
  auto doc = std::make_shared<pugi::xml_document>();
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t c = name.find(':', start);
    pieces.emplace_back(name.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  if (pieces.size() >= 2 && pieces[0] == ZETO_NAMESPACE) {
    pugi::xml_node e = doc->append_child((std::string(ZETO_NAMESPACE) + ":" + pieces[1]).c_str());
    // The prefix is declared on the element itself, so the new document stands on its own.
    e.append_attribute("xmlns:zeto") = ZETO_URI;
  } else {
    doc->append_child(pieces[0].c_str());
  }
  return doc;
}

std::string XMLUtil::encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // A no-break space is not white space to isWs, so it survives the thinning in toXML.
        if (isWs(c)) out += "&#160;";
        else out += c;
    }
  }
  return out;
}

pugi::xml_node XMLUtil::getXMLByID(const pugi::xml_node& element, std::string_view id) {
  // Pre-order walk along the tree's own links: no recursion, so any depth is safe.
  pugi::xml_node c = element.first_child();
  while (c) {
    if (c.type() == pugi::node_element) {
      pugi::xml_attribute a = c.attribute("id");
      // The first match in document order wins; the starting element's own id is not tested.
      if (a && id == a.value()) return c;
      if (c.first_child()) {
        c = c.first_child();
        continue;
      }
    }
    while (c != element && !c.next_sibling()) c = c.parent();
    // Climbing back to the start means its subtree is done; going on would search its siblings.
    if (c == element) break;
    c = c.next_sibling();
  }
  return {};
}

pugi::xml_node XMLUtil::findXMLByNodeName(const pugi::xml_node& element, std::string_view name) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && getNodeName(c) == name) return c;
  return {};
}

XMLDocPtr XMLUtil::toXML(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (isWs(text[i])) {
      size_t j = i;
      while (j < text.size() && isWs(text[j])) ++j;
      // A run between two tags is dropped, even a single blank as in "<a> </a>". Elsewhere a run
      // goes only if its last character is a line break.
      bool betweenTags = !s.empty() && s.back() == '>' && j < text.size() && text[j] == '<';
      bool endsInBreak = text[j - 1] == '\n' || text[j - 1] == '\r';
      if (!betweenTags && !endsInBreak) s.append(text.substr(i, j - i));
      i = j;
    } else {
      s += text[i++];
    }
  }
  rt::XmlError error;
  auto doc = rt::parseXmlDocument(s, &error);
  if (!doc) {
    rt::trace("XMLUtil.toXML: ", error.message);
    // Callers must test for null; the parser's message goes only to the trace.
    return nullptr;
  }
  return doc;
}

}  // namespace vela
