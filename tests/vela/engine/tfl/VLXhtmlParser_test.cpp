/*
 * Feeds small XHTML fragments to the parser and checks the text flow that comes back: its element
 * tree, the formats on its spans, the spacers around boxed spans, and what a tap on a link does.
 * parse() wraps a fragment in a root element and returns its flow, and dump() turns a flow into a
 * string to compare. The tests change static settings, the trace sink and the link callbacks, so
 * the fixture saves and restores or clears these around each test. Link tests must call compose()
 * before tapOn(), because a tap is aimed through laid out lines and the layer compose() creates.
 */
#include "vela/engine/tfl/VLXhtmlParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "rt/core/Trace.h"
#include "rt/display/Sprite.h"
#include "rt/display/Stage.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextLine.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/action/LinkData.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/format/TextFormatMapping.h"

using namespace vela;

namespace {

// A compact picture of a flow: groups as kind.class#id[children], spans as 'text' with
// .class and {type name} when set, breaks as br.
std::string dump(const rt::FlowElement& e) {
  std::ostringstream os;
  // Groups are tried first, then breaks by their kind; whatever is left is taken for a leaf by an
  // unchecked cast, so an element kind that is neither needs its own branch before that cast.
  if (auto* g = dynamic_cast<const rt::FlowGroupElement*>(&e)) {
    os << e.kind();
    if (!e.styleName().empty()) os << '.' << e.styleName();
    if (!e.id().empty()) os << '#' << e.id();
    os << '[';
    // A space goes before each child except the first, so [p['a' 'b']] shows two separate spans
    // where [p['a b']] shows one.
    for (int i = 0; i < g->numChildren(); ++i) os << (i ? " " : "") << dump(*g->getChildAt(i));
    os << ']';
  } else if (std::string(e.kind()) == "br") {
    os << "br";
  } else {
    os << '\'' << static_cast<const rt::FlowLeafElement&>(e).text() << '\'';
    if (!e.styleName().empty()) os << '.' << e.styleName();
    if (!e.typeName().empty()) os << '{' << e.typeName() << '}';
  }
  return os.str();
}

// Base of the parser and link tests. It holds the state that must outlive a parse() call (the
// document) and the old values of the statics a test may change.
class XhtmlParserTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerEngineTextFonts();
    savedLen = VLConfig::extraLenForSA;
    savedChar = VLConfig::extraCharForSA;
    // The sink captures this fixture, so it must be taken out again before the fixture is
    // destroyed; setTraceSink hands back the earlier sink for that purpose.
    previousSink = rt::setTraceSink([this](const std::string& l) { traces.push_back(l); });
  }
  void TearDown() override {
    rt::setTraceSink(previousSink);
    VLConfig::extraLenForSA = savedLen;
    VLConfig::extraCharForSA = savedChar;
    // Tests install lambdas that hold references to their own local variables. Those are gone once
    // the test body ends, so both callbacks are cleared here rather than left for the next test.
    VLPageHost::clickLink = nullptr;
    rt::LinkElement::setDefaultNavigator(nullptr);
    RuntimeTest::TearDown();
  }
  // The flow of an element node holding the fragment.
  rt::TextFlowPtr parse(const std::string& fragment, const std::string& style = "",
                        VLXhtmlParser::FindWordHandler fw = nullptr) {
    // The zeto prefix is declared on the wrapper, so a fragment can use zeto: tags without
    // declaring it. The document goes into a member because the tests go on using the flow after
    // this call returns.
    doc = XMLUtil::toXML("<div xmlns:zeto=\"" + std::string(XMLUtil::ZETO_URI) + "\">" + fragment + "</div>");
    EXPECT_TRUE(doc) << fragment;
    // The expectation above has already recorded the failure; an empty flow lets the caller go on
    // without a null document.
    if (!doc) return rt::makeElement<rt::TextFlow>();
    return VLXhtmlParser::parse(doc->first_child(), VLStyle::parseString(style), std::move(fw));
  }
  // Counts trace lines, not occurrences: a line holding the marker twice still adds one.
  int notAllowed() const {
    int n = 0;
    for (auto& t : traces) n += t.find(VLXhtmlParser::NOT_ALLOWED) != std::string::npos;
    return n;
  }
  XMLDocPtr doc;
  std::vector<std::string> traces;
  rt::TraceSink previousSink;
  parlo::test::DefaultFont font{"Noto Sans CJK KR"};
  std::uint32_t savedLen = 0;
  std::string savedChar;
};

TEST_F(XhtmlParserTest, TagsBecomeFlowElements) {
  // The last field is the number of NOT_ALLOWED traces. A p inside a p, a div inside a span and a
  // p inside a link are dropped with one trace each, while lists, tables, images, pre, hr and
  // unknown tags are dropped with none. Some literals are split after \xA0 because a following
  // letter such as b is a hex digit and would be read as part of the escape.
  struct Case { const char* xhtml; const char* flow; int notAllowed; } cases[] = {
      {"hello", "flow[p['hello']]", 0},
      {"<p>a</p>b", "flow[p['a' 'b']]", 0},  // loose text continues the paragraph before it
      {"<div id=\"d\" class=\"k\"><p>a</p></div>b<div></div>", "flow[div.k#d[p['a']] p['b'] div[]]", 0},
      {"<blockquote><p id=\"q\">a</p></blockquote>", "flow[div[p#q['a']]]", 0},
      {"<h1>T</h1><h6>U</h6>", "flow[p['T'] p['U']]", 0},
      {"<p>a<br/>b</p>", "flow[p['a' br 'b']]", 0},
      {"<p>a<p>b</p>c</p>", "flow[p['a' 'c']]", 1},
      {"<span>a<div>x</div>b</span>", "flow[p[g['a' 'b']]]", 1},
      {"<a href=\"x\">a<p>x</p></a>", "flow[p[a['a']]]", 1},
      {"<p>a<ul><li>x</li></ul><ol><li>y</li></ol><table><tr><td>t</td></tr></table><img src=\"i.png\"/>"
       "<pre>p</pre><hr/><foo>z</foo>b</p>",
       "flow[p['a' 'b']]", 0},
      {"<P>a<SPAN class=\"c\">b</SPAN><zeto:span>c</zeto:span></P>", "flow[p['a' 'b'.c 'c']]", 0},
      {"<span id=\"s\" class=\"c\">x<sup>2</sup><sub>i</sub></span>", "flow[p[g.c#s['x' '2' 'i']]]", 0},
      {"<p>가나<span>다라</span> 마바</p>", "flow[p['가나' '다라' ' 마바']]", 0},
      {"<p>a\xEF\xBE\xA0" "b<span>c\xEF\xBE\xA0</span></p>", "flow[p['a b' 'c ']]", 0},
      {"<p><!-- note -->a<?pi x?></p>", "flow[p['a']]", 0},
      {"<a href=\"http://x.kr\" target=\"_blank\" id=\"l\" class=\"c\">go <span>on</span></a>",
       "flow[p[a.c#l['go ' 'on']]]", 0},
      {"<a href=\"a\">x<a href=\"b\">y</a></a>", "flow[p[a['x']]]", 0},  // a link never holds a link
  };
  for (const auto& c : cases) {
    // Traces gather over the whole test, so they are emptied to make the count belong to this row
    // alone.
    traces.clear();
    auto flow = parse(c.xhtml);
    EXPECT_EQ(dump(*flow), c.flow) << c.xhtml;
    EXPECT_EQ(notAllowed(), c.notAllowed) << c.xhtml;
  }
}

TEST_F(XhtmlParserTest, RubyKeepsItsReadingOnTheSpan) {
  // The reading ends up in the type name, which dump() prints in braces. A ruby that falls back to
  // a plain span shows as a group g without class or braces, and the text of rp appears in neither
  // form.
  struct Case { const char* xhtml; const char* flow; } cases[] = {
      {"<ruby id=\"r\">漢字<rt>한자</rt></ruby>", "flow[p['漢字'.classRuby{한자}]]"},
      {"<ruby>漢<rt>한</rt><rt>칸</rt></ruby>", "flow[p[g['漢']]]"},  // two readings: the base text only
      {"<ruby>漢<rt></rt></ruby>", "flow[p[g['漢']]]"},               // empty reading: read as a span
      {"<ruby>漢<rp>(</rp><rt>한</rt><rp>)</rp></ruby>", "flow[p['漢'.classRuby{한}]]"},
      {"<ruby>\xEF\xBE\xA0" "a<rt>b</rt></ruby>", "flow[p['\xEF\xBE\xA0" "a'.classRuby{b}]]"},  // base kept as written
  };
  for (const auto& c : cases) EXPECT_EQ(dump(*parse(c.xhtml)), c.flow) << c.xhtml;
  // A ruby without an id gets a run-unique one; the reading's span never breaks inside.
  auto flow = parse("<ruby>日本<rt>にほん</rt></ruby>");
  // dump() prints ids for groups only, so the generated id is read from the element itself.
  auto ruby = flow->getElementsByStyleName(VLStyle::CLASS_RUBY);
  ASSERT_EQ(ruby.size(), 1u);
  EXPECT_FALSE(ruby[0]->id().empty());
  EXPECT_EQ(ruby[0]->format().breakOpportunity, rt::BreakOpportunity::None);
}

TEST_F(XhtmlParserTest, StylesInheritAndSubSupShiftTheBaseline) {
  // The size 20 comes from the outer style and the red from the paragraph. The inner span raises
  // the size to 30 for b and c only, so d is back at 20 but still red.
  auto flow = parse("<p style=\"color:#FF0000\">a<span style=\"font-size:30px\">b<sub>c</sub></span><sup>d</sup></p>",
                    "font-size:20px");
  auto* p = static_cast<rt::ParagraphElement*>(flow->getChildAt(0).get());
  // An assertion, because the casts below rely on child 1 being a group.
  ASSERT_EQ(dump(*flow), "flow[p['a' g['b' 'c'] 'd']]");
  auto* a = p->getChildAt(0).get();
  EXPECT_EQ(a->format().color, 0xFF0000u);  // a text node carries only what it inherits
  EXPECT_EQ(a->format().fontSize, 20);
  auto* g = static_cast<rt::FlowGroupElement*>(p->getChildAt(1).get());
  // The subscript keeps the full 30 of its span: sub and sup shift the baseline and leave the size
  // alone.
  EXPECT_EQ(g->getChildAt(1)->format().fontSize, 30);
  EXPECT_EQ(g->getChildAt(1)->format().baselineShift, rt::BaselineShift::subscript());
  EXPECT_EQ(p->getChildAt(2)->format().baselineShift, rt::BaselineShift::superscript());
  EXPECT_EQ(p->getChildAt(2)->format().color, 0xFF0000u);
}

// Text inside an element reads its styles as a style of its own below the element's does:
// what the element's style inherits and none of what it keeps to itself.
TEST_F(XhtmlParserTest, TextTakesTheFormatOfAnEmptyStyleBelowItsElement) {
  // The list mixes properties that pass down to text, such as colour and font size, with ones that
  // stay on their element, such as opacity, margins and width, so a mistake in either direction
  // shows up.
  const char* const styles[] = {
      "",
      "color:#777777;font-size:30px",
      "color:inherit;font-weight:bold",
      "opacity:0.5",
      "color:#00FF00;vertical-align:bottom",
      "baseline-shift:superscript;font-size:18px",
      "text-align:center;margin-top:4px",
      "width:10px;font-style:italic",
  };
  // Sets values on the level above the paragraph, so that rows which leave a property out still
  // have something to inherit or to lose.
  const std::string outer = "font-size:20px;color:#112233;opacity:0.75;vertical-align:middle";
  for (const char* st : styles) {
    SCOPED_TRACE(st);
    // The same style sits on the paragraph and on the span, which tests two levels of inheritance
    // at once. The br keeps the span a group; with text as its only child it would become a single
    // leaf, and there would be no separate text format to compare.
    auto flow = parse(std::string("<p style=\"") + st + "\">a<span style=\"" + st + "\">b<br/></span></p>", outer);
    ASSERT_EQ(dump(*flow), "flow[p['a' g['b' br]]]");
    auto* p = static_cast<rt::ParagraphElement*>(flow->getChildAt(0).get());
    auto* g = static_cast<rt::FlowGroupElement*>(p->getChildAt(1).get());
    // The expected formats, each from a style made below the element's as the text's own.
    auto pStyle = VLStyle::parseString(st, VLStyle::parseString(outer));
    auto spanStyle = VLStyle::parseString(st, pStyle);
    EXPECT_TRUE(p->getChildAt(0)->format() == toTextLayoutFormat(*VLStyle::parseString("", pStyle)->getFormat()));
    EXPECT_TRUE(g->getChildAt(0)->format() == toTextLayoutFormat(*VLStyle::parseString("", spanStyle)->getFormat()));
    // The group itself carries the span's whole style, including the parts its text does not
    // inherit.
    EXPECT_TRUE(g->format() == toTextLayoutFormat(*spanStyle->getFormat()));
  }
}

// The spans a boxed span becomes: text, font size, whether a line may break there.
struct Piece {
  std::string text;
  double size;
  // True when no line may break at the piece, that is, when its break opportunity is None.
  bool keep;
  // Sizes are results of division, such as 20 / 8 = 2.5, so they are compared with a small
  // tolerance; text and keep must match exactly.
  bool operator==(const Piece& o) const { return text == o.text && std::fabs(size - o.size) < 1e-9 && keep == o.keep; }
};
// Lets a failed comparison print the pieces in readable form, for example '%'@2.5/keep.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << '\'' << p.text << "'@" << p.size << (p.keep ? "/keep" : "");
}

TEST_F(XhtmlParserTest, BoxedSpansGetSpacers) {
  const std::string sp = "\xE2\x80\x80";  // U+2000
  // All rows start from a font size of 20. Without a gap the spacer is one % at an eighth of it,
  // 2.5, or at half of it, 10, for activity type pz. A gap of 3 gives three % at a quarter, 5, on
  // each side and one more % of size 1 at the end; a gap of 1 needs no extra one, and a gap of 0
  // leaves single % signs of size 1. Only the last piece lets a line break, so the box stays in
  // one piece with its spacers.
  struct Case {
    const char* xhtml;
    // Goes into VLConfig::extraLenForSA. With 5, an sa box gets five extra characters after its
    // text; with 0 the padded rows show one space on each side instead.
    std::uint32_t extraLen;
    std::vector<Piece> pieces;
    const char* typeName;
  } cases[] = {
      {"<span class=\"classBorder\">box</span>", 0, {{"%", 2.5, true}, {"box", 20, true}, {"%", 2.5, false}}, "box"},
      {"<span class=\"classUnderline\" activity_type=\"pz\">box</span>", 0,
       {{"%", 10, true}, {" box ", 20, true}, {"%", 10, false}}, "box"},
      {"<span class=\"classBorder\" activity_type=\"pz\" puzzle-same-width=\"widest\">ab</span>", 0,
       {{"%", 10, true}, {" widest ", 20, true}, {"%", 10, false}}, "ab"},
      {"<span class=\"classBorder\" style=\"-zeto-box-gap:3\">상자</span>", 0,
       {{"%%%", 5, true}, {"상자", 20, true}, {"%%%", 5, true}, {"%", 1, false}}, "상자"},
      {"<span class=\"classBorder\" style=\"-zeto-box-gap:1\">b</span>", 0,
       {{"%", 5, true}, {"b", 20, true}, {"%", 5, false}}, "b"},
      {"<span class=\"classBorder\" style=\"-zeto-box-gap:0\">b</span>", 0,
       {{"%", 1, true}, {"b", 20, true}, {"%", 1, false}}, "b"},
      {"<span class=\"classBorder\" style=\"-zeto-box-gap:2px\">b</span>", 0,  // not a plain integer: -1
       {{"%", 2.5, true}, {"b", 20, true}, {"%", 2.5, false}}, "b"},
      {"<span class=\"classBorder\" activity_type=\"sa\" minimize=\"y\" style=\"-zeto-box-gap:0\">ans</span>", 0,
       {{"", 20, true}, {"ans", 20, true}, {"", 20, false}}, "ans"},
      {"<span class=\"classBorder\" activity_type=\"sa\" minimize=\"y\">ans</span>", 0,
       {{"%", 2.5, true}, {" ans ", 20, true}, {"%", 2.5, false}}, "ans"},
      {"<span class=\"classBorder\" activity_type=\"sa\">I'm</span>", 0,
       {{"%", 2.5, true}, {" I'M ", 20, true}, {"%", 2.5, false}}, "I'm"},
      {"<span class=\"classBorder\" activity_type=\"sa\" contractions=\"I am here\">I'm</span>", 5,
       {{"%", 2.5, true}, {"I AM HERE" + sp + sp + sp + sp + sp, 20, true}, {"%", 2.5, false}}, "I'm"},
      {"<span class=\"classBorder\" activity_type=\"sa\">학교\xEF\xBE\xA0" "에</span>", 5,
       {{"%", 2.5, true}, {"학교 에" + sp + sp + sp + sp + sp, 20, true}, {"%", 2.5, false}}, "학교 에"},
  };
  for (const auto& c : cases) {
    // These are static settings, set anew for each row and put back by TearDown.
    VLConfig::extraLenForSA = c.extraLen;
    VLConfig::extraCharForSA = c.extraLen ? sp : " ";
    auto flow = parse(c.xhtml, "font-size:20px");
    auto* p = dynamic_cast<rt::ParagraphElement*>(flow->getChildAt(0).get());
    ASSERT_TRUE(p) << c.xhtml;
    std::vector<Piece> got;
    // A span without a font size is recorded as -1, which no row expects, so a missing size fails
    // the comparison.
    for (auto& e : p->children())
      got.push_back({static_cast<rt::SpanElement&>(*e).text(), e->format().fontSize.value_or(-1),
                     e->format().breakOpportunity == rt::BreakOpportunity::None});
    EXPECT_EQ(got, c.pieces) << c.xhtml;
    ASSERT_GE(p->numChildren(), 2) << c.xhtml;
    // Child 1 is the text between the spacers, and it alone is checked for the type name and the
    // class.
    EXPECT_EQ(p->getChildAt(1)->typeName(), c.typeName) << c.xhtml;
    EXPECT_FALSE(p->getChildAt(1)->styleName().empty());
  }
}

TEST_F(XhtmlParserTest, BoxGapFromContentIsCapped) {
  auto flow = parse("<span class=\"classBorder\" style=\"-zeto-box-gap:100000000\">x</span>", "font-size:20px");
  auto* p = static_cast<rt::ParagraphElement*>(flow->getChildAt(0).get());
  // The opening run, the text, the closing run and the single % that lets the line break.
  ASSERT_EQ(p->numChildren(), 4);
  EXPECT_EQ(static_cast<rt::SpanElement&>(*p->getChildAt(0)).text(), std::string(VLXhtmlParser::MAX_BOX_GAP, '%'));
  // The literal 64 fixes the value of the cap itself, which the line above would not notice
  // changing. Each % is one byte, so size() counts spacers.
  EXPECT_EQ(static_cast<rt::SpanElement&>(*p->getChildAt(2)).text().size(), 64u);
}

TEST_F(XhtmlParserTest, InvisibleBoxTextKeepsItsColourAsAnInvisibleBackground) {
  auto flow = parse("<span class=\"classUnderline\" style=\"opacity:0;color:#123456\">x</span>"
                    "<span class=\"classUnderline\" style=\"opacity:0;text-background-color:transparent\">y</span>"
                    "<span class=\"classUnderline\" style=\"-zeto-box-type:border\"><b>z</b>w</span>");
  auto* p = static_cast<rt::ParagraphElement*>(flow->getChildAt(0).get());
  // Indexes 0 to 2 are the first box, 3 to 5 the second, and 6 is the group.
  ASSERT_EQ(p->numChildren(), 7);  // two boxed spans of three, then a group without spacers
  for (int i = 0; i < 3; ++i) {
    // The background must cover the spacers as well as the text, so all three pieces are checked:
    // the text's own colour, with an alpha of 0.
    EXPECT_EQ(p->getChildAt(i)->format().backgroundColor, 0x123456u) << i;
    EXPECT_EQ(p->getChildAt(i)->format().backgroundAlpha, 0) << i;
  }
  // Child 4 is the text y. Its background was given as transparent, and it too ends with an alpha
  // of 0.
  EXPECT_EQ(p->getChildAt(4)->format().backgroundAlpha, 0);
  // The b tag is dropped together with its z; the span keeps its class and the loose w.
  EXPECT_EQ(dump(*p->getChildAt(6)), "g.classUnderline['w']");
}

TEST_F(XhtmlParserTest, MalformedContentFallsBackWithoutCrashing) {
  // Not well formed: the guarded parse refuses it, and there is nothing to parse.
  EXPECT_EQ(XMLUtil::toXML("<div><p>a<span>b</p></div>"), nullptr);
  // Deep nesting: what lies below the limit is dropped, the rest stays.
  std::string deep;
  // 400 levels go beyond the nesting limit, and x sits at the very bottom, so finding no x in the
  // flow shows that the content was cut there.
  for (int i = 0; i < 400; ++i) deep += "<span>";
  deep += "x";
  for (int i = 0; i < 400; ++i) deep += "</span>";
  auto flow = parse("<p>top</p>" + deep);
  EXPECT_EQ(flow->getText().substr(0, 3), "top");
  EXPECT_EQ(flow->getText().find('x'), std::string::npos);
  // Huge attributes and styles are just text.
  std::string huge(200000, 'A');
  flow = parse("<span class=\"classBorder\" activity_type=\"sa\" contractions=\"" + huge + "\" style=\"font-size:" +
               huge + "\">x</span><a href=\"" + huge + "\">l</a>");
  // The contractions text replaces the box's x, so its 200000 letters alone nearly satisfy this;
  // the spacers and the link text take the length over it. The unreadable font size does not stop
  // the parse.
  EXPECT_GT(flow->textLength(), 200000);
  // A font size far beyond any page still gives spacers of an eighth of it.
  flow = parse("<span class=\"classBorder\" style=\"font-size:1e30px\">x</span>");
  auto* p = static_cast<rt::ParagraphElement*>(flow->getChildAt(0).get());
  ASSERT_EQ(p->numChildren(), 3);
  // The spacer size has no upper cap, unlike the number of spacers: it is simply the font size
  // divided by 8.
  EXPECT_DOUBLE_EQ(p->getChildAt(0)->format().fontSize.value_or(0), 1e30 / 8);
}

TEST_F(XhtmlParserTest, BoxedTextWithInvalidBytesAndAVerticalTabComposesInANarrowArea) {
  // Box text of bytes that are no UTF-8 and a vertical tab (a mandatory line break), too wide
  // for its area: it composes into lines that cover it.
  auto flow = parse("<span class=\"classBorder\">\xFF\xFF\xFF\xFF\xFF\xFF" "e>WW\v></span>");
  ASSERT_EQ(flow->getElementsByStyleName(VLStyle::CLASS_BORDER).size(), 1u);
  auto layer = rt::make<rt::Sprite>();
  // The area is narrow, which forces wrapping, but has no height limit, so no line is left out for
  // lack of room and the lengths can be summed.
  flow->setArea(std::make_shared<rt::CompositionArea>(layer, 120, rt::CompositionArea::UNLIMITED));
  ASSERT_TRUE(flow->compose());
  ASSERT_GE(flow->numLines(), 2);
  int covered = 0;
  for (int i = 0; i < flow->numLines(); ++i) covered += flow->getLineAt(i)->textLength();
  // Equal sums mean no character is lost between two lines and none is counted twice.
  EXPECT_EQ(covered, flow->textLength());
  EXPECT_NE(flow->getText().find("\xEF\xBF\xBD\xEF\xBF\xBD" "e>WW\v>"), std::string::npos)
      << "invalid bytes show as replacement characters";
}

// Links are composed on the stage and tapped as a learner would.
class XhtmlLinkTest : public XhtmlParserTest {
protected:
  // One call of the link handler, copied out because the tests look at it after the tap is over.
  struct Opened { std::string type, href, address; VLPage* page; };
  // The flow's layer sits inside a page on the stage (inPage) or straight on the stage.
  void compose(const rt::TextFlowPtr& flow, bool inPage = true) {
    // Kept in a member because tapOn() needs this same layer to turn line positions into stage
    // positions.
    layer = rt::make<rt::Sprite>();
    if (inPage) {
      page = std::make_shared<VLPage>();
      runtime->stage().addChild(page);
      // The extra sprite puts the page two levels above the flow's layer, so looking only at the
      // direct parent would not find it.
      auto between = rt::make<rt::Sprite>();
      page->addChild(between);
      between->addChild(layer);
    } else {
      runtime->stage().addChild(layer);
    }
    flow->setArea(std::make_shared<rt::CompositionArea>(layer, 400, 200));
    flow->compose();
  }
  // Taps the middle of the first glyph of the element with this id.
  void tapOn(const rt::TextFlowPtr& flow, const std::string& id) {
    auto e = flow->getElementByID(id);
    // A failed assertion leaves only this helper, not the test. No tap is sent then, and the
    // caller's own checks on what was opened fail as well.
    ASSERT_TRUE(e);
    int pos = e->getAbsoluteStart();
    auto line = flow->findLineAtPosition(pos);
    ASSERT_TRUE(line);
    // The element's start counts from the beginning of the flow, while the line is asked by an
    // index within its paragraph, so the paragraph's start is taken off first. For an element at
    // 12 in a paragraph starting at 10, the index is 2.
    rt::Rectangle b = line->getAtomBoundsIn(line->getAtomIndexAtCharIndex(pos - line->paragraphStart()), nullptr);
    rt::Point at = layer->localToGlobal({b.x + b.width / 2, b.y + b.height / 2});
    runtime->stage().tap(at.x, at.y);
  }
  std::shared_ptr<rt::Sprite> layer;
  std::shared_ptr<VLPage> page;
};

TEST_F(XhtmlLinkTest, LinksOpenOnlyThroughTheEnginesLinkHandler) {
  std::vector<Opened> opened;
  int navigated = 0;
  VLPageHost::clickLink = [&](const LinkData& l, VLPage* p) { opened.push_back({l.type(), l.href(), l.openAddress(), p}); };
  // Counts the layout's built-in navigation, which must stay at 0 even though every tapped link
  // has an href.
  rt::LinkElement::setDefaultNavigator([&](const std::string&, const std::string&) { ++navigated; });
  auto flow = parse("<p><a id=\"w\" href=\"http://parlo.kr/x\">web</a> <a id=\"g\" href=\"javascript:void _gotoPage('next');\">"
                    "next</a> <a id=\"j\" href=\"javascript:alert(1)\">js</a> <a id=\"f\" href=\"file:///etc/passwd\">f</a>"
                    "</p>", "font-size:20px");
  compose(flow);
  // The order of the taps fixes the indexes used below: w is 0, g is 1, j is 2 and f is 3.
  tapOn(flow, "w");
  tapOn(flow, "g");
  tapOn(flow, "j");
  tapOn(flow, "f");
  ASSERT_EQ(opened.size(), 4u);
  for (const auto& o : opened) EXPECT_EQ(o.page, page.get());  // the page two containers up
  EXPECT_EQ(opened[0].type, LinkData::TYPE_URL);
  EXPECT_EQ(opened[0].address, "http://parlo.kr/x");
  // The parser's input here is a script address, but the _gotoPage('next') form is understood as a
  // page link whose href is PAGE_NEXT.
  EXPECT_EQ(opened[1].type, LinkData::TYPE_PAGE);
  EXPECT_EQ(opened[1].href, LinkData::PAGE_NEXT);
  for (int i : {2, 3}) {  // script and file addresses read as web links with no address to open
    EXPECT_EQ(opened[i].type, LinkData::TYPE_URL);
    EXPECT_EQ(opened[i].address, "");
  }
  EXPECT_EQ(navigated, 0);  // the layout's own navigation never runs
}

TEST_F(XhtmlLinkTest, ALinkOfAFlowInNoPageDoesNothing) {
  int followed = 0;
  VLPageHost::clickLink = [&](const LinkData&, VLPage*) { ++followed; };
  auto flow = parse("<p><a id=\"g\" href=\"javascript:void _gotoPage('next');\">next</a></p>", "font-size:20px");
  // Puts the layer straight on the stage, so the search upwards for a page ends without one.
  compose(flow, false);
  tapOn(flow, "g");
  EXPECT_EQ(followed, 0);
  // Shows why nothing happened: there is no page to hand to the link handler.
  EXPECT_EQ(VLXhtmlParser::pageOf(*flow), nullptr);
}

TEST_F(XhtmlLinkTest, FindTheWordLinksGoToTheirHandlerOnly) {
  std::vector<std::string> found;
  int followed = 0, navigated = 0;
  VLPageHost::clickLink = [&](const LinkData&, VLPage*) { ++followed; };
  rt::LinkElement::setDefaultNavigator([&](const std::string&, const std::string&) { ++navigated; });
  auto flow = parse("<p><a id=\"answer_1\" activity_type=\"fw\" class=\"x\" href=\"http://a.kr\">사과</a> "
                    "<a id=\"w2\" activity_type=\"fw\">apple</a></p>",
                    "font-size:20px", [&](rt::LinkElement& l, rt::FlowElementMouseEvent&) { found.push_back(l.id()); });
  // The activity type decides the class: the x written in the markup is replaced by fw.
  EXPECT_EQ(flow->getElementByID("answer_1")->styleName(), "fw");
  compose(flow);
  tapOn(flow, "answer_1");
  tapOn(flow, "w2");
  // The second link has no href at all and still reaches the handler, in tap order; the first
  // one's href is never followed.
  EXPECT_EQ(found, (std::vector<std::string>{"answer_1", "w2"}));
  EXPECT_EQ(followed, 0);
  EXPECT_EQ(navigated, 0);
}

}  // namespace
