// XML: namespaces in scope, document order, building and removing, and refusing bad input.
#include <pugixml.hpp>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "rt/data/XmlNode.h"
#include "tests/support/TestSupport.h"

namespace {

// A failed parse is recorded with its message but does not end the test, so the caller then goes
// on with a null node.
rt::XmlNode parseOk(const std::string& text, const rt::XmlParseOptions& options = {}) {
  rt::XmlError err;
  rt::XmlNode root = rt::XmlNode::parse(text, &err, options);
  EXPECT_FALSE(root.isNull()) << err.message;
  return root;
}

// The prefix zeto is bound on the root and bound again on the button, and the div cancels the
// default namespace for itself and its span. The blanks between the tags make no nodes with the
// default options.
const char* kNested = R"(<zeto:book xmlns:zeto="http://c.example/vela/" xmlns="http://h.example/">
  <zeto:page id="p1" zeto:kind="base">
    <img src="a.png"/>
    <zeto:button xmlns:zeto="http://other.example/" label="x"/>
    <div xmlns=""><span>t</span></div>
  </zeto:page>
</zeto:book>)";

TEST(Xml, NamesResolveByTheDeclarationsInScope) {
  rt::XmlNode book = parseOk(kNested);
  rt::XmlNode page = book.firstElement("zeto:page");
  ASSERT_TRUE(page);
  auto kids = page.elements();
  ASSERT_EQ(kids.size(), 3u);
  // With no name given, this takes the first child element of the div.
  rt::XmlNode span = kids[2].firstElement();
  struct Case { const char* what; rt::XmlNode node; const char* name; const char* prefix; const char* local; const char* uri; };
  const Case cases[] = {
      {"root", book, "zeto:book", "zeto", "book", "http://c.example/vela/"},
      {"prefixed child", page, "zeto:page", "zeto", "page", "http://c.example/vela/"},
      {"default namespace", kids[0], "img", "", "img", "http://h.example/"},
      {"prefix redeclared", kids[1], "zeto:button", "zeto", "button", "http://other.example/"},
      {"default undeclared", kids[2], "div", "", "div", ""},
      {"inherits the undeclaration", span, "span", "", "span", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.node.name(), c.name);
    EXPECT_EQ(c.node.prefix(), c.prefix);
    EXPECT_EQ(c.node.localName(), c.local);
    EXPECT_EQ(c.node.namespaceURI(), c.uri);
  }
  EXPECT_EQ(page.lookupNamespaceURI("zeto"), "http://c.example/vela/");
  // The search starts at the node itself and moves outwards, so the button's own declaration wins
  // over the root's.
  EXPECT_EQ(kids[1].lookupNamespaceURI("zeto"), "http://other.example/");
  // No value means the prefix is not bound, which differs from the empty string of a node in no
  // namespace.
  EXPECT_EQ(page.lookupNamespaceURI("nope"), std::nullopt);
  // The prefix xml is bound in every document without a declaration.
  EXPECT_EQ(page.lookupNamespaceURI("xml"), rt::XmlNode::XML_NAMESPACE);
  EXPECT_EQ(book.elementsNS("http://c.example/vela/", "page").size(), 1u);
  EXPECT_TRUE(kids[1].elementsNS("http://c.example/vela/", "button").empty());

  // Attributes in document order, declarations left out; prefixed attributes have a namespace.
  auto attrs = page.attributes();
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0].name(), "id");
  // A default namespace applies to elements only; an attribute without a prefix is in none.
  EXPECT_EQ(attrs[0].namespaceURI(), "");
  EXPECT_EQ(attrs[1].localName(), "kind");
  EXPECT_EQ(attrs[1].namespaceURI(), "http://c.example/vela/");
  EXPECT_EQ(page.attributeNS("http://c.example/vela/", "kind"), "base");
  EXPECT_FALSE(book.hasAttribute("xmlns"));
  // The prefixed and the default declaration on the root are listed here, apart from the ordinary
  // attributes.
  EXPECT_EQ(book.namespaceDeclarations().size(), 2u);
}

TEST(Xml, ChildrenAndTextInDocumentOrder) {
  rt::XmlNode p = parseOk("<p>one <b>two</b> three<![CDATA[ <four> ]]>&amp;&#x41;</p>");
  auto kids = p.children();
  ASSERT_EQ(kids.size(), 5u);  // text, b, text, CDATA, text
  EXPECT_TRUE(kids[0].isText());
  EXPECT_EQ(kids[1].name(), "b");
  EXPECT_EQ(kids[3].kind(), rt::XmlNodeKind::CData);
  // Text is joined from all descendants, CDATA included, with nothing put between the pieces;
  // &amp; and &#x41; are read as & and A.
  EXPECT_EQ(p.text(), "one two three <four> &A");

  // White-space-only text is dropped unless asked for.
  EXPECT_EQ(parseOk("<a> <b/> </a>").children().size(), 1u);
  rt::XmlParseOptions keep;
  keep.keepWhitespaceText = true;
  // The blanks on both sides of b now count: text, b, text.
  EXPECT_EQ(parseOk("<a> <b/> </a>", keep).children().size(), 3u);
  // A byte-order mark is allowed.
  EXPECT_EQ(parseOk("\xEF\xBB\xBF<root/>").name(), "root");
}

TEST(Xml, RemovedChildrenStayUsableAndKeepTheirNamespaces) {
  rt::XmlNode book = parseOk(kNested);
  rt::XmlNode page = book.firstElement("zeto:page");
  rt::XmlNode button = page.elements()[1];
  // Both handles are taken before the removal, because the positions in the list shift afterwards.
  rt::XmlNode img = page.elements()[0];
  ASSERT_TRUE(page.removeChild(img));
  EXPECT_FALSE(page.removeChild(img));  // no longer a child
  EXPECT_EQ(page.elements().size(), 2u);
  // The button has moved up to position 0 and is still equal to the handle taken earlier, so
  // handles follow the node and not its position.
  EXPECT_EQ(page.elements()[0], button);
  EXPECT_TRUE(img.parent().isNull());
  // The default namespace was declared on the root, not on img, so the removed node has to keep
  // that binding without its old ancestors.
  EXPECT_EQ(img.namespaceURI(), "http://h.example/");  // still in the namespace it had
  EXPECT_EQ(img.attributeOr("src"), "a.png");
  EXPECT_EQ(book.toXmlString().find("a.png"), std::string::npos);

  // Appending copies, carrying the declarations the names need.
  rt::XmlNode other = rt::XmlNode::createElement("holder");
  // The prefix of page is declared on book, which is not copied, so the copy needs a declaration
  // of its own. Its first element is the button, as img was removed above.
  rt::XmlNode copied = other.appendChild(page);
  EXPECT_EQ(copied.namespaceURI(), "http://c.example/vela/");
  EXPECT_EQ(copied.elements()[0].namespaceURI(), "http://other.example/");
  EXPECT_EQ(copied.attributes()[1].namespaceURI(), "http://c.example/vela/");
  EXPECT_EQ(page.parent(), book);  // the source stays where it was
  rt::XmlError err;
  // Parsing the markup again with strict namespaces shows that the declarations are written out
  // and not just remembered in the tree.
  rt::XmlNode reparsed = rt::XmlNode::parse(other.toXmlString(), &err);
  ASSERT_TRUE(reparsed) << err.message << "\n" << other.toXmlString();
  EXPECT_EQ(reparsed.firstElement().namespaceURI(), "http://c.example/vela/");

  // A node copied into its own subtree.
  rt::XmlNode inner = page.appendChild(book);
  EXPECT_EQ(inner.name(), "zeto:book");
  EXPECT_EQ(inner.firstElement("zeto:page").elements().size(), 2u);
}

TEST(Xml, BuildingElementsAndSerialising) {
  // Giving a URI with a prefixed name also adds the declaration, which is why xmlns:zeto stands
  // before id in the markup below.
  rt::XmlNode page = rt::XmlNode::createElement("zeto:page", "http://c.example/vela/");
  EXPECT_EQ(page.namespaceURI(), "http://c.example/vela/");
  page.setAttribute("id", "a\"<&>");
  rt::XmlNode img = page.appendElement("img");
  img.setAttribute("src", "x.png");
  page.appendText("1 < 2 & 3");
  page.prependChild(rt::XmlNode::createText("first"));
  // Uses the img handle as the place to insert, so the children become: first, br, img, text.
  page.insertChildBefore(rt::XmlNode::createElement("br"), img);
  EXPECT_EQ(page.toXmlString(),
            "<zeto:page xmlns:zeto=\"http://c.example/vela/\" id=\"a&quot;&lt;&amp;>\">first<br/><img "
            "src=\"x.png\"/>1 &lt; 2 &amp; 3</zeto:page>");
  rt::XmlNode back = parseOk(page.toXmlString());
  EXPECT_EQ(back.attributeOr("id"), "a\"<&>");
  EXPECT_EQ(back.text(), "first1 < 2 & 3");
  // The index counts text nodes as well: the text is 0, br is 1 and img is 2, although img is only
  // the second element.
  EXPECT_EQ(back.elements()[1].childIndex(), 2u);
  // Replaces all four children, elements included, with a single text node.
  page.setText("only");
  EXPECT_EQ(page.children().size(), 1u);
  EXPECT_TRUE(page.removeAttribute("id"));
  EXPECT_EQ(page.toXmlString(), "<zeto:page xmlns:zeto=\"http://c.example/vela/\">only</zeto:page>");
}

struct BadCase {
  const char* what;
  const char* text;
  rt::XmlErrorCode code;
};

// Each row has one kind of fault, so the code can be matched exactly. The row with the prefix out
// of scope shows that a declaration ends with its element: q is bound on b but not on the sibling
// after it.
TEST(Xml, BadDocumentsReportMessageAndCode) {
  const BadCase cases[] = {
      {"empty", "", rt::XmlErrorCode::NoElement},
      {"only blanks", "  \n", rt::XmlErrorCode::NoElement},
      {"unclosed", "<a><b></a>", rt::XmlErrorCode::UnterminatedElement},
      {"open at end", "<a><b/>", rt::XmlErrorCode::UnterminatedElement},
      {"broken tag", "<a", rt::XmlErrorCode::MalformedElement},
      {"bad attribute", "<a b=1/>", rt::XmlErrorCode::MalformedElement},
      {"two roots", "<a/><b/>", rt::XmlErrorCode::MarkupAfterRoot},
      {"text after root", "<a/>junk", rt::XmlErrorCode::MarkupAfterRoot},
      {"duplicate attribute", "<a x='1' x='2'/>", rt::XmlErrorCode::DuplicateAttribute},
      {"unbound element prefix", "<zeto:page/>", rt::XmlErrorCode::UnboundPrefix},
      {"unbound attribute prefix", "<a q:x='1'/>", rt::XmlErrorCode::UnboundPrefix},
      {"prefix out of scope", "<a><b xmlns:q='u'/><q:c/></a>", rt::XmlErrorCode::UnboundPrefix},
      {"bad comment", "<a><!-- x </a>", rt::XmlErrorCode::MalformedComment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each row, so a code left over from the row before cannot pass.
    rt::XmlError err;
    rt::XmlNode root = rt::XmlNode::parse(c.text, &err);
    EXPECT_TRUE(root.isNull());
    EXPECT_EQ(err.code, c.code) << err.message;
    EXPECT_FALSE(err.message.empty());
  }
  rt::XmlParseOptions lax;
  // Without strict namespaces an unbound prefix is accepted, and the element is then in no
  // namespace. The error argument may be null.
  lax.strictNamespaces = false;
  rt::XmlNode lenient = rt::XmlNode::parse("<zeto:page/>", nullptr, lax);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient.namespaceURI(), "");
}

TEST(Xml, DoctypeAndCustomEntitiesAreNotHonoured) {
  // Nine entities each refer ten times to the one before, so expanding lol9 would give 10^9 copies
  // of \"lol\", about 3 GB of text.
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
    // The first level refers to plain lol, which has no number; level 2 refers to lol1, and so on.
    for (int j = 0; j < 10; ++j) bomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    bomb += "\">\n";
  }
  // One reference stands in an attribute and one in text, as the two are read separately; ext
  // names a file that must not be opened.
  bomb += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n<lolz a=\"&lol9;\">&lol9;&ext;</lolz>";
  auto start = std::chrono::steady_clock::now();
  rt::XmlError err;
  rt::XmlNode root = rt::XmlNode::parse(bomb, &err);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // A generous limit for a parse that leaves references alone, and far too short for one that
  // expands them.
  EXPECT_LT(ms, 1000);
  ASSERT_TRUE(root) << err.message;
  EXPECT_EQ(root.text(), "&lol9;&ext;");  // left as written, never expanded or fetched
  EXPECT_EQ(root.attributeOr("a"), "&lol9;");
  EXPECT_EQ(root.toXmlString().find("DOCTYPE"), std::string::npos);
}

// For a depth of 2 this gives <d><d>x</d></d>: as many elements as the depth, with one text in the
// innermost.
std::string nested(int depth, const char* name = "d") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += std::string("<") + name + ">";
  s += "x";
  for (int i = 0; i < depth; ++i) s += std::string("</") + name + ">";
  return s;
}

TEST(Xml, NestingBeyondTheLimitIsRefused) {
  rt::XmlError err;
  EXPECT_FALSE(rt::XmlNode::parse(nested(10000), &err));
  EXPECT_EQ(err.code, rt::XmlErrorCode::TooDeep);
  // The document entry point has to refuse the same input with the same code as the node one.
  EXPECT_FALSE(rt::parseXmlDocument(nested(10000), &err));
  EXPECT_EQ(err.code, rt::XmlErrorCode::TooDeep);
  // The limit counts elements: text, comments and attributes add no level.
  rt::XmlParseOptions three;
  three.maxDepth = 3;
  // a, b and c make exactly three levels, and the second b is a sibling that adds none; the d in
  // the next document is the fourth.
  EXPECT_TRUE(rt::XmlNode::parse("<a><b><c t=\"1\"><!--x-->y</c></b><b/></a>", &err, three)) << err.message;
  EXPECT_FALSE(rt::XmlNode::parse("<a><b><c><d/></c></b></a>", &err, three));
  EXPECT_EQ(err.code, rt::XmlErrorCode::TooDeep);
  EXPECT_TRUE(rt::XmlNode::parse(nested(512)));  // the default limit itself
}

TEST(Xml, DeepDocumentsDoNotExhaustTheStack) {
  // Deep enough that a parse, a text walk or a clean-up calling itself once per level would be
  // likely to run out of stack.
  const int depth = 200000;
  rt::XmlParseOptions unlimited;
  // The limit is inclusive, so a document exactly this deep is accepted.
  unlimited.maxDepth = depth;
  rt::XmlError err;
  rt::XmlNode root = rt::XmlNode::parse(nested(depth), &err, unlimited);
  ASSERT_TRUE(root) << err.message;
  EXPECT_EQ(root.text(), "x");
  // The indented form grows with the tree, not with the square of its depth, and reads back.
  const std::string indented = rt::XmlNode::parse(nested(10000), &err, unlimited).toXmlString(true);
  // Each element adds at most two lines, and a line is at most the capped indent plus a few
  // characters for the tag and the newline. Without the cap, 10000 levels with two spaces each
  // would take about 200 MB for the indent alone.
  EXPECT_LT(indented.size(), 10000u * 2 * (2 * rt::XmlNode::kMaxIndentLevels + 6));
  rt::XmlNode back = rt::XmlNode::parse(indented, &err, unlimited);
  ASSERT_TRUE(back) << err.message;
  EXPECT_EQ(back.text(), "x");
}

// The indented form is laid out as pugixml lays it out, for trees within the indent depth.
TEST(Xml, IndentedMarkupKeepsPugixmlsLayout) {
  const char* docs[] = {
      "<a/>",
      "<a><b/>x<c>y</c><d><e/></d></a>",
      "<a x=\"1&quot;&lt;&amp;\">t<!--c--><![CDATA[z]]></a>",
      "<a><b><c/></b><d>t</d><e><f/>u</e><g><![CDATA[q]]></g></a>",
      "<z:a xmlns:z=\"urn:z\"><z:b k=\"v\">1 &lt; 2</z:b><!--n--><c/></z:a>",
  };
  for (const char* d : docs) {
    SCOPED_TRACE(d);
    rt::XmlParseOptions keep;
    // Comments are kept here because the pugixml reference below is loaded with comments too;
    // otherwise the two trees would differ before any layout.
    keep.keepComments = true;
    rt::XmlNode node = parseOk(d, keep);
    pugi::xml_document ref;
    ASSERT_TRUE(ref.load_string(d, pugi::parse_default | pugi::parse_comments));
    std::ostringstream os;
    // Prints the root element rather than the document, with two spaces for each level, the same
    // step as the indented form.
    ref.first_child().print(os, "  ", pugi::format_indent);
    std::string expected = os.str();
    // pugixml ends its output with a newline and toXmlString does not, so one is taken off before
    // comparing.
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(node.toXmlString(true), expected);
  }
  // Past the indent depth, levels keep the deepest indent.
  rt::XmlParseOptions unlimited;
  unlimited.maxDepth = 1000;
  std::string deep;
  // The empty e puts a separate line at every level. The 70 levels have to exceed
  // kMaxIndentLevels, or the cap is never reached.
  for (int i = 0; i < 70; ++i) deep += "<d><e/>";
  for (int i = 0; i < 70; ++i) deep += "</d>";
  std::string text = rt::XmlNode::parse(deep, nullptr, unlimited).toXmlString(true);
  // A line start, the full capped indent, then a tag: finding it shows that the cap is reached.
  const std::string widest = "\n" + std::string(2 * rt::XmlNode::kMaxIndentLevels, ' ') + "<";
  EXPECT_NE(text.find(widest), std::string::npos);
  // The newline is swapped for one more space, so any line indented deeper than the cap would
  // contain this text.
  EXPECT_EQ(text.find(" " + widest.substr(1)), std::string::npos);
}

}  // namespace
