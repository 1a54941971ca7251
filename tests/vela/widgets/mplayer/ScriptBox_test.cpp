#include "vela/widgets/mplayer/ScriptBox.h"

#include <gtest/gtest.h>

#include "tests/vela/widgets/mplayer/ControlsFixture.h"
#include "vela/widgets/mplayer/PlayerSkin.h"

using namespace vela;

namespace {

constexpr double BG = PlayerSkin::STRIP_HEIGHT;
constexpr double TH = PlayerSkin::TOGGLE_HEIGHT;
constexpr double TW = PlayerSkin::TOGGLE_WIDTH;

class StripTest : public parlo::test::ControlsTest {
protected:
  // Replaces both player and view. Before a second call in the same test the old player has to be
  // unloaded and taken off the stage, and references to its strip must not be used afterwards.
  MediaPlayer& video(const std::string& langs, const std::function<void(PlayerConfig&)>& tweak = nullptr) {
    useDevice(false);
    MediaPlayer& p = makeVideo(600, 400, [&](PlayerConfig& c) {
      c.menuOverlap = false;
      c.haveScript = c.viewScriptBox = true;
      c.scriptViewLang = langs;
      if (tweak) tweak(c);
    });
    view = rt::make<parlo::test::StandInScript>();
    p.setScriptText(view);
    return p;
  }
  ScriptBox& strip() { return *group().scriptBox(); }
  // Looks at the object's own flag and parent only. A toggle inside a strip that was itself
  // removed still counts as seen, so hiding the strip is checked through the strip's parent.
  static bool seen(const rt::DisplayObject* o) { return o && o->visible() && o->parent(); }
  std::shared_ptr<parlo::test::StandInScript> view;
};

TEST_F(StripTest, TogglesByTheAllowedLanguages) {
  // A single toggle is centred in a strip cut to 0.75 of its height. Two toggles share the full
  // height with three equal gaps g = (BG - 2 * TH) / 3, so the second stands at 2g + TH. A 0 marks
  // the position of a toggle that is not shown and is not compared.
  struct Case { const char* langs; bool line, tran; double scaleY; double lineY, tranY; } cases[] = {
      {"eng", true, false, 0.75, (BG * 0.75 - TH) / 2, 0},
      {"kor", false, true, 0.75, 0, (BG * 0.75 - TH) / 2},
      {"", true, true, 1, (BG - 2 * TH) / 3, 2 * (BG - 2 * TH) / 3 + TH},
      {"engkor", true, true, 1, (BG - 2 * TH) / 3, 2 * (BG - 2 * TH) / 3 + TH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langs);
    video(c.langs);
    ScriptBox& s = strip();
    ASSERT_EQ(s.parent(), &group());
    EXPECT_EQ(s.y(), 400 - PlayerSkin::BUTTON - s.bgHeight());  // just above the bar
    EXPECT_NEAR(s.bgHeight(), BG * c.scaleY, 1e-9);
    EXPECT_EQ(seen(s.orgButton()), c.line);
    EXPECT_EQ(seen(s.tranButton()), c.tran);
    EXPECT_FALSE(seen(s.orgOff()));
    EXPECT_FALSE(seen(s.tranOff()));
    if (c.line) {
      EXPECT_NEAR(s.orgButton()->y(), c.lineY, 1e-9);
      EXPECT_EQ(s.orgButton()->x(), 600 - 10 - TW);
    }
    if (c.tran) {
      EXPECT_NEAR(s.tranButton()->y(), c.tranY, 1e-9);
      EXPECT_EQ(s.tranButton()->x(), 600 - 10 - TW);
    }
    // The view fills the rest with a 10-pixel margin.
    EXPECT_EQ(view->x(), 10);
    EXPECT_EQ(view->y(), 10);
    // The view ends at 580 - TW and the toggles begin at 590 - TW, which leaves the same 10 pixels
    // between them as at the left edge.
    EXPECT_EQ(view->viewWidth(), 600 - 10 - TW - 20);
    EXPECT_NEAR(view->viewHeight(), s.bgHeight() - 20, 1e-9);
    EXPECT_EQ(view->viewEng(), c.line);
    EXPECT_EQ(view->viewKor(), c.tran);
    player->unload();
    stage().removeChildren();
  }
}

TEST_F(StripTest, TogglesSwitchTheViewsLanguagesByTap) {
  video("");
  ScriptBox& s = strip();
  // Each language has an on and an off toggle that take each other's place, so the next tap has to
  // go to the other object.
  tapOn(*s.orgButton());
  EXPECT_FALSE(view->viewEng());
  EXPECT_TRUE(seen(s.orgOff()));
  EXPECT_FALSE(seen(s.orgButton()));
  tapOn(*s.tranButton());
  EXPECT_FALSE(view->viewKor());  // both may be hidden
  tapOn(*s.orgOff());
  tapOn(*s.tranOff());
  EXPECT_TRUE(view->viewEng());
  EXPECT_TRUE(view->viewKor());
  EXPECT_TRUE(seen(s.orgButton()));
  EXPECT_TRUE(seen(s.tranButton()));
  // The bar's script button hides and shows the strip; shown again it takes the settings back.
  player->unload();
  stage().removeChildren();
  video("", [](PlayerConfig& c) { c.bScriptBtn = true; });
  // Hiding the script line first makes the last check count: it can only be true again if showing
  // the strip restored the configured languages.
  tapOn(*group().scriptBox()->orgButton());
  ASSERT_FALSE(view->viewEng());
  tapOn(*bar().scriptBtn());
  EXPECT_EQ(group().scriptBox()->parent(), nullptr);
  tapOn(*bar().scriptBtn());
  EXPECT_EQ(group().scriptBox()->parent(), &group());
  EXPECT_TRUE(view->viewEng());
}

TEST_F(StripTest, LanguageLabelsAndTheSubLanguageStages) {
  struct Case { const char* code; const char* label; } cases[] = {
      {"zh-Hans", "CN"}, {"zh-Hant", "CN"}, {"ja", "JP"}, {"vi", "VI"}, {"pt-BR", "EN"}, {"", "EN"}, {"en", "EN"}};
  // Both Chinese codes share one label, and a language without a label of its own, such as pt-BR,
  // falls back to EN.
  for (const Case& c : cases) EXPECT_EQ(ScriptBox::langLabel(c.code), c.label) << c.code;

  MediaPlayer& p = video("");
  // The second language adds a stage to the translation toggle. Without one, as in the test
  // before, a tap on it goes straight to off.
  p.setUserLang("ja", "vi");
  ScriptBox& s = strip();
  EXPECT_EQ(s.tranLabel()->text(), "JP");
  // translation -> translation in the sub-language -> none -> translation
  tapOn(*s.tranButton());
  EXPECT_TRUE(view->viewKor() && view->viewSub());
  EXPECT_TRUE(seen(s.tranSubButton()));
  EXPECT_FALSE(seen(s.tranButton()));
  tapOn(*s.tranSubButton());
  EXPECT_FALSE(view->viewKor());
  EXPECT_TRUE(seen(s.tranOff()));
  tapOn(*s.tranOff());
  EXPECT_TRUE(view->viewKor());
  EXPECT_FALSE(view->viewSub());
  EXPECT_TRUE(seen(s.tranButton()));
  // Reset brings the settings back.
  tapOn(*s.tranButton());
  p.reset();
  EXPECT_FALSE(view->viewSub());
  EXPECT_TRUE(seen(s.tranButton()));
  // A language given before the strip is built labels it too.
  p.unload();
  stage().removeChildren();
  // Built by hand, because the language has to be set before setConfig; the strip can be reached
  // right after that call.
  player = rt::make<MediaPlayer>();
  player->setup(true);
  player->setUserLang("zh-Hans", "");
  PlayerConfig c;
  c.haveScript = c.viewScriptBox = true;
  player->setConfig(c);
  EXPECT_EQ(strip().tranLabel()->text(), "CN");
  // Translation clicks do nothing when only the script line may show.
  player->unload();
  stage().removeChildren();
  video("eng");
  // Given to the strip directly. A new translation language must not bring back a toggle that the
  // settings rule out.
  strip().setUserLang("en", "");
  EXPECT_FALSE(seen(strip().tranButton()));
  EXPECT_FALSE(view->viewKor());
}

TEST_F(StripTest, ThePopupHoldsItsViewOverThePicture) {
  MediaPlayer& p = video("");
  auto popupView = rt::make<parlo::test::StandInScript>();
  p.setPopupText(popupView);
  ScriptPopup& pop = *group().scriptPopup();
  EXPECT_EQ(pop.parent(), nullptr);  // the strip never asks for it
  EXPECT_EQ(pop.text(), popupView);
  // The event is sent by hand from the strip; the group answers it by adding the popup as its
  // child.
  MPRUIEvent on(MPRUIEvent::SCRIPT_POPUP_ON);
  group().scriptBox()->dispatchEvent(on);
  ASSERT_EQ(pop.parent(), &group());
  // Over everything above the bar: 600 x 356, the view inset by the close button's width.
  const double c = PlayerSkin::CLOSE_BUTTON, T = 400 - PlayerSkin::BUTTON;
  EXPECT_EQ(pop.closeButton()->x(), 600 - c);
  EXPECT_EQ(popupView->x(), c);
  EXPECT_EQ(popupView->y(), c / 2);
  EXPECT_EQ(popupView->viewWidth(), 600 - 2 * c);
  EXPECT_EQ(popupView->viewHeight(), T - c);
  auto snap = stage().snapshot();
  // Reads the lowest colour channel at a point near the middle of the panel.
  EXPECT_LT(snap->getPixel(300, 150) & 0xFF, 0x40);  // the dark panel
  tapOn(*pop.closeButton());
  EXPECT_EQ(pop.parent(), nullptr);
}

}  // namespace
