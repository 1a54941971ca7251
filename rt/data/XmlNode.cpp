/*
 * Wraps pugixml trees in handles that pair a shared document with a raw node pointer, so the
 * document lives as long as a handle to it does. Text enters through parseXmlDocument, which loads
 * it, validates it and strips the document down to its root. Namespaces are not stored with a node
 * but looked up through the xmlns attributes of the node and its ancestors. Copying or moving a
 * node therefore first collects the declarations it relies on, then adds those lacking at the new
 * place. Removed nodes are parked under a holder node of the same document, where handles to them
 * keep working.
 */
#include "rt/data/XmlNode.h"

#include <pugixml.hpp>

#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace rt {

namespace {

// Removed nodes are moved under this top-level node of their document, so that handles to
// them stay valid. The name cannot occur in parsed XML.
const char* const kHolderName = "\x01removed";

// Splits at the first colon: "a:b:c" gives "a" and "b:c", and a name without a colon gets an empty
// prefix.
std::pair<std::string, std::string> splitName(const char* qname) {
  const char* colon = std::strchr(qname, ':');
  if (!colon) return {std::string(), std::string(qname)};
  return {std::string(qname, colon), std::string(colon + 1)};
}

bool isDeclaration(const char* attrName) {
  return std::strcmp(attrName, "xmlns") == 0 || std::strncmp(attrName, "xmlns:", 6) == 0;
}

// The prefix an xmlns attribute declares ("" for the default namespace).
std::string declaredPrefix(const char* attrName) { return attrName[5] == ':' ? std::string(attrName + 6) : ""; }

bool isHolder(const pugi::xml_node& n) {
  return n.type() == pugi::node_element && std::strcmp(n.name(), kHolderName) == 0 &&
         n.parent().type() == pugi::node_document;
}

// The element's parent within the tree proper (null at a root or a removed node).
pugi::xml_node treeParent(const pugi::xml_node& n) {
  // A child of the holder counts as a root here, so parent, sibling, index and namespace queries
  // on a removed node do not reach the holder or the other removed nodes.
  pugi::xml_node p = n.parent();
  if (!p || p.type() != pugi::node_element || isHolder(p)) return {};
  return p;
}

// Resolves a prefix by climbing from n to the nearest element that declares it; an empty prefix
// asks for the default namespace. Nodes such as text start at their parent. nullopt means unbound,
// while an empty string means that an empty xmlns attribute has switched the default namespace
// off.
std::optional<std::string> lookup(pugi::xml_node n, const std::string& prefix) {
  if (prefix == "xml") return std::string(XmlNode::XML_NAMESPACE);
  if (prefix == "xmlns") return std::string(XmlNode::XMLNS_NAMESPACE);
  const std::string attrName = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  if (n && n.type() != pugi::node_element) n = treeParent(n);
  for (; n; n = treeParent(n)) {
    pugi::xml_attribute a = n.attribute(attrName.c_str());
    if (!a) continue;
    if (!prefix.empty() && !*a.value()) return std::nullopt;  // an undeclared prefix
    return std::string(a.value());
  }
  return std::nullopt;
}

// Visits every node of the subtree below root (root excluded), without recursion.
template <class Enter, class Leave>
void walk(const pugi::xml_node& root, Enter enter, Leave leave) {
  // The parent links take the place of a call stack. A childless node is left right after it is
  // entered, any other when the climb from its last child reaches it, so each enter has one
  // matching leave: a holding b, then c gives enter a, enter b, leave b, leave a, enter c, leave
  // c. The callbacks must not relink nodes, as the next step reads the links of cur.
  pugi::xml_node cur = root.first_child();
  while (cur) {
    enter(cur);
    if (cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    leave(cur);
    while (cur != root && !cur.next_sibling()) {
      cur = cur.parent();
      if (cur != root) leave(cur);
    }
    if (cur == root) break;
    cur = cur.next_sibling();
  }
}

// Prefixes used by the names in the subtree of n, n included ("" for unprefixed elements).
std::set<std::string> usedPrefixes(const pugi::xml_node& n) {
  std::set<std::string> used;
  auto add = [&](const pugi::xml_node& e) {
    if (e.type() != pugi::node_element) return;
    used.insert(splitName(e.name()).first);
    for (auto a : e.attributes()) {
      if (isDeclaration(a.name())) continue;
      auto p = splitName(a.name()).first;
      // An unprefixed attribute is in no namespace and needs no declaration, whereas an unprefixed
      // element has recorded "" above.
      if (!p.empty()) used.insert(p);
    }
  };
  add(n);
  walk(n, add, [](const pugi::xml_node&) {});
  // lookup answers this prefix without any declaration.
  used.erase("xml");
  return used;
}

// Declarations that `dst` (a copy of, or the moved, `src`) needs so that its names keep the
// namespaces they had at `srcScope`. Computed before a move, applied after it.
std::vector<std::pair<std::string, std::string>> neededDeclarations(const pugi::xml_node& src) {
  std::vector<std::pair<std::string, std::string>> out;
  if (src.type() != pugi::node_element) return out;
  for (const auto& p : usedPrefixes(src)) {
    std::string attrName = p.empty() ? "xmlns" : "xmlns:" + p;
    if (src.attribute(attrName.c_str())) continue;  // declared on the node itself: travels with it
    auto uri = lookup(src, p);
    if (!uri && !p.empty()) continue;  // unbound in the source: nothing to carry
    // For an element p:x whose parent binds p to "u", this yields the pair p, "u". An absent
    // default namespace is carried too, as a pair of empty strings; without it an unprefixed name
    // would slip into the default namespace of its new place.
    out.emplace_back(p, uri.value_or(""));
  }
  return out;
}

void applyDeclarations(pugi::xml_node dst, const std::vector<std::pair<std::string, std::string>>& decls) {
  for (const auto& [p, uri] : decls) {
    auto now = lookup(dst, p);
    // Skips what already resolves alike at dst. For the default namespace, undeclared and empty
    // count as the same, so an empty xmlns is written only where dst would otherwise inherit a
    // default.
    if (now.value_or("") == uri && (now || p.empty())) continue;
    std::string attrName = p.empty() ? "xmlns" : "xmlns:" + p;
    // neededDeclarations leaves out what the node declares itself, so this does not repeat an
    // attribute.
    dst.append_attribute(attrName.c_str()).set_value(uri.c_str());
  }
}

XmlErrorCode codeFor(pugi::xml_parse_status s) {
  switch (s) {
    case pugi::status_ok: return XmlErrorCode::None;
    case pugi::status_out_of_memory: return XmlErrorCode::OutOfMemory;
    case pugi::status_unrecognized_tag:
    case pugi::status_bad_start_element:
    case pugi::status_bad_attribute: return XmlErrorCode::MalformedElement;
    case pugi::status_bad_pi:
    case pugi::status_bad_doctype: return XmlErrorCode::MalformedDeclaration;
    case pugi::status_bad_comment: return XmlErrorCode::MalformedComment;
    case pugi::status_bad_cdata: return XmlErrorCode::MalformedCData;
    case pugi::status_bad_pcdata: return XmlErrorCode::MalformedText;
    case pugi::status_bad_end_element:
    case pugi::status_end_element_mismatch: return XmlErrorCode::UnterminatedElement;
    case pugi::status_no_document_element: return XmlErrorCode::NoElement;
    default: return XmlErrorCode::Internal;
  }
}

void setError(XmlError* error, XmlErrorCode code, std::string message, std::ptrdiff_t offset) {
  // A negative offset means that no position is known: it is stored, but the message does not
  // mention it. validate reports all its errors that way.
  if (!error) return;
  error->code = code;
  error->offset = offset;
  error->message = std::move(message);
  if (offset >= 0) error->message += " at offset " + std::to_string(offset);
}

bool allWhitespace(const char* s) {
  for (; *s; ++s)
    if (!std::strchr(" \t\r\n", *s)) return false;
  return true;
}

// The well-formedness checks pugixml leaves out: one root, nothing but white space outside
// it, unique attribute names, and (strict) every prefix bound; and the nesting limit.
bool validate(const pugi::xml_document& doc, const XmlParseOptions& options, XmlError* error) {
  // Text outside the root adds 2, so it fails the test for more than one root even with no element
  // present: the bare text "x" gives 2 and is reported as MarkupAfterRoot, not NoElement.
  int roots = 0;
  for (auto n : doc.children()) {
    if (n.type() == pugi::node_element) ++roots;
    else if ((n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !allWhitespace(n.value())) roots += 2;
  }
  if (roots == 0) {
    setError(error, XmlErrorCode::NoElement, "No document element found", -1);
    return false;
  }
  if (roots > 1) {
    setError(error, XmlErrorCode::MarkupAfterRoot, "Markup outside the document element", -1);
    return false;
  }
  std::map<std::string, std::vector<std::string>> scope;  // prefix -> URIs, innermost last
  // Once false, both callbacks do nothing for the rest of the walk. That keeps the first error,
  // and it stops leave from undoing a depth and scope that enter only half updated.
  bool ok = true;
  int depth = 0;
  auto enter = [&](const pugi::xml_node& e) {
    if (!ok || e.type() != pugi::node_element) return;
    // The root is level 1, so a maxDepth of 2 accepts a root with children and refuses
    // grandchildren.
    if (++depth > options.maxDepth) {
      setError(error, XmlErrorCode::TooDeep,
               "Elements nested deeper than " + std::to_string(options.maxDepth) + " levels", -1);
      ok = false;
      return;
    }
    std::unordered_set<std::string> names;
    for (auto a : e.attributes()) {
      if (!names.insert(a.name()).second) {
        setError(error, XmlErrorCode::DuplicateAttribute,
                 std::string("Duplicate attribute \"") + a.name() + "\" on <" + e.name() + ">", -1);
        ok = false;
        return;
      }
      // All declarations of the element enter the scope before any prefix is checked, because an
      // element may use a prefix that it declares itself, even in a later attribute.
      if (isDeclaration(a.name())) scope[declaredPrefix(a.name())].push_back(a.value());
    }
    if (!options.strictNamespaces) return;
    auto bound = [&](const std::string& p) {
      if (p.empty() || p == "xml" || p == "xmlns") return true;
      auto it = scope.find(p);
      // An empty URI on top of the stack marks a prefix undeclared at this level, even if an outer
      // element binds it.
      return it != scope.end() && !it->second.empty() && !it->second.back().empty();
    };
    std::string ep = splitName(e.name()).first;
    if (!bound(ep)) {
      setError(error, XmlErrorCode::UnboundPrefix, "The prefix \"" + ep + "\" of <" + e.name() + "> is not declared", -1);
      ok = false;
      return;
    }
    for (auto a : e.attributes()) {
      if (isDeclaration(a.name())) continue;
      std::string ap = splitName(a.name()).first;
      if (!bound(ap)) {
        setError(error, XmlErrorCode::UnboundPrefix,
                 "The prefix \"" + ap + "\" of attribute \"" + a.name() + "\" is not declared", -1);
        ok = false;
        return;
      }
    }
  };
  auto leave = [&](const pugi::xml_node& e) {
    if (e.type() != pugi::node_element) return;
    --depth;
    for (auto a : e.attributes())
      if (isDeclaration(a.name())) {
        // Takes back what enter pushed, so the outer binding holds again: with p bound to "u" on
        // the root and to "v" on a child, the stack is u, v inside the child and u after it.
        auto& v = scope[declaredPrefix(a.name())];
        if (!v.empty()) v.pop_back();
      }
  };
  // The document node itself is not an element; walk visits every node below it.
  walk(doc, [&](const pugi::xml_node& n) { enter(n); }, [&](const pugi::xml_node& n) { if (ok) leave(n); });
  return ok;
}

// Collects pugixml's output in a string.
struct StringWriter : pugi::xml_writer {
  std::string& out;
  explicit StringWriter(std::string& o) : out(o) {}
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// pugixml's markup of one node and its subtree, unindented.
void printRaw(const pugi::xml_node& n, std::string& out) {
  StringWriter w(out);
  n.print(w, "", pugi::format_raw);
}

// The start tag of element e without its closing ">" or "/>", as pugixml escapes it.
std::string openTag(const pugi::xml_node& e, pugi::xml_document& scratch) {
  // Prints a copy without children so that pugixml does the escaping, then cuts the closing slash
  // and bracket. The copy is removed again so that scratch does not grow with the size of the
  // tree.
  pugi::xml_node shallow = scratch.append_child(e.name());
  for (auto a : e.attributes()) shallow.append_copy(a);
  std::string s;
  printRaw(shallow, s);
  scratch.remove_child(shallow);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "/>") == 0) s.resize(s.size() - 2);
  return s;
}

// Indented markup of the subtree at root, laid out as pugixml's format_indent lays it out
// (an element with a single text child on one line; text in mixed content ends the line's
// indenting), except that the indent stops deepening at maxLevels. Iterative, so any depth
// is safe, and linear in the size of the tree.
std::string printIndented(const pugi::xml_node& root, const std::string& unit, int maxLevels) {
  // What has to come before the next tag: a line break, an indent, both or neither.
  enum : unsigned { kNewline = 1, kIndent = 2 };
  std::string out;
  pugi::xml_document scratch;
  auto indent = [&](int depth) {
    // Without the cap, a chain of n nested elements would need about n squared indent units.
    for (int i = 0, n = std::min(depth, maxLevels); i < n; ++i) out += unit;
  };
  auto isText = [](const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; };
  unsigned flags = kIndent;
  int depth = 0;
  pugi::xml_node node = root;
  for (;;) {
    bool descended = false;
    if (isText(node)) {
      printRaw(node, out);
      // Neither flag is set after text, so the next tag follows it directly. For p holding "hi"
      // and then an empty b, b stays on the line of p, and the end tag of p goes on a new line
      // because b has set both flags again.
      flags = 0;
    } else {
      if (flags & kNewline) out += '\n';
      if (flags & kIndent) indent(depth);
      if (node.type() == pugi::node_element) {
        flags = kNewline | kIndent;
        out += openTag(node, scratch);
        pugi::xml_node first = node.first_child();
        if (!first) {
          out += " />";
        } else if (!first.next_sibling() && isText(first)) {
          out += '>';
          printRaw(first, out);
          out += "</" + std::string(node.name()) + ">";
        } else {
          out += '>';
          node = first;
          ++depth;
          descended = true;
        }
      } else {
        printRaw(node, out);
        flags = kNewline | kIndent;
      }
    }
    if (descended) continue;
    // On to the next node, closing the elements left behind.
    while (node != root && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (flags & kNewline) out += '\n';
      if (flags & kIndent) indent(depth);
      out += "</" + std::string(node.name()) + ">";
      flags = kNewline | kIndent;
    }
    if (node == root) break;
    node = node.next_sibling();
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- XmlAttribute

std::string XmlAttribute::name() const { return m_attr ? pugi::xml_attribute(m_attr).name() : ""; }
std::string XmlAttribute::prefix() const { return splitName(name().c_str()).first; }
std::string XmlAttribute::localName() const { return splitName(name().c_str()).second; }
std::string XmlAttribute::value() const { return m_attr ? pugi::xml_attribute(m_attr).value() : ""; }

std::string XmlAttribute::namespaceURI() const {
  std::string p = prefix();
  // The default namespace does not apply to attributes, so one without a prefix is in no
  // namespace, whatever xmlns says.
  if (p.empty()) return "";
  return lookup(pugi::xml_node(m_owner), p).value_or("");
}

// ---------------------------------------------------------------- XmlNode

pugi::xml_node XmlNode::pn() const { return pugi::xml_node(m_node); }

// The new handle shares m_doc, so n must belong to this document.
XmlNode XmlNode::wrap(const pugi::xml_node& n) const {
  if (!n) return {};
  return XmlNode(m_doc, n.internal_object());
}

std::shared_ptr<pugi::xml_document> parseXmlDocument(std::string_view text, XmlError* error,
                                                     const XmlParseOptions& options) {
  if (error) *error = XmlError{};
  auto doc = std::make_shared<pugi::xml_document>();
  // parse_fragment keeps text outside the root and accepts input without an element. Both then
  // reach validate, which reports them; without the flag pugixml would drop such text silently.
  unsigned flags = pugi::parse_default | pugi::parse_fragment;  // no DOCTYPE, no PIs kept
  if (options.keepWhitespaceText) flags |= pugi::parse_ws_pcdata;
  if (options.keepComments) flags |= pugi::parse_comments;
  // Offsets reported by the parser count from after the byte order mark.
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
  pugi::xml_parse_result r = doc->load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
  if (!r) {
    setError(error, codeFor(r.status), r.description(), r.offset);
    return nullptr;
  }
  if (!validate(*doc, options, error)) return nullptr;
  // Drop what lies outside the root (white space, comments) so the root stands alone.
  pugi::xml_node root = doc->document_element();
  for (pugi::xml_node n = doc->first_child(); n;) {
    // Read before the removal, since n cannot be followed afterwards.
    pugi::xml_node next = n.next_sibling();
    if (n != root) doc->remove_child(n);
    n = next;
  }
  return doc;
}

XmlNode XmlNode::parse(std::string_view text, XmlError* error, const XmlParseOptions& options) {
  auto doc = parseXmlDocument(text, error, options);
  if (!doc) return {};
  pugi::xml_node root = doc->document_element();
  return XmlNode(std::move(doc), root.internal_object());
}

XmlNode XmlNode::createElement(const std::string& name, const std::string& namespaceURI) {
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node e = doc->append_child(name.c_str());
  if (!namespaceURI.empty()) {
    // The URI is bound to the prefix of the name itself: "s:Body" with "u" declares xmlns:s as
    // "u", and plain "Body" declares xmlns as "u".
    std::string p = splitName(name.c_str()).first;
    e.append_attribute(p.empty() ? "xmlns" : ("xmlns:" + p).c_str()).set_value(namespaceURI.c_str());
  }
  return XmlNode(doc, e.internal_object());
}

XmlNode XmlNode::createText(const std::string& text) {
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node t = doc->append_child(pugi::node_pcdata);
  t.set_value(text.c_str());
  return XmlNode(doc, t.internal_object());
}

XmlNodeKind XmlNode::kind() const {
  switch (pn().type()) {
    case pugi::node_element: return XmlNodeKind::Element;
    case pugi::node_pcdata: return XmlNodeKind::Text;
    case pugi::node_cdata: return XmlNodeKind::CData;
    case pugi::node_comment: return XmlNodeKind::Comment;
    case pugi::node_pi:
    case pugi::node_declaration: return XmlNodeKind::ProcessingInstruction;
    default: return XmlNodeKind::Null;
  }
}

std::string XmlNode::name() const { return isElement() ? pn().name() : ""; }
std::string XmlNode::prefix() const { return splitName(name().c_str()).first; }
std::string XmlNode::localName() const { return splitName(name().c_str()).second; }

std::string XmlNode::namespaceURI() const {
  if (!isElement()) return "";
  return lookup(pn(), prefix()).value_or("");
}

// Unlike namespaceURI, keeps an unbound prefix (nullopt) apart from an empty namespace.
std::optional<std::string> XmlNode::lookupNamespaceURI(const std::string& prefix) const {
  if (isNull()) return std::nullopt;
  return lookup(pn(), prefix);
}

std::vector<std::pair<std::string, std::string>> XmlNode::namespaceDeclarations() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!isElement()) return out;
  for (auto a : pn().attributes())
    if (isDeclaration(a.name())) out.emplace_back(declaredPrefix(a.name()), a.value());
  return out;
}

void XmlNode::declareNamespace(const std::string& prefix, const std::string& uri) {
  setAttribute(prefix.empty() ? "xmlns" : "xmlns:" + prefix, uri);
}

std::vector<XmlAttribute> XmlNode::attributes() const {
  std::vector<XmlAttribute> out;
  if (!isElement()) return out;
  for (auto a : pn().attributes()) {
    if (isDeclaration(a.name())) continue;
    XmlAttribute x;
    x.m_doc = m_doc;
    x.m_owner = m_node;
    x.m_attr = a.internal_object();
    out.push_back(std::move(x));
  }
  return out;
}

bool XmlNode::hasAttribute(const std::string& name) const { return attribute(name).has_value(); }

std::optional<std::string> XmlNode::attribute(const std::string& name) const {
  // Declarations are hidden here as in attributes(); namespaceDeclarations lists them.
  // setAttribute does not filter them, which declareNamespace relies on to add or replace one.
  if (!isElement() || isDeclaration(name.c_str())) return std::nullopt;
  pugi::xml_attribute a = pn().attribute(name.c_str());
  if (!a) return std::nullopt;
  return std::string(a.value());
}

std::string XmlNode::attributeOr(const std::string& name, const std::string& fallback) const {
  return attribute(name).value_or(fallback);
}

std::optional<std::string> XmlNode::attributeNS(const std::string& namespaceURI, const std::string& localName) const {
  for (const auto& a : attributes())
    if (a.localName() == localName && a.namespaceURI() == namespaceURI) return a.value();
  return std::nullopt;
}

void XmlNode::setAttribute(const std::string& name, const std::string& value) {
  if (!isElement() || name.empty()) return;
  pugi::xml_attribute a = pn().attribute(name.c_str());
  if (!a) a = pn().append_attribute(name.c_str());
  a.set_value(value.c_str());
}

bool XmlNode::removeAttribute(const std::string& name) {
  if (!isElement()) return false;
  return pn().remove_attribute(name.c_str());
}

XmlNode XmlNode::parent() const {
  if (isNull()) return {};
  return wrap(treeParent(pn()));
}

std::vector<XmlNode> XmlNode::children() const {
  std::vector<XmlNode> out;
  if (!isElement()) return out;
  for (auto c : pn().children()) out.push_back(wrap(c));
  return out;
}

std::vector<XmlNode> XmlNode::elements() const {
  std::vector<XmlNode> out;
  if (!isElement()) return out;
  for (auto c : pn().children())
    if (c.type() == pugi::node_element) out.push_back(wrap(c));
  return out;
}

// Compares the qualified name, prefix included, as written in the markup; elementsNS compares by
// namespace instead.
std::vector<XmlNode> XmlNode::elements(const std::string& name) const {
  std::vector<XmlNode> out;
  if (!isElement()) return out;
  for (auto c : pn().children(name.c_str())) out.push_back(wrap(c));
  return out;
}

std::vector<XmlNode> XmlNode::elementsNS(const std::string& namespaceURI, const std::string& localName) const {
  std::vector<XmlNode> out;
  for (auto& e : elements())
    if (e.localName() == localName && e.namespaceURI() == namespaceURI) out.push_back(e);
  return out;
}

XmlNode XmlNode::firstElement(const std::string& name) const {
  if (!isElement()) return {};
  for (auto c : pn().children())
    if (c.type() == pugi::node_element && (name.empty() || name == c.name())) return wrap(c);
  return {};
}

std::size_t XmlNode::childIndex() const {
  std::size_t i = 0;
  if (isNull() || !treeParent(pn())) return 0;
  // Counts siblings of every kind, so the result is an index into the parent's children(): b after
  // a piece of text has index 1. The time taken grows with the position.
  for (auto s = pn().previous_sibling(); s; s = s.previous_sibling()) ++i;
  return i;
}

XmlNode XmlNode::nextSibling() const {
  if (isNull() || !treeParent(pn())) return {};
  return wrap(pn().next_sibling());
}

XmlNode XmlNode::previousSibling() const {
  if (isNull() || !treeParent(pn())) return {};
  return wrap(pn().previous_sibling());
}

std::string XmlNode::text() const {
  if (isNull()) return "";
  if (!isElement()) return isText() ? pn().value() : "";
  std::string out;
  // Joins text and CDATA at any depth in document order: "x", a child holding "y", then "z" give
  // "xyz".
  walk(pn(), [&](const pugi::xml_node& n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  }, [](const pugi::xml_node&) {});
  return out;
}

void XmlNode::setText(const std::string& text) {
  if (!isElement()) return;
  // The old children go to the holder, so handles to them stay usable. An empty text leaves the
  // element without children instead of adding an empty text node.
  removeChildren();
  if (!text.empty()) appendText(text);
}

// Copies node under this element: where is 0 for last, 1 for first and 2 for ahead of before. The
// original stays in its place; the result is a handle to the copy, or a null one when the request
// is refused.
XmlNode XmlNode::placeCopy(const XmlNode& node, int where, const XmlNode& before) {
  if (!isElement() || node.isNull() || node.kind() == XmlNodeKind::Null) return {};
  // An equal parent also shows that before belongs to this document.
  if (where == 2 && (before.isNull() || before.pn().parent() != pn())) return {};
  // Collected from the original, because a copy in scratch no longer has the ancestors that bind
  // its prefixes.
  auto decls = neededDeclarations(node.pn());
  // Copying an ancestor into its own subtree goes through a detached copy.
  pugi::xml_document scratch;
  pugi::xml_node src = node.pn();
  if (node.m_doc == m_doc) src = scratch.append_copy(src);
  pugi::xml_node placed = where == 0   ? pn().append_copy(src)
                          : where == 1 ? pn().prepend_copy(src)
                                       : pn().insert_copy_before(src, before.pn());
  if (!placed) return {};
  applyDeclarations(placed, decls);
  return wrap(placed);
}

XmlNode XmlNode::appendChild(const XmlNode& node) { return placeCopy(node, 0, {}); }
XmlNode XmlNode::prependChild(const XmlNode& node) { return placeCopy(node, 1, {}); }
XmlNode XmlNode::insertChildBefore(const XmlNode& node, const XmlNode& before) { return placeCopy(node, 2, before); }

XmlNode XmlNode::appendElement(const std::string& name) {
  if (!isElement() || name.empty()) return {};
  return wrap(pn().append_child(name.c_str()));
}

XmlNode XmlNode::appendText(const std::string& text) {
  if (!isElement()) return {};
  pugi::xml_node t = pn().append_child(pugi::node_pcdata);
  t.set_value(text.c_str());
  return wrap(t);
}

bool XmlNode::removeChild(const XmlNode& child) {
  if (!isElement() || child.isNull() || child.m_doc != m_doc || child.pn().parent() != pn()) return false;
  // Under the holder the node loses sight of its former ancestors. A removed p:x whose prefix was
  // bound to "u" further up therefore gets its own xmlns:p, and its namespaceURI() is still "u".
  auto decls = neededDeclarations(child.pn());
  pugi::xml_node holder;
  // A document has one holder, made at the first removal and used again by later ones. What is
  // moved there stays allocated as long as the document.
  for (auto n : m_doc->children())
    if (isHolder(n)) holder = n;
  if (!holder) holder = m_doc->append_child(kHolderName);
  // A move within one document keeps the node object itself, which is why raw pointers in existing
  // handles remain valid.
  pugi::xml_node moved = holder.append_move(child.pn());
  if (!moved) return false;
  applyDeclarations(moved, decls);
  return true;
}

void XmlNode::removeChildren() {
  // children() returns a list of its own, so moving nodes away does not disturb the loop.
  for (auto& c : children()) removeChild(c);
}

XmlNode XmlNode::copy() const {
  if (isNull()) return {};
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node c = doc->append_copy(pn());
  // The copy is the root of a new document, so bindings inherited from ancestors of the original
  // have to be written on it.
  applyDeclarations(c, neededDeclarations(pn()));
  return XmlNode(doc, c.internal_object());
}

std::string XmlNode::toXmlString(bool indent) const {
  if (isNull()) return "";
  // An element is printed from a copy that carries the declarations it inherits, leaving this tree
  // unchanged; the price is one copy of the subtree per call. Other nodes are printed in place.
  XmlNode self = isElement() ? copy() : *this;
  if (indent) return printIndented(self.pn(), "  ", kMaxIndentLevels);
  std::string s;
  printRaw(self.pn(), s);
  return s;
}

}  // namespace rt
