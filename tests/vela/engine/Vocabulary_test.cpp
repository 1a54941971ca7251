/*
 * Pins the attribute names, constant texts and numbers that the engine looks up and compares by,
 * so that a changed value shows up as a failed test. The first test compares them with literals;
 * the second checks how the load states are ordered, because tests with > and >= depend on that
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "vela/engine/LoadState.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConstant.h"

using namespace vela;

// The odd spellings are the expected values. A lookup by a corrected key would miss data stored
// under the old one.
TEST(Vocabulary, SpellingsAreTheFormatsOwn) {
  struct { const char* constant; const char* text; } cases[] = {
      {VLAttr::DATA_SRC_DISABLE, "data-src-diasble"},
      {VLAttr::DATA_SRC_ON_DISABLE, "data-src-on-disable"},
      {VLAttr::DATA_SRC_ON_OVER, "data-src-on-over"},
      {VLAttr::ACTIVITY_TYPE, "activity_type"},
      {VLAttr::ACTIVITY_PAGE_WIDTH, "activity_page_wdit"},
      {VLAttr::DATA_KOR_ENG_SAME_STYLE, "data-kor-eng-smae-style"},
      {VLAttr::DATA_SUFIX, "data-sufix"},
      {VLAttr::DATA_CAN_SCROLL_MOUSE, "data-canScrollByMouse"},
      {VLAttr::ACTIVITY_BOOK_SEQ, "bk_seq"},
      {VLAttr::TALK_SCRIPT_NUM, "talk_script_cnt"},
      {VLAttr::CORRECT_ANSWER, "correct-answer"},
      {VLConstant::DIR_TOP2BOTTON, "top2bottom"},
      {VLConstant::COMMON_URL_PREFIX, "/zeto-common_lib_url/"},
      {VLConstant::SIZE_STRETCH, "100% 100%"},
      {VLConstant::ICON_TYPE_01, "iconType01"},
      {VLConstant::OPTION_MEAN_TRANS, "b"},
  };
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
  for (auto& c : cases) EXPECT_STREQ(c.constant, c.text);
  EXPECT_EQ(VLConstant::CHARACTER_MOVIE, 1000);
  EXPECT_EQ(VLConstant::BTN_ON_NORMAL, 4u);
  EXPECT_EQ(VLConstant::BTN_ON_DISABLE, 7u);
}

TEST(Vocabulary, LoadStatesKeepTheirOrderTests) {
  // ERROR lies above LOADING but below LOADED, so a failed load is settled without being usable.
  auto settled = [](std::uint32_t s) { return s > LoadState::LOADING; };
  auto usable = [](std::uint32_t s) { return s >= LoadState::LOADED; };
  EXPECT_TRUE(settled(LoadState::ERROR));
  EXPECT_FALSE(usable(LoadState::ERROR));
  EXPECT_TRUE(usable(LoadState::SEEK));
  EXPECT_FALSE(settled(LoadState::LOADING));
  EXPECT_LT(LoadState::INITED, LoadState::LOADING);
  EXPECT_EQ(LoadState::FINISH, 100u);
  EXPECT_EQ(LoadState::RETURNFINISH, 120u);
  EXPECT_GE(LoadState::RETURNSTARTED, LoadState::FINISH);
}
