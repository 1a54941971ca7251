/*
 * Tests the permission checks, their message texts and the notice window against a headless
 * permission backend. A check takes a short name and answers through one of two callbacks, either
 * before it returns or once the posted work has run. The texts and the notice's rows come from XML
 * files, most of them written to a temporary directory by the test itself. The window is judged by
 * its row lists, its events and the pixels of a stage snapshot.
 */
#include <gtest/gtest.h>

#include "app/permission/PermissionAlertManager.h"
#include "app/permission/PermissionAlertWin.h"
#include "app/permission/PermissionCheckManager.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/permissions/HeadlessPermissions.h"
#include "tests/support/TestSupport.h"

namespace app {
namespace {

using parlo::test::sourcePath;

class Permissions : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    perms = rt::HeadlessPermissions::install(rt());
  }
  std::shared_ptr<rt::HeadlessPermissions> perms;
};

// Five checks share the two counters, so the sum of 5 at the end catches a lost answer as well as
// a doubled one.
TEST_F(Permissions, EveryCallAnswersExactlyOnce) {
  auto m = PermissionCheckManager::create("en", sourcePath("assets/permissiom_msg.xml"));
  int ok = 0, no = 0;
  auto s = [&] { ++ok; };
  auto f = [&] { ++no; };

  perms->setStatus(rt::PermissionType::Microphone, rt::PermissionStatus::Granted);
  m->checkPermission("mic", s, f);
  EXPECT_EQ(ok, 1);  // before it returns, no prompt
  EXPECT_EQ(perms->requests(rt::PermissionType::Microphone), 0);

  m->checkPermission("photo", s, f);  // outside the table: the failure, never silence
  EXPECT_EQ(no, 1);

  // The outcome has to be queued before the check that uses it; the answer is read after the
  // posted work has run.
  perms->queueOutcome(rt::PermissionType::FilePicker, rt::HeadlessPermissions::Outcome::Deny);
  m->checkPermission("fileRe", s, f);
  rt().runPosted();
  EXPECT_EQ(no, 2);
  EXPECT_EQ(perms->requests(rt::PermissionType::FilePicker), 1);
  EXPECT_EQ(perms->requests(rt::PermissionType::File), 0);

  perms->queueOutcome(rt::PermissionType::PhotoLibrary, rt::HeadlessPermissions::Outcome::Grant);
  m->checkPermission("cameraroll", s, f);
  rt().runPosted();
  EXPECT_EQ(ok, 2);

  // Refuse differs from Deny above: the failure is already counted without a call to runPosted.
  perms->queueOutcome(rt::PermissionType::CameraApp, rt::HeadlessPermissions::Outcome::Refuse);
  m->checkPermission("cameraui", s, f);
  EXPECT_EQ(no, 3);  // refused at once
  EXPECT_EQ(ok + no, 5);
}

TEST(PermissionTexts, LanguageByDevice) {
  // Of the two Chinese codes only zh-CN gets the Chinese text; zh-TW and de fall back to English.
  struct Case { const char* device; const char* text; } cases[] = {
      {"zh-TW", "Microphone Permission is required."}, {"zh-CN", "需要麦克风权限。"},
      {"ja", "マイクの許可が必要です。"}, {"ko", "마이크 사용 권한이 필요합니다."}, {"de", "Microphone Permission is required."}};
  for (auto& c : cases)
    EXPECT_EQ(PermissionCheckManager::create(c.device, sourcePath("assets/permissiom_msg.xml"))->getMsg("mic"), c.text);
  // A file that cannot be read gives an empty text, not the English one.
  EXPECT_EQ(PermissionCheckManager::create("en", "/nonexistent.xml")->getMsg("mic"), "");
}

// The permission texts and the notice refuse a file nested past the XML limit: no texts, no
// items, as for a file that cannot be read.
std::string deeplyNested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<d>";
  for (int i = 0; i < levels; ++i) s += "</d>";
  return s;
}

TEST(PermissionTexts, OverDeepFileGivesNoTexts) {
  std::string file = parlo::test::tempDir("permission-texts") + "/msg.xml";
  // The depths lie on either side of the limit of 512: inside the Msgs tag 500 becomes 501, still
  // within it.
  for (int levels : {500, 20000}) {
    SCOPED_TRACE(levels);
    // The good message stands before the deep part, so an empty text shows that the whole file was
    // refused and not just its tail.
    rt::FileSystem::writeFile(file, "<Msgs><Msg lang=\"en\"><mic>Mic please</mic></Msg>" + deeplyNested(levels) + "</Msgs>");
    EXPECT_EQ(PermissionCheckManager::create("en", file)->getMsg("mic"), levels < 512 ? "Mic please" : "");
  }
}

class Notice : public parlo::test::RuntimeTest {};

TEST_F(Notice, OverDeepFileShowsNoItems) {
  std::string file = parlo::test::tempDir("notice-deep") + "/info.xml";
  for (int levels : {500, 20000}) {
    SCOPED_TRACE(levels);
    rt::FileSystem::writeFile(file, "<infos><android><item show=\"y\" type=\"microphone\" essential=\"y\">mic</item>" +
                                        deeplyNested(levels) + "</android></infos>");
    auto win = rt::make<PermissionAlertWin>();
    win->init();
    win->setInfoFile(file);
    rt().stage().addChild(win);
    EXPECT_EQ(win->essentialRows().size(), levels < 512 ? 1u : 0u);
    win->removeFromParent();
  }
}

struct DisplayBox {
  double x, y, w, h;
};

TEST_F(Notice, EveryRowLinesUpOnThePhonesScale) {
  std::string dir = parlo::test::tempDir("notice");
  std::string file = dir + "/info.xml";
  rt::FileSystem::writeFile(file, R"(<infos><android>
      <item show="y" type="microphone" essential="y">Microphone</item>
      <item show="y" type="camera" essential="n">Camera</item>
      <offinfo>Settings</offinfo></android></infos>)");
  auto win = rt::make<PermissionAlertWin>();
  win->init();
  win->setInfoFile(file);
  win->setScaleX(2);  // a phone's density: two screen pixels a unit
  win->setScaleY(2);
  // In units: at the scale of 2 this fills the 640 x 800 stage exactly.
  win->setSize(320, 400);
  rt().stage().setSize(640, 800);
  rt().stage().addChild(win);
  ASSERT_TRUE(win->offRow());
  auto snap = rt().stage().snapshot();
  // Each row's text starts where the others' does: its first inked column on the screen.
  auto firstInk = [&](const PermissionListItem& row) {
    const auto& l = row.lb_desc();
    rt::Point a = l->localToGlobal(rt::Point(0, 0)), b = l->localToGlobal(rt::Point(l->componentWidth(), l->componentHeight()));
    // With columns as the outer loop, the first hit is the leftmost ink. The scan starts at the
    // screen's edge and so crosses the icon, but only the blue byte is tested, and the icon's
    // 0x47C2FF tile and white glyph both have it at 0xFF.
    for (int x = 0; x < int(b.x); ++x)
      for (int y = int(a.y); y < int(b.y); ++y)
        if ((snap->getPixel(x, y) & 0xFF) < 0x80) return x;
    return -1;
  };
  const int first = firstInk(*win->essentialRows()[0]);
  // A row without ink gives -1 and stops the test here.
  ASSERT_GT(first, 0);
  // Two screen pixels are one unit at this scale.
  EXPECT_NEAR(firstInk(*win->optionalRows()[0]), first, 2);
  EXPECT_NEAR(firstInk(*win->offRow()), first, 2);
  // It keeps its inset inside the turn-off area: as wide as the rows above it.
  EXPECT_NEAR(win->offRow()->lb_desc()->componentWidth(), win->essentialRows()[0]->lb_desc()->componentWidth(), 0.5);
}

TEST_F(Notice, ListsAndremembers) {
  std::string dir = parlo::test::tempDir("notice");
  std::string file = dir + "/info.xml";
  // The file starts with a UTF-8 byte order mark. The items with show "n", with essential "x" and
  // under ios are all left out, so two essential rows and one optional row remain.
  rt::FileSystem::writeFile(file, "\xEF\xBB\xBF" R"(<infos><android>
      <item show="y" type="microphone" essential="y">mic</item>
      <item show="y" type="storage" essential="y">storage</item>
      <item show="n" type="camera" essential="y">hidden</item>
      <item show="y" type="weird" essential="x">odd</item>
      <item show="y" type="camera" essential="n">camera</item>
      <offinfo>turn off in settings</offinfo></android>
      <ios><item show="y" type="phone" essential="y">ios only</item></ios></infos>)");
  auto win = rt::make<PermissionAlertWin>();
  win->init();
  win->setInfoFile(file);
  int opened = 0, closed = 0;
  win->addEventListener(rt::Event::OPEN, [&](rt::Event&) { ++opened; }).release();
  win->addEventListener(rt::Event::CLOSE, [&](rt::Event&) { ++closed; }).release();
  // Adding the window to the stage is what sends OPEN, so the listeners have to be in place before
  // it.
  rt().stage().addChild(win);
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(win->essentialRows().size(), 2u);
  ASSERT_EQ(win->optionalRows().size(), 1u);
  // The line parts the rows within one list, so the last row of each list has none.
  EXPECT_TRUE(win->essentialRows()[0]->bottomLine());
  EXPECT_FALSE(win->essentialRows()[1]->bottomLine());
  EXPECT_FALSE(win->optionalRows()[0]->bottomLine());
  EXPECT_EQ(win->offRow()->desc(), "turn off in settings");
  // The rows show their descriptions: dark ink in each label, none in the gap between rows.
  auto snap = rt().stage().snapshot();
  auto ink = [&](const DisplayBox& box) {
    int n = 0;
    for (int y = int(box.y); y < int(box.y + box.h); ++y)
      for (int x = int(box.x); x < int(box.x + box.w); ++x)
        if ((snap->getPixel(x, y) & 0xFF) < 0x80) ++n;
    return n;
  };
  for (auto* row : {win->essentialRows()[0].get(), win->optionalRows()[0].get(), win->offRow().get()}) {
    const auto& l = row->lb_desc();
    rt::Point a = l->localToGlobal(rt::Point(0, 0));
    EXPECT_GT(ink({a.x, a.y, l->componentWidth(), l->componentHeight()}), 10) << row->desc();
  }
  ASSERT_FALSE(win->headings().empty());
  EXPECT_EQ(win->headings()[0]->text(), PermissionAlertWin::TITLE_TEXT);
  rt::Rectangle r = win->closeIconBounds();
  // A tap just inside the icon's corner has to both send CLOSE and take the window off the stage.
  rt().stage().tap(r.x + 5, r.y + 5);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(win->parent(), nullptr);

  auto missing = rt::make<PermissionAlertWin>();
  missing->init();
  missing->setInfoFile(dir + "/none.xml");
  int missingClosed = 0;
  missing->addEventListener(rt::Event::CLOSE, [&](rt::Event&) { ++missingClosed; }).release();
  // With no file to show, the window closes by itself; the result is read after the posted work
  // has run.
  rt().stage().addChild(missing);
  rt().runPosted();
  EXPECT_EQ(missingClosed, 1);
  EXPECT_EQ(missing->parent(), nullptr);

  auto db = rt::KeyValueStore::open(dir + "/kv.db");
  auto mgr = PermissionAlertManager::create(rt::LocalStore(db, "permissionAlertWin"));
  EXPECT_TRUE(mgr->needOpenAlertWin());
  mgr->setOpened();
  // A second manager on a newly opened store has to see the flag, which shows that setOpened put
  // it in the store and not only in the first manager.
  auto again = PermissionAlertManager::create(rt::LocalStore(rt::KeyValueStore::open(dir + "/kv.db"), "permissionAlertWin"));
  EXPECT_FALSE(again->needOpenAlertWin());
  again->resetOpened();
  EXPECT_TRUE(again->needOpenAlertWin());
}

}  // namespace
}  // namespace app
