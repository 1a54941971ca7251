#pragma once
// XML documents on pugixml, with namespaces resolved by the prefix declarations in scope.
//
// An XmlNode is a handle: it keeps its document alive, so handles stay valid for as long as
// they are held, also after the node was removed from its parent (a removed node can still
// be read and appended elsewhere). Appending a node copies it, and carries along the
// namespace declarations that its names need.
//
// Parsing never throws: a document that is not well-formed gives a null node and an
// XmlError (message, code, byte offset). DOCTYPE declarations are skipped unread, so no
// custom entity is ever defined or expanded; only the five predefined entities and
// character references are decoded. Elements nested deeper than XmlParseOptions::maxDepth are
// refused (TooDeep), so that every walk of a parsed tree stays cheap.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

namespace rt {

enum class XmlErrorCode : int {
  None = 0,
  NoElement = 1,            // empty input or no root element
  MalformedElement = 2,     // start tag, attribute or unrecognised markup
  UnterminatedElement = 3,  // end tag missing or not matching
  MalformedText = 4,
  MalformedComment = 5,
  MalformedCData = 6,
  MalformedDeclaration = 7,  // processing instruction, XML declaration, DOCTYPE
  MarkupAfterRoot = 8,       // a second root element or text outside the root
  DuplicateAttribute = 9,
  UnboundPrefix = 10,        // a prefix with no declaration in scope
  OutOfMemory = 11,
  Internal = 12,
  TooDeep = 13,             // elements nested deeper than the limit
};

struct XmlError {
  std::string message;
  XmlErrorCode code = XmlErrorCode::None;
  std::ptrdiff_t offset = -1;  // byte offset in the input, when known
  int codeValue() const { return static_cast<int>(code); }
};

struct XmlParseOptions {
  bool keepWhitespaceText = false;  // whitespace-only text nodes are dropped by default
  bool keepComments = false;
  bool strictNamespaces = true;     // an unbound prefix is a parse error
  int maxDepth = 512;               // elements nested deeper than this are refused
};

enum class XmlNodeKind { Null, Element, Text, CData, Comment, ProcessingInstruction };

class XmlNode;

// The guarded parse of XML text: the checks and limits of XmlNode::parse, giving a pugixml
// document that holds the root element alone (for code that works on pugixml's tree). Null
// and *error on failure.
std::shared_ptr<pugi::xml_document> parseXmlDocument(std::string_view text, XmlError* error = nullptr,
                                                     const XmlParseOptions& options = {});

class XmlAttribute {
public:
  std::string name() const;  // as written, with its prefix
  std::string prefix() const;
  std::string localName() const;
  // Unprefixed attributes are in no namespace; "xml:" is the XML namespace.
  std::string namespaceURI() const;
  std::string value() const;

private:
  friend class XmlNode;
  std::shared_ptr<pugi::xml_document> m_doc;
  pugi::xml_node_struct* m_owner = nullptr;
  pugi::xml_attribute_struct* m_attr = nullptr;
};

class XmlNode {
public:
  static constexpr const char* XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";
  static constexpr const char* XMLNS_NAMESPACE = "http://www.w3.org/2000/xmlns/";

  XmlNode() = default;  // the null node

  // Parses a document; on failure the result is null and *error says why.
  static XmlNode parse(std::string_view text, XmlError* error = nullptr, const XmlParseOptions& options = {});
  // A new, parentless element. With a prefix and a URI, the element declares that prefix.
  static XmlNode createElement(const std::string& name, const std::string& namespaceURI = {});
  static XmlNode createText(const std::string& text);

  bool isNull() const { return m_node == nullptr; }
  explicit operator bool() const { return !isNull(); }
  bool operator==(const XmlNode& o) const { return m_node == o.m_node; }
  bool operator!=(const XmlNode& o) const { return m_node != o.m_node; }

  XmlNodeKind kind() const;
  bool isElement() const { return kind() == XmlNodeKind::Element; }
  bool isText() const { auto k = kind(); return k == XmlNodeKind::Text || k == XmlNodeKind::CData; }

  // --- names
  std::string name() const;  // qualified name as written ("zeto:page"); empty for non-elements
  std::string prefix() const;
  std::string localName() const;
  std::string namespaceURI() const;  // of the element's prefix (or the default namespace)
  // The URI bound to a prefix ("" = the default namespace) by this element or its
  // ancestors; nullopt when the prefix is not declared.
  std::optional<std::string> lookupNamespaceURI(const std::string& prefix) const;
  // Declarations made on this element, in document order: (prefix, URI); prefix "" for xmlns.
  std::vector<std::pair<std::string, std::string>> namespaceDeclarations() const;
  void declareNamespace(const std::string& prefix, const std::string& uri);

  // --- attributes (namespace declarations are not attributes)
  std::vector<XmlAttribute> attributes() const;
  bool hasAttribute(const std::string& name) const;
  std::optional<std::string> attribute(const std::string& name) const;
  std::string attributeOr(const std::string& name, const std::string& fallback = {}) const;
  std::optional<std::string> attributeNS(const std::string& namespaceURI, const std::string& localName) const;
  void setAttribute(const std::string& name, const std::string& value);
  bool removeAttribute(const std::string& name);

  // --- tree
  XmlNode parent() const;  // null for a root or a removed node
  std::vector<XmlNode> children() const;  // every child node in document order
  std::vector<XmlNode> elements() const;  // child elements in document order
  std::vector<XmlNode> elements(const std::string& name) const;  // by qualified name
  std::vector<XmlNode> elementsNS(const std::string& namespaceURI, const std::string& localName) const;
  XmlNode firstElement(const std::string& name = {}) const;
  std::size_t childIndex() const;  // position among the parent's children
  XmlNode nextSibling() const;
  XmlNode previousSibling() const;

  // Text of this node: a text node's value, or all descendant text of an element.
  std::string text() const;
  // Replaces an element's children by one text node (none for an empty text).
  void setText(const std::string& text);

  // Appends a copy of node (from any document) and returns the copy.
  XmlNode appendChild(const XmlNode& node);
  XmlNode prependChild(const XmlNode& node);
  XmlNode insertChildBefore(const XmlNode& node, const XmlNode& before);
  XmlNode appendElement(const std::string& name);
  XmlNode appendText(const std::string& text);
  // Detaches child from this element; its handles stay valid. False when it is not a child.
  bool removeChild(const XmlNode& child);
  void removeChildren();
  // A deep copy in a document of its own, with the declarations its names need.
  XmlNode copy() const;

  // Markup of this node; indent gives one child per line, indented by two spaces a level up to
  // kMaxIndentLevels (deeper levels keep that indent, so the text grows linearly with the
  // tree). No XML declaration.
  static constexpr int kMaxIndentLevels = 64;
  std::string toXmlString(bool indent = false) const;

private:
  XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node_struct* node)
      : m_doc(std::move(doc)), m_node(node) {}
  pugi::xml_node pn() const;
  XmlNode wrap(const pugi::xml_node& n) const;
  XmlNode placeCopy(const XmlNode& node, int where, const XmlNode& before);

  std::shared_ptr<pugi::xml_document> m_doc;
  pugi::xml_node_struct* m_node = nullptr;
};

}  // namespace rt
