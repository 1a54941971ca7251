/*
 * Checks the headless device and the profile it is built from, without a window system. Much of
 * what the device is asked to do is answered later: invocations, orientation requests and
 * accelerometer readings reach their listeners when the runtime's loop runs, so tests make the
 * call, then call runPosted() or stepFrame(), then look. Key presses and exit take effect inside
 * the call. The profile tests cover how a language is derived from locale names and the
 * environment, and how command line options change the profile.
 */
#include <cstdlib>
#include <optional>

#include "rt/device/HeadlessDevice.h"
#include "tests/support/TestSupport.h"

namespace {

using parlo::test::RuntimeTest;
using rt::Keyboard;
using rt::Orientation;

class DeviceTest : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    rt::DeviceProfile p;
    p.screenWidth = 768;
    p.screenHeight = 1024;
    // Installing also registers the device with the fixture's runtime. The base SetUp has to come
    // first, because it prepares that runtime.
    device = rt::HeadlessDevice::install(rt(), p);
  }
  std::shared_ptr<rt::HeadlessDevice> device;
};

TEST_F(DeviceTest, InstallRegistersBothInterfaces) {
  EXPECT_EQ(rt().service<rt::Device>(), device.get());
  EXPECT_EQ(rt().service<rt::HeadlessDevice>(), device.get());
}

TEST_F(DeviceTest, DeviceKeysAreConsumableAndUnconsumedBackExits) {
  // One key press per row. Back with a listener that prevents it is consumed and does not exit;
  // Back with no listener, or with one that lets it pass, exits. Menu goes unconsumed as well but
  // has no such default action.
  struct Case {
    std::uint32_t key;
    std::optional<bool> listenerPrevents;  // none: no listener
    bool consumed;
    bool exits;
  } cases[] = {
      {Keyboard::BACK, std::nullopt, false, true},
      {Keyboard::BACK, false, false, true},
      {Keyboard::BACK, true, true, false},
      {Keyboard::MENU, std::nullopt, false, false},
      {Keyboard::SEARCH, true, true, false},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh device, since an exit is remembered and would spoil the rows after
    // it.
    auto d = std::make_shared<rt::HeadlessDevice>();
    int downs = 0, ups = 0;
    if (c.listenerPrevents) {
      bool prevent = *c.listenerPrevents;
      // prevent is copied into the listener because it lives in this block, which ends before
      // pressKey() calls the listener. A reference to it would dangle by then.
      d->addEventListener(rt::KeyboardEvent::KEY_DOWN, [&, prevent](rt::Event& e) {
        auto& k = static_cast<rt::KeyboardEvent&>(e);
        EXPECT_EQ(k.keyCode, c.key);
        ++downs;
        if (prevent) e.preventDefault();
      }).release();
      d->addEventListener(rt::KeyboardEvent::KEY_UP, [&](rt::Event&) { ++ups; }).release();
    }
    // One pressKey() sends both the down and the up event, and returns whether the key was
    // consumed. The up event is sent even when the down event was prevented.
    EXPECT_EQ(d->pressKey(c.key), c.consumed) << c.key;
    EXPECT_EQ(d->hasExited(), c.exits) << c.key;
    if (c.listenerPrevents) {
      EXPECT_EQ(downs, 1);
      EXPECT_EQ(ups, 1);
    }
  }
}

TEST_F(DeviceTest, ExitIsRecordedOnceAndRunsTheHandler) {
  std::vector<int> codes;
  device->setExitHandler([&](int code) { codes.push_back(code); });
  device->exit(3);
  // The first exit wins: the code stays 3 and the handler is not called again with 0.
  device->exit(0);
  EXPECT_TRUE(device->hasExited());
  EXPECT_EQ(device->exitCode(), 3);
  EXPECT_EQ(codes, std::vector<int>{3});
}

TEST_F(DeviceTest, KeepAwakeIsAStateAndRecordsChanges) {
  device->setKeepAwake(true);
  device->setKeepAwake(true);
  EXPECT_TRUE(device->keepAwake());
  device->setKeepAwake(false);
  EXPECT_FALSE(device->keepAwake());
  // Setting true twice is one change, so three calls leave two entries.
  EXPECT_EQ(device->keepAwakeChanges(), (std::vector<bool>{true, false}));
}

TEST_F(DeviceTest, InvocationWaitsForAListenerThenArrivesInOrder) {
  device->invoke({"parlo://open?data=%7B%22idx%22%3A12%7D"});
  rt().runPosted();
  rt().stepFrame();
  // With no listener the invocation stays queued, although the loop and a whole frame have run.
  EXPECT_EQ(device->pendingInvocations(), 1u);

  std::vector<std::string> got;
  device->addEventListener(rt::InvokeEvent::INVOKE, [&](rt::Event& e) {
    auto& inv = static_cast<rt::InvokeEvent&>(e);
    // An invocation may carry no arguments, so the first one is read after checking that it
    // exists.
    got.push_back(inv.arguments.empty() ? "<none>" : inv.arguments[0]);
  }).release();
  EXPECT_TRUE(got.empty()) << "delivered on the loop, not inside addEventListener";
  rt().stepFrame();
  ASSERT_EQ(got, std::vector<std::string>{"parlo://open?data=%7B%22idx%22%3A12%7D"});

  // While running: delivered after the call returns, in order, an empty invocation included.
  device->invoke({"second"});
  device->invoke({});
  device->invoke({"third", "extra"});
  // Having a listener does not make delivery immediate: the three new invocations wait for the
  // loop, and got still holds the first one.
  EXPECT_EQ(got.size(), 1u);
  rt().runPosted();
  EXPECT_EQ(got, (std::vector<std::string>{"parlo://open?data=%7B%22idx%22%3A12%7D", "second", "<none>", "third"}));
  EXPECT_EQ(device->pendingInvocations(), 0u);
}

TEST_F(DeviceTest, OrientationRequestIsAnsweredByTurningOrRefused) {
  // Each row starts from a 1080x1920 screen, which is portrait. A request that the current
  // orientation already satisfies is not recorded. One that is refused, or prevented by the
  // listener, is recorded but changes nothing.
  struct Case {
    rt::AspectRatio ask;
    bool refuse;
    bool preventChanging;
    Orientation expect;
    int requests;
    int changes;
  } cases[] = {
      {rt::AspectRatio::Landscape, false, false, Orientation::Landscape, 1, 1},
      {rt::AspectRatio::Portrait, false, false, Orientation::Portrait, 0, 0},  // already portrait
      {rt::AspectRatio::Any, false, false, Orientation::Portrait, 0, 0},
      {rt::AspectRatio::Landscape, true, false, Orientation::Portrait, 1, 0},
      {rt::AspectRatio::Landscape, false, true, Orientation::Portrait, 1, 0},
  };
  for (const auto& c : cases) {
    rt::DeviceProfile p;
    p.screenWidth = 1080;
    p.screenHeight = 1920;
    // This device is not installed in the runtime, yet its answers are still run by the runtime's
    // posted work.
    auto d = std::make_shared<rt::HeadlessDevice>(p);
    d->setRefuseOrientation(c.refuse);
    std::vector<std::string> seen;
    d->setOrientationHandler([&](Orientation o) { seen.push_back(std::string("handler ") + rt::toString(o)); });
    d->addEventListener(rt::OrientationEvent::ORIENTATION_CHANGING, [&](rt::Event& e) {
      seen.push_back("changing");
      if (c.preventChanging) e.preventDefault();
    }).release();
    int changes = 0;
    d->addEventListener(rt::OrientationEvent::ORIENTATION_CHANGE, [&](rt::Event& e) {
      auto& o = static_cast<rt::OrientationEvent&>(e);
      EXPECT_EQ(o.beforeOrientation, Orientation::Portrait);
      seen.push_back("change");
      ++changes;
    }).release();
    d->setAspectRatio(c.ask);
    EXPECT_EQ(d->orientation(), Orientation::Portrait) << "answered later, not inside the request";
    rt().runPosted();
    EXPECT_EQ(d->orientation(), c.expect);
    EXPECT_EQ(int(d->orientationRequests().size()), c.requests);
    EXPECT_EQ(changes, c.changes);
    if (c.changes) {
      // The cancelable event comes first, then the handler that does the turning, and the change
      // is announced last.
      EXPECT_EQ(seen, (std::vector<std::string>{"changing", "handler landscape", "change"}));
    }
    EXPECT_EQ(d->screenResolutionX(), 1080) << "the screen size does not follow the orientation";
  }
}

// Turning works freely until the aspect ratio is fixed to landscape, which blocks the turn back to
// portrait. Asking for any ratio lifts that, but with auto-orient off the device still stays in
// landscape.
TEST_F(DeviceTest, TurningTheDeviceFollowsAutoOrientsAndTheAspectRatio) {
  device->turnDevice(Orientation::Landscape);
  EXPECT_EQ(device->orientation(), Orientation::Landscape);
  device->setAspectRatio(rt::AspectRatio::Landscape);
  device->turnDevice(Orientation::Portrait);
  EXPECT_EQ(device->orientation(), Orientation::Landscape);
  device->setAspectRatio(rt::AspectRatio::Any);
  device->setAutoOrients(false);
  device->turnDevice(Orientation::Portrait);
  EXPECT_EQ(device->orientation(), Orientation::Landscape);
}

TEST_F(DeviceTest, AccelerometerIsAbsentUnlessInjected) {
  std::vector<double> xs;
  device->addEventListener(rt::AccelerometerEvent::UPDATE, [&](rt::Event& e) {
    auto& a = static_cast<rt::AccelerometerEvent&>(e);
    xs.push_back(a.accelerationX);
    EXPECT_DOUBLE_EQ(a.accelerationY, -1.0);
    EXPECT_DOUBLE_EQ(a.timestamp, rt().now());
  }).release();
  EXPECT_FALSE(device->accelerometerSupported());
  // A reading sent while there is no accelerometer is dropped, not kept for later, so after the
  // loop has run the listener has seen nothing.
  device->sendAccelerometer(0.5, -1.0, 0);
  rt().runPosted();
  EXPECT_TRUE(xs.empty());
  device->setAccelerometer(true);
  EXPECT_TRUE(device->accelerometerSupported());
  // Moves the clock on, so the event's timestamp is compared with a time that has advanced.
  rt().advance(100);
  device->sendAccelerometer(0.25, -1.0, 0);
  rt().runPosted();
  EXPECT_EQ(xs, std::vector<double>{0.25});
}

TEST_F(DeviceTest, CursorsOnlyWhereTheDeviceHasThem) {
  rt::CursorData data;
  data.frames.push_back(std::make_shared<rt::BitmapData>(8, 8));
  device->setCursorsSupported(false);
  device->registerCursor("customcursor_109", data);
  // On a device without cursors neither registering nor choosing one has an effect, and the cursor
  // stays automatic.
  device->setCursor(rt::Device::CURSOR_BUTTON);
  EXPECT_FALSE(device->isCursorRegistered("customcursor_109"));
  EXPECT_EQ(device->cursor(), rt::Device::CURSOR_AUTO);

  device->setCursorsSupported(true);
  device->registerCursor("customcursor_109", data);
  device->setCursor("customcursor_109");
  EXPECT_EQ(device->cursor(), "customcursor_109");
  // An unknown name is ignored and the current cursor stays, rather than falling back to the
  // automatic one.
  device->setCursor("nothing-registered");
  EXPECT_EQ(device->cursor(), "customcursor_109");
  device->setCursor(rt::Device::CURSOR_IBEAM);
  EXPECT_EQ(device->cursor(), rt::Device::CURSOR_IBEAM);
  // Cursor data without a frame has nothing to show and is not registered.
  device->registerCursor("empty", rt::CursorData{});
  EXPECT_FALSE(device->isCursorRegistered("empty"));
}

TEST(DeviceProfileTest, LanguageFromLocale) {
  // Encoding and modifier are cut off, so de_DE@euro gives de. Chinese keeps two forms: TW, HK and
  // Hant give zh-TW, while CN, Hans and plain zh give zh-CN. The C and POSIX locales name no
  // language and give an empty code.
  struct Case {
    const char* locale;
    const char* code;
  } cases[] = {
      {"ko_KR.UTF-8", "ko"}, {"en_US.UTF-8", "en"}, {"ja_JP", "ja"},      {"zh_CN.UTF-8", "zh-CN"},
      {"zh_TW.UTF-8", "zh-TW"}, {"zh_HK", "zh-TW"}, {"zh", "zh-CN"},       {"vi", "vi"},
      {"de_DE@euro", "de"},  {"C", ""},            {"POSIX", ""},          {"", ""},
      {"C.UTF-8", ""},       {"zh_Hant_TW", "zh-TW"}, {"zh-Hans", "zh-CN"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::DeviceProfile::languageFromLocale(c.locale), c.code) << c.locale;
}

// Sets environment variables for one test and puts them back after.
class EnvGuard {
public:
  explicit EnvGuard(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const char* v = std::getenv(n);
      // An unset variable is stored as nullopt, apart from one set to an empty string, so that the
      // destructor can restore either state. The value is copied because getenv's pointer may not
      // outlive the change.
      m_saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(n);
    }
  }
  ~EnvGuard() {
    for (auto& [n, v] : m_saved) {
      if (v) setenv(n.c_str(), v->c_str(), 1);
      else unsetenv(n.c_str());
    }
  }
private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(DeviceProfileTest, LanguageIsTheSettingElseTheEnvironment) {
  // Clears all three variables, as the locale of the machine running the test would otherwise
  // decide the result.
  EnvGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
  rt::DeviceProfile p;
  EXPECT_EQ(p.effectiveLanguage(), "en");
  setenv("LANG", "ko_KR.UTF-8", 1);
  EXPECT_EQ(p.effectiveLanguage(), "ko");
  setenv("LC_ALL", "zh_TW.UTF-8", 1);
  EXPECT_EQ(p.effectiveLanguage(), "zh-TW");
  // LC_ALL hides LANG even when it names no language: LANG still says Korean, but the answer is
  // the default en.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(p.effectiveLanguage(), "en");
  p.language = "vi";
  EXPECT_EQ(p.effectiveLanguage(), "vi");
  rt::Device d(p);
  EXPECT_EQ(d.language(), "vi");
}

TEST(DeviceProfileTest, CommandLineOptions) {
  rt::DeviceProfile p;
  std::string error;
  for (const char* a : {"--lang=ko", "--screen=1080x1920", "--dpi=420", "--os=Android 9", "--app-version=2.3.1",
                        "--app-id=kr.example.app", "--phone"}) {
    // The return value says whether the option was recognised; a bad value is reported through
    // error instead.
    EXPECT_TRUE(p.parseArgument(a, &error)) << a;
  }
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(p.language, "ko");
  EXPECT_EQ(p.screenWidth, 1080);
  EXPECT_EQ(p.screenHeight, 1920);
  EXPECT_DOUBLE_EQ(p.dpi, 420);
  EXPECT_EQ(p.effectiveOs(), "Android 9");
  EXPECT_EQ(p.version, "2.3.1");
  EXPECT_EQ(p.applicationId, "kr.example.app");
  EXPECT_TRUE(p.touch);
  // --phone switches several fields together: touch on, hovering and cursors off.
  EXPECT_FALSE(p.hoverPointer);
  EXPECT_FALSE(p.cursors);

  EXPECT_FALSE(p.parseArgument("--script=x.txt", &error));
  for (const char* bad : {"--screen=1080", "--screen=0x100", "--screen=axb", "--dpi=-3", "--dpi=abc", "--lang="}) {
    rt::DeviceProfile q;
    error.clear();
    // A known option with a bad value still returns true, so a caller must look at error as well.
    // The field keeps its default, here a width of 1024 and 160 dpi.
    EXPECT_TRUE(q.parseArgument(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(q.screenWidth, 1024) << bad;
    EXPECT_DOUBLE_EQ(q.dpi, 160) << bad;
  }
  rt::Device d(p);
  EXPECT_EQ(d.applicationVersion(), "2.3.1");
  EXPECT_EQ(d.screenResolutionY(), 1920);
  EXPECT_DOUBLE_EQ(d.screenDPI(), 420);
  // No orientation was given: 1080 wide by 1920 high makes it portrait.
  EXPECT_EQ(d.orientation(), Orientation::Portrait);
}

}  // namespace
