// The shell's screens as a learner sees them on a phone (720 x 1280 at 320 dpi) and a tablet
// (1024 x 768 at 160 dpi): sizes at the density, dialogs and toasts drawn over the stage.
#include <gtest/gtest.h>

#include <cmath>

#include "app/mobile/AlertUtil.h"
#include "app/mobile/AlertView.h"
#include "app/permission/PermissionAlertManager.h"
#include "app/permission/PermissionAlertWin.h"
#include "app/s/Common.h"
#include "app/s/ZImage.h"
#include "app/view/WebviewTopMenu.h"
#include "rt/display/Stage.h"
#include "tests/app/AppHarness.h"

namespace parlo::test {
namespace {

struct Screen {
  const char* name;
  int w, h;
  double dpi, rootScale;
};
const Screen kScreens[] = {{"phone", 720, 1280, 320, 2}, {"tablet", 1024, 768, 160, 1}};

class ShellScreens : public AppHarness {
protected:
  void use(const Screen& s) {
    app.reset();
    app::PermissionAlertManager::instance().resetOpened();  // the notice shows again
    rt::DeviceProfile p;
    p.language = "en";
    p.version = "2.3.1";
    p.screenWidth = s.w;
    p.screenHeight = s.h;
    p.dpi = s.dpi;
    device = rt::HeadlessDevice::install(rt(), p);
    rt().stage().setSize(s.w, s.h);
  }
  void save(const std::string& name) {
    rt().stage().snapshot()->savePng(std::string(PARLO_BINARY_DIR) + "/" + name + ".png");
  }
  static int count(const rt::BitmapData& s, const rt::Rectangle& r, const std::function<bool(std::uint32_t)>& pred) {
    int n = 0;
    for (int y = std::max(0, int(r.y)); y < std::min(s.height(), int(r.bottom())); ++y)
      for (int x = std::max(0, int(r.x)); x < std::min(s.width(), int(r.right())); ++x) n += pred(s.getPixel(x, y));
    return n;
  }
  static bool white(std::uint32_t p) { return (p & 0xFF) > 0xE0 && ((p >> 16) & 0xFF) > 0xE0; }
  static bool dark(std::uint32_t p) { return (p & 0xFF) < 0x70 && ((p >> 16) & 0xFF) < 0x70; }
};

TEST_F(ShellScreens, TitleBarAndWebViewAtTheDeviceDensity) {
  double barPx[2] = {0, 0};
  int arrowInk[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const Screen& s = kScreens[i];
    use(s);
    startToIndex();
    EXPECT_DOUBLE_EQ(app->scaleX(), s.rootScale) << s.name;
    auto bar = app->topMenu();
    barPx[i] = bar->componentHeight() * s.rootScale;
    // 72 units declared for the 768-unit screen, at the device scale, in device pixels.
    EXPECT_NEAR(barPx[i], app::WebviewTopMenu::HEIGHT * app::Common::_getDeviceScale() * s.rootScale, 0.01) << s.name;
    ASSERT_TRUE(mainView().viewPort()) << s.name;
    EXPECT_EQ(mainView().viewPort()->y, std::floor(barPx[i] + 0.5)) << s.name;
    EXPECT_EQ(mainView().viewPort()->width, s.w) << s.name;
    EXPECT_EQ(mainView().viewPort()->bottom(), s.h) << s.name;
    auto snap = rt().stage().snapshot();
    save(std::string("shell_index_") + s.name);
    EXPECT_EQ(snap->getPixel(s.w - 5, int(barPx[i]) - 3), 0x47C2FFu) << s.name;
    EXPECT_EQ(snap->getPixel(s.w - 5, int(barPx[i]) + 3), 0xFFFFFFu) << s.name;
    auto& img = *bar->img_close();
    rt::Point a = img.localToGlobal(rt::Point(0, 0));
    rt::Point b = img.localToGlobal(rt::Point(img.componentWidth(), img.componentHeight()));
    arrowInk[i] = count(*snap, rt::Rectangle(a.x, a.y, b.x - a.x, b.y - a.y), white);
  }
  // On the phone the bar is 0.68 of the tablet's physical height (0.6847: D = 360), and the
  // arrow has as much more ink as its pixel area grows: (2 x 0.6847)^2.
  EXPECT_NEAR((barPx[0] / 320) / (barPx[1] / 160), 0.6847, 0.01);
  EXPECT_NEAR(double(arrowInk[0]) / arrowInk[1], 1.875, 0.3);
}

TEST_F(ShellScreens, PermissionNoticeAtTheDeviceDensity) {
  double titleInk[2] = {0, 0}, iconPx[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const Screen& s = kScreens[i];
    use(s);
    makeApp(true);
    app->start();
    ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); })) << log;
    rt().advance(2100);
    settle();
    rt().advance(20);
    ASSERT_TRUE(app->permissionNoticeShown()) << s.name;
    auto snap = rt().stage().snapshot();
    save(std::string("shell_notice_") + s.name);
    // The notice fills the screen, and its title's ink is twice as tall in pixels on the
    // phone: the same size in inches.
    EXPECT_EQ(snap->getPixel(s.w - 3, s.h - 3), 0xFFFFFFu) << s.name;
    auto& title = *app->permissionNotice()->headings()[0];
    rt::Point a = title.localToGlobal(rt::Point(0, 0));
    rt::Point b = title.localToGlobal(rt::Point(title.componentWidth(), title.componentHeight()));
    int top = -1, bottom = -1;
    for (int y = int(a.y); y < int(b.y); ++y)
      if (count(*snap, rt::Rectangle(a.x, y, b.x - a.x, 1), dark) > 0) {
        if (top < 0) top = y;
        bottom = y;
      }
    ASSERT_GE(top, 0) << s.name;
    titleInk[i] = bottom - top + 1;
    rt::Rectangle close = app->permissionNotice()->closeIconBounds();
    iconPx[i] = close.width;
    EXPECT_LE(close.right(), s.w) << s.name;
    rt().stage().tap(close.x + close.width / 2, close.y + close.height / 2);
    EXPECT_FALSE(app->permissionNoticeShown()) << s.name;
  }
  EXPECT_NEAR(titleInk[0] / titleInk[1], 2.0, 0.25);
  EXPECT_DOUBLE_EQ(iconPx[0], 2 * iconPx[1]);
}

TEST_F(ShellScreens, DialogsAndToastsAreDrawnOverTheStage) {
  for (const Screen& s : kScreens) {
    use(s);
    shown.clear();
    startToIndex();
    auto view = app->alertView();
    ASSERT_TRUE(view) << s.name;
    const rt::Point corner(5, s.h - 5);
    EXPECT_EQ(rt().stage().snapshot()->getPixel(int(corner.x), int(corner.y)), 0xFFFFFFu) << s.name;

    int ok = 0, cancel = 0;
    app::AlertUtil::_confirm("Are you sure you want to close Today's Pick?", [&] { ++ok; }, [&] { ++cancel; }, "Parlo");
    ASSERT_NE(view->shownAlert(), 0u) << s.name;
    auto snap = rt().stage().snapshot();
    save(std::string("shell_dialog_") + s.name);
    // The screen dims; the white card is centred, 400 units wide at most, with dark title
    // and message ink; its first button is in the application's blue.
    std::uint32_t dim = snap->getPixel(int(corner.x), int(corner.y));
    EXPECT_NEAR(int(dim & 0xFF), 0x80, 3) << s.name;
    rt::Rectangle card = view->cardBounds();
    EXPECT_NEAR(card.width, std::min(400.0, s.w / s.rootScale - 48) * s.rootScale, 1) << s.name;
    EXPECT_NEAR(card.x + card.width / 2, s.w / 2.0, 1) << s.name;
    EXPECT_EQ(snap->getPixel(int(card.x + card.width / 2), int(card.y + 4)), 0xFFFFFFu) << s.name;
    EXPECT_GT(count(*snap, card, dark), 300 * s.rootScale * s.rootScale) << s.name;
    ASSERT_EQ(view->buttons().size(), 2u);
    rt::Rectangle okBox = view->buttonBounds(0), cancelBox = view->buttonBounds(1);
    EXPECT_GT(okBox.x, cancelBox.right()) << s.name;  // the first button on the right
    const int px = int(okBox.x + 4 * s.rootScale), py = int(okBox.y + okBox.height / 2);
    EXPECT_EQ(snap->getPixel(px, py), app::AlertView::ACCENT) << s.name;
    // Pressed, the button darkens; released on it, it answers.
    rt().stage().pointerDown(px, py);
    EXPECT_EQ(rt().stage().snapshot()->getPixel(px, py), app::ButtonSkin::fillFor(app::AlertView::ACCENT, "down"));
    rt().stage().pointerUp(px, py);
    rt().advance(20);
    EXPECT_EQ(ok, 1) << s.name;
    EXPECT_EQ(view->shownAlert(), 0u) << s.name;
    EXPECT_EQ(rt().stage().snapshot()->getPixel(int(corner.x), int(corner.y)), 0xFFFFFFu) << s.name;
    // The printed log stays as it was: the alert and its answer.
    EXPECT_NE(shown.find("\"Parlo\" \"Are you sure you want to close Today's Pick?\" [OK] [Cancel]"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find(" 0 [OK]"), std::string::npos) << shown;
    app::AlertUtil::_confirm("Again?", [&] { ++ok; }, [&] { ++cancel; });
    rt::Rectangle c = view->buttonBounds(1);
    rt().stage().tap(c.x + c.width / 2, c.y + c.height / 2);
    rt().advance(20);
    EXPECT_EQ(cancel, 1) << s.name;

    // Toasts: a dark pill near the bottom with white text, one after another, each for its time.
    app::AlertUtil::_toast("Loading…");
    app::AlertUtil::_toast("Saved.");
    EXPECT_EQ(view->shownToast(), "Loading…");
    snap = rt().stage().snapshot();
    save(std::string("shell_toast_") + s.name);
    rt::Rectangle t = view->toastBounds();
    EXPECT_NEAR(t.x + t.width / 2, s.w / 2.0, 1) << s.name;
    EXPECT_NEAR(t.bottom(), s.h - app::AlertView::TOAST_BOTTOM * s.rootScale, 1) << s.name;
    EXPECT_TRUE(dark(snap->getPixel(int(t.x + t.width / 2), int(t.y + 3 * s.rootScale)))) << s.name;
    EXPECT_GT(count(*snap, t, white), 20 * s.rootScale * s.rootScale) << s.name;
    rt().advance(2000);
    EXPECT_EQ(view->shownToast(), "Saved.") << s.name;
    rt().advance(2000);
    EXPECT_EQ(view->shownToast(), "") << s.name;
    EXPECT_EQ(rt().stage().snapshot()->getPixel(int(t.x + t.width / 2), int(t.y + 3 * s.rootScale)), 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace parlo::test
