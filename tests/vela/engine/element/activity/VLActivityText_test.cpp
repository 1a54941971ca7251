// The activity text: markup to XHTML paragraphs, text and blank spans (built as nodes, so the
// source's characters stay text), the short-answer and same-width sizing attributes, the
// boxes over blanks on a snapshot, the question text's registration, the temporary source.
#include "vela/engine/element/activity/VLActivityText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/text/TextField.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/component/VLPuzzleCorrect.h"
#include "vela/engine/element/activity/VLSABox.h"

using namespace vela;

namespace {

// A paragraph's content as text: spans in brackets with their class, text as it stands.
std::string paragraphShape(const pugi::xml_node& p) {
  std::string s;
  for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata) s += c.value();
    else if (std::string(c.name()) == "span") s += std::string("[") + c.attribute("class").value() + ":" + c.child_value() + "]";
    else s += std::string("<") + c.name() + ">";
  }
  return s;
}

std::vector<std::string> paragraphs(VLActivityText& t) {
  std::vector<std::string> v;
  for (pugi::xml_node p = t.xml().first_child(); p; p = p.next_sibling()) {
    EXPECT_STREQ(p.name(), "p");
    v.push_back(paragraphShape(p));
  }
  return v;
}

std::string text(const std::string& id, const std::string& src, const std::string& extra = "",
                 const std::string& css = "width:600px;height:200px;font-size:20px") {
  return "<zeto:activitytext id=\"" + id + "\" style=\"" + css + "\" src=\"" + src + "\" " + extra +
         "></zeto:activitytext>";
}

class ActivityTextTest : public parlo::test::ActivityPageTest {};

TEST_F(ActivityTextTest, MarkupBecomesParagraphsOfTextAndBlankSpans) {
  struct Case {
    std::string src, extra;
    std::vector<std::string> want;
  } cases[] = {
      {"a {{b}} c", "", {"a b c"}},  // doubled braces are deleted: no blank
      {"x {a} y {b}", "data-activity-style=\"-zeto-box-type:underline\"", {"x [classUnderline:a] y [classUnderline:b]"}},
      {"x {a}", "data-activity-style=\"-zeto-box-type:border\"", {"x [classBorder:a]"}},
      {"x {a}", "", {"x [:a]"}},  // no box type: a visible span, no class
      {"one&#13;&#10;&#13;&#10;two  three&#13;four", "", {"one", "", "two  three", "four"}},
      {"l1&#10;l2", "data-prefix=\"P: \" data-sufix=\" :S\"", {"P: l1", "l2 :S"}},
      {"open { never closed", "", {"open { never closed"}},
      {"", "data-prefix=\"pre\"", {"pre"}},
      {"tab\there", "", {"tab here"}},  // each white-space character is one space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    ASSERT_TRUE(build(R"({"activity_type":"sa"})", text("t", c.src, c.extra)));
    EXPECT_EQ(paragraphs(child<VLActivityText>("t")), c.want);
  }
}

TEST_F(ActivityTextTest, BlankSpansCarryTheirLookAndTheQuestionsType) {
  ASSERT_TRUE(build(R"({"activity_type":"pz"})",
                    text("q", "a {b}", "data-quiz-question-text=\"true\" data-activity-style=\"color:#00FF00;-zeto-box-type:underline\"") +
                        text("o", "c {d}", "data-activity-style=\"-zeto-box-type:underline\"")));
  pugi::xml_node q = child<VLActivityText>("q").xml().first_child().child("span");
  pugi::xml_node o = child<VLActivityText>("o").xml().first_child().child("span");
  EXPECT_STREQ(q.attribute("activity_type").value(), "pz");
  EXPECT_FALSE(o.attribute("activity_type"));  // only the question text's blanks
  const std::string style = q.attribute("style").value();
  EXPECT_NE(style.find("color:#00FF00;"), std::string::npos) << style;
  EXPECT_NE(style.find("font-size:20px;"), std::string::npos) << style;  // the element's font size
  EXPECT_NE(style.find("opacity:0;text-background-color:transparent;"), std::string::npos) << style;
  EXPECT_NE(std::string(q.attribute("id").value()), o.attribute("id").value());
  EXPECT_EQ(m_page->question_text(), &child<VLActivityText>("q"));
}

// Characters of markup in the source stay text: no element is ever made from them, however
// they are placed, and a word of 100,000 characters is one text.
TEST_F(ActivityTextTest, MarkupCharactersInTheSourceStayLiteralText) {
  const std::string big(100000, 'w');
  struct Case {
    std::string src;   // as written in the attribute
    std::string shown; // the text the flow shows
  } cases[] = {
      {"&lt;b&gt;bold&lt;/b&gt; &amp;amp; &quot;q&quot; 'a'", "<b>bold</b> &amp; \"q\" 'a'"},
      {"{&lt;i&gt;x&lt;/i&gt;} &lt;span class=&quot;classBorder&quot;&gt;y&lt;/span&gt;",
       "<i>x</i> <span class=\"classBorder\">y</span>"},
      {"&lt;p&gt;&lt;/p&gt;&lt;![CDATA[c]]&gt;&lt;!--n--&gt;&amp;#60;", "<p></p><![CDATA[c]]><!--n-->&#60;"},
      {"{" + big + "}", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src.substr(0, 60));
    ASSERT_TRUE(build(R"({"activity_type":"sa"})",
                      text("t", c.src, "data-activity-style=\"-zeto-box-type:border\"", "width:600px;height:100px")));
    VLActivityText& t = child<VLActivityText>("t");
    int elements = 0, spans = 0;
    for (pugi::xml_node p = t.xml().first_child(); p; p = p.next_sibling())
      for (pugi::xml_node n = p.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) {
          ++elements;
          if (std::string(n.name()) == "span" && n.first_child() && !n.first_child().next_sibling() &&
              n.first_child().type() == pugi::node_pcdata)
            ++spans;
        }
    EXPECT_EQ(elements, spans);  // only blank spans, each holding one text
    std::string flow = t.textFlow()->getText();
    // The boxed spans are framed by spacers; the rest of the text is as written.
    std::erase(flow, '%');
    EXPECT_EQ(flow.substr(0, 20), c.shown.substr(0, 20));
    EXPECT_EQ(t.loadState(), LoadState::LOADED);
  }
}

TEST_F(ActivityTextTest, ShortAnswerBlanksAreSizedByLongFormAndMinimize) {
  const std::string contractions = R"("contractions":[["I am","I'm"]])";
  struct Case {
    std::string activity, blank, contractionsAttr, minimize;
  } cases[] = {
      {R"({"activity_type":"sa",)" + contractions + "}", "I&apos;m", "i am", ""},
      {R"({"activity_type":"sa","activity_upperlowercase":"y",)" + contractions + "}", "I&apos;m", "I am", ""},
      {R"({"activity_type":"sa","minimize":"y",)" + contractions + "}", "go", "", "y"},
      // U+2019 is not the pair's apostrophe: the blank is sized by itself (a typed answer still
      // matches, the comparison reads it as "'").
      {R"({"activity_type":"sa",)" + contractions + "}", "I\xE2\x80\x99m", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.activity + " " + c.blank);
    ASSERT_TRUE(build(c.activity, text("q", "x {" + c.blank + "}",
                                       "data-quiz-question-text=\"true\" data-activity-style=\"-zeto-box-type:underline\"")));
    pugi::xml_node span = child<VLActivityText>("q").xml().first_child().child("span");
    EXPECT_STREQ(span.attribute("contractions").value(), c.contractionsAttr.c_str());
    ASSERT_TRUE(span.attribute("minimize"));
    EXPECT_STREQ(span.attribute("minimize").value(), c.minimize.c_str());
    // The blank is an answer box whose field expects the blank's own text.
    auto boxes = child<VLActivityText>("q").getVLBoxs();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(std::dynamic_pointer_cast<VLSABox>(boxes[0]));
    EXPECT_EQ(boxes[0]->answerField()->correct(), std::string(span.child_value()));
  }
}

// With a word bank on the page, the question text of a puzzle sizes every blank by the widest.
TEST_F(ActivityTextTest, SameWidthBlanksTakeTheWidestWordWithAWordBank) {
  auto widthOf = [](const std::string& s) {
    rt::TextField f;
    rt::TextFieldFormat ff;
    ff.size = VLActivityText::SAME_WIDTH_FONT_SIZE;
    f.setDefaultTextFormat(ff);
    f.setMultiline(false);
    f.setWordWrap(false);
    f.setText(s);
    return f.textWidth();
  };
  const std::vector<std::string> words = {"go", "went", "gone", "", "mm"};
  std::string widest;
  for (const auto& w : words)
    if (widest.empty() || widthOf(w) > widthOf(widest)) widest = w;
  const std::string body = text("q", "{go} {went} {gone} {} {mm}",
                                "data-quiz-question-text=\"true\" data-activity-style=\"-zeto-box-type:border\"");
  for (const char* flag : {"true", "1", "false"}) {
    SCOPED_TRACE(flag);
    const std::string act = std::string(R"({"activity_type":"pz","pz-src-data":["go","went"],"puzzle-same-width":)") + flag + "}";
    ASSERT_TRUE(build(act, body));
    // Without the bank no blank is sized alike.
    EXPECT_FALSE(child<VLActivityText>("q").xml().first_child().child("span").attribute("puzzle-same-width"));
    ASSERT_TRUE(build(act, body + R"(<zeto:puzzlesrcbox id="bank" style="width:400px;height:100px"/>)"));
    VLActivityText& q = child<VLActivityText>("q");
    ASSERT_TRUE(m_page->puzzle_box());
    const bool same = std::string(flag) != "false";
    std::vector<double> widths;
    for (pugi::xml_node s = q.xml().first_child().child("span"); s; s = s.next_sibling("span")) {
      EXPECT_EQ(bool(s.attribute("puzzle-same-width")), same);
      if (same) {
        EXPECT_EQ(s.attribute("puzzle-same-width").value(), widest);
      }
    }
    for (auto& b : q.getVLBoxs()) widths.push_back(b->boxWidth());
    ASSERT_EQ(widths.size(), words.size());
    const auto [lo, hi] = std::minmax_element(widths.begin(), widths.end());
    if (same) {
      EXPECT_NEAR(*lo, *hi, 0.5);
    } else {
      EXPECT_GT(*hi - *lo, 5);
    }
    release();
  }
}

// What shows: the blank's own word is invisible; an underline runs under it, an outline
// around a bordered blank, in the activity style's colour.
TEST_F(ActivityTextTest, BlanksShowAsUnderlinesAndOutlinesOnTheSnapshot) {
  for (const char* type : {"underline", "border"}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(build(R"({"activity_type":"fw"})",
                      text("t", "ab {WWWW} cd", std::string("data-activity-style=\"color:#0000FF;-zeto-box-type:") + type + "\"",
                           "width:600px;height:100px;font-size:30px;color:#000000")));
    auto boxes = child<VLActivityText>("t").getVLBoxs();
    ASSERT_EQ(boxes.size(), 1u);
    auto g = boxes[0]->getGlobalRect();
    ASSERT_TRUE(g);
    auto snap = runtime->stage().snapshot();
    const int cx = int(g->x + g->width / 2), cy = int(g->y + g->height / 2);
    EXPECT_EQ(snap->getPixel(cx, cy), 0xFFFFFFu);  // the word itself is not drawn
    auto blueNear = [&](int x, int y) {
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const std::uint32_t p = snap->getPixel(x + dx, y + dy);
          if ((p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x60) return true;
        }
      return false;
    };
    EXPECT_TRUE(blueNear(cx, int(g->y + g->height - 1)));                  // the line under it
    EXPECT_EQ(blueNear(int(g->x + 1), cy), std::string(type) == "border");  // the left side
  }
}

TEST_F(ActivityTextTest, ASecondQuestionTextFailsThePage) {
  const std::string q = "data-quiz-question-text=\"true\"";
  EXPECT_FALSE(build(R"({"activity_type":"sa"})", text("a", "x", q) + text("b", "y", q)));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(build(R"({"activity_type":"sa"})", text("a", "x", q) + text("b", "y")));
}

TEST_F(ActivityTextTest, TemporarySourceShowsOnlyWithoutOwnSourceAndGoesWithTheUse) {
  ASSERT_TRUE(build(R"({"activity_type":"pz"})", text("own", "mine") + text("none", "")));
  VLActivityText& own = child<VLActivityText>("own");
  VLActivityText& none = child<VLActivityText>("none");
  own.setTempSrc("other {x}");
  none.setTempSrc("other {x}");
  EXPECT_EQ(paragraphs(own), std::vector<std::string>{"mine"});
  EXPECT_EQ(paragraphs(none), std::vector<std::string>{"other [:x]"});
  // Every released text goes back without its temporary source.
  const std::size_t pooled = VLActivityText::poolSize();
  release();
  EXPECT_EQ(VLActivityText::poolSize(), pooled + 2);
  ASSERT_TRUE(build(R"({"activity_type":"pz"})", text("again", "") + text("too", "")));
  VLActivityText& again = child<VLActivityText>("again");
  EXPECT_EQ(again.tempSrc(), "");
  EXPECT_EQ(child<VLActivityText>("too").tempSrc(), "");
  EXPECT_EQ(paragraphs(again), std::vector<std::string>{""});
}

// A short-answer question text on another kind of page, or a text that is not the question,
// draws plain boxes without fields.
TEST_F(ActivityTextTest, OnlyTheShortAnswerQuestionTextHoldsAnswerFields) {
  const std::string look = "data-activity-style=\"-zeto-box-type:border\"";
  struct Case {
    const char* type;
    bool question, fields;
  } cases[] = {{"sa", true, true}, {"sa", false, false}, {"pz", true, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(build(std::string(R"({"activity_type":")") + c.type + "\"}",
                      text("q", "a {b} {c}", look + (c.question ? " data-quiz-question-text=\"true\"" : ""))));
    auto boxes = child<VLActivityText>("q").getVLBoxs();
    ASSERT_EQ(boxes.size(), 2u);
    for (auto& b : boxes) EXPECT_EQ(bool(b->answerField()), c.fields) << c.type << c.question;
    EXPECT_EQ(m_page->inputs_sa() ? m_page->inputs_sa()->size() : 0u, c.fields ? 2u : 0u);
  }
}

}  // namespace

namespace {

// A correction label shows the expected word in its colour just below (or above) its blank,
// over the text; a reset of the text gives the label back and the word goes.
TEST_F(ActivityTextTest, CorrectionLabelsShowBesideTheirBlankUntilReset) {
  ASSERT_TRUE(build(R"({"activity_type":"pz"})",
                    text("q", "one {blank} two", "data-activity-style=\"-zeto-box-type:border\"",
                         "-zeto-horizontal-position:50px;-zeto-vertical-position:100px;width:600px;height:200px;"
                         "font-size:30px;color:#000000")));
  VLActivityText& q = child<VLActivityText>("q");
  auto box = q.getVLBoxs().at(0);
  const rt::Rectangle blank = *box->getGlobalRect();
  auto word = [] {
    auto flow = rt::makeElement<rt::TextFlow>();
    rt::TextFormat f;
    f.fontSize = 24;
    f.lineThrough = true;
    flow->setFormat(f);
    auto p = rt::makeElement<rt::ParagraphElement>();
    p->addChild(rt::makeElement<rt::SpanElement>("\xE2\x96\x88\xE2\x96\x88"));  // two full blocks
    flow->addChild(p);
    return flow;
  };
  auto below = VLPuzzleCorrect::getInstance(word(), box, 0xFF0000, "bottom");
  auto above = VLPuzzleCorrect::getInstance(word(), box, 0x00AA00, "top");
  q.addPzCorrect(below);
  q.addPzCorrect(above);
  runtime->stepFrames(1);
  auto snap = runtime->stage().snapshot();
  const int cx = int(blank.x + blank.width / 2);
  auto colourAt = [&](int y) { return snap->getPixel(cx, y); };
  // The labels' blocks touch the blank: red just under its bottom edge, green just over its top.
  EXPECT_EQ(colourAt(int(blank.y + blank.height + 8)), 0xFF0000u);
  EXPECT_EQ(colourAt(int(blank.y - 8)), 0x00AA00u);
  // Centred on the blank.
  const rt::Rectangle lb = below->getBounds(&runtime->stage());
  EXPECT_NEAR(lb.x + lb.width / 2, blank.x + blank.width / 2, 1.5);
  q.initElement();
  EXPECT_TRUE(q.pzCorrects().empty());
  EXPECT_EQ(below->parent(), nullptr);
  EXPECT_EQ(below->flow(), nullptr);  // back in the pool, emptied
  runtime->stepFrames(1);
  snap = runtime->stage().snapshot();
  EXPECT_NE(snap->getPixel(cx, int(blank.y + blank.height + 8)), 0xFF0000u);
  EXPECT_NE(snap->getPixel(cx, int(blank.y - 8)), 0x00AA00u);
}

}  // namespace
