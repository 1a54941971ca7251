/*
 * Checks how script JSON turns into line objects, and how those objects build and restyle the text
 * groups a panel shows. Parsing cases hand over a whole array through the fixture's parse, or a
 * single object through getInstance. Display cases call load first, because the groups they read
 * (link_eng, link_kor, link_subs, link_trans) and the later setFocus calls work on what load
 * built. Translations are looked up through the global VLConfig::currentLang, so a case that
 * depends on the language sets it just before reading.
 */
#include "vela/engine/component/VLSyncObj.h"

#include <gtest/gtest.h>

#include "tests/vela/engine/component/ScriptFixture.h"

using namespace vela;

namespace {

// Lines made through parse are tied to the fixture's own element; cases that need a line without
// one call getInstance with a null pointer instead.
class SyncObjTest : public parlo::test::ScriptTest {
protected:
  VLSyncObjs parse(const std::string& json, bool strip = false, const VLActivityLinks& commons = {}) {
    return VLSyncObj::parse(&element, json, strip, commons);
  }
  // The formats of a panel: (box types) and the six colours.
  VLScriptFormats formats(const std::string& boxEng = "") {
    // The box lives only for this call. The formats are returned by value, so callers can keep
    // them after it is gone.
    auto view = rt::make<VLSyncBox>(&element);
    setFormats(*view, boxEng);
    return view->formats();
  }
  // Texts of the spans in a group's subtree, in order.
  static std::vector<std::string> texts(const rt::FlowGroupElement& g) {
    std::vector<std::string> out;
    for (const auto& c : g.children()) {
      // Depth first: a nested group adds its children's texts at its own place and nothing for
      // itself, so the result reads in display order however deep the spans sit.
      if (auto* sub = dynamic_cast<rt::FlowGroupElement*>(c.get())) {
        auto more = texts(*sub);
        out.insert(out.end(), more.begin(), more.end());
      } else {
        out.push_back(c->getText());
      }
    }
    return out;
  }
};

TEST_F(SyncObjTest, ScriptTextThatIsNoArrayOfLinesGivesNoLinesAndAFaultKeepsTheLinesBefore) {
  // Covers empty text, text that does not parse, and valid JSON of the wrong kind: an object, a
  // number and null.
  for (const char* bad : {"", "not json", "{\"src\":\"a\"}", "42", "null"}) EXPECT_TRUE(parse(bad).empty()) << bad;
  // The null entry ends the reading instead of being skipped: "a" and "b" stay, and "d" after it
  // is lost, hence two lines and not three.
  const auto lines = parse(R"([{"src":"a"},{"src":"b"},null,{"src":"d"}])");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]->src(), "b");
}

TEST_F(SyncObjTest, LinesAreReadWithTheirDefaultsAndTimesBecomeMonotone) {
  // Mixes quoted and bare numbers, missing fields and unreadable times. The last two entries carry
  // times beyond 32 bits, so the table below leaves them out and only their order is checked.
  const auto lines = parse(R"([
    {"idx":3,"src":"Hello","stime":1000,"etime":3000,"speaker":"A","lineBreak":"false","sound":"s.mp3",
     "pronounce":"hel-lo","option_1":"x","option_2":"y"},
    {"idx":"4","src":"World","stime":2500,"etime":2000,"src_speaker":"B"},
    {"stime":-50,"etime":"abc"},
    {"stime":1e15,"etime":99999999999},
    {"stime":"9000","etime":8000.7}
  ])");
  ASSERT_EQ(lines.size(), 5u);
  // The two speaker columns differ on purpose: "speaker" fills both the source and the translation
  // speaker, "src_speaker" only the source one. An absent idx reads -1 and an absent lineBreak
  // reads true.
  struct Case { int idx; const char* src; std::uint32_t s, e; const char* spk, *tspk; bool br; };
  const Case cases[] = {
      {3, "Hello", 1000, 3000, "A", "A", false},
      {4, "World", 3000, 3000, "B", "", true},  // start moved to the previous end, end to its start
      {-1, "", 3000, 3000, "", "", true},       // a negative start reads 0, then follows the previous end
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto& l = *lines[i];
    EXPECT_EQ(l.idx(), c.idx) << i;
    EXPECT_EQ(l.src(), c.src) << i;
    EXPECT_EQ(l.stime(), c.s) << i;
    EXPECT_EQ(l.etime(), c.e) << i;
    EXPECT_EQ(l.src_speaker(), c.spk) << i;
    EXPECT_EQ(l.translation_speaker(), c.tspk) << i;
    EXPECT_EQ(l.lineBreak(), c.br) << i;
  }
  EXPECT_EQ(lines[0]->sound(), "s.mp3");
  EXPECT_EQ(lines[0]->pronounce(), "hel-lo");
  // The entry has no option_div, which reads as "a"; there a plain string is accepted as option_2.
  EXPECT_EQ(lines[0]->option_div(), "a");
  EXPECT_EQ(lines[0]->option_2(), "y");
  // Absurd times stay ordered and never run backwards.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_GE(lines[i]->stime(), lines[i - 1]->etime()) << i;
    EXPECT_GE(lines[i]->etime(), lines[i]->stime()) << i;
  }
  // One line by itself is kept as read.
  auto one = VLSyncObj::getInstance(nullptr, Json::parse(R"({"stime":5000,"etime":10})"));
  // Ordering belongs to parse, not to getInstance, so an end of 10 before a start of 5000 survives
  // here.
  EXPECT_EQ(one->stime(), 5000u);
  EXPECT_EQ(one->etime(), 10u);
}

TEST_F(SyncObjTest, TranslationsAndOptionsFollowTheirReadingRules) {
  struct Case { const char* json; const char* en; const char* ko; };
  // A string is first tried as JSON. If it parses to an object, its languages are used; if it
  // parses to anything else (null, 5, a quoted string) the translation is empty; only text that
  // does not parse counts as plain words.
  const Case cases[] = {
      {R"({"translation":{"en":"Hi","ko":"안녕"}})", "Hi", "안녕"},
      {R"({"translation":"{\"ko\":\"안녕\"}"})", "", "안녕"},
      {R"({"translation":"plain words"})", "plain words", ""},  // first configured language only
      {R"({"translation":"null"})", "", ""},
      {R"({"translation":"5"})", "", ""},
      {R"({"translation":"\"quoted\""})", "", ""},
      {R"({"translation":7})", "", ""},
  };
  for (const auto& c : cases) {
    auto l = VLSyncObj::getInstance(&element, Json::parse(c.json));
    // The language is looked up when translation() is called, not when the line is made, so one
    // object answers for both languages in turn.
    VLConfig::currentLang = VLConfig::multiLangs[0];
    EXPECT_EQ(l->translation(), c.en) << c.json;
    VLConfig::currentLang = VLConfig::multiLangs[1];
    EXPECT_EQ(l->translation(), c.ko) << c.json;
  }
  // Stays set for the rest of this test: the option cases below expect the "ko" entry because of
  // it.
  VLConfig::currentLang = VLConfig::multiLangs[1];
  auto sub = VLSyncObj::getInstance(&element, Json::parse(R"({"translation":{"ko":"k","ja":"j"}})"));
  EXPECT_EQ(sub->translation_sub(), "j");

  struct Opt { const char* json; const char* div; const char* second; };
  // Any option_div other than "b" reads as "a" here. Under "a" option_2 must be a plain string and
  // an object gives nothing; under "b" it must be an object, or text holding one, and plain text
  // gives nothing.
  const Opt opts[] = {
      {R"({"option_div":"c","option_2":"two"})", "a", "two"},
      {R"({"option_div":"a","option_2":{"ko":"x"}})", "a", ""},
      {R"({"option_div":"b","option_2":{"ko":"둘","en":"two"}})", "b", "둘"},
      {R"({"option_div":"b","option_2":"{\"ko\":\"둘\"}"})", "b", "둘"},
      {R"({"option_div":"b","option_2":null})", "b", ""},
      {R"({"option_div":"b","option_2":"not json"})", "b", ""},
  };
  for (const auto& o : opts) {
    auto l = VLSyncObj::getInstance(&element, Json::parse(o.json));
    EXPECT_EQ(l->option_div(), o.div) << o.json;
    EXPECT_EQ(l->option_2(), o.second) << o.json;
  }
}

TEST_F(SyncObjTest, ActivityLinksAndTheCommonLink) {
  auto commons = VLActivityLink::getInstances(Json::parse(R"([{"idx":7,"name":"c"},{"idx":-1}])"));
  ASSERT_TRUE(commons);
  ASSERT_EQ(commons->size(), 1u);
  // With nothing usable there is no list at all rather than an empty one, so callers must test the
  // result before dereferencing it.
  EXPECT_FALSE(VLActivityLink::getInstances(Json()));
  EXPECT_FALSE(VLActivityLink::getInstances(Json::parse(R"({"idx":-2})")));

  const auto lines = parse(R"([
    {"etime":900,"activities":[{"idx":1,"path":"p"},{"idx":-1},{"idx":2,"useCommon":true}],"activity_idx":5},
    {"etime":1900,"activities":[],"activity_idx":4,"useCommon":true},
    {"etime":2900,"activity_idx":4,"activity_name":"n","activity_type":"t"},
    {"etime":3900}
  ])", false, *commons);
  ASSERT_EQ(lines.size(), 4u);
  // The link with idx -1 is dropped, and activity_idx 5 adds nothing because the line has an
  // activities array.
  ASSERT_EQ(lines[0]->activities().size(), 2u);
  EXPECT_EQ(lines[0]->activities()[1]->idx(), 2);
  EXPECT_TRUE(lines[0]->activities()[1]->useCommon());
  ASSERT_EQ(lines[1]->activities().size(), 1u);  // the empty array ignores activity_idx; the common link lends
  EXPECT_EQ(lines[1]->activities()[0]->idx(), 7);
  EXPECT_TRUE(lines[1]->activities()[0]->useCommon());
  // Without an activities array the activity_ fields make up one link of their own. useCommon is
  // absent, so the common link is not lent.
  ASSERT_EQ(lines[2]->activities().size(), 1u);
  EXPECT_EQ(lines[2]->activities()[0]->name(), "n");
  EXPECT_FALSE(lines[2]->activities()[0]->useCommon());
  EXPECT_TRUE(lines[3]->activities().empty());
  // Markers at the end time as read, counting the links.
  ASSERT_TRUE(lines[0]->point());
  // The marker takes the line's etime of 900 and counts the two links that were kept, not the
  // three in the JSON. A line without links has no marker.
  EXPECT_EQ(lines[0]->point()->time(), 900);
  EXPECT_EQ(lines[0]->point()->count(), 2);
  EXPECT_FALSE(lines[3]->point());
  lines[0]->setActivity_end(true);
  EXPECT_TRUE(lines[0]->point()->used());
  lines[0]->setActivity_idx(1);
  lines[0]->setActivity_use(false);
  // Switching use off makes the index read 0, although 1 was set just before.
  EXPECT_EQ(lines[0]->activity_idx(), 0);
}

TEST_F(SyncObjTest, StripRemovesMarkupAndRunsOfBlanks) {
  const auto lines = parse(R"([{"src":"<b>a/b</b>   c\\d","translation":{"en":"x  <y>"}}])", true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->src(), "babb cd");
  EXPECT_EQ(lines[0]->translation(), "x y");
}

TEST_F(SyncObjTest, PiecesWordsAndNarrowSpaces) {
  const VLSpeakerInfo none;
  // "/" with one braced word in the first piece: two pieces, the first with the text before the word and the word.
  {
    auto l = VLSyncObj::getInstance(&element, Json::parse(R"({"src":"I go {home}/every day"})"));
    l->load(true, true, false, formats(), none, "/", false);
    ASSERT_EQ(l->link_subs().size(), 2u);
    EXPECT_EQ(texts(*l->link_subs()[0]), (std::vector<std::string>{"I go ", "home"}));
    EXPECT_EQ(l->link_subs()[0]->getChildAt(1)->typeName(), VLSyncObj::ACTIVITY_STYLE_NAME);
    // Pieces are numbered from 0 in their style names, so the second one is split_1.
    EXPECT_EQ(l->link_subs()[1]->styleName(), "split_1");
    EXPECT_EQ(texts(*l->link_subs()[1]), (std::vector<std::string>{"every day"}));
  }
  // " " on three words: three pieces, the second and third opening with a blank.
  {
    auto l = VLSyncObj::getInstance(&element, Json::parse(R"({"src":"one two three"})"));
    l->load(true, true, false, formats(), none, " ", false);
    ASSERT_EQ(l->link_subs().size(), 3u);
    // The separating blank is a span of its own at the head of the following piece, which keeps
    // the joined text equal to the source.
    EXPECT_EQ(texts(*l->link_subs()[1]), (std::vector<std::string>{" ", "two"}));
    EXPECT_EQ(texts(*l->link_subs()[2]), (std::vector<std::string>{" ", "three"}));
    EXPECT_EQ(l->link_eng()->getText(), "one two three");
  }
  // A boxed activity format (text alpha 0) at size 20 flanks each word with two narrow spaces of size 6.
  {
    auto l = VLSyncObj::getInstance(&element, Json::parse(R"({"src":"a {b} c {d}"})"));
    l->load(true, true, true, formats("border"), none, "", false);
    const auto& kids = l->link_eng()->children();
    // Eight children: "a ", narrow, "b", narrow, " c ", narrow, "d", narrow. The narrow spaces
    // therefore sit at the odd indices.
    ASSERT_EQ(kids.size(), 8u);
    for (int i : {1, 3, 5, 7}) {
      EXPECT_EQ(kids[static_cast<std::size_t>(i)]->getText(), " ") << i;
      EXPECT_EQ(kids[static_cast<std::size_t>(i)]->format().fontSize, 6) << i;
    }
    EXPECT_EQ(kids[2]->getText(), "b");
    EXPECT_EQ(kids[2]->format().textAlpha, 0);
    EXPECT_EQ(kids[2]->typeName(), VLSyncObj::ACTIVITY_STYLE_NAME);
    // After a look switch the narrow spaces take the full text size.
    l->setFocus(false, formats("border"));
    EXPECT_EQ(kids[1]->format().fontSize, 20);
  }
  // A hidden language is built with invisible text and no activity-word type names.
  {
    auto l = VLSyncObj::getInstance(&element, Json::parse(R"({"src":"see {it}"})"));
    l->load(false, true, false, formats(), none, "", false);
    ASSERT_GE(l->link_eng()->numChildren(), 2);
    for (const auto& k : l->link_eng()->children()) {
      EXPECT_EQ(k->format().textAlpha, 0);
      EXPECT_NE(k->typeName(), VLSyncObj::ACTIVITY_STYLE_NAME);
    }
  }
}

TEST_F(SyncObjTest, TheTranslationSpeakerShowsOnceWithTheTranslationEffect) {
  element.translationEffect = true;
  VLSpeakerInfo speaker;
  speaker.on = speaker.script = speaker.translate = true;
  auto l = VLSyncObj::getInstance(&element, Json::parse(
      R"({"src":"a/b","translation":{"en":"x y"},"translation_ext":"x/y","speaker":"Kim"})"));
  auto panelView = rt::make<VLSyncBox>(&element);
  // The element gets a raw pointer, so this box must stay alive through the calls below, unlike
  // the temporary one in formats().
  element.m_box = panelView.get();
  setFormats(*panelView);
  const VLScriptFormats f = panelView->formats();
  auto count = [](const std::string& s) {
    std::size_t n = 0;
    for (std::size_t p = s.find("Kim : "); p != std::string::npos; p = s.find("Kim : ", p + 1)) ++n;
    return n;
  };
  l->load(true, true, false, f, speaker, "/", true);
  // The whole translation comes from "translation" ("x y"); the "/" in translation_ext only marks
  // where the pieces divide.
  EXPECT_EQ(l->link_kor()->getText(), "Kim : x y");
  EXPECT_EQ(count(l->link_kor()->getText()), 1u);
  EXPECT_EQ(l->link_trans().size(), 3u);  // two pieces, then the whole translation
  EXPECT_EQ(count(l->link_eng()->getText()), 1u);
  // The look switches keep exactly one prefix.
  l->setFocus(true, f);
  EXPECT_EQ(l->link_kor()->getText(), "Kim : x y");
  l->setFocus(false, f);
  EXPECT_EQ(l->link_kor()->getText(), "Kim : x y");
}

TEST_F(SyncObjTest, ALineWithoutElementRunsNoEffectAndKeepsItsTranslationInSetFocus) {
  auto l = VLSyncObj::getInstance(nullptr, Json::parse(R"({"src":"a/b","translation":{"en":"x"}})"));
  const VLSpeakerInfo none;
  l->load(true, true, false, formats(), none, "/", true);
  // The effect was requested in load, but without an element it cannot run.
  EXPECT_FALSE(l->canEffect());
  // The return value tells whether the look changed: true for the first switch, false when the
  // same look is asked for again.
  EXPECT_TRUE(l->setFocus(true, formats()));
  EXPECT_EQ(l->link_kor()->getText(), "x");
  EXPECT_FALSE(l->setFocus(true, formats()));
}

}  // namespace
