// Grapheme clusters and the soft keyboard of the text layer.
#include "rt/text/Graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/text/SoftKeyboard.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks where text may be cut between user-visible characters, and how the soft keyboard moves
// between closed, requested and open. The keyboard test records events in one list while it drives
// the calls, so both the state after a step and the order of events are verified.
TEST(Graphemes, ClustersStayWhole) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 5 code points
  const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";                                        // 2 code points
  const std::string accent = "e\xCC\x81";                                                              // e + combining acute
  // Cuts count code points, not bytes or UTF-16 units, and include both ends. In "a" + family +
  // "b" the family takes five, so the cuts go from 1 straight to 6, then 7. The invalid-byte
  // literal is split because "\xFFb" would be read as a single hex escape.
  struct Case { std::string text; std::vector<int> cuts; } cases[] = {
      {"", {0}},
      {"abc", {0, 1, 2, 3}},
      {"a" + family + "b", {0, 1, 6, 7}},
      {thumb + thumb, {0, 2, 4}},
      {accent + "x", {0, 2, 3}},
      {"한국", {0, 1, 2}},
      {"a\xFF" "b", {0, 1, 2, 3}},  // an invalid byte reads as one replacement character
  };
  for (const auto& c : cases) EXPECT_EQ(rt::graphemes::boundaries(c.text), c.cuts) << c.text;
}

TEST(SoftKeyboard, OpensUnlessCancelledAndCloses) {
  rt::Runtime runtime;
  rt::SoftKeyboard& k = rt::SoftKeyboard::of(runtime);
  EXPECT_EQ(&k, &rt::SoftKeyboard::of(runtime));
  std::vector<std::string> seen;
  // The listener captures this by reference, so clearing it later lets the next open through
  // without a new listener.
  bool cancel = true;
  auto a = k.addEventListener(rt::SoftKeyboardEvent::ACTIVATING, [&](rt::Event& e) {
    seen.push_back(e.type());
    if (cancel) e.preventDefault();
  });
  auto b = k.addEventListener(rt::SoftKeyboardEvent::ACTIVATE, [&](rt::Event& e) { seen.push_back(e.type()); });
  auto c = k.addEventListener(rt::SoftKeyboardEvent::DEACTIVATE, [&](rt::Event& e) { seen.push_back(e.type()); });
  k.request();
  EXPECT_FALSE(k.open({0, 600, 800, 400}));
  EXPECT_FALSE(k.isOpen());
  // A cancelled open leaves the request pending and the rectangle empty; the successful one below
  // clears the request.
  EXPECT_TRUE(k.requested());
  EXPECT_EQ(k.rect().height, 0);
  cancel = false;
  EXPECT_TRUE(k.open({0, 600, 800, 400}));
  EXPECT_FALSE(k.requested());
  EXPECT_EQ(k.rect().height, 400);
  k.resize({0, 500, 800, 500});
  EXPECT_EQ(k.rect().y, 500);
  k.close();
  k.close();  // once
  EXPECT_FALSE(k.isOpen());
  EXPECT_EQ(k.rect().height, 0);
  // The first entry is the cancelled attempt, which got no further. The resize and the second
  // close add nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"softKeyboardActivating", "softKeyboardActivating", "softKeyboardActivate",
                                            "softKeyboardDeactivate"}));
}

}  // namespace
