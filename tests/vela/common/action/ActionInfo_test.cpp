/*
 * Runs JSON action declarations through Action::getInstance and checks what the resulting
 * ActionInfo holds: the normalised properties, the typed getters, the computed durations and the
 * ids. The fixture's target takes part in this, because its player and timer decide which triggers
 * survive, so a test sets them before it builds the action. Other cases cover refused
 * declarations, comparing and cloning ActionInfo objects built directly, and the static timing
 * helpers of ActionCommon.
 */
#include "vela/common/action/ActionInfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/core/Trace.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionCommon.h"

namespace {

using vela::Action;
using vela::ActionCommon;
using vela::ActionInfo;
using Json = nlohmann::ordered_json;

// GoogleTest constructs a new fixture for each test, so a player or timer set on the target in one
// test is gone in the next. The target starts with no player, stroke or timer, which the play_time
// rows below rely on.
class Declaration : public parlo::test::RuntimeTest {
protected:
  // Builds the action of a declaration on the test target; null when none is made.
  std::shared_ptr<Action> make(const std::string& json) {
    // Json::parse throws on malformed text, so a typing error in a declaration fails the test
    // instead of looking like a refused action.
    return Action::getInstance(&target, Json::parse(json), nullptr);
  }
  parlo::test::TestTarget target;
};

// A row checks a single key, so a declaration is repeated when several of its keys matter.
struct NormCase {
  const char* json;
  const char* key;
  // Compared as JSON: integers match by value whether signed or unsigned, but the text "250" would
  // not equal the number 250.
  Json expected;  // null: the key is removed
};

TEST_F(Declaration, NormalisesTheDeclarationByKind) {
  // The return rows show a lower limit: with no start time and a duration of 1000, a timed return
  // starts at 0 + 1000 + 1 = 1001, and a declared 500 is raised to that. For puzzle, a
  // returnduration of 100 is kept, while 3 and 101 both become 19.
  const NormCase cases[] = {
      {R"({"type":"fade"})", "trigger", "time"},
      {R"({"type":"fade","trigger":""})", "trigger", "time"},
      {R"({"type":"fade","trigger":false})", "trigger", "time"},
      {R"({"type":"fade","stime":250})", "stime", 250u},
      {R"({"type":"fade","trigger":"click","stime":250})", "stime", 0u},
      {R"({"type":"fade","speed":"weird"})", "speed", "normal"},
      {R"({"type":"fade"})", "speed", "normal"},
      {R"({"type":"fade","speed":"slow"})", "speed", "slow"},
      {R"({"type":"wait","speed":"fast"})", "speed", nullptr},
      {R"({"type":"blink","speed":"fast"})", "speed", nullptr},
      {R"({"type":"blink"})", "repeat", 4u},
      {R"({"type":"blink"})", "cycletime", 400u},
      {R"({"type":"fade","repeat":3})", "repeat", nullptr},
      {R"({"type":"nextpage"})", "repeat", 1u},
      {R"({"type":"link","repeat":5})", "repeat", nullptr},
      {R"({"type":"rotate","duration":1000,"returntrigger":"time"})", "return_stime", 1001u},
      {R"({"type":"rotate","duration":1000,"returntrigger":"time","return_stime":500})", "return_stime", 1001u},
      {R"({"type":"rotate","duration":1000,"returntrigger":"time"})", "returnduration", 1000u},
      {R"({"type":"rotate","trigger":"click","returntrigger":"time","return_stime":9})", "returntrigger", nullptr},
      {R"({"type":"rotate","trigger":"click","returntrigger":"time","return_stime":9})", "return_stime", nullptr},
      {R"({"type":"rotate","returntrigger":"click","return_stime":9})", "return_stime", nullptr},
      {R"({"type":"wait","returntrigger":"click"})", "returntrigger", nullptr},
      {R"({"type":"puzzle","returnduration":3})", "returnduration", 19u},
      {R"({"type":"puzzle","returnduration":100})", "returnduration", 100u},
      {R"({"type":"puzzle","returnduration":101})", "returnduration", 19u},
      {R"({"type":"fade","isOnlyBG":true,"isOnlyIcon":true})", "isOnlyBG", true},
      {R"({"type":"fade","isOnlyBG":true,"isOnlyIcon":true})", "isOnlyIcon", false},
      {R"({"type":"move","isOnlyBG":true})", "isOnlyBG", nullptr},
      {R"({"type":"link","nextAction":"a"})", "nextAction", nullptr},
      {R"({"type":"play","nextAction":"a"})", "nextAction", nullptr},
      {R"({"type":"float","nextAction":"a"})", "nextAction", nullptr},
      {R"({"type":"wait","nextAction":"a"})", "nextAction", "a"},
      {R"({"type":"blink","nextAction":"a"})", "nextAction", "a"},
      {R"({"type":"drag","draggable":false})", "draggable", true},
      {R"({"type":"float"})", "draggable", false},
      {R"({"type":"fade","draggable":true})", "draggable", nullptr},
      {R"({"type":"swing"})", "dragfront", true},
      {R"({"type":"fade"})", "dragfront", false},
      {R"({"type":"move","pathdata":"M0 0","href":"x"})", "pathdata", nullptr},
      // A player trigger on an element without player, stroke drawing or timer.
      {R"({"type":"fade","trigger":"play_time","playerTime":300})", "trigger", "event"},
      {R"({"type":"fade","trigger":"play_time","playerTime":300})", "playerTime", nullptr},
      {R"({"type":"fade","trigger":"click","playerTime":300})", "playerTime", nullptr},
  };
  for (const auto& c : cases) {
    auto a = make(c.json);
    // Stops the test at the first declaration that gives no action, since the next line
    // dereferences it. The streamed declaration names the failing row.
    ASSERT_TRUE(a) << c.json;
    const Json& v = a->info()->getProperty(c.key);
    // A key that is absent and a key that holds null both pass here. The dump shows what was left
    // behind when the check fails.
    if (c.expected.is_null()) EXPECT_TRUE(v.is_null()) << c.json << " " << c.key << " = " << v.dump();
    else EXPECT_EQ(v, c.expected) << c.json << " " << c.key;
  }
}

TEST_F(Declaration, ComputedDurationsFollowTheKind) {
  // For repeating kinds the duration is repeat times cycletime: a bare blink has the defaults 4 *
  // 400 = 1600, and the jump row reads its texts as 3 * 100 = 300. A repeat of 0 means endless.
  // Toggle ignores its declared 50 and gives 0, and wait has a duration but cannot return.
  struct { const char* json; std::uint32_t duration; bool canReturn; } cases[] = {
      {R"({"type":"blink"})", 1600, false},
      {R"({"type":"blink","repeat":0})", ActionCommon::INFINITY_MS, false},
      {R"({"type":"jump","repeat":"3","cycletime":"100"})", 300, false},
      {R"({"type":"fade","duration":700})", 700, true},
      {R"({"type":"wait","duration":700})", 700, false},
      {R"({"type":"float"})", ActionCommon::INFINITY_MS, false},
      {R"({"type":"puzzle"})", ActionCommon::INFINITY_MS, true},
      {R"({"type":"toggle","duration":50})", 0, false},
  };
  for (const auto& c : cases) {
    auto a = make(c.json);
    ASSERT_TRUE(a) << c.json;
    EXPECT_EQ(a->info()->duration(), c.duration) << c.json;
    EXPECT_EQ(a->info()->canReturn(), c.canReturn) << c.json;
  }
}

TEST_F(Declaration, TypedGettersUseTheFoundationsConverters) {
  // Keys that no normalisation touches: the text "false" is false, negative unsigned values
  // give the default, numeric text reads as its number.
  auto a = make(R"({"type":"fade","playOneTime":"false","limit":"true","permitGap":-5,"permitAngle":"12",
                    "distance":"-30","targetX":"1.5","targetY":"abc","angle":45.9})");
  ASSERT_TRUE(a);
  const ActionInfo& i = *a->info();
  EXPECT_FALSE(i.playOneTime());
  EXPECT_TRUE(i.limit());
  // A plain cast of -5 to an unsigned type would wrap to a huge gap, so this pins the fallback to
  // 0.
  EXPECT_EQ(i.permitGap(), 0u);
  EXPECT_EQ(i.permitAngle(), 12u);
  EXPECT_EQ(i.distance(), -30);
  EXPECT_DOUBLE_EQ(i.targetX(), 1.5);
  // NaN compares unequal even to itself, so an equality check could not be used here.
  EXPECT_TRUE(std::isnan(i.targetY()));
  // The fraction is cut off, not rounded: 45.9 gives 45, where rounding would give 46.
  EXPECT_EQ(i.angle(), 45);
  // The default of 7 tells two cases apart: a missing key would give 7, while 0 shows that the key
  // is present.
  EXPECT_EQ(i.getUInt(ActionInfo::STIME, 7), 0u);  // normalised to 0 by init
  // A normalised negative start time also gives its default.
  auto b = make(R"({"type":"fade","stime":-100,"duration":"-1"})");
  EXPECT_EQ(b->info()->stime(), 0u);
  EXPECT_EQ(b->info()->duration(), 0u);
  // Lists: a value that is not an array gives none.
  auto c = make(R"({"type":"toggle","toggle_front":["a","b"],"toggle_back":"a"})");
  // The extra parentheses keep the comma inside the braces from being read as a macro argument
  // separator.
  EXPECT_EQ(c->info()->toggle_front(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(c->info()->toggle_back().empty());
}

TEST_F(Declaration, UnreadableValuesAreTracedAndDefaulted) {
  // Created before the action, so that messages traced while it is being built are captured as
  // well as those from the getters.
  rt::TraceCapture trace;
  auto a = make(R"({"type":"fade","stime":"soon","duration":{"x":1},"nextActionIsSeq":"yes"})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->info()->stime(), 0u);
  EXPECT_EQ(a->info()->duration(), 0u);
  EXPECT_FALSE(a->info()->nextActionIsSeq());
  // The quotes are part of the searched text, so a longer key that merely ends in the same word,
  // such as return_stime, does not match.
  EXPECT_TRUE(trace.contains("\"stime\""));
  EXPECT_TRUE(trace.contains("\"duration\""));
  EXPECT_TRUE(trace.contains("\"nextActionIsSeq\""));
}

TEST_F(Declaration, IdsAreUniqueAndKeptWhenGiven) {
  auto a = make(R"({"type":"fade"})");
  auto b = make(R"({"type":"fade","unic":"mine"})");
  EXPECT_FALSE(a->info()->unic().empty());
  EXPECT_NE(a->info()->unic(), a->info()->returnunic());
  // The temporary action lives until the end of the full expression, so its id can still be
  // compared here.
  EXPECT_NE(a->info()->unic(), make(R"({"type":"fade"})")->info()->unic());
  EXPECT_EQ(b->info()->unic(), "mine");
}

TEST_F(Declaration, PlayerTriggersNeedAPlayerStrokeOrTimer) {
  // Declared before the actions, so it is destroyed after them.
  parlo::test::StandInPlayer player;
  // Must be set before make, because the triggers are settled while the action is built.
  target.mediaPlayer = &player;
  auto a = make(R"({"type":"fade","trigger":"play_time","playerTime":"300","returntrigger":"play_pause"})");
  EXPECT_EQ(a->info()->trigger(), "play_time");
  // The declared text "300" has been stored as a number; left as text it would not compare equal
  // to 300u.
  EXPECT_EQ(a->info()->getProperty("playerTime"), 300u);
  EXPECT_EQ(a->info()->returntrigger(), "play_pause");
  // Leaves the timer as the sole reason for the next action to keep its player trigger.
  target.mediaPlayer = nullptr;
  target.timer = true;  // a timer keeps a start trigger, not a return trigger
  auto b = make(R"({"type":"fade","trigger":"play_end","returntrigger":"play_time"})");
  EXPECT_EQ(b->info()->trigger(), "play_end");
  EXPECT_EQ(b->info()->returntrigger(), "event");
}

// Four refusals give a null pointer: an unknown type, no type, an array and a bare number.
// Constructing ActionInfo directly from null throws instead, so code that bypasses the factory has
// to expect the exception.
TEST_F(Declaration, FactorySkipsWhatItCannotBuild) {
  rt::TraceCapture trace;
  EXPECT_FALSE(make(R"({"type":"teleport"})"));
  EXPECT_FALSE(make(R"({"duration":5})"));
  EXPECT_FALSE(Action::getInstance(&target, Json::parse("[1]"), nullptr));
  EXPECT_FALSE(Action::getInstance(&target, Json(3), nullptr));
  EXPECT_TRUE(trace.contains("teleport"));
  EXPECT_TRUE(trace.contains("not an object"));
  EXPECT_THROW(ActionInfo(Json(nullptr)), std::invalid_argument);
}

TEST_F(Declaration, SameAndCloneCompareValues) {
  // The key x is the same in all three, so duration alone decides the results. The number 500 and
  // the text "500" count as the same value; 501 does not.
  ActionInfo a(Json::parse(R"({"type":"fade","duration":500,"x":[1]})"));
  ActionInfo b(Json::parse(R"({"type":"fade","duration":"500","x":[1]})"));
  ActionInfo c(Json::parse(R"({"type":"fade","duration":501,"x":[1]})"));
  EXPECT_TRUE(ActionInfo::isSame(&a, &b));
  EXPECT_FALSE(ActionInfo::isSame(&a, &c));
  EXPECT_FALSE(ActionInfo::isSame(&a, nullptr));
  EXPECT_TRUE(ActionInfo::isSame(nullptr, nullptr));
  // Set before cloning, because this value does not come from the JSON and a clone made from the
  // declaration alone would lose it.
  a.setDurationType(ActionCommon::DURATION_REPEAT);
  auto copy = a.clone();
  EXPECT_TRUE(ActionInfo::isSame(&a, copy.get()));
  EXPECT_EQ(copy->durationType(), ActionCommon::DURATION_REPEAT);
}

TEST(ActionCommonTest, EasingRepeatAndExtent) {
  // The expected values fit a square for fast (0.5 * 0.5 = 0.25) and a square root for slow (0.25
  // gives 0.5). An empty speed leaves the ratio as it is.
  EXPECT_DOUBLE_EQ(ActionCommon::calcRatioBySpeed(0.5, "fast"), 0.25);
  EXPECT_DOUBLE_EQ(ActionCommon::calcRatioBySpeed(0.25, "slow"), 0.5);
  EXPECT_DOUBLE_EQ(ActionCommon::calcRatioBySpeed(0.3, ""), 0.3);
  // Halfway through a 400 cycle the ratio is 0 and at its end it is 1. The tolerance allows for
  // floating-point rounding.
  EXPECT_NEAR(ActionCommon::calcRepeatRatio(200, 400), 0, 1e-12);
  EXPECT_NEAR(ActionCommon::calcRepeatRatio(400, 400), 1, 1e-12);
  EXPECT_TRUE(ActionCommon::isHaveCenter("beat"));
  EXPECT_FALSE(ActionCommon::isHaveCenter("fade"));

  // This test has no fixture, so it makes its own runtime. It comes before the target, whose
  // constructor creates a sprite, and is therefore destroyed after it.
  rt::Runtime runtime;
  parlo::test::TestTarget target;
  // With auto, the braces deduce a std::initializer_list, whose array lives as long as taps does.
  auto taps = {Action::getInstance(&target, Json::parse(R"({"type":"fade","trigger":"click"})"), nullptr)};
  auto t0 = ActionCommon::getActionsTime(taps);
  // An action started by a click has no place on the timeline, so the extent stays 0 to 0.
  EXPECT_EQ(t0.stime, 0);
  EXPECT_EQ(t0.etime, 0);
  std::vector<std::shared_ptr<Action>> timed = {
      Action::getInstance(&target, Json::parse(R"({"type":"move","stime":500,"duration":300,
                           "returntrigger":"time","return_stime":900,"returnduration":50})"), nullptr)};
  auto t1 = ActionCommon::getActionsTime(timed);
  EXPECT_EQ(t1.stime, 500);
  // The return counts towards the end: 900 + 50 = 950, later than the outward end at 500 + 300 =
  // 800.
  EXPECT_EQ(t1.etime, 950);
}

}  // namespace
