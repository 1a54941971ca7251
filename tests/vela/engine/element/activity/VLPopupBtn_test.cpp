// The popup button: its link from the attribute or the activity, taps and "play" commands by
// its opening mode, the one-line script made from the page's question group and handed to
// the popup, the answer records it owns in its slot, and the faults that leave it inert.
#include "vela/engine/element/activity/VLPopupBtn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/component/VLSyncObj.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"

using namespace vela;

namespace {

// The base page: a question group with a text and no translation, shown by an activity text,
// and the given buttons.
std::string basePage(const std::string& buttons, const std::string& activityExtra = "") {
  return R"(<zeto:page id="base" activity_idx="1" style="width:800px;height:600px" data-activity='{"activity_type":"mc",)" +
         activityExtra +
         R"("groups":[{"id":"activity_question","data":[{"id":"q","type":"text","src":"사과를 먹어요"}]}]}'>)"
         R"(<zeto:activitytext id="q" style="width:600px;height:80px;font-size:20px"/>)" +
         buttons + "</zeto:page>";
}

// The linked exercise: a short-answer page with a question text of its own.
std::string embeddedPage(int idx) {
  return "<zeto:page id=\"pop" + std::to_string(idx) + "\" activity_idx=\"" + std::to_string(idx) +
         R"(" style="width:800px;height:600px" data-activity='{"activity_type":"sa","correct-answer":"x",)"
         R"("groups":[{"id":"activity_question","data":[{"id":"pq","type":"text","src":"own text"}]}]}'>)"
         R"(<zeto:activitytext id="pq" data-quiz-question-text="true" style="width:600px;height:80px;font-size:20px"/>)"
         "</zeto:page>";
}

// Buttons side by side, 110 px apart.
std::string button(const std::string& id, const std::string& attrs) {
  static int n = 0;
  return "<zeto:popupbutton id=\"" + id + "\" style=\"-zeto-horizontal-position:" + std::to_string(110 * (n++ % 7)) +
         "px;-zeto-vertical-position:200px;width:100px;height:50px\" " + attrs + "/>";
}

class PopupButtonTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerEngineTextFonts();
    DelayPool::allocateDelay(&rt().stage(), 30, 10);
    VLContentElements::install();
    VLPageHost::viewBox = [this] { return &viewBox; };
    VLPageHost::currentBody = [this] { return slot.get(); };
    for (const char* type : {VelaEvent::POPUP_OPENING, VelaEvent::POPUP_OPENED})
      keys.push_back(viewBox.addEventListener(type, [this](rt::Event& e) {
        events.push_back(e.type());
        if (cancel) e.preventDefault();
      }));
  }
  void TearDown() override {
    if (slot) {
      slot->removeFromParent();
      slot->returnMe();
    }
    slot.reset();
    VLPageHost::reset();
    DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // A slot filled as the book loader fills it: the base page, the embedded pages, loaded.
  void makeSlot(const std::vector<std::string>& pages) {
    slot = VLBody::getInstance();
    std::vector<std::shared_ptr<VLElement>> held;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      docs.push_back(std::make_unique<pugi::xml_document>());
      ASSERT_TRUE(docs.back()->load_string(pages[i].c_str())) << pages[i];
      auto m = VLPage::getInstance(docs.back()->first_child(), i == 0 ? slot.get() : nullptr);
      ASSERT_TRUE(m.error.empty()) << m.error;
      auto* p = dynamic_cast<VLPage*>(m.element.get());
      if (i == 0) slot->addPage(p);
      else slot->addEmbeds(p);
      held.push_back(m.element);
    }
    slot->setBaseBody(slot.get());
    rt().stage().addChild(slot);
    ASSERT_TRUE(slot->load());
    slot->basePage()->resized();
    rt().stepFrames(2);
  }
  VLPopupBtn& btn(const std::string& id) {
    auto* b = dynamic_cast<VLPopupBtn*>(slot->basePage()->getChildByID(id, false));
    if (!b) throw std::runtime_error("no popup button " + id);
    return *b;
  }
  void tap(const std::string& id) {
    const rt::Rectangle r = btn(id).getBounds(&rt().stage());
    rt().stage().tap(r.x + r.width / 2, r.y + r.height / 2);
    rt().stepFrames(6);  // the fade-in
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> ids;
    for (VLPage* p : slot->pages()) ids.push_back(p->id());
    return ids;
  }

  rt::EventDispatcher viewBox;
  std::vector<rt::Connection> keys;
  std::vector<std::string> events;
  bool cancel = false;
  std::shared_ptr<VLBody> slot;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  parlo::test::DefaultFont font{"DejaVu Sans"};
};

TEST_F(PopupButtonTest, ATapOpensTheLinkedPageOnceAndAPlayCommandOnlyWhenTapsDoNot) {
  makeSlot({basePage(button("tap", R"(data-popup-activity='{"idx":2}')") +
                     button("play", R"(autoplay="false" data-popup-activity='{"idx":3}')")),
            embeddedPage(2), embeddedPage(3)});
  tap("play");  // ignores taps
  EXPECT_EQ(shown(), std::vector<std::string>{"base"});
  btn("tap").geom()->doPlayStop(true, 0, 0, 1);  // a "play" action: ignored by a tap button
  EXPECT_EQ(shown(), std::vector<std::string>{"base"});
  tap("tap");
  EXPECT_EQ(shown(), (std::vector<std::string>{"base", "pop2"}));
  EXPECT_EQ(events, (std::vector<std::string>{VelaEvent::POPUP_OPENING, VelaEvent::POPUP_OPENED}));
  events.clear();
  btn("tap").doPopup(true, true);  // open already: nothing
  EXPECT_TRUE(events.empty());
  btn("play").geom()->doPlayStop(false, 0, 0, 1);  // "pause": nothing
  EXPECT_EQ(shown().size(), 2u);
  btn("play").geom()->doPlayStop(true, 0, 0, 1);
  EXPECT_EQ(shown(), (std::vector<std::string>{"base", "pop2", "pop3"}));
}

TEST_F(PopupButtonTest, TheQuestionGroupBecomesThePopupsScriptLine) {
  makeSlot({basePage(button("b", R"(data-popup-data="activity_question" data-popup-activity='{"idx":2,"name":"n"}')") +
                     button("plain", R"(data-popup-activity='{"idx":3}')")),
            embeddedPage(2), embeddedPage(3)});
  tap("b");
  const auto& line = btn("b").scriptLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->src(), "사과를 먹어요");
  EXPECT_EQ(line->translation(), "");
  const auto links = line->linkedActivities();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(line->activities().front()->idx(), 2);
  EXPECT_TRUE(line->activities().front()->useCommon());
  EXPECT_EQ(line->activities().front()->unic(), "");  // a copy without the record id
  // The popup takes its question from the line.
  auto* q = dynamic_cast<VLActivityText*>(slot->findEmbeds(2)->question_text());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->getDataSrc(), "사과를 먹어요");
  // Without popup data the popup opens as it is.
  tap("plain");
  EXPECT_FALSE(btn("plain").scriptLine());
  EXPECT_EQ(dynamic_cast<VLActivityText*>(slot->findEmbeds(3)->question_text())->getDataSrc(), "own text");
}

// Each button owns a record; the popup's answers go to the record of the button that opened
// it last.
TEST_F(PopupButtonTest, TwoButtonsOfOnePageOwnTwoRecordsAndTheOpenerTakesTheAnswer) {
  makeSlot({basePage(button("a", R"(data-popup-activity='{"idx":2}')") + button("b", R"(data-popup-activity='{"idx":2}')")),
            embeddedPage(2)});
  const std::string ua = btn("a").link()->unic(), ub = btn("b").link()->unic();
  ASSERT_FALSE(ua.empty());
  ASSERT_NE(ua, ub);
  EXPECT_EQ(slot->getUserInputs().size(), 3u);  // the base page's record, then the two
  // Each opening's answers go to the opener's record: two records, two answers.
  tap("b");
  slot->findEmbeds(2)->userInputs("[\"x\"]", true, true);
  slot->removePage(slot->findEmbeds(2));
  slot->findEmbeds(2)->initElement();  // input open again
  rt().stepFrames(2);
  tap("a");
  slot->findEmbeds(2)->userInputs("[\"y\"]", true, true);
  const Json records = slot->getUserInputs();
  ASSERT_EQ(records.size(), 3u);
  std::vector<std::string> answers;
  for (std::size_t i = 1; i < records.size(); ++i) answers.push_back(records[i].value("user_inputs", ""));
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"[\"x\"]", "[\"y\"]"})) << records.dump();
}

TEST_F(PopupButtonTest, BadLinksLeaveTheButtonInertAndACancelledOpeningKeepsItsLine) {
  makeSlot({basePage(button("none", "") + button("garbage", R"(data-popup-activity="{idx")") +
                         button("negative", R"(data-popup-activity='{"idx":-1}')") +
                         button("absent", R"(data-popup-activity='{"idx":9}')") +
                         button("qb", R"(data-popup-data="activity_question" data-popup-activity='{"idx":2}')")),
            embeddedPage(2)});
  for (const char* id : {"none", "garbage", "negative"}) EXPECT_FALSE(btn(id).link()) << id;
  EXPECT_EQ(slot->getUserInputs().size(), 2u);  // "absent" links no page: no record
  for (const char* id : {"none", "garbage", "negative", "absent"}) tap(id);
  EXPECT_TRUE(events.empty());
  cancel = true;
  tap("qb");
  EXPECT_EQ(shown(), std::vector<std::string>{"base"});
  EXPECT_TRUE(btn("qb").scriptLine());
  EXPECT_EQ(dynamic_cast<VLActivityText*>(slot->findEmbeds(2)->question_text())->getDataSrc(), "사과를 먹어요");
}

// The element "activity_popup_button" reads its link from the page's activity.
TEST_F(PopupButtonTest, TheActivityPopupButtonTakesItsLinkFromTheActivity) {
  makeSlot({basePage(button("activity_popup_button", R"(data-popup-activity='{"idx":3}')"),
                     R"("data-popup-activity":{"idx":2},)"),
            embeddedPage(2)});
  ASSERT_TRUE(btn("activity_popup_button").link());
  EXPECT_EQ(btn("activity_popup_button").link()->idx(), 2);
  tap("activity_popup_button");
  EXPECT_EQ(shown(), (std::vector<std::string>{"base", "pop2"}));
}

}  // namespace
