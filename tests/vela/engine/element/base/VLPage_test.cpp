// The page element: set-up from its node, URL resolution, answer sounds, and the answer flow
// (results by band, the delayed correct-answer display, automatic reset, confirm, don't-know,
// time-out, retry, restore) on the manual clock.
#include "vela/engine/element/base/VLPage.h"

#include <fstream>
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/core/Event.h"
#include "rt/core/EventDispatcher.h"
#include "rt/display/Stage.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/element/base/ElementTestKit.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/common/action/TimePlayer.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/format/model/VLElementEtcInfo.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"

namespace {

using namespace vela;

// One log shared by the stub elements below. The function-local static is built on first use and
// outlives the tests, so SetUp clears it, and tests that check a later phase clear it again before
// that phase.
std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}

// The cast matters because std::tolower is undefined for negative values, and the bytes of UTF-8
// text can be negative where char is signed.
std::string lower(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Null when the element has no owner page or that page is not a VLPage, so the stubs below test
// the result before they register themselves. They ask after VLElement::init has run, not before.
VLPage* pageOf(const VLElement* e) { return dynamic_cast<VLPage*>(e->ownerPage()); }

// A choice: "num" is its number; its siblings are the other choices of its owner.
class TChoice : public VLPooled<TChoice, VLElement>, public IPageChoice {
public:
  static constexpr const char* TAG = "zeto:mc";
  // Pooled objects come back with the values of their last use, so init sets both fields again. A
  // missing "num" reads as 0. Choices numbered 1 announce themselves to the page, which keeps the
  // first one; the page can then reach the rest through siblingChoices().
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    num = n.attribute("num").as_int();
    selected = false;
    if (num == 1 && pageOf(this)) pageOf(this)->setMc_fst(this);
    return r;
  }
  int choiceNumber() const override { return num; }
  // Looks at the direct children of the owner, in document order, and leaves out this choice and
  // elements of other kinds. The pointers are not owned, so they hold good just as long as the
  // siblings do.
  std::vector<IPageChoice*> siblingChoices() const override {
    std::vector<IPageChoice*> v;
    for (VLElement* e : owner()->childElements())
      if (auto* c = dynamic_cast<TChoice*>(e); c && c != this) v.push_back(c);
    return v;
  }
  void setSelected(bool s) override { selected = s; }
  // Only logs, so a test can count how often the page asked for the correct-answer display as well
  // as whether it did.
  void viewCorrect(bool) override { log().push_back("mc viewCorrect"); }
  int num = 0;
  bool selected = false;
};

// An answer input: "correct" is its correct text, "tab" its tab index.
class TInput : public VLPooled<TInput, VLElement>, public IPageInput {
public:
  static constexpr const char* TAG = "input";
  // Clears text, hint and focus by hand, because a pooled input would otherwise start with what
  // the last test typed. Inputs register whatever the page's type is; the page decides whether to
  // keep a list, and an "mc" page keeps none.
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    correct = n.attribute("correct").value();
    tab = n.attribute("tab").as_int();
    text.clear();
    hint = focus = false;
    if (pageOf(this)) pageOf(this)->addSAInput(this);
    return r;
  }
  std::string inputText() const override { return text; }
  std::string correctText() const override { return correct; }
  int myTabIndex() const override { return tab; }
  void clearText() override { text.clear(); }
  void initText(const std::string& t) override { text = t; }
  void inputAnswer(const std::string& t) override { text = t; }
  void viewCorrect() override { log().push_back("sa viewCorrect " + id()); }
  void viewOrHideHint(bool show) override { hint = show; }
  void setFocus(bool on, bool) override { focus = on; }
  bool hasFocus() const override { return focus; }
  bool onDisplay() const override { return true; }
  void unloadInput() override {}
  std::string text, correct;
  int tab = 0;
  bool hint = false, focus = false;
};

// An audio element: plays its "src" (resolved by its page) through the sound cache.
class TAudio : public VLPooled<TAudio, VLElement>, public IPageSound {
public:
  static constexpr const char* TAG = "audio";
  // Stores the source as written. It is resolved at each play, so the URL rules in force at that
  // moment decide what reaches the cache.
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    src = n.attribute("src").value();
    return VLElement::init(n, o);
  }
  // The play is logged before loading starts, so the order of plays can be checked at once, while
  // channel is filled in later by the callback. The callback holds its own copy of sound for the
  // time the load takes. Tests that look at channel must settle the media first.
  void playFrom(double ms) override {
    std::string url = absUrl(src);
    log().push_back("play " + id());
    auto sound = SoundCache::getInstance(url);
    sound->load([sound, ms, this] { channel = sound->play(ms); });
  }
  std::string src;
  std::shared_ptr<rt::SoundChannel> channel;
};

class TConfirm : public VLPooled<TConfirm, VLElement> {
public:
  static constexpr const char* TAG = "zeto:confirmbtn";
  // The mere presence of this element changes the flow: on a page that has a correct answer,
  // userInputs then holds the answer until clickConfirm.
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    if (pageOf(this)) pageOf(this)->setConfirmbtn(this);
    return r;
  }
};

class TTimer : public VLPooled<TTimer, VLElement>, public IPageTimer {
public:
  static constexpr const char* TAG = "zeto:timer";
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    if (pageOf(this)) pageOf(this)->setTimer(this);
    return r;
  }
  // Logged so that the don't-know test can check that the timer was reset exactly once.
  void goto_reset() override { log().push_back("timer reset"); }
};

class TWordBank : public VLPooled<TWordBank, VLElement>, public IPageWordBank {
public:
  static constexpr const char* TAG = "zeto:puzzlesrcbox";
  // A page that meets a second word bank refuses its set-up, which the malformed data test uses as
  // one of its cases.
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    if (pageOf(this)) pageOf(this)->setPuzzle_box(this);
    return r;
  }
  void resetBank() override { log().push_back("bank reset"); }
  void viewCorrect(bool) override { log().push_back("bank viewCorrect"); }
  // Logs the entries as compact JSON, so the array of "b" and "a" becomes bank ["b","a"].
  void inputAnswer(const Json& entries) override { log().push_back("bank " + entries.dump()); }
};

// A line box of group "g", number "n"; the first box of group 1 answers for all.
class TLineBox : public VLPooled<TLineBox, VLElement>, public IPageLineBox {
public:
  static constexpr const char* TAG = "zeto:linebox";
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    g = n.attribute("g").as_int();
    num = n.attribute("n").as_int();
    if (g == 1 && num == 1 && pageOf(this)) pageOf(this)->setLine_fst(this);
    return r;
  }
  // The map sorts the groups by number, and the boxes in a group keep document order, so a box's
  // place in the result follows from the markup. Three groups of two give {l11,l12}, {l21,l22},
  // {l31,l32}. Group numbers may have gaps; the outer index is then the rank of the group, not its
  // number.
  std::vector<std::vector<IPageLineBox*>> lineGroups() const override {
    std::map<int, std::vector<IPageLineBox*>> byGroup;
    for (VLElement* e : owner()->childElements())
      if (auto* b = dynamic_cast<TLineBox*>(e)) byGroup[b->g].push_back(b);
    std::vector<std::vector<IPageLineBox*>> out;
    for (auto& [k, v] : byGroup) out.push_back(v);
    return out;
  }
  void resetMe() override { linked = "-"; }
  void viewCorrect(bool) override {}
  // Records the target as "group.number", so a link to the first box of group 2 reads "2.1", and a
  // null target reads "-". The static cast holds because lineGroups() hands out TLineBox objects
  // alone, and a null pointer stays null through it.
  void inputAnswer(IPageLineBox* t) override {
    auto* b = static_cast<TLineBox*>(t);
    linked = b ? std::to_string(b->g) + "." + std::to_string(b->num) : "-";
  }
  int g = 0, num = 0;
  std::string linked = "-";
};

class TToggle : public VLPooled<TToggle, VLElement>, public IPageToggle {
public:
  static constexpr const char* TAG = "zeto:togglebutton";
  bool isToggleOn() const override { return on; }
  // Setting the present value again sends no event, so a listener that sets the toggle in turn
  // does not loop. The field changes before the event goes out, so that listeners read the new
  // state. The page follows the learner's switch through these events.
  void setToggle(bool v) override {
    if (v == on) return;
    on = v;
    rt::Event e(v ? "toggle_on" : "toggle_off");
    dispatchEvent(e);
  }
  bool on = false;
};

class TField : public VLPooled<TField, VLElement>, public IPageEditable {
public:
  static constexpr const char* TAG = "zeto:textarea";
  bool isEditable() const override { return editable; }
  void setEditable(bool v) override { editable = v; }
  bool editable = false;
};

// The speaking element of a recording page.
class TRecorder : public VLPooled<TRecorder, VLElement>, public IPageRecorder {
public:
  static constexpr const char* TAG = "zeto:record";
  // This setter and the next keep what the page last handed over, so the test can compare the
  // sentence and the display data separately.
  void setSentenceData(const std::string& s) override { sentence = s; }
  void setDisplayInfo(const Json& i) override { info = i; }
  std::string sentence;
  Json info;
};

// A question audio that follows a script line.
class TQuestionAudio : public VLPooled<TQuestionAudio, VLElement>, public IPageQuestionAudio {
public:
  static constexpr const char* TAG = "video";
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    if (pageOf(this)) pageOf(this)->setQuestion_audio(this);
    return r;
  }
  // Replaces all three values at every call, so a null line is how the page takes this audio out
  // of common mode. The line is borrowed and must outlive the link, while the player is shared.
  void setCommonSyncObj(IPageSyncLine* l, std::shared_ptr<IActionPlayer> p, const std::string& s) override {
    line = l;
    player = std::move(p);
    sound = s;
  }
  IPageSyncLine* line = nullptr;
  std::shared_ptr<IActionPlayer> player;
  // Starts as "unset" to tell an audio the page has not called yet from one that was given an
  // empty sound.
  std::string sound = "unset";
};

// A media element with a player.
class TPageMedia : public VLPooled<TPageMedia, VLElement>, public IPagePlayElement {
public:
  static constexpr const char* TAG = "embed";
  std::shared_ptr<IActionPlayer> actionPlayer() const override { return player; }
  // Created with the element and shared, so that tests can compare it by pointer with the player
  // the page and its action manager end up using.
  std::shared_ptr<TimePlayer> player = std::make_shared<TimePlayer>();
};

struct TPageLine : IPageSyncLine {
  int idx() const override { return 3; }
  std::string src() const override { return text; }
  std::string translation() const override { return "Hello  there"; }
  std::string pronounce() const override { return " an-nyeong "; }
  std::string sound() const override { return snd; }
  std::string option_div() const override { return "d"; }
  std::string option_1() const override { return "1"; }
  std::string option_2() const override { return "2"; }
  // The outer spaces, the double space, the slash and the tag make the two forms the page derives
  // differ: the sentence loses just its outer spaces, while the display text also has its inner
  // spaces collapsed and the slash and angle brackets taken out.
  std::string text = " 안녕  하세요/ <b> ", snd = "snd/l3.mp3";
};

struct TPanel : IPageSyncPanel {
  void setCommonUse(bool on) override { common = on; }
  void setIndex(int i) override { index = i; }
  bool common = false;
  // Starts at 7 so that a later -1 can only have been written by the page when it left common
  // mode.
  int index = 7;
};

class TExplanation : public VLPooled<TExplanation, VLElement> {
public:
  static constexpr const char* TAG = "zeto:explanation";
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    if (pageOf(this)) pageOf(this)->setExplanation(this);
    return r;
  }
};

using parlo::test::maker;

// The tag table is shared by the whole process, so every class set here is taken out again with a
// null maker in TearDown. A new stub needs its own line here, or its tag will not produce it.
// Elements must go back to their pools before the classes are removed.
void installClasses(bool on) {
  if (on) VLPage::registerTag();
  else VLElement::setTagClass(VLPage::TAG, nullptr);
  VLElement::setTagClass(TChoice::TAG, on ? maker<TChoice>() : nullptr);
  VLElement::setTagClass(TInput::TAG, on ? maker<TInput>() : nullptr);
  VLElement::setTagClass(TAudio::TAG, on ? maker<TAudio>() : nullptr);
  VLElement::setTagClass(TConfirm::TAG, on ? maker<TConfirm>() : nullptr);
  VLElement::setTagClass(TTimer::TAG, on ? maker<TTimer>() : nullptr);
  VLElement::setTagClass(TWordBank::TAG, on ? maker<TWordBank>() : nullptr);
  VLElement::setTagClass(TLineBox::TAG, on ? maker<TLineBox>() : nullptr);
  VLElement::setTagClass(TToggle::TAG, on ? maker<TToggle>() : nullptr);
  VLElement::setTagClass(TRecorder::TAG, on ? maker<TRecorder>() : nullptr);
  VLElement::setTagClass(TQuestionAudio::TAG, on ? maker<TQuestionAudio>() : nullptr);
  VLElement::setTagClass(TPageMedia::TAG, on ? maker<TPageMedia>() : nullptr);
  VLElement::setTagClass(TExplanation::TAG, on ? maker<TExplanation>() : nullptr);
  VLElement::setTagClass(parlo::test::TGroup::TAG, on ? maker<parlo::test::TGroup>() : nullptr);
  VLElement::setTagClass(TField::TAG, on ? maker<TField>() : nullptr);
}

// The actions a page declares on itself: one per result, fired by the trigger "event".
std::string resultActions() {
  // The attribute is delimited by single quotes so that the JSON can keep its double quotes. The
  // unic names "ok", "mid" and "bad" are what the tests name in correct-action, middle-action and
  // wrong-action.
  return R"(data-action='[{"type":"nextpage","trigger":"event","unic":"ok","repeat":0},)"
         R"({"type":"nextpage","trigger":"event","unic":"mid","repeat":0},)"
         R"({"type":"nextpage","trigger":"event","unic":"bad","repeat":0}]')";
}

// Process-wide services, hooks and settings are set up and torn down around each test, because
// pages read them directly. The fixture also keeps the parsed documents and the built elements
// until the end of the test, so tests may work with plain pointers.
class PageTest : public parlo::test::RuntimeTest {
protected:
  // The base set-up runs first because the action manager needs the stage from rt(). The host
  // hooks are reset before the view box hook is assigned, so a hook left by an earlier test is
  // gone and the new one stays.
  void SetUp() override {
    RuntimeTest::SetUp();
    installClasses(true);
    registerCommandKinds();
    ActionManager::initInstance(&rt().stage());
    DelayPool::allocateDelay(nullptr, 30, 10);
    log().clear();
    VLPageHost::reset();
    VLPageHost::viewBox = [this] { return &viewBox; };
    // The handle that addEventListener returns is released so that the listener stays on for the
    // whole test. It captures the fixture, which owns viewBox, so it cannot outlive what it writes
    // to.
    for (const char* type : {"user_input_start", "user_input", rt::Event::INIT})
      viewBox.addEventListener(type, [this](rt::Event& e) { events.push_back(e.type()); }).release();
  }
  // Elements go back in reverse order of their making, while the action manager, the delays and
  // the tag classes still exist. Then come the services, and last the runtime. The VLConfig values
  // are global, so leaving one set would change how the next test resolves its URLs.
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    made.clear();
    SoundCache::clearChahe();
    VLZPKManager::cleanUp();
    DelayPool::deallocateDelay();
    ActionManager::releaseInstance();
    VLPageHost::reset();
    VLConfig::isZPKFormat = false;
    VLConfig::hostURL.clear();
    VLConfig::bViewCorrectAnswer = false;
    installClasses(false);
    RuntimeTest::TearDown();
  }
  // The document is stored before it is parsed, since pugixml nodes are mere handles into it. Bad
  // markup fails the test here, which keeps it apart from a page that refuses its set-up: that one
  // comes back with a null element and an error text. Just the elements that were built are kept
  // for TearDown.
  VLElement::Made make(const std::string& xml) {
    docs.push_back(std::make_unique<pugi::xml_document>());
    EXPECT_TRUE(docs.back()->load_string(xml.c_str())) << xml;
    auto m = VLElement::parse(docs.back()->first_child(), nullptr);
    if (m.element) made.push_back(m.element);
    return m;
  }
  // A loaded page of the activity JSON and the children's markup.
  VLPage* page(const std::string& activity, const std::string& children = "", const std::string& attrs = "") {
    // The activity sits between single quotes, so it must not contain one itself.
    auto m = make("<zeto:page data-activity='" + activity + "' " + attrs + ">" + children + "</zeto:page>");
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can be used in void
    // functions only. A page that failed is therefore returned as null.
    EXPECT_TRUE(m.error.empty()) << m.error;
    auto* p = dynamic_cast<VLPage*>(m.element.get());
    if (p) p->load();
    return p;
  }
  template <class T>
  T* child(VLPage* p, const std::string& id) {
    // Finds direct children; nested elements are looked up with true as the second argument. An
    // unknown id and an element of another type both give null.
    return dynamic_cast<T*>(p->getChildByID(id, false));
  }
  // The states are ordered, so an action that has already moved past STARTED counts as fired too.
  // An unknown unic reads as not fired.
  static bool fired(VLPage* p, const char* unic) {
    Action* a = p->actionManager()->getActionByUnic(unic);
    return a && a->state() >= LoadState::STARTED;
  }
  // Counts whole entries, not parts of them, so a short-answer entry has to be given with the id
  // of its input.
  int count(const std::string& entry) const { return int(std::count(log().begin(), log().end(), entry)); }
  int countEvents(const std::string& type) const { return int(std::count(events.begin(), events.end(), type)); }

  rt::EventDispatcher viewBox;
  std::vector<std::string> events;
  // Holding documents by pointer keeps their addresses fixed while the vector grows, so nodes
  // taken from earlier ones stay valid.
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  // Kept in the order of making, which TearDown walks backwards. A test that returns an element
  // itself has to take it out of this list first, or it would be returned twice.
  std::vector<std::shared_ptr<VLElement>> made;
};

// --- set-up ---------------------------------------------------------------------------------

// Elements find their activity item in their page's model by their id; a nested element too,
// and an element whose id names no item has none.
TEST_F(PageTest, ElementsTakeTheirActivityItemFromThePage) {
  VLPage* p = page(R"({"activity_type":"mc","groups":[{"id":"activity_question","data":[)"
                   R"({"id":"q1","type":"text","src":"안녕하세요"},{"id":"tr","type":"translation","src":"Hello"}]}]})",
                   "<zeto:clip id='q1'/><zeto:clip id='box'><zeto:clip id='tr'/></zeto:clip><zeto:clip id='none'/>");
  ASSERT_NE(p, nullptr);
  // Searches nested elements too. It gives null both for an element that is missing and for one
  // without an item, so the checks on "q1" and "tr" come first to show that the lookup works.
  auto item = [&](const std::string& id) {
    VLElement* e = p->getChildByID(id, true);
    return e && e->etcInfo() ? e->etcInfo()->activity_data() : nullptr;
  };
  ASSERT_NE(item("q1"), nullptr);
  EXPECT_EQ(item("q1")->src(), "안녕하세요");
  ASSERT_NE(item("tr"), nullptr);
  EXPECT_TRUE(p->etcIsTranslation(*item("tr")));
  EXPECT_FALSE(p->etcIsTranslation(*item("q1")));
  EXPECT_EQ(item("none"), nullptr);
  // The question group's first item of a kind.
  auto like = p->etcQuestionItemLike(*item("tr"));
  // "q1" is a text item, so the translation "tr" is the first of its kind in the question group
  // and the lookup leads back to the item it started from.
  ASSERT_NE(like, nullptr);
  EXPECT_EQ(like->id(), "tr");
}

TEST_F(PageTest, MalformedActivityDataRefusesTheSetUp) {
  struct Case {
    const char* attrs;
    const char* children;
  } cases[] = {
      {"", ""},                                        // no data-activity
      {"data-activity=''", ""},                        // empty
      {"data-activity='null'", ""},                    // JSON null
      {"data-activity='[1,2]'", ""},                   // not an object
      {"data-activity='{\"activity_type\":'", ""},     // cut off
      {"data-activity='42'", ""},
      // two word banks on one page
      {"data-activity='{\"activity_type\":\"pz\"}'", "<zeto:puzzlesrcbox/><zeto:puzzlesrcbox/>"},
  };
  // A refusal has two parts, and both are checked: no element is handed out, and the error text
  // says something. JSON that parses but is no object, such as 42 or [1,2], is refused just like
  // JSON that is cut off.
  for (const Case& c : cases) {
    auto m = make(std::string("<zeto:page ") + c.attrs + ">" + c.children + "</zeto:page>");
    EXPECT_EQ(m.element, nullptr) << c.attrs << c.children;
    EXPECT_FALSE(m.error.empty()) << c.attrs << c.children;
  }
  // Deep nesting and a huge array are refused or read, never a crash.
  std::string deep = "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  // Five thousand nested arrays are refused although the brackets match. The flat array of 20000
  // entries below is accepted, so it is depth and not size that stops a page.
  EXPECT_EQ(make("<zeto:page data-activity='" + deep + "'/>").element, nullptr);
  std::string huge = "{\"activity_type\":\"mc\",\"correct-answer\":[";
  // The comma is written in front of each entry but the first, giving "0","1" and so on up to
  // "19999".
  for (int i = 0; i < 20000; ++i) huge += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  huge += "]}";
  auto m = make("<zeto:page data-activity='" + huge + "'/>");
  ASSERT_NE(m.element, nullptr) << m.error;
  // A pooled page that refused comes back working.
  VLPage* p = page(R"({"activity_type":"mc","correct-answer":"1"})", "<zeto:mc id='c1' num='1'/>");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->mc_fst(), nullptr);
  EXPECT_EQ(p->activity()->typeCode(), "mc");
}

TEST_F(PageTest, ShortcutsKeepTheFirstChoiceAndListInputsByTabIndex) {
  VLPage* p = page(R"({"activity_type":"sa"})",
                   "<zeto:mc id='a' num='1'/><zeto:mc id='b' num='1'/>"
                   "<input id='i2' tab='2'/><input id='i0' tab='0'/><input id='i1' tab='1'/>");
  ASSERT_NE(p, nullptr);
  // Both choices carry number 1, and the one that comes first in the markup keeps the shortcut. A
  // later one does not replace it.
  EXPECT_EQ(p->mc_fst(), child<TChoice>(p, "a"));
  ASSERT_NE(p->inputs_sa(), nullptr);
  std::vector<std::string> order;
  // The inputs stand in the markup as 2, 0, 1, so the expected order can only come from their tab
  // indexes.
  for (IPageInput* in : *p->inputs_sa()) order.push_back(dynamic_cast<TInput*>(in)->id());
  EXPECT_EQ(order, (std::vector<std::string>{"i0", "i1", "i2"}));
  // Drawn lines go just above the topmost line box, else to the bottom.
  VLPage* lines = page(R"({"activity_type":"ln"})",
                       "<zeto:mc num='2'/><zeto:linebox g='1' n='1'/><zeto:linebox g='2' n='1'/><zeto:mc num='3'/>");
  auto line = rt::make<rt::Sprite>();
  lines->addLineDraw(line);
  // The third child is the second line box, the topmost of the two. The line must land right above
  // it and so below the last choice, which would not hold if it were simply added on top.
  EXPECT_EQ(lines->contentBox()->getChildIndex(line.get()),
            lines->contentBox()->getChildIndex(lines->getChildByID(lines->childElements()[2]->id(), false)) + 1);
  VLPage* none = page(R"({"activity_type":"ln"})", "<zeto:mc num='2'/>");
  auto line2 = rt::make<rt::Sprite>();
  none->addLineDraw(line2);
  EXPECT_EQ(none->contentBox()->getChildIndex(line2.get()), 0);
  // Pages of other types keep no input list.
  VLPage* q = page(R"({"activity_type":"mc"})", "<input id='x'/>");
  EXPECT_EQ(q->inputs_sa(), nullptr);
}

TEST_F(PageTest, TimeSourceIsTheNamedPlayerOneContainerDeepOrThePageClock) {
  // The type says how the time source is found and the id names the media element. Both are
  // needed, as the last of the three pages shows: there the element exists, but the type is not
  // "player".
  const std::string sync = "data-action-sync-type='player' data-action-sync-id='m'";
  VLPage* direct = page(R"({"activity_type":"mm"})", "<zeto:clip><embed id='m'/></zeto:clip>", sync);
  auto* media = dynamic_cast<TPageMedia*>(direct->getChildByID("m", true));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(direct->actionSyncPlayer(), media->player);
  // The action manager must run on the very same player, since the page's timed actions would
  // otherwise follow another clock than the media.
  EXPECT_EQ(direct->actionManager()->player(), media->player.get());
  VLPage* deep = page(R"({"activity_type":"mm"})", "<zeto:clip><zeto:clip><embed id='m'/></zeto:clip></zeto:clip>", sync);
  EXPECT_EQ(deep->actionSyncPlayer(), nullptr);  // two containers down: no player
  VLPage* clock = page(R"({"activity_type":"mm"})", "<embed id='m'/>", "data-action-sync-type='video' data-action-sync-id='m'");
  ASSERT_NE(clock->actionSyncPlayer(), nullptr);
  EXPECT_NE(dynamic_cast<TimePlayer*>(clock->actionManager()->player()), nullptr);
  // A play-complete action anywhere in the tree is noted.
  EXPECT_FALSE(clock->isHaveCompleteAction());
  VLPage* complete = page(R"({"activity_type":"mm"})",
                          R"(<zeto:clip><embed data-action='[{"type":"complete","trigger":"click"}]'/></zeto:clip>)");
  // Nothing clicks the element in this test, so the flag comes from reading the tree at set-up and
  // not from an action that ran.
  EXPECT_TRUE(complete->isHaveCompleteAction());
}

TEST_F(PageTest, ExplanationShowsOnTheOverlayAndHidesOnReset) {
  VLPage* p = page(R"({"activity_type":"mc"})", "<zeto:explanation id='ex' style='display:none'/>");
  VLElement* ex = p->explanation();
  ASSERT_NE(ex, nullptr);
  EXPECT_FALSE(p->isViewExplanation());
  p->toggleExplanation();
  EXPECT_TRUE(p->isViewExplanation());
  // Showing the explanation moves it out of its place in the page and into the overlay. Hiding
  // takes it off the display altogether, hence the null parent after the reset below.
  EXPECT_EQ(ex->parent(), p->tempBox());
  EXPECT_EQ(ex->alpha(), 1);
  EXPECT_EQ(p->getChildIndex(p->tempBox()), p->numChildren() - 1);  // the overlay is on top
  p->resetQuiz();
  EXPECT_FALSE(p->isViewExplanation());
  EXPECT_EQ(ex->parent(), nullptr);
  p->toggleExplanation();
  // The full page reset is a second way to hide the explanation, separate from resetQuiz, so it is
  // opened again and checked on its own.
  p->initElement();
  EXPECT_FALSE(p->isViewExplanation());
}

TEST_F(PageTest, PortfolioEditingFollowsItsSwitch) {
  VLPage* p = page(R"({"activity_type":"pf","edit_btn":"ed","print_info":{"id":"pr"}})",
                   "<zeto:togglebutton id='ed'/><zeto:textarea id='activity_textarea'/>"
                   "<zeto:textarea id='activity_subject'/><zeto:mc id='pr'/>");
  auto* ed = child<TToggle>(p, "ed");
  auto* text = child<TField>(p, "activity_textarea");
  auto* subject = child<TField>(p, "activity_subject");
  // The page turns the switch on and opens both fields during set-up, although the stubs start off
  // and read-only.
  EXPECT_TRUE(ed->on);
  EXPECT_TRUE(text->editable && subject->editable);
  EXPECT_FALSE(p->getChildByID("pr", false)->display());  // printing is not offered
  EXPECT_FALSE(p->getChildByID("pr", false)->display_org());
  ed->setToggle(false);  // the learner turns editing off
  EXPECT_FALSE(text->editable || subject->editable);
  EXPECT_FALSE(p->setPortFolioEditable(true));  // they were read-only
  // Editing set from code moves the switch along with the fields, so the two cannot disagree.
  EXPECT_TRUE(ed->on && text->editable);
  // The return value is the state before the call. It was false above, after the learner had
  // switched editing off, and is true here because that call had just opened the fields.
  EXPECT_TRUE(p->setPortFolioEditable(false));
  p->initElement();  // a reset makes them editable again
  EXPECT_TRUE(ed->on && text->editable && subject->editable);
}

TEST_F(PageTest, AScriptLineBecomesThePopupsQuestion) {
  // The media element lives on a page with its own base address, which differs from the popup's.
  // That makes it visible which of the two pages resolves the sound.
  VLPage* host = page(R"({"activity_type":"mm"})", "<embed id='m'/>", "data-base-url='https://cdn.example/m'");
  auto* media = child<TPageMedia>(host, "m");
  // The prefix marks a sentence that has passed through the search hook, so the two ways of
  // opening the popup can be told apart below.
  VLPageHost::toRecgSearch = [](const std::string& s) { return "search:" + s; };
  for (const char* sub : {"recognize", "record"}) {
    VLPage* p = page(std::string(R"({"activity_type":"rc","activity-sub-type":")") + sub + "\"}",
                     "<zeto:record id='activity_record'/><video id='qa'/>", "data-base-url='https://cdn.example/p'");
    auto* rec = child<TRecorder>(p, "activity_record");
    auto* qa = child<TQuestionAudio>(p, "qa");
    TPageLine line;
    TPanel panel;
    // Completes an answer first, so that the check further down shows the page was really reset
    // and was not just still fresh.
    p->userInputs("x", true, true);
    EXPECT_TRUE(p->setCommonSyncObj(&line, &panel, media));
    EXPECT_EQ(p->activity()->script_seq(), 3);
    EXPECT_TRUE(panel.common);
    EXPECT_FALSE(p->activity()->user_isAll());  // the page was reset for the line
    EXPECT_EQ(qa->line, &line);
    EXPECT_EQ(qa->player, media->player);
    EXPECT_EQ(qa->sound, "https://cdn.example/m/assets/snd/l3.mp3");  // the media element's page resolves it
    if (std::string(sub) == "record") {
      EXPECT_EQ(rec->sentence, "");  // recording pages take no sentence
      // Ends common mode before the line and the panel, locals of this loop pass, go out of scope,
      // because the page and its question audio refer to them by pointer.
      p->initCommon(false);
      continue;
    }
    EXPECT_EQ(rec->sentence, "안녕  하세요/ <b>");
    EXPECT_EQ(rec->info, (Json{{"text", "안녕 하세요 b"},
                               {"translation", "Hello there"},
                               {"pronounce", "an-nyeong"},
                               {"option", {{"option_div", "d"}, {"option_1", "1"}, {"option_2", "2"}}}}));
    // From a popup button (no panel) the sentence is put in its search form.
    EXPECT_TRUE(p->setCommonSyncObj(&line, nullptr, media));
    EXPECT_EQ(rec->sentence, "search:안녕  하세요/ <b>");
    EXPECT_FALSE(panel.common);  // the panel that drove the page lost common use
    // The call still succeeds without a media element, but what it does then is take the question
    // audio out of common mode.
    EXPECT_TRUE(p->setCommonSyncObj(&line, &panel, nullptr));
    EXPECT_EQ(qa->line, nullptr);  // no media element: out of common mode
    p->initCommon(true);
    EXPECT_FALSE(panel.common);
    EXPECT_EQ(panel.index, -1);
    EXPECT_EQ(p->commonBox(), nullptr);
  }
}

// --- URLs -----------------------------------------------------------------------------------

TEST_F(PageTest, ContentUrlsResolveToWhatTheEngineMayLoad) {
  // A real folder, because the file cases compare a URL with it, one of them climbing out through
  // parent segments.
  std::string temp = parlo::test::tempDir("pagetmp");
  struct Case {
    const char* note;
    std::string bookBase, host, baseAttr, commonAttr;
    bool package;
    std::string url, expected;
  } cases[] = {
      {"relative", "https://cdn.example/book", "", "p1", "", false, "img/a.png",
       "https://cdn.example/book/p1/assets/img/a.png"},
      {"letter case kept", "https://cdn.example/book", "", "p1", "", false, "IMG/A.PNG",
       "https://cdn.example/book/p1/assets/IMG/A.PNG"},
      {"no page base", "https://cdn.example/book", "", "", "", false, "a.png", "https://cdn.example/book//assets/a.png"},
      {"absolute page base", "https://cdn.example/book", "", "http://other.example/x", "", false, "a.png",
       "http://other.example/x/assets/a.png"},
      {"host-relative page base: the book's host", "https://cdn.example:8443/book", "", "/p1", "", false, "a.png",
       "https://cdn.example:8443/p1/assets/a.png"},
      {"host-relative page base, relative book: the engine's host", "", "http://127.0.0.1:9000", "/p1", "", false,
       "a.png", "http://127.0.0.1:9000/p1/assets/a.png"},
      {"host-relative page base without any host", "", "", "/etc", "", false, "passwd", ""},
      {"common prefix", "https://cdn.example/book", "", "p1", "https://lib.example/c", false,
       "/zeto-common_lib_url/snd/ok.mp3", "https://lib.example/c/snd/ok.mp3"},
      {"common prefix in capitals is no prefix", "https://cdn.example/book", "", "p1", "https://lib.example/c", false,
       "/ZETO-COMMON_LIB_URL/ok.mp3", "https://cdn.example/book/p1/assets//ZETO-COMMON_LIB_URL/ok.mp3"},
      {"host-relative common library", "https://cdn.example/book", "", "p1", "/common", false,
       "/zeto-common_lib_url/ok.mp3", "https://cdn.example/common/ok.mp3"},
      {"leading slash stays in assets", "https://cdn.example/book", "", "p1", "", false, "/media/a.mp3",
       "https://cdn.example/book/p1/assets//media/a.mp3"},
      {"absolute https unchanged", "https://cdn.example/book", "", "p1", "", false, "HTTPS://x.example/y.png",
       "HTTPS://x.example/y.png"},
      {"streaming unchanged", "https://cdn.example/book", "", "p1", "", false, "rtmp:live/a", "rtmp:live/a"},
      {"streaming over TLS unchanged", "https://cdn.example/book", "", "p1", "", false, "rtmps://h.example/vod/a.mp4",
       "rtmps://h.example/vod/a.mp4"},
      {"protocol-relative page base outside a package", "https://cdn.example/book", "", "//other.example/x", "", false,
       "a.png", ""},
      {"file outside the temporary folder", "https://cdn.example/book", "", "p1", "", false, "File:///etc/passwd", ""},
      {"file escaping the temporary folder", "https://cdn.example/book", "", "p1", "", false,
       "file://" + temp + "/../../etc/passwd", ""},
      {"file inside the temporary folder", "https://cdn.example/book", "", "p1", "", false,
       "file://" + temp + "/v.mp4", "file://" + temp + "/v.mp4"},
      {"other scheme", "https://cdn.example/book", "", "p1", "", false, "foo://bar", ""},
      {"javascript", "https://cdn.example/book", "", "p1", "", false, "javascript://x", ""},
      {"package entry", "", "", "p1", "", true, "img/a.png", "/p1/assets/img/a.png"},
      {"package: host-relative base names an entry", "", "http://127.0.0.1:9000", "/p2", "", true, "a.png",
       "/p2/assets/a.png"},
      {"package: a name the package lacks", "", "", "p1", "", true, "img/none.png", ""},
      {"package: a page on the package's root", "", "", "", "", true, "img/a.png", "//assets/img/a.png"},
      {"package: dot segments name no entry", "", "", "p1", "", true, "../../x.png", ""},
      {"package: a single dot segment names no entry", "", "", "p1", "", true, "./x.png", ""},
  };
  // The hooks and settings are replaced before each page is built. A plain relative name is joined
  // as book base, page base, "assets" and name, so "img/a.png" on page "p1" ends in
  // /book/p1/assets/img/a.png. With an empty page base its slash stays, which gives the double
  // slash in that case. An empty expected text means the URL is refused.
  for (const Case& c : cases) {
    VLPageHost::bookInfo = [&](const std::string& k) {
      return k == "data-base-url" ? c.bookBase : std::string("https://lib.example/default");
    };
    VLPageHost::engineTempDir = [&] { return temp; };
    VLPageHost::packageHas = [](const std::string& name) { return name.find("none") == std::string::npos; };
    VLConfig::hostURL = c.host;
    VLConfig::isZPKFormat = c.package;
    std::string attrs;
    // An empty column leaves the attribute out instead of writing it empty, so the page falls back
    // to what the book gives for that key.
    if (!c.baseAttr.empty()) attrs += " data-base-url='" + c.baseAttr + "'";
    if (!c.commonAttr.empty()) attrs += " data-common-url='" + c.commonAttr + "'";
    VLPage* p = page(R"({"activity_type":"rd"})", "", attrs);
    ASSERT_NE(p, nullptr) << c.note;
    EXPECT_EQ(p->getABSUrl(c.url), c.expected) << c.note;
  }
}

TEST_F(PageTest, AnOpenContentPackageAnswersForItsEntriesAndTemporaryFiles) {
  std::string dir = parlo::test::tempDir("pagezpk");
  const std::string data = "PNG!" + std::string(16, 'v');
  // The directory lists names with their lengths in the order of the data: 4 bytes of "PNG!" and
  // then 16 of 'v'. Changing the data means changing these numbers as well.
  const std::string stored = zpk::storeDirectory("/p1/assets/img/a.png:4|/p1/assets/v.mp4:16");
  // The package is the data, then the directory, then a trailer made from the directory's stored
  // size, so the directory has to be encoded before the trailer can be.
  const std::string bytes = data + stored + zpk::trailer(stored.size());
  ASSERT_TRUE(parlo::test::writeFileBytes(dir + "/book.zpk", std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  ASSERT_TRUE(VLZPKManager::instance().parse(dir + "/book.zpk"));
  VLConfig::isZPKFormat = true;
  // No package hook is set in this test, so the answers come from the package that the manager has
  // open.
  VLPage* p = page(R"({"activity_type":"rd"})", "", "data-base-url='p1'");
  EXPECT_EQ(p->getABSUrl("img/a.png"), "/p1/assets/img/a.png");
  EXPECT_EQ(p->getABSUrl("img/b.png"), "");  // not in the package: never a local path
  auto temp = VLZPKManager::tempFile("/p1/assets/v.mp4");
  ASSERT_NE(temp, nullptr);
  // The entry is now a file in the package's temporary folder, and its file URL passes unchanged.
  // The line below shows that another local file does not.
  EXPECT_EQ(p->getABSUrl(temp->_url()), temp->_url());
  EXPECT_EQ(p->getABSUrl("file:///etc/passwd"), "");
  VLZPKManager::cleanUp();
  EXPECT_EQ(p->getABSUrl(temp->_url()), "");  // closed: its folder is gone
}

TEST_F(PageTest, CommonUrlDefaultsToTheBooksAndStaysAsWritten) {
  VLPageHost::bookInfo = [](const std::string& k) {
    return k == "data-common-url" ? std::string("https://cdn.example/common") : std::string("https://cdn.example/b");
  };
  // The common address is handed out without being resolved: a relative "lib" stays "lib" here.
  // Joining it with a host happens when a URL with the common prefix goes through getABSUrl.
  EXPECT_EQ(page(R"({"activity_type":"rd"})")->commonURL(), "https://cdn.example/common");
  EXPECT_EQ(page(R"({"activity_type":"rd"})", "", "data-common-url='lib'")->commonURL(), "lib");
}

// --- sounds ---------------------------------------------------------------------------------

TEST_F(PageTest, AnswerSoundsPlayDirectChildAudioThroughTheSoundCache) {
  std::string dir = parlo::test::tempDir("pagesnd");
  auto wav = parlo::test::makeWav(parlo::test::sineTone(440, 200, 44100, 1), 44100, 1);
  ASSERT_TRUE(parlo::test::writeFileBytes(dir + "/ok.wav", wav));
  ASSERT_TRUE(parlo::test::writeFileBytes(dir + "/ok2.wav", wav));
  VLPageHost::engineTempDir = [&] { return dir; };
  std::string src = "file://" + dir;
  VLPage* p = page(R"({"activity_type":"mc","correct_sound":["s1","s2","s3"]})",
                   "<audio id='s2' src='" + src + "/ok.wav'/>"
                   "<audio id='s3' src='" + src + "/ok2.wav' style='display:none'/><zeto:mc id='s1' num='1'/>");
  ASSERT_NE(p, nullptr);
  p->initCorrectSound();
  // The hook reads r by reference, so changing the variable steers the next pick. With two sounds
  // found, 0.999 picks the second, s3, and 0 picks the first, s2. Had the choice s1 counted as a
  // sound, 0 would have picked it instead.
  double r = 0.999;
  VLPageHost::random = [&] { return r; };
  p->startCorrectSound();  // the last of two found (s1 is no audio element)
  r = 0;
  p->startCorrectSound();
  EXPECT_EQ(log(), (std::vector<std::string>{"play s3", "play s2"}));
  // Loading finishes after the plays were logged, so the channels can be checked only once the
  // media work has settled.
  ASSERT_TRUE(parlo::test::settleMedia(rt()));
  auto* s2 = child<TAudio>(p, "s2");
  auto* s3 = child<TAudio>(p, "s3");
  EXPECT_NE(s2->channel, nullptr);
  EXPECT_NE(s3->channel, nullptr);
  EXPECT_TRUE(s3->display());  // a hidden sound is shown to play
  // The cache is keyed by the resolved URL, so asking for it again reaches the sound that the page
  // loaded.
  EXPECT_TRUE(SoundCache::getInstance(src + "/ok.wav")->isLoaded());

  // Without a key nothing plays, and the key is read again at the next build.
  log().clear();
  p->initWrongSound();
  // Starting is allowed when the activity names no sound; it simply does nothing.
  p->startWrongSound();
  EXPECT_TRUE(log().empty());
  VLPage* q = page(R"({"activity_type":"mc","wrong_sound":"s9"})", "<audio id='s9' src='" + src + "/ok.wav'/>");
  q->initWrongSound();
  q->startWrongSound();
  EXPECT_EQ(log(), (std::vector<std::string>{"play s9"}));
  // A sound outside what the engine may load does not reach the cache as a local path.
  VLPageHost::engineTempDir = nullptr;
  EXPECT_EQ(q->getABSUrl(src + "/ok.wav"), "");
}

// --- the answer flow ------------------------------------------------------------------------

TEST_F(PageTest, ResultActionsByCompletenessCorrectnessAndBand) {
  VLPage* p = page(R"({"activity_type":"rc","correct-action":"ok","middle-action":"mid","wrong-action":"bad"})", "",
                   resultActions());
  ASSERT_NE(p, nullptr);
  // Which of correct (o), middle (m) and wrong (b) an answer resets, and which it fires.
  struct Case {
    bool all, correct;
    const char* band;
    std::string reset, fire;
  } cases[] = {
      {false, true, "", "omb", ""},   {true, true, "", "b", "o"},      {true, false, "", "o", "b"},
      {true, false, "top", "mb", "o"}, {true, true, "middle", "ob", "m"}, {true, true, "bottom", "om", "b"},
      {true, true, "other", "", ""},
  };
  // The letters used in the table's columns, matched with the unic names of the actions.
  const std::pair<char, const char*> unics[] = {{'o', "ok"}, {'m', "mid"}, {'b', "bad"}};
  for (const Case& c : cases) {
    std::string what = std::string(c.all ? "all " : "part ") + (c.correct ? "right " : "wrong ") + c.band;
    // Two passes are needed because a reset shows only on an action that had fired, and a firing
    // only on one that had not. For a "middle" answer the first pass leaves just "mid" fired,
    // since "ok" and "bad" are reset, and the second pass fires "mid" alone.
    for (bool before : {true, false}) {  // every action fired before the answer, then none
      // Reopens input, since a complete answer from the pass before may have closed it and this
      // one would then be ignored.
      p->initElement();
      for (auto [k, u] : unics) {
        // Brings the action back to its unfired state, so that each pass starts alike whatever the
        // last case left behind.
        p->actionManager()->getActionByUnic(u)->refresh();
        if (before) p->actionManager()->getActionByUnic(u)->mouseEventHandler("event");
      }
      p->userInputs("x", c.correct, c.all, -1, true, c.band);
      for (auto [k, u] : unics) {
        // In the first pass an action stays fired unless the case resets it. In the second it is
        // fired only if the case fires it.
        bool expected = before ? c.reset.find(k) == std::string::npos : c.fire.find(k) != std::string::npos;
        EXPECT_EQ(fired(p, u), expected) << what << (before ? " (all fired before) " : " ") << u;
      }
    }
  }
  // Points default to the activity's for a right answer.
  VLPage* q = page(R"({"activity_type":"rc","activity_point":7})");
  q->userInputs("x", true, true);
  EXPECT_EQ(q->activity()->user_point(), 7);
}

TEST_F(PageTest, CorrectAnswersShowOnTheThirteenthFrameOrOnceTheirTimeHasPassed) {
  for (int wait : {0, 3000}) {
    log().clear();
    VLPage* p = page(R"({"activity_type":"mc","correct-answer":"2","activity_view_correct":true,)"
                     R"("activity_view_correct_time":)" + std::to_string(wait) + "}",
                     "<zeto:mc id='c1' num='1'/><zeto:mc id='c2' num='2'/>");
    // A wrong but complete answer: it closes input at once, while the display of the correct
    // answer waits for its own delay.
    p->userInputs("1", false, true);
    EXPECT_FALSE(p->activity()->canUserInput());  // closed at once
    EXPECT_EQ(count("mc viewCorrect"), 0);
    int start = rt().getTimer(), frames = 0;
    // The limit on frames makes a display that does not come fail the count below instead of
    // keeping the loop running.
    while (count("mc viewCorrect") == 0 && frames < 400) {
      rt().stepFrame();
      ++frames;
    }
    EXPECT_EQ(count("mc viewCorrect"), 1) << wait;
    if (wait == 0) EXPECT_EQ(frames, 13);
    else {
      EXPECT_GE(rt().getTimer() - start, wait);
      EXPECT_LT(rt().getTimer() - start, wait + 3 * rt().frameInterval());  // re-checked every other frame
    }
    // Steps on well past the display, because a delay that keeps re-checking could otherwise show
    // the answer a second time unnoticed.
    rt().stepFrames(200);
    EXPECT_EQ(count("mc viewCorrect"), 1) << "shown once";
  }
}

TEST_F(PageTest, WrongResetReopensInputAfterItsTime) {
  VLPage* p = page(R"({"activity_type":"mc","correct-answer":"2","activity_result_view":"submit",)"
                   R"("activity_view_correct":true,"wrong_reset":2000})",
                   "<zeto:mc id='c1' num='1'/><zeto:mc id='c2' num='2'/>");
  // The stub has no click handling, so the selection is made by hand to give the reset something
  // to undo.
  child<TChoice>(p, "c1")->selected = true;
  p->userInputs("1", false, true);
  EXPECT_FALSE(p->activity()->canUserInput());
  rt().advance(1900);
  EXPECT_FALSE(p->activity()->canUserInput());
  EXPECT_TRUE(child<TChoice>(p, "c1")->selected);
  // Brings the total to 2100 ms, just past the 2000 ms of wrong_reset. At 1900 ms above, input was
  // still closed and the choice still selected.
  rt().advance(200);
  EXPECT_TRUE(p->activity()->canUserInput());
  EXPECT_FALSE(child<TChoice>(p, "c1")->selected);
  EXPECT_EQ(count("mc viewCorrect"), 0);  // "submit" shows no correct answers
}

TEST_F(PageTest, DelayedStepsOfAnEarlierUseAreDropped) {
  const std::string data = R"({"activity_type":"mc","correct-answer":"2","activity_result_view":"now",)"
                           R"("wrong_reset":500})";
  const std::string kids = "<zeto:mc id='c1' num='1'/><zeto:mc id='c2' num='2'/>";
  // Page reset: the pending reset does not reopen input closed by a later right answer.
  VLPage* p = page(data, kids);
  p->userInputs("1", false, true);
  // The page reset makes the reset scheduled for 500 ms out of date. If that step still ran, it
  // would reopen input, and the check after 1000 ms would find it open.
  p->initElement();
  p->userInputs("2", true, true);  // result view "now" closes input
  rt().advance(1000);
  EXPECT_FALSE(p->activity()->canUserInput());

  // Returned to the pool and set up again: the old step finds another key.
  p->initElement();
  p->userInputs("1", false, true);
  // Keeps the object alive once it has left the list, up to and beyond its return to the pool.
  auto held = p->shared();
  for (auto it = made.begin(); it != made.end(); ++it)
    if (it->get() == p) { made.erase(it); break; }
  // The page is returned with its delayed reset still pending, and it was taken out of the list
  // above so that TearDown does not return it again.
  p->returnMe();
  VLPage* again = page(data, kids);
  // A fatal check, because what follows means something only if the old step could reach the very
  // object that is in use again.
  ASSERT_EQ(again, p);  // the pool hands the same object back
  again->userInputs("2", true, true);
  rt().advance(1000);
  EXPECT_FALSE(again->activity()->canUserInput());

  // The delayed display is dropped by a retry as well.
  log().clear();
  VLPage* v = page(R"({"activity_type":"mc","correct-answer":"2","activity_view_correct":true})", kids);
  v->userInputs("1", false, true);
  v->retry();
  // Thirty frames are well past the thirteenth, on which the display would have come without the
  // retry.
  rt().stepFrames(30);
  EXPECT_EQ(count("mc viewCorrect"), 0);
  EXPECT_TRUE(v->activity()->canUserInput());
}

TEST_F(PageTest, ConfirmHoldsAnswersUntilConfirmed) {
  VLPage* p = page(R"({"activity_type":"mc","correct-answer":"2","correct-action":"ok","wrong-action":"bad"})",
                   "<zeto:mc id='c1' num='1'/><zeto:mc id='c2' num='2'/><zeto:confirmbtn id='cf'/>",
                   resultActions());
  // The page has a confirm button and a correct answer, so even a complete and right answer is
  // only held: the start is reported, but no result is recorded and no action fires.
  p->userInputs("2", true, true);
  EXPECT_EQ(events, (std::vector<std::string>{"user_input_start"}));
  EXPECT_FALSE(p->activity()->user_isAll());
  EXPECT_FALSE(fired(p, "ok"));
  p->userInputs("1", false, true);  // changed the choice: still one start
  // Replaces the held wrong answer with the right one. Confirming then fires "ok" and not "bad",
  // which shows that the last held answer counts.
  p->setUserInputsBeforeConfirm("2", true);
  p->clickConfirm();
  EXPECT_TRUE(p->activity()->user_isAll());
  EXPECT_TRUE(p->activity()->user_isCorrect());
  EXPECT_TRUE(fired(p, "ok"));
  EXPECT_FALSE(fired(p, "bad"));
  EXPECT_EQ(countEvents("user_input"), 1);
  EXPECT_EQ(countEvents("user_input_start"), 1);
  p->clickConfirm();  // input is closed now
  EXPECT_EQ(countEvents("user_input"), 1);

  // Enter in the last short-answer input completes the answer despite the confirm button.
  events.clear();
  VLPage* sa = page(R"({"activity_type":"sa"})", "<input id='a' correct='x'/><zeto:confirmbtn/>");
  child<TInput>(sa, "a")->text = "x";
  sa->setAnswerSA(false, false, false);  // Enter in an earlier input: held
  EXPECT_FALSE(sa->activity()->user_isAll());
  // With all three arguments true, the answer goes through without a click on the confirm button
  // and closes input. The call above with false was merely held.
  sa->setAnswerSA(true, true, true);
  EXPECT_TRUE(sa->activity()->user_isAll());
  EXPECT_TRUE(sa->activity()->user_isCorrect());
  EXPECT_FALSE(sa->activity()->canUserInput());
  EXPECT_EQ(countEvents("user_input"), 1);

  // Confirm reads a short answer from its inputs.
  events.clear();
  VLPage* typed = page(R"({"activity_type":"sa"})", "<input id='a' correct='사과'/><zeto:confirmbtn/>");
  child<TInput>(typed, "a")->text = "사과";
  typed->clickConfirm();
  // The answers are stored as text that contains a JSON array, not as an array. Json made from a
  // string literal is a JSON string, so the comparison is between strings.
  EXPECT_EQ(typed->activity()->user_inputs(), Json("[\"사과\"]"));
  EXPECT_TRUE(typed->activity()->user_isCorrect() && typed->activity()->user_isAll());
  // Nothing was reported while the text was set, so the one click sends both events, with the
  // start first.
  EXPECT_EQ(events, (std::vector<std::string>{"user_input_start", "user_input"}));

  // A choice page without a right answer is final despite the confirm button.
  events.clear();
  VLPage* q = page(R"({"activity_type":"mc"})", "<zeto:mc id='c1' num='1'/><zeto:confirmbtn/>");
  // Without a correct answer in the activity there is nothing to hold back for confirming, so the
  // answer completes at once.
  q->userInputs("1", true, true);
  EXPECT_TRUE(q->activity()->user_isAll());
  EXPECT_EQ(countEvents("user_input"), 1);
}

TEST_F(PageTest, DontKnowAndTimeOut) {
  VLPage* p = page(R"({"activity_type":"mc","correct-answer":"2","correct-action":"ok","wrong-action":"bad"})",
                   "<zeto:mc id='c1' num='1'/><zeto:timer id='t'/>", resultActions());
  // Don't-know completes the answer and closes input but fires neither result action, unlike the
  // time-out further down.
  p->clickUnknown();
  EXPECT_TRUE(p->activity()->getValue("user_isunknown").get<bool>());
  EXPECT_TRUE(p->activity()->user_isAll());
  EXPECT_FALSE(p->activity()->canUserInput());
  EXPECT_FALSE(fired(p, "ok") || fired(p, "bad"));
  EXPECT_EQ(countEvents("user_input"), 1);
  EXPECT_EQ(count("timer reset"), 1);
  p->timeOut();  // already complete: no event, no action
  EXPECT_EQ(countEvents("user_input"), 1);
  EXPECT_FALSE(fired(p, "bad"));

  events.clear();
  // Reopens the page after the completed answer. Without this the time-out would be ignored, as it
  // was just above.
  p->initElement();
  p->timeOut();  // nothing answered: a wrong complete answer
  EXPECT_TRUE(fired(p, "bad"));
  EXPECT_TRUE(p->activity()->user_isAll());
  EXPECT_EQ(countEvents("user_input"), 1);
}

TEST_F(PageTest, ShortAnswerRetryKeepsRightBlanksAndHintsTheRest) {
  VLPage* p = page(R"({"activity_type":"sa","activity_only_wrong":"y","activity_show_hint":"y"})",
                   "<input id='a' tab='1' correct='사과'/><input id='b' tab='2' correct='apple'/>"
                   "<input id='c' tab='3' correct='pear'/>");
  auto* a = child<TInput>(p, "a");
  auto* b = child<TInput>(p, "b");
  auto* c = child<TInput>(p, "c");
  p->setInputStarted();
  EXPECT_TRUE(events.empty());  // blank inputs: not started
  a->text = "사과";
  b->text = "APPLE";  // letter case ignored unless asked
  // An ideographic space, three bytes in UTF-8. It is kept as typed in the stored answers and
  // counts as wrong for this blank.
  c->text = "\xE3\x80\x80";
  p->setAnswerSA(true, true, true);
  EXPECT_EQ(p->activity()->user_inputs(), Json("[\"사과\",\"APPLE\",\"\u3000\"]"));
  EXPECT_FALSE(p->activity()->user_isCorrect());
  EXPECT_FALSE(p->activity()->canUserInput());
  EXPECT_EQ(countEvents("user_input"), 1);
  // With activity_only_wrong set, the blanks that were right keep their text, and "APPLE" counts
  // as right. The wrong one is emptied, shows its hint, takes the focus and is remembered as the
  // wrong input for later focus calls.
  p->retry();
  EXPECT_TRUE(p->activity()->canUserInput());
  EXPECT_EQ(a->text, "사과");
  EXPECT_EQ(b->text, "APPLE");
  EXPECT_EQ(c->text, "");
  EXPECT_FALSE(a->hint);
  EXPECT_FALSE(b->hint);
  EXPECT_TRUE(c->hint);
  EXPECT_TRUE(c->focus);
  EXPECT_EQ(p->inputedWrong(), c);
  EXPECT_TRUE(p->isShowHint());
  c->text = "pear";
  // The remembered hint state does not outlive a right answer, so isShowHint turns false again.
  p->setAnswerSA(true, true, true);
  EXPECT_TRUE(p->activity()->user_isCorrect());
  EXPECT_FALSE(p->isShowHint());

  // The retry of the current slot's base page tells the view box.
  VLPageHost::isCurrentBasePage = [p](const VLPage& pg) { return &pg == p; };
  // Drops the events of both answers, so that the list below holds just what the retry sends.
  events.clear();
  p->retry();
  EXPECT_EQ(events, (std::vector<std::string>{rt::Event::INIT}));
  EXPECT_EQ(a->text, "");  // a right answer keeps no blanks
}

TEST_F(PageTest, PageResetReturnsEveryElementToItsStartAndFocusFollowsTheWrongBlank) {
  VLPage* p = page(R"({"activity_type":"sa"})",
                   "<zeto:mc id='c1' num='1'/><zeto:mc id='c2' num='2'/><input id='a' tab='1' correct='x'/>"
                   "<input id='b' tab='2' correct='y'/><zeto:puzzlesrcbox/>"
                   "<zeto:linebox id='l1' g='1' n='1'/><zeto:linebox id='l2' g='2' n='1'/>");
  // Every stub is moved away from its starting state before the reset, so each check below can
  // fail if its element is skipped.
  child<TChoice>(p, "c1")->selected = child<TChoice>(p, "c2")->selected = true;
  child<TInput>(p, "a")->text = "x";
  child<TInput>(p, "b")->text = "q";
  child<TLineBox>(p, "l1")->linked = "2.1";
  p->setAnswerSA(true, true, true);
  ASSERT_FALSE(p->activity()->canUserInput());
  log().clear();
  p->initElement();
  EXPECT_TRUE(p->activity()->canUserInput());
  EXPECT_FALSE(p->activity()->user_isAll());
  EXPECT_FALSE(child<TChoice>(p, "c1")->selected || child<TChoice>(p, "c2")->selected);
  EXPECT_EQ(child<TInput>(p, "a")->text, "");
  EXPECT_EQ(child<TInput>(p, "b")->text, "");
  EXPECT_EQ(child<TLineBox>(p, "l1")->linked, "-");
  // The whole log is compared, so the bank must have been reset once and nothing else may have
  // been logged, a correct-answer display for instance.
  EXPECT_EQ(log(), (std::vector<std::string>{"bank reset"}));
  EXPECT_FALSE(p->userInputStarted());

  // Focus on a media element's first play: the first blank, or the wrong one of the last retry.
  p->doUserInput();
  EXPECT_TRUE(child<TInput>(p, "a")->focus);
  VLPage* q = page(R"({"activity_type":"sa","activity_only_wrong":"y"})",
                   "<input id='a' tab='1' correct='x'/><input id='b' tab='2' correct='y'/>");
  child<TInput>(q, "a")->text = "x";
  child<TInput>(q, "b")->text = "q";
  q->setAnswerSA(true, true, true);
  q->retry();
  // The retry has already put the focus on "b". Clearing it lets the next check show that
  // doUserInput sets it by itself, and on the wrong blank rather than the first one.
  child<TInput>(q, "b")->focus = false;
  q->doUserInput();
  EXPECT_TRUE(child<TInput>(q, "b")->focus);
}

TEST_F(PageTest, StoredAnswersReplayIntoTheElements) {
  // Choices: the stored number selects its choice; correctness from the correct answer.
  VLPage* mc = page(R"({"activity_type":"mc","correct-answer":"2"})",
                    "<zeto:mc id='c1' num='1'/><zeto:mc id='c2' num='2'/><zeto:mc id='c3' num='3'/>");
  // No correctness is stored, so it is worked out by comparing "2" with the activity's correct
  // answer. The negative points come back as 0.
  mc->inputAnswer(Json{{"user_inputs", "2"}, {"user_is_all", true}, {"user_point", -4}}, false);
  EXPECT_TRUE(child<TChoice>(mc, "c2")->selected);
  EXPECT_FALSE(child<TChoice>(mc, "c1")->selected || child<TChoice>(mc, "c3")->selected);
  EXPECT_TRUE(mc->activity()->user_isCorrect());
  EXPECT_TRUE(mc->activity()->user_isAll());
  EXPECT_EQ(mc->activity()->user_point(), 0);
  // A page takes stored answers once until it is set up again or reset, so this second record
  // changes nothing.
  mc->inputAnswer(Json{{"user_inputs", "3"}}, false);  // once per use
  EXPECT_TRUE(child<TChoice>(mc, "c2")->selected);

  // Line matching: [[1,2],[2,1]] over three groups of two.
  std::string boxes;
  for (int g = 1; g <= 3; ++g)
    for (int n = 1; n <= 2; ++n)
      boxes += "<zeto:linebox id='l" + std::to_string(g) + std::to_string(n) + "' g='" + std::to_string(g) + "' n='" +
               std::to_string(n) + "'/>";
  VLPage* ln = page(R"({"activity_type":"ln"})", boxes);
  // The list at place i links group i+1 to the group after it, and its numbers are box numbers
  // there. So [1,2] links l11 to 2.1 and l12 to 2.2, and [2,1] links l21 to 3.2 and l22 to 3.1.
  // The last group has nothing after it and stays unlinked.
  ln->inputAnswer(Json{{"user_inputs", "[[1,2],[2,1]]"}}, true);
  std::vector<std::string> links;
  for (const char* id : {"l11", "l12", "l21", "l22", "l31"}) links.push_back(child<TLineBox>(ln, id)->linked);
  EXPECT_EQ(links, (std::vector<std::string>{"2.1", "2.2", "3.2", "3.1", "-"}));
  EXPECT_FALSE(ln->activity()->canUserInput());
  // The events were not cleared since the test began, so the two replays into the choice page and
  // this one together reported a single start.
  EXPECT_EQ(countEvents("user_input_start"), 1);

  // Short answers without a stored correctness: an empty blank is wrong, all filled is right.
  struct SaCase {
    const char* inputs;
    bool correct;
  } sa[] = {{"[\"Apple\",\"\"]", false}, {"[\"Apple\",\"pear\"]", true}, {"apple, pear", true}, {"[\"apple\"]", false}};
  // Stored answers are accepted as a JSON array or as plain text split at commas. A record with
  // fewer entries than there are inputs counts as wrong, since a blank is left empty.
  for (const SaCase& c : sa) {
    VLPage* p = page(R"({"activity_type":"sa","correct-answer":["apple","pear"]})",
                     "<input id='a' tab='1'/><input id='b' tab='2'/>");
    p->inputAnswer(Json{{"user_inputs", c.inputs}}, false);
    EXPECT_EQ(p->activity()->user_isCorrect(), c.correct) << c.inputs;
    // Compared without letter case, because the stored "Apple" and "apple" both have to end up in
    // the first input.
    EXPECT_EQ(lower(child<TInput>(p, "a")->text), "apple") << c.inputs;
  }

  // Word bank puzzles hand the entries on.
  log().clear();
  VLPage* pz = page(R"({"activity_type":"pz"})", "<zeto:puzzlesrcbox/>");
  // The activity names no correct answer, so the stored correctness is taken over as it is.
  pz->inputAnswer(Json{{"user_inputs", "[\"b\",\"a\"]"}, {"user_is_correct", true}}, false);
  EXPECT_EQ(log(), (std::vector<std::string>{"bank [\"b\",\"a\"]"}));
  EXPECT_TRUE(pz->activity()->user_isCorrect());
}

TEST_F(PageTest, WrongTypedFlowKeysFallBackToDefaults) {
  VLPage* p = page(R"({"activity_type":"mc","correct-answer":{"x":1},"correct_sound":{"a":1},"wrong_sound":[[1],null],)"
                   R"("wrong_reset":"soon","activity_view_correct":"maybe","activity_view_correct_time":[1],)"
                   R"("correct-action":5,"wrong-action":null,"activity_point":"many","activity_result_view":7})",
                   "<zeto:mc id='c1' num='1'/>");
  ASSERT_NE(p, nullptr);
  // The sound keys hold an object and a list without any id. Building the lists from them must
  // give nothing to play, and starting them must then do nothing.
  p->initCorrectSound();
  p->initWrongSound();
  p->startCorrectSound();
  p->startWrongSound();
  p->userInputs("1", false, true);
  // Far enough for a delayed correct-answer display to have come due, so that step also runs with
  // the wrongly typed keys.
  rt().stepFrames(20);
  EXPECT_TRUE(p->activity()->user_isAll());
  EXPECT_EQ(p->activity()->user_point(), 0);
  p->retry();
  p->userInputs("1", true, true);
  EXPECT_TRUE(p->activity()->user_isCorrect());
  // One event for each of the two complete answers: the retry in between reopened input despite
  // the unusable wrong_reset.
  EXPECT_EQ(countEvents("user_input"), 2);
}

TEST_F(PageTest, MalformedStoredAnswersNeverCrash) {
  // Five types with seven records each make 35 pages, which stay alive together until TearDown.
  // Each page holds a choice, an input and two linked groups, so a record can reach elements of
  // other kinds than its type expects.
  const char* types[] = {"mc", "sa", "ln", "pz", "rd"};
  const Json records[] = {
      Json(), Json(42), Json::array(), Json{{"user_inputs", 7}},
      Json{{"user_inputs", "[[1,"}}, Json{{"user_inputs", "a,[x],[1,2],[[],b"}},
      Json{{"user_inputs", "[{\"a\":1},null,[99,-1,1.5]]"}, {"user_is_correct", "yes"}, {"user_point", "x"}},
  };
  for (const char* t : types)
    for (const Json& r : records) {
      VLPage* p = page(std::string(R"({"activity_type":")") + t + "\"}",
                       "<zeto:mc num='1'/><input/><zeto:linebox g='1' n='1'/><zeto:linebox g='2' n='1'/>");
      ASSERT_NE(p, nullptr);
      p->inputAnswer(r, true);
      // Whatever the record holds, the replay ends with the answer marked complete. A bad record
      // costs the page the learner's entries, not its finished state.
      EXPECT_TRUE(p->activity()->user_isAll()) << t << " " << r.dump();
    }
}

}  // namespace
