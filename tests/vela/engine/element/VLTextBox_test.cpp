// The text box: XHTML composed into its content rectangle or a touch scroller, growth, boxes
// over boxed spans with answer fields in the page's order, colour override and page reset, the
// factory row, and what it shows at both densities.
#include "tests/vela/engine/element/base/ElementTestKit.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/VLTextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextEngine.h"
#include "rt/text/TextFlow.h"
#include "rt/text/TextLine.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/base/VLContainer.h"

using namespace vela;

namespace {

// A page that lists its answer fields as the text box hands them over.
class TPage : public VLPooled<TPage, VLContainer>, public IAnswerPage {
public:
  static constexpr const char* TAG = "zeto:page";
  bool isPage() const override { return true; }
  ActionPageManager* actionPageManager() const override { return &manager; }
  mutable ActionPageManager manager;
  std::vector<std::shared_ptr<VLInput>> fields;
  std::vector<std::string> log;

  std::vector<std::shared_ptr<VLInput>> inputs_sa() const override { return fields; }
  void addSAInput(const std::shared_ptr<VLInput>& f) override {
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  }
  void removeSAInput(const VLInput& f) override {
    std::erase_if(fields, [&](const auto& x) { return x.get() == &f; });
  }
  void setAnswerSA(bool, bool, bool) override {}
  void userInputs(const std::string&, bool, bool, int, bool) override {}
  bool isShowHint() const override { return false; }
  void startCorrectSound() override {}
  void startWrongSound() override {}
  void showNextSentence(const std::string&) override {}
  void scrollIntoView(VLInput& f) override {
    for (auto* c : childElements())
      if (auto* h = dynamic_cast<IAnswerFieldHost*>(c)) h->focusedInput(f);
  }
  bool hasActivity() const override { return true; }
  Json activityValue(const std::string&) const override { return Json(); }
  std::string activityType() const override { return "sa"; }
  int lineThick() const override { return 0; }
  int lineColor() const override { return 0; }
  bool canUserInput() const override { return true; }
  bool userIsAll() const override { return false; }
  std::string toSAMaxChar(const std::string& t) const override { return t; }
  bool isCorrectSA(const std::string& a, const std::string& b) const override { return !a.empty() && a == b; }
};

// An answer box: a span box that holds an answer field drawn at the box's size.
class TAnswerBox : public VLBox {
public:
  std::shared_ptr<VLInput> field;
  std::shared_ptr<VLInput> answerField() const override { return field; }
  std::string toString() const override { return "TAnswerBox"; }
  void bind(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span, const VLStylePtr& style,
            const std::shared_ptr<rt::DisplayObjectContainer>& layer, IAnswerPage* page) {
    _init(text, span, style, layer);
    field = std::make_shared<VLInput>(page, true);
    field->setup(text, style);
    addChild(field);
  }

protected:
  void _draw(const rt::Rectangle& r) override { field->draw(r.width, r.height); }
};

// A question text: its boxes are answer boxes.
class TQuestionText : public VLPooled<TQuestionText, VLTextBox> {
public:
  static constexpr const char* TAG = "zeto:activitytext";

protected:
  std::shared_ptr<VLBox> newVLBox(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span) override {
    auto b = std::make_shared<TAnswerBox>();
    b->bind(text, span, style(), textSubBox(), dynamic_cast<IAnswerPage*>(ownerPage()));
    return b;
  }
};

// A push button driven by the test: its state and its disabled look.
class TButton : public VLPooled<TButton, VLElement>, public IStateButton {
public:
  static constexpr const char* TAG = "zeto:button";
  bool load() override {
    if (!VLElement::load()) return false;
    contentLoadComplete();
    return true;
  }
  unsigned state() const override { return m_state; }
  bool disable() const override { return m_state == 3; }
  void setDisable(bool v) override { setState(v ? 3 : 0); ++disableWrites; }
  void setState(unsigned s) {
    if (s == m_state) return;
    m_state = s;
    rt::Event e(CHANGED_STATE);
    dispatchEvent(e);
  }
  int disableWrites = 0;

private:
  unsigned m_state = 0;
};

using parlo::test::maker;

const std::string NS = std::string("xmlns:zeto=\"") + XMLUtil::ZETO_URI + "\"";

class TextBoxTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerEngineTextFonts();
    DelayPool::allocateDelay(&runtime->stage(), 30, 10);
    VLContentElements::install();
    VLElement::setTagClass(TPage::TAG, maker<TPage>());
    VLElement::setTagClass(TQuestionText::TAG, maker<TQuestionText>());
    VLElement::setTagClass(TButton::TAG, maker<TButton>());
  }
  void TearDown() override {
    if (page) page->returnMe();
    page.reset();
    for (const char* t : {"div", TPage::TAG, TQuestionText::TAG, TButton::TAG}) VLElement::setTagClass(t, nullptr);
    DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // A page of 800 x 600 holding the given elements, loaded; on the stage unless told otherwise.
  TPage& build(const std::string& body, bool onStage = true, rt::DisplayObjectContainer* parent = nullptr) {
    doc = std::make_unique<pugi::xml_document>();
    std::string xml = "<zeto:page " + NS + " style=\"width:800px;height:600px\">" + body + "</zeto:page>";
    EXPECT_TRUE(doc->load_string(xml.c_str())) << xml;
    auto m = VLElement::parse(doc->first_child(), nullptr);
    EXPECT_TRUE(m.error.empty()) << m.error;
    page = std::dynamic_pointer_cast<TPage>(m.element);
    EXPECT_TRUE(page);
    if (onStage) (parent ? parent : &runtime->stage())->addChild(page);
    page->load();
    page->resized();  // the page slot's resize pass paints the backgrounds
    return *page;
  }
  VLTextBox& text(const std::string& id = "t") {
    auto* e = dynamic_cast<VLTextBox*>(page->getChildByID(id, true));
    EXPECT_TRUE(e) << id;
    return *e;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) runtime->stepFrame();
  }
  std::unique_ptr<pugi::xml_document> doc;
  std::shared_ptr<TPage> page;
  parlo::test::DefaultFont font{"DejaVu Sans"};
};

bool near(std::uint32_t c, std::uint32_t want, int tol = 40) {
  for (int s : {16, 8, 0})
    if (std::abs(int((c >> s) & 255) - int((want >> s) & 255)) > tol) return false;
  return true;
}

TEST_F(TextBoxTest, FactoryRowMakesPooledTextBoxes) {
  // "div" is the text box's row; the flow's own tags are not elements of a page.
  build("<div id=\"t\" style=\"width:100px;height:40px\">a</div><p id=\"p\">x</p><span>y</span><br/>");
  EXPECT_EQ(text().type(), "div");
  EXPECT_EQ(page->childElements().size(), 1u);
  for (const char* tag : {"p", "span", "br", "a", "ruby", "blockquote", "h1"}) {
    pugi::xml_document d;
    d.append_child(tag);
    EXPECT_FALSE(VLElement::parse(d.first_child(), page.get()).element) << tag;
  }
  // Released text boxes are used again; a subclass never lands in the text box's pool.
  const std::size_t before = VLTextBox::poolSize(), questions = TQuestionText::poolSize();
  VLElement* first = &text();
  page->returnMe();
  page.reset();
  EXPECT_EQ(VLTextBox::poolSize(), before + 1);
  build("<div id=\"t\" style=\"width:100px;height:40px\">b</div><zeto:activitytext id=\"q\">c</zeto:activitytext>");
  EXPECT_EQ(&text(), first);
  EXPECT_EQ(text().getDataSrc(), "b");
  page->returnMe();
  page.reset();
  EXPECT_EQ(VLTextBox::poolSize(), before + 1);
  EXPECT_EQ(TQuestionText::poolSize(), questions + 1);
}

// Each text box keeps a copy of its source node for its text: a page of many small text boxes
// holds a few kilobytes per box for it, not a parser document each, and the copies go with the
// page.
TEST_F(TextBoxTest, ManySmallTextBoxesHoldLittleForTheirSourceCopies) {
  if (!parlo::test::AllocationProbe::available()) GTEST_SKIP() << "needs the sanitizer allocator";
  constexpr int kBoxes = 300;
  std::string body;
  for (int i = 0; i < kBoxes; ++i)
    body += "<div id=\"t" + std::to_string(i) + "\" style=\"width:40px;height:20px\"><p>Listen " +
            std::to_string(i) + ".</p></div>";
  std::size_t growth;
  {
    parlo::test::AllocationProbe probe;
    build(body, false);
    growth = probe.peakGrowth();
  }
  EXPECT_LT(growth / kBoxes, 16u * 1024) << growth << " bytes for " << kBoxes << " text boxes";
  EXPECT_STREQ(text("t7").xml().child("p").child_value(), "Listen 7.");
}

TEST_F(TextBoxTest, ComposesIntoItsRectangleAndGrows) {
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "word ";
  struct Case {
    const char* style;
    std::string body;
    double areaW, areaH;  // composition size (inf: open)
    bool growsH;          // content height follows the text
    double minH;          // at least this high
    bool vertical;
    const char* locale;
  } cases[] = {
      {"width:10px;height:10px", "a", 28, 28, false, 10, false, "en-US"},
      {"width:200px;height:20px", "<p>" + longText + "</p>", 200, 28, true, 60, false, "en-US"},
      {"width:200px;height:300px", "short", 200, 300, false, 300, false, "en-US"},  // never shrinks
      {"width:200px;height:40px;writing-mode:tb-rl", "short", 200, 40, false, 40, false, "en-US"},
      {"width:200px;height:40px;writing-mode:rl", "세로", 200, 40, false, 40, true, "zh"},
      {"width:auto;height:auto;font-size:20px", "auto sized", INFINITY, INFINITY, true, 20, false, "en-US"},
  };
  for (const auto& c : cases) {
    build("<div id=\"t\" style=\"" + std::string(c.style) + "\">" + c.body + "</div>");
    VLTextBox& t = text();
    ASSERT_TRUE(t.textFlow()) << c.style;
    auto* area = t.textFlow()->area();
    ASSERT_TRUE(area) << c.style;
    EXPECT_EQ(area->compositionWidth(), c.areaW) << c.style;
    EXPECT_EQ(area->compositionHeight(), c.areaH) << c.style;
    EXPECT_EQ(t.vertical(), c.vertical) << c.style;
    EXPECT_EQ(t.textFlow()->format().locale, c.locale) << c.style;
    EXPECT_EQ(t.textFlow()->format().paddingLeft, 4) << c.style;
    EXPECT_EQ(t.loadState(), LoadState::LOADED) << c.style;
    const rt::Rectangle cr = t.geom()->contentRect(), tr = t.getTextRect();
    EXPECT_GE(cr.height, c.minH) << c.style;
    if (c.growsH) {
      EXPECT_EQ(cr.height, std::isinf(c.areaW) ? std::ceil(tr.height) : tr.height) << c.style;
    }
    if (std::isinf(c.areaW)) {
      EXPECT_EQ(cr.width, std::ceil(tr.width)) << c.style;
    }
    page->returnMe();
    page.reset();
  }
}

// Both text layers sit at the content box's corner: as loaded, after the paddings change and
// the box resizes, and in a pooled text box used again with other insets.
TEST_F(TextBoxTest, TheTextLayersSitAtTheContentBoxCorner) {
  struct Case {
    const char* style;
    double x, y;
  } cases[] = {
      {"width:100px;height:40px;padding:6px", 6, 6},
      {"width:100px;height:40px", 0, 0},
      {"width:100px;height:40px;padding-left:3px;padding-top:9px", 3, 9},
  };
  for (const auto& c : cases) {
    build(std::string("<div id=\"t\" style=\"") + c.style + "\">text</div>");
    VLTextBox& t = text();
    ASSERT_TRUE(t.textBox() && t.textSubBox()) << c.style;
    auto expectAt = [&](double x, double y, const char* when) {
      for (const auto* layer : {t.textBox().get(), t.textSubBox().get()}) {
        EXPECT_EQ(layer->x(), x) << c.style << " " << when;
        EXPECT_EQ(layer->y(), y) << c.style << " " << when;
      }
    };
    expectAt(c.x, c.y, "loaded");
    t.geom()->chgPadding(10, 0, 20, 0);
    t.resized();
    const rt::Rectangle cr = t.geom()->contentRect();
    EXPECT_EQ(cr.x, 10) << c.style;
    expectAt(cr.x, cr.y, "new paddings");
    page->returnMe();
    page.reset();
  }
}

TEST_F(TextBoxTest, ComposesAndCompletesOnlyOnceOnTheStage) {
  build("<div id=\"t\" style=\"width:200px;height:40px\">later</div>", false);
  VLTextBox& t = text();
  EXPECT_EQ(t.textFlow()->numLines(), 0);
  EXPECT_FALSE(t.contentLoaded());
  EXPECT_NE(page->loadState(), LoadState::LOADED);
  runtime->stage().addChild(page);
  EXPECT_EQ(t.textFlow()->numLines(), 1);
  EXPECT_TRUE(t.contentLoaded());
  EXPECT_EQ(page->loadState(), LoadState::LOADED);
}

// Off the stage, its text is shaped ahead a paragraph per unit of budget, and nothing is
// composed, shown or completed; on the stage it composes and shows exactly what a text box
// never shaped ahead shows.
TEST_F(TextBoxTest, ShapesItsTextAheadOffStageAndShowsTheSameOnStage) {
  const std::string body =
      "<div id=\"t\" style=\"width:300px;height:90px;font-size:31px\"><p>ahead one</p><p>ahead two two</p>"
      "<p>ahead three</p></div>";
  rt::TextEngine::forgetLayouts();
  build(body);
  auto plain = runtime->stage().snapshot();
  page->returnMe();
  page.reset();

  rt::TextEngine::forgetLayouts();
  build(body, false);
  VLTextBox& t = text();
  int none = 0;
  EXPECT_FALSE(t.layOutAhead(none)) << "three paragraphs to shape";
  int one = 1;
  EXPECT_FALSE(t.layOutAhead(one));
  EXPECT_EQ(one, 0);
  int plenty = 5;
  EXPECT_TRUE(t.layOutAhead(plenty));
  EXPECT_EQ(plenty, 3) << "the two left are shaped, the first is not again";
  none = 0;
  EXPECT_TRUE(t.layOutAhead(none));
  EXPECT_EQ(t.textFlow()->numLines(), 0);
  EXPECT_FALSE(t.contentLoaded());
  EXPECT_NE(page->loadState(), LoadState::LOADED);

  runtime->stage().addChild(page);
  EXPECT_EQ(t.textFlow()->numLines(), 3);
  EXPECT_TRUE(t.contentLoaded());
  auto ahead = runtime->stage().snapshot();
  ASSERT_EQ(ahead->width(), plain->width());
  int differ = 0;
  for (int y = 0; y < ahead->height(); ++y)
    for (int x = 0; x < ahead->width(); ++x) differ += ahead->getPixel32(x, y) != plain->getPixel32(x, y);
  EXPECT_EQ(differ, 0);
  int after = 0;
  EXPECT_TRUE(t.layOutAhead(after)) << "on the stage it is composed there";
}

// Content faults give the parser's fallback: the text box still composes and completes.
TEST_F(TextBoxTest, MalformedContentFallsBackAndStillCompletes) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<span>";
  deep += "deep";
  for (int i = 0; i < 300; ++i) deep += "</span>";
  const std::string huge(1 << 20, 'k');
  struct Case { std::string body; std::string text; } cases[] = {
      {"", ""},                                                    // empty text still completes
      {"<foo>gone</foo><ul><li>x</li></ul>kept", "kept"},          // unknown and dropped tags
      {"<span>a<p>block</p>b</span>", "ab"},                       // a block inside a span is dropped
      {"<p>" + deep + "</p>tail", "tail"},                         // nesting too deep is dropped
      {"<span title=\"" + huge + "\" style=\"color:" + huge + "\">big</span>", "big"},
      {"<span class=\"classBorder\" style=\"-zeto-box-gap:999999999\">box</span>", ""},
  };
  for (const auto& c : cases) {
    build("<div id=\"t\" style=\"width:300px;height:40px\">" + c.body + "</div>");
    VLTextBox& t = text();
    EXPECT_EQ(t.loadState(), LoadState::LOADED) << c.body.substr(0, 60);
    if (!c.text.empty()) {
      EXPECT_EQ(t.getDataSrc(), c.text) << c.body.substr(0, 60);
    }
    EXPECT_LE(t.getDataSrc().size(), 200u);  // a huge gap is capped
    page->returnMe();
    page.reset();
  }
  // A document that does not parse never reaches the text box.
  EXPECT_FALSE(XMLUtil::toXML("<div>open <span>never closed</div>"));
}

TEST_F(TextBoxTest, BoxesBorderFirstAndAnswerFieldsNumberedInThatOrder) {
  const std::string body =
      "<zeto:activitytext id=\"t\" style=\"width:600px;height:80px;font-size:20px\">"
      "<span class=\"classUnderline\">u1</span> a <span class=\"classBorder\">b1</span> b "
      "<span class=\"classUnderline\">u2</span> <span class=\"classBorder\">b2</span>"
      "<span class=\"classUnderline\"><span>group</span></span></zeto:activitytext>";
  build(body);
  VLTextBox& t = text();
  frames(2);
  std::vector<std::string> order;
  for (auto& b : t.getVLBoxs()) order.push_back(b->text());
  EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2", "u1", "u2"}));
  ASSERT_EQ(page->fields.size(), 4u);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(page->fields[i]->myTabIndex(), static_cast<int>(i));
    EXPECT_TRUE(page->fields[i]->isAutoCorrect);
    EXPECT_EQ(page->fields[i]->correct(), order[i]);
  }
  // Each box has placed itself over its span and drawn its field there.
  for (auto& b : t.getVLBoxs()) {
    EXPECT_FALSE(b->waiting()) << b->text();
    EXPECT_GT(b->answerField()->fieldWidth(), 20) << b->text();
    EXPECT_GT(b->x(), 0) << b->text();
  }
  // A page reset keeps the boxes and the fields; a reload gives new ones, registered once.
  page->initElement();
  EXPECT_EQ(page->fields.size(), 4u);
  t.setTempColor(0x112233);
  EXPECT_EQ(page->fields.size(), 4u);
  EXPECT_EQ(t.getVLBoxs().size(), 4u);
  // Releasing the text takes its fields off the page.
  page->returnMe();
  EXPECT_TRUE(page->fields.empty());
  page.reset();
}

TEST_F(TextBoxTest, ColourOverrideRebuildsOnceAndThePageResetRemovesIt) {
  build("<div id=\"t\" style=\"width:300px;height:60px;color:#0000FF\">text</div>");
  VLTextBox& t = text();
  // Identity by the build count: a freed flow's address may come back for the next one.
  const std::uint64_t builds = t.textBuilds();
  t.setTempColor(0xFF0000);
  EXPECT_EQ(t.textBuilds(), builds + 1);
  t.setTempColor(0xFF0000);  // the same value: no rebuild
  EXPECT_EQ(t.textBuilds(), builds + 1);
  EXPECT_EQ(t.textFlow()->format().color, 0xFF0000u);
  EXPECT_EQ(t.textFlow()->getChildAt(0)->computedFormat().color, 0xFF0000u);
  page->initElement();
  EXPECT_EQ(t.tempColor(), -1);
  EXPECT_EQ(t.textFlow()->getChildAt(0)->computedFormat().color, 0x0000FFu);
}

// A long text in a 200 px high scrolling text box at (50, 50).
class ScrollingTextBox : public TextBoxTest {
protected:
  void SetUp() override {
    TextBoxTest::SetUp();
    std::string body;
    for (int i = 0; i < 40; ++i) body += "<p>line " + std::to_string(i) + "</p>";
    build("<div id=\"t\" style=\"-zeto-horizontal-position:50px;-zeto-vertical-position:50px;width:300px;"
          "height:200px;overflow:auto;font-size:20px\">" + body + "</div>");
  }
  double pos() { return text().scroller()->contentBox()->y(); }
  void drag(double x, double y0, double y1, int steps, double stepMs) {
    auto& st = runtime->stage();
    st.pointerDown(x, y0);
    for (int i = 1; i <= steps; ++i) {
      if (stepMs > 0) runtime->advance(stepMs);
      st.pointerMove(x, y0 + (y1 - y0) * i / steps);
    }
    st.pointerUp(x, y1);
  }
};

TEST_F(ScrollingTextBox, DragAndFlingScrollTheTextUnderAFadingBar) {
  VLTextBox& t = text();
  ASSERT_TRUE(t.scroller());
  auto info = t.scroller()->curInfo();
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isV);
  EXPECT_EQ(info->bndH, 200);
  EXPECT_EQ(info->cntH, t.getTextRect().height);
  EXPECT_GT(info->cntH, 800);
  EXPECT_EQ(t.textFlow()->area()->compositionHeight(), INFINITY);
  // A slow drag moves the text with the pointer and shows the bar.
  drag(150, 220, 120, 5, 0);
  EXPECT_EQ(pos(), -100);
  auto bar = t.scroller()->bar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->alpha(), 1);
  // The bar fades by a tenth a frame once the text rests.
  frames(3);
  double a = bar->alpha();
  EXPECT_LT(a, 1);
  frames(1);
  EXPECT_NEAR(bar->alpha(), a * 0.9, 1e-9);
  frames(40);
  EXPECT_EQ(bar->alpha(), 0);
  // A fast flick flings on and comes to rest inside the text's range.
  runtime->advance(1000);
  drag(150, 230, 130, 4, 10);
  const double released = pos();
  frames(60);
  EXPECT_LT(pos(), released - 50);
  EXPECT_GE(pos(), info->minY);
  EXPECT_FALSE(t.scroller()->flinging());
  // Dragged past the start, it eases back to the start.
  t.scroller()->scroll(0, 0, false);
  drag(150, 100, 200, 3, 0);
  EXPECT_EQ(pos(), 100);
  frames(60);
  EXPECT_EQ(pos(), 0);
}

TEST_F(TextBoxTest, HeldScrollButtonsMoveTheTextTenPixelsAFrame) {
  std::string body;
  for (int i = 0; i < 12; ++i) body += "<p>line " + std::to_string(i) + "</p>";
  build("<div id=\"t\" data-scroll-up-btn=\"up\" data-scroll-down-btn=\"down\" style=\"width:300px;height:100px;"
        "overflow:auto;font-size:20px\">" + body + "</div><zeto:button id=\"up\"/><zeto:button id=\"down\"/>");
  VLTextBox& t = text();
  auto* up = dynamic_cast<TButton*>(page->getChildByID("up", false));
  auto* down = dynamic_cast<TButton*>(page->getChildByID("down", false));
  ASSERT_TRUE(up && down);
  EXPECT_EQ(t.scrollUpButton(), up);
  EXPECT_EQ(t.scrollDownButton(), down);
  // At the start of the text only the down button is enabled.
  EXPECT_TRUE(up->disable());
  EXPECT_FALSE(down->disable());
  const double end = t.scroller()->curInfo()->minY;
  ASSERT_LT(end, -100);
  auto y = [&] { return t.scroller()->contentBox()->y(); };
  down->setState(2);
  frames(3);
  EXPECT_EQ(y(), -30);
  EXPECT_FALSE(up->disable());  // away from the start
  down->setState(1);            // let go: it stops
  frames(3);
  EXPECT_EQ(y(), -30);
  up->setState(2);
  frames(1);
  EXPECT_EQ(y(), -20);
  up->setState(0);
  down->setState(2);
  frames(200);
  EXPECT_EQ(y(), end);  // clamped at the end, where the down button is disabled
  EXPECT_TRUE(down->disable());
  const int writes = up->disableWrites;
  t.scroller()->scroll(0, 40, false);
  t.scroller()->scroll(0, 50, false);
  EXPECT_EQ(up->disableWrites, writes);  // set only when its state changes
  // Siblings that are not buttons are ignored.
  page->returnMe();
  page.reset();
  build("<div id=\"t\" data-scroll-up-btn=\"x\" style=\"width:300px;height:100px;overflow:auto\">a</div>"
        "<div id=\"x\" style=\"width:10px;height:10px\">b</div>");
  EXPECT_EQ(text().scrollUpButton(), nullptr);
}

TEST_F(TextBoxTest, ShortScrollingTextStartsWhereItsAlignmentPutsIt) {
  struct Case { const char* align; double y; } cases[] = {{"top", 0}, {"middle", 0}, {"bottom", 0}};
  double textH = 0;
  for (auto& c : cases) {
    build("<div id=\"t\" style=\"width:300px;height:200px;overflow:auto;font-size:20px;vertical-align:" +
          std::string(c.align) + "\">short</div>");
    VLTextBox& t = text();
    ASSERT_TRUE(t.scroller());
    textH = t.getTextRect().height;
    const double want = std::string(c.align) == "middle" ? -(textH - 200) / 2
                        : std::string(c.align) == "bottom" ? -(textH - 200) : 0;
    EXPECT_NEAR(t.scroller()->contentBox()->y(), want, 1e-9) << c.align;
    // A page reset puts it there again.
    t.scroller()->scroll(0, 0, false, true);
    page->initElement();
    EXPECT_NEAR(t.scroller()->contentBox()->y(), want, 1e-9) << c.align;
    page->returnMe();
    page.reset();
  }
  EXPECT_GT(textH, 0);
  EXPECT_LT(textH, 200);
}

// Vertical text starts at its right edge and scrolls toward the left.
TEST_F(TextBoxTest, VerticalScrollingTextStartsAtTheRight) {
  std::string body;
  for (int i = 0; i < 20; ++i) body += "<p>세로 " + std::to_string(i) + "</p>";
  build("<div id=\"t\" style=\"-zeto-horizontal-position:100px;width:200px;height:150px;overflow:auto;"
        "font-size:20px;writing-mode:rl\">" + body + "</div>");
  VLTextBox& t = text();
  ASSERT_TRUE(t.scroller());
  auto info = t.scroller()->curInfo();
  EXPECT_TRUE(info->isH);
  EXPECT_TRUE(info->isReverseDir);
  EXPECT_GT(info->cntW, 400);
  // The first line is the rightmost one, inside the view.
  const rt::Rectangle view = t.scroller()->getBounds(&runtime->stage());
  auto first = t.textFlow()->getLineAt(0)->getBounds(&runtime->stage());
  EXPECT_GE(first.x, 100 + 200 - 40);
  EXPECT_LE(first.x + first.width, 100 + 200 + 0.5);
  EXPECT_GT(view.width, 0);
  // Dragging to the right brings the later lines in.
  auto& st = runtime->stage();
  st.pointerDown(150, 70);
  for (int i = 1; i <= 4; ++i) st.pointerMove(150 + 25 * i, 70);
  st.pointerUp(250, 70);
  frames(60);
  first = t.textFlow()->getLineAt(0)->getBounds(&runtime->stage());
  EXPECT_NEAR(first.x, 100 + 200 - 40 + 100, 40);
}

TEST_F(TextBoxTest, FocusedAnswerFieldScrollsIntoView) {
  std::string body;
  for (int i = 0; i < 30; ++i) body += "<p>line " + std::to_string(i) + "</p>";
  body += "<p>end <span class=\"classBorder\">answer</span></p>";
  build("<zeto:activitytext id=\"t\" style=\"width:300px;height:200px;overflow:auto;font-size:20px\">" + body +
        "</zeto:activitytext>");
  VLTextBox& t = text();
  frames(2);
  ASSERT_EQ(page->fields.size(), 1u);
  EXPECT_EQ(t.scroller()->contentBox()->y(), 0);
  page->fields[0]->setFocus(true, true);
  frames(80);
  const rt::Rectangle r = page->fields[0]->getBounds(t.scroller().get());
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.y + r.height, 200.5);
  EXPECT_LT(t.scroller()->contentBox()->y(), -300);
}

// What the text box shows: a blue box line around a boxed span and red block glyphs, at
// density 1 and 2 (the page drawn at twice the size).
TEST_F(TextBoxTest, UnavailableFamiliesDrawLatinInTheDefaultFaceAndHangulInTheKoreanFace) {
  // The fonts as the shell registers them here (the Korean collection's families and Roboto)
  // and its default family, which is none of them: Latin text takes the default face, as if
  // the style had named it, and Hangul the collection's Korean face; a family the style names
  // that exists draws what it has. Each missing family is traced once, however many boxes.
  VLFont::setFontSource([](bool) {
    std::vector<rt::FontInfo> fonts;
    for (const char* f : {"Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC",
                          "Noto Sans CJK HK", "Roboto"})
      fonts.push_back({f, rt::FontStyle::Regular, rt::FontType::EmbeddedCFF, ""});
    return fonts;
  });
  struct Restore { ~Restore() { VLFont::setFontSource(nullptr); } } restore;
  parlo::test::DefaultFont appDefault("Absent Default Face");
  rt::TraceCapture trace;
  const std::string korean = "\xEC\x9D\xB8\xEC\x82\xAC\xED\x95\x98\xEA\xB8\xB0";  // 인사하기
  auto div = [](const std::string& id, int y, const std::string& family, const std::string& text) {
    return "<div id=\"" + id + "\" style=\"-zeto-horizontal-position:20px;-zeto-vertical-position:" +
           std::to_string(y) + "px;width:700px;height:60px;font-size:26px;color:#000000" +
           (family.empty() ? "" : ";font-family:" + family) + "\">" + text + "</div>";
  };
  // Ink width of the first word ("Lesson") of a line, read from the snapshot.
  auto inkOf = [&](const rt::BitmapData& snap, const rt::TextLinePtr& line) {
    rt::Rectangle word = line->getAtomBoundsIn(0, &runtime->stage());
    word = word.unite(line->getAtomBoundsIn(5, &runtime->stage()));
    int lo = 1 << 20, hi = -1;
    for (int y = int(word.y); y < int(word.bottom()); ++y)
      for (int x = int(word.x) - 2; x < int(word.right()) + 2; ++x)
        if (near(snap.getPixel(x, y), 0x000000, 160)) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi - lo;
  };
  auto inkWidth = [&](const rt::BitmapData& snap, const std::string& id) {
    return inkOf(snap, text(id).textFlow()->getLineAt(0));
  };
  // The reference: the word drawn by the text layer in the default face, named directly.
  auto refHolder = rt::make<rt::DisplayObjectContainer>();
  refHolder->setPosition(20, 180);
  runtime->stage().addChild(refHolder);
  auto ref = rt::makeElement<rt::TextFlow>();
  {
    auto p = rt::makeElement<rt::ParagraphElement>();
    p->addChild(rt::makeElement<rt::SpanElement>("Lesson"));
    ref->addChild(p);
    rt::TextFormat f;
    f.fontFamily = "DejaVu Sans";
    f.fontSize = 26;
    f.color = 0x000000;
    ref->setFormat(f);
    ref->setArea(std::make_shared<rt::CompositionArea>(refHolder, 700, 60));
    ASSERT_TRUE(ref->compose());
  }
  const std::string mixed = "Lesson 1: greetings. " + korean;
  for (int round = 0; round < 2; ++round) {
    build(div("t", 20, "", mixed) + div("u", 100, "Absent Style Face", mixed) + div("h", 260, "Noto Sans CJK HK", mixed));
    frames(2);
    auto snap = runtime->stage().snapshot();
    const int dejavu = inkOf(*snap, ref->getLineAt(0)), hk = inkWidth(*snap, "h");
    ASSERT_GT(std::abs(dejavu - hk), 3);  // the two faces tell apart
    for (const char* id : {"t", "u", "h"}) {
      SCOPED_TRACE(id);
      const bool own = std::string(id) == "h";
      EXPECT_NEAR(inkWidth(*snap, id), own ? hk : dejavu, 1);
      auto line = text(id).textFlow()->getLineAt(0);
      for (int a = 0; a < line->atomCount(); ++a) {
        const int at = line->getAtomTextBlockBeginIndex(a);
        if (at < 21 && mixed[size_t(at)] == ' ') continue;  // a blank takes its neighbours' face
        const bool hangul = at >= 21;                          // after "Lesson 1: greetings. "
        EXPECT_EQ(line->getAtomFontFamily(a), own ? "Noto Sans CJK HK" : hangul ? "Noto Sans CJK KR" : "DejaVu Sans")
            << "atom " << a;
      }
    }
    page->returnMe();
    page.reset();
  }
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = trace.text().find(s); at != std::string::npos; at = trace.text().find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("no usable font \"Absent Style Face\""), 1u) << trace.text();
  EXPECT_EQ(count("no face of the family \"Absent Default Face\""), 1u) << trace.text();
  ref->removeArea();
  refHolder->removeFromParent();
}

TEST_F(TextBoxTest, SnapshotAtBothDensities) {
  for (double density : {1.0, 2.0}) {
    auto holder = rt::make<rt::Sprite>();
    holder->setScaleX(density);
    holder->setScaleY(density);
    runtime->stage().addChild(holder);
    build("<div id=\"t\" style=\"-zeto-horizontal-position:20px;-zeto-vertical-position:20px;width:300px;"
          "height:100px;font-size:40px;color:#0000FF;border-width:3;background-color:#FFFF00\">"
          "\xE2\x96\x88\xE2\x96\x88 <span class=\"classBorder\" style=\"opacity:0\">\xE2\x96\x88</span></div>",
          true, holder.get());
    frames(2);
    VLTextBox& t = text();
    auto boxes = t.getVLBoxs();
    ASSERT_EQ(boxes.size(), 1u);
    auto snap = runtime->stage().snapshot();
    auto px = [&](double x, double y) { return snap->getPixel(int(std::lround(x * density)), int(std::lround(y * density))); };
    // The first glyph: blue inside, on the yellow box.
    auto line = t.textFlow()->getLineAt(0);
    ASSERT_TRUE(line);
    const rt::Rectangle g = line->getAtomBoundsIn(0, &runtime->stage());
    EXPECT_TRUE(near(snap->getPixel(int(g.x + g.width / 2), int(g.y + g.height / 2)), 0x0000FF)) << density;
    // Outside the text, inside the element: its background.
    EXPECT_TRUE(near(px(20 + 290, 20 + 95), 0xFFFF00)) << density;
    // Outside the element: the stage.
    EXPECT_EQ(px(10, 10), 0xFFFFFFu) << density;
    // The box's left line is blue, 3 px wide in page pixels; its invisible text leaves the
    // background inside.
    const rt::Rectangle b = boxes[0]->getBounds(&runtime->stage());
    EXPECT_TRUE(near(snap->getPixel(int(b.x + 1.5 * density), int(b.y + b.height / 2)), 0x0000FF)) << density;
    EXPECT_TRUE(near(snap->getPixel(int(b.x + b.width / 2), int(b.y + b.height / 2)), 0xFFFF00)) << density;
    EXPECT_NEAR(b.width, (boxes[0]->boxWidth() + 2 * 3) * density, 1.5 * density);  // the stroke on both sides
    page->returnMe();
    page.reset();
    holder->removeFromParent();
  }
}

}  // namespace
