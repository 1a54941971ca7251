// An element's extra information: visibility with the language filter, opacity, style
// variants and fonts, and the element's item in its page's activity model.
#include <gtest/gtest.h>

#include <map>

#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLLang.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/VLElementEtcInfo.h"

namespace vela {

// The activity model's item, as far as these tests need one.
class VLActivityData {
public:
  VLActivityData(std::string id, std::string type) : id(std::move(id)), type(std::move(type)) {}
  std::string id, type;
};

namespace {

using Kind = IEtcElement::Kind;

// Stands in for the element that owns a VLElementEtcInfo. A test sets the public fields before
// setup(), and the info then reads them through the interface. Show, hide, load, play and stop
// calls are appended to log in call order, each ending in a semicolon, so one string comparison
// checks both which calls were made and their sequence.
class FakeEtcElement : public IEtcElement {
public:
  Kind etcKind() const override { return kind; }
  bool etcIsContainer() const override { return container; }
  bool etcInOptionBox() const override { return inOptionBox; }
  std::string etcId() const override { return id; }
  void etcSetAlpha(double a) override { alpha = a; }
  void etcSetVisible(bool v) override { visible = v; log += v ? "show;" : "hide;"; }
  std::uint32_t etcLoadState() const override { return loadState; }
  // Leaving INITED here is what lets a second show be told from the first. Nothing in the fake
  // finishes the load, so the state stays LOADING for the rest of the test.
  void etcLoad() override { loadState = LoadState::LOADING; log += "load;"; }
  void etcPlay() override { log += "play;"; }
  void etcStopHere() override { log += "stop;"; }
  std::shared_ptr<VLActivityData> etcDataById(const std::string& i) const override {
    auto it = items.find(i);
    return it == items.end() ? nullptr : it->second;
  }
  // Returns the first item of the same type in vector order, or null when there is none. Ids are
  // not compared.
  std::shared_ptr<VLActivityData> etcQuestionItemLike(const VLActivityData& d) const override {
    for (auto& q : question)
      if (q->type == d.type) return q;
    return nullptr;
  }
  bool etcIsTranslation(const VLActivityData& d) const override { return d.type == "translation"; }

  Kind kind = Kind::Plain;
  bool container = false, inOptionBox = false;
  std::string id = "e1";
  // Starts at -1, outside the range of opacities, so a test that reads 0 or 1 here knows that
  // etcSetAlpha() was called.
  double alpha = -1;
  bool visible = true;
  std::uint32_t loadState = LoadState::INITED;
  std::string log;
  std::map<std::string, std::shared_ptr<VLActivityData>> items;
  std::vector<std::shared_ptr<VLActivityData>> question;
};

// The languages live in static members of VLConfig, so the fixture saves them before installing
// its own two and restores them afterwards. Otherwise later tests in the same process would run
// under these languages.
class EtcInfo : public ::testing::Test {
protected:
  void SetUp() override {
    savedLangs = VLConfig::multiLangs;
    savedCurrent = VLConfig::currentLang;
    // The two languages have different fonts, so an expected font name also tells which language
    // it was taken from.
    VLConfig::multiLangs = {std::make_shared<VLLang>("en", "English", "Roboto"),
                            std::make_shared<VLLang>("ja", "Japanese", "Kosugi")};
    setLang("en");
  }
  void TearDown() override {
    VLConfig::multiLangs = savedLangs;
    VLConfig::currentLang = savedCurrent;
  }
  // Looks the code up in the installed list, so multiLangs has to be filled before this is called.
  void setLang(const std::string& code) { VLConfig::currentLang = VLLang::getLangByCode(VLConfig::multiLangs, code); }
  // Returns a handle into doc, which owns the tree. The next call reloads doc and invalidates
  // earlier handles, so each node is passed straight to setup() and not kept.
  pugi::xml_node node(const std::string& xml) {
    doc.load_string(xml.c_str());
    return doc.first_child();
  }
  pugi::xml_document doc;
  std::vector<VLLangPtr> savedLangs;
  VLLangPtr savedCurrent;
};

// The cases pin down an exact comparison of the whole attribute: "Ja" does not match "ja", and
// "en,ja" is one unknown code rather than a list, so it hides the container under both languages.
// An empty attribute filters nothing, and an element that is not a container is shown whatever its
// language.
TEST_F(EtcInfo, LanguageFilterHidesOnlyContainersOfAnotherLanguage) {
  struct { bool container; const char* lang; const char* current; bool shown; } cases[] = {
      {true, "ja", "en", false}, {true, "ja", "ja", true}, {false, "ja", "en", true},
      {true, "Ja", "ja", false}, {true, "en,ja", "en", false}, {true, "en,ja", "ja", false}, {true, "", "ja", true},
  };
  for (auto c : cases) {
    setLang(c.current);
    FakeEtcElement el;
    el.container = c.container;
    VLElementEtcInfo info(&el);
    info.setup(node(std::string("<div data-lang='") + c.lang + "'/>"), VLStyle::parseString(""));
    SCOPED_TRACE(std::string(c.lang) + " under " + c.current);
    EXPECT_EQ(info.display(), c.shown);
    // The filter result goes into the authored value too, not only into the current one.
    EXPECT_EQ(info.display_org(), c.shown);
    info.setDisplay(true, false);  // cannot show past the filter
    EXPECT_EQ(info.display(), c.shown);
    // A show refused by the filter must not start a load either.
    EXPECT_EQ(el.log.find("load") != std::string::npos, false);
  }
}

// An opacity outside 0 to 1 is not clamped to the nearest end but falls back to 1, as unreadable
// text does: -0.2 gives 1, not 0. Opacity 0 is valid and leaves the element displayed, since
// display is a separate value.
TEST_F(EtcInfo, OpacityAndAuthoredDisplay) {
  struct { const char* style; double opacity; bool shown; } cases[] = {
      {"opacity:0.3", 0.3, true}, {"opacity:1.5", 1, true}, {"opacity:-0.2", 1, true}, {"opacity:abc", 1, true},
      {"opacity:0", 0, true},     {"display:none", 1, false}, {"display:block;opacity:.5", 0.5, true},
  };
  for (auto c : cases) {
    FakeEtcElement el;
    VLElementEtcInfo info(&el);
    info.setup(node("<img name='n' title='t' class='c'/>"), VLStyle::parseString(c.style));
    SCOPED_TRACE(c.style);
    EXPECT_DOUBLE_EQ(info.opacity(), c.opacity);
    EXPECT_DOUBLE_EQ(el.alpha, c.opacity);
    EXPECT_EQ(info.display(), c.shown);
    EXPECT_EQ(info.name(), "n");
    EXPECT_EQ(info.title(), "t");
    EXPECT_EQ(info.className(), "c");
  }
  FakeEtcElement ex;
  // An explanation panel starts transparent and hidden even though its style asks for 0.8. A later
  // setOpacity() still reaches the element.
  ex.kind = Kind::Explanation;
  VLElementEtcInfo panel(&ex);
  panel.setup(node("<div/>"), VLStyle::parseString("opacity:0.8"));
  EXPECT_EQ(panel.opacity(), 0);
  EXPECT_FALSE(panel.display());
  panel.setOpacity(0.6);
  EXPECT_DOUBLE_EQ(ex.alpha, 0.6);

  // With neither node nor style the plain defaults hold. The element is still of the Explanation
  // kind, so this also shows that the panel's hidden start is not applied without a node.
  VLElementEtcInfo none(&ex);
  none.setup(pugi::xml_node(), nullptr);
  EXPECT_TRUE(none.display());
  EXPECT_EQ(none.opacity(), 1);
}

// The second argument of setDisplay() decides whether the authored value, display_org(), follows
// the current one. With false only the current display changes.
TEST_F(EtcInfo, SetDisplayLoadsPlaysShowsAndStopsMediaWhenHidden) {
  FakeEtcElement el;
  el.kind = Kind::Media;
  VLElementEtcInfo info(&el);
  info.setup(node("<video/>"), VLStyle::parseString("display:none"));
  EXPECT_FALSE(info.display());
  info.setDisplay(true, false);
  // The log is compared whole, so this also checks that setup() made none of the logged calls.
  // Loading and playing come before the element becomes visible.
  EXPECT_EQ(el.log, "load;play;show;");
  EXPECT_TRUE(info.display());
  EXPECT_FALSE(info.display_org());
  info.setDisplay(true, false);  // no change: nothing happens
  EXPECT_EQ(el.log, "load;play;show;");
  info.setDisplay(false, false);
  EXPECT_EQ(el.log, "load;play;show;hide;stop;");
  info.setDisplay(true, true);  // already loading: only played and shown
  EXPECT_EQ(el.log, "load;play;show;hide;stop;play;show;");
  EXPECT_TRUE(info.display_org());

  FakeEtcElement img;
  VLElementEtcInfo plain(&img);
  plain.setup(node("<img/>"), VLStyle::parseString(""));
  plain.setDisplay(false, false);
  EXPECT_EQ(img.log, "hide;");  // only media and movies are stopped
}

// The activity style supplies the colour, but family and size come from the element's own style,
// so 30px becomes 20px and Serif becomes Roboto. With normal-focus-same set to false the activity
// style keeps its own family.
TEST_F(EtcInfo, ActivityTextKeepsItsFontInTheActivityState) {
  FakeEtcElement el;
  el.kind = Kind::ActivityText;
  VLElementEtcInfo info(&el);
  auto style = VLStyle::parseString("font-family:Roboto;font-size:20px;color:#000000");
  info.setup(node("<p data-activity-style='font-family:Serif;font-size:30px;color:#FF0000' data-prefix='(' "
                  "data-sufix=')'/>"),
             style);
  EXPECT_EQ(info.style_activity()->getStyle("font-family"), "Roboto");
  EXPECT_EQ(info.style_activity()->getStyle("font-size"), "20px");
  EXPECT_EQ(info.style_activity()->getStyle("color"), "#FF0000");
  EXPECT_EQ(info.prefix(), "(");
  EXPECT_EQ(info.sufix(), ")");

  FakeEtcElement el2;
  el2.kind = Kind::ActivityText;
  VLElementEtcInfo own(&el2);
  own.setup(node("<p normal-focus-same='false' data-activity-style='font-family:Serif'/>"), style);
  EXPECT_EQ(own.style_activity()->getStyle("font-family"), "Serif");
  EXPECT_FALSE(info.style_focused());  // kinds that do not use a variant leave it absent
}

// The element's own item e1 serves only to give the type "text". The image item q0 is passed over
// and q1 is taken.
TEST_F(EtcInfo, OptionBoxChildTakesTheQuestionItemOfItsType) {
  FakeEtcElement el;
  el.inOptionBox = true;
  el.items["e1"] = std::make_shared<VLActivityData>("e1", "text");
  auto qText = std::make_shared<VLActivityData>("q1", "text");
  el.question = {std::make_shared<VLActivityData>("q0", "image"), qText};
  VLElementEtcInfo info(&el);
  info.setup(node("<p/>"), VLStyle::parseString(""));
  EXPECT_EQ(info.activity_data(), qText);

  el.question.clear();  // no question group item of that type
  info.setup(node("<p/>"), VLStyle::parseString(""));
  // Without a match the result is null, not the element's own item. The same info is set up again,
  // so this also checks that the item found earlier is dropped.
  EXPECT_EQ(info.activity_data(), nullptr);

  el.inOptionBox = false;
  info.setup(node("<p/>"), VLStyle::parseString(""));
  EXPECT_EQ(info.activity_data(), el.items["e1"]);
}

// The font comes from the entry for the current language in data-multi-fonts, else from the
// language itself, as with Kosugi for "ja". Text that is not JSON counts as no entry. A separate
// activity font is read only in the cases with normal-focus-same false, and an empty one falls
// back to the element's font, A.
TEST_F(EtcInfo, TranslationTextsTakeTheFontsOfTheCurrentLanguage) {
  struct { const char* attrs; const char* lang; const char* font; const char* activityFont; } cases[] = {
      {"data-multi-fonts='{\"ja\":\"Noto Sans JP\"}'", "ja", "Noto Sans JP", "Noto Sans JP"},
      {"", "ja", "Kosugi", "Kosugi"},
      {"data-multi-fonts='not json'", "en", "Roboto", "Roboto"},
      {"normal-focus-same='false' data-multi-fonts='{\"ja\":\"A\"}' data-multi-activity-fonts='{\"ja\":\"B\"}'", "ja",
       "A", "B"},
      {"normal-focus-same='false' data-multi-fonts='{\"ja\":\"A\"}' data-multi-activity-fonts='{\"ja\":\"\"}'", "ja",
       "A", "A"},
  };
  for (auto c : cases) {
    setLang(c.lang);
    FakeEtcElement el;
    el.kind = Kind::ActivityText;
    // The type "translation" is what etcIsTranslation() looks for.
    el.items["e1"] = std::make_shared<VLActivityData>("e1", "translation");
    VLElementEtcInfo info(&el);
    // The font is written into the style passed in, so each case needs a fresh one.
    auto style = VLStyle::parseString("font-family:Base");
    info.setup(node(std::string("<p ") + c.attrs + "/>"), style);
    SCOPED_TRACE(c.attrs);
    EXPECT_EQ(style->getStyle("font-family"), c.font);
    EXPECT_EQ(info.style_activity()->getStyle("font-family"), c.activityFont);
  }
}

TEST_F(EtcInfo, TranslationLineStylesOfMediaAndDialogueBoxes) {
  setLang("ja");
  FakeEtcElement el;
  el.kind = Kind::TalkBox;
  VLElementEtcInfo info(&el);
  auto style = VLStyle::parseString("color:#111111;font-size:18px");
  info.setup(node("<talk data-kor-eng-smae-style='false' data-focused-style='color:#00FF00'/>"), style);
  ASSERT_TRUE(info.style_kor());
  // The line style holds one entry of its own, the language's font. Other properties are read
  // through to the element style instead of being copied.
  EXPECT_EQ(info.style_kor()->table().size(), 1u);
  EXPECT_EQ(info.style_kor()->getStyle("font-family"), "Kosugi");
  EXPECT_EQ(info.style_kor()->getStyle("font-size"), "18px");  // inherited from the element style
  EXPECT_EQ(info.style_focused_kor()->getStyle("color"), "#00FF00");

  FakeEtcElement media;
  media.kind = Kind::Media;
  VLElementEtcInfo same(&media);
  // Without the attribute that separates the line styles, the line starts from the element's
  // style, and the font JP from the activity list goes into that copy.
  same.setup(node("<video data-activity-style='color:#FF0000' data-multi-activity-fonts='{\"ja\":\"JP\"}'/>"), style);
  EXPECT_EQ(same.style_kor()->getStyle("color"), "#111111");  // a copy of the element style
  EXPECT_EQ(same.style_kor()->getStyle("font-family"), "JP");
  EXPECT_EQ(same.style_activity_kor()->getStyle("color"), "#FF0000");
  // Both infos were given this style object, so the check covers the dialogue box as well as the
  // media element.
  EXPECT_FALSE(style->getStyle("font-family"));  // the element style itself is untouched
}

}  // namespace
}  // namespace vela
