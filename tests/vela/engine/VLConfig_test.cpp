/*
 * Checks the engine's settings and its language lookups. The settings are static members of
 * VLConfig, so a value written by one test is still there for the next one run in the same
 * process. The tests write settings, call unload or a lookup, and compare.
 */
#include "vela/engine/VLConfig.h"

#include <gtest/gtest.h>

using namespace vela;

TEST(VLConfig, StartsWithAnEnglishLanguage) {
  ASSERT_TRUE(VLConfig::currentLang);
  EXPECT_EQ(VLConfig::currentLang->code(), "en");
  EXPECT_EQ(VLConfig::currentLang->font(), "Roboto");
  ASSERT_EQ(VLConfig::multiLangs.size(), 1u);
  EXPECT_EQ(VLConfig::multiLangs.front(), VLConfig::currentLang);
}

TEST(VLConfig, UnloadResetsOnlyThePerBookSettings) {
  // The recorder numbers are first moved off their reset value, or the checks below would pass
  // without a reset. recorderTimeOver takes 0 for this, since unload gives it -1.
  VLConfig::recorderModelType = 3;
  VLConfig::recorderTimeOver = 0;
  VLConfig::recorderMiddlePoint = 50;
  VLConfig::characterType = 2;
  VLConfig::recorderSuccess = VLBoolean(false);
  VLConfig::typeOfPosByMouse = 10;
  VLConfig::scriptRepeatCnt = 3;
  VLConfig::scriptLanguage = VLConfig::SCRIPT_KOR;
  VLConfig::bPlayEndFlip = true;
  VLConfig::bViewCorrectAnswer = true;
  VLConfig::hostURL = "http://replaced";
  VLConfig::isPartialLoad = true;
  VLConfig::unload();
  EXPECT_EQ(VLConfig::recorderModelType, -1);
  EXPECT_EQ(VLConfig::recorderTimeOver, -1);
  EXPECT_EQ(VLConfig::recorderMiddlePoint, -1);
  EXPECT_EQ(VLConfig::characterType, 0u);
  EXPECT_FALSE(VLConfig::recorderSuccess);
  EXPECT_EQ(VLConfig::typeOfPosByMouse, -1);
  EXPECT_EQ(VLConfig::scriptRepeatCnt, 0);
  EXPECT_EQ(VLConfig::scriptLanguage, "eng");
  EXPECT_FALSE(VLConfig::bPlayEndFlip);
  EXPECT_FALSE(VLConfig::bViewCorrectAnswer);
  EXPECT_EQ(VLConfig::hostURL, "http://replaced");  // outside the list
  EXPECT_TRUE(VLConfig::isPartialLoad);
  // unload left these two set, so they are put back by hand for the tests that follow.
  VLConfig::hostURL.clear();
  VLConfig::isPartialLoad = false;
}

TEST(VLConfig, DefaultFormatIsOneObject) {
  auto& a = VLConfig::defaultFormat();
  // Pointers are compared: an edit made through one call is seen through the next.
  EXPECT_EQ(a.get(), VLConfig::defaultFormat().get());
}

TEST(VLLang, LookupIsExact) {
  auto sub = std::make_shared<VLLang>("zh-Hant", "Chinese (traditional)", "Noto Sans CJK TC");
  std::vector<VLLangPtr> list = {std::make_shared<VLLang>("ja", "Japanese", "Noto Sans CJK JP"),
                                 std::make_shared<VLLang>("zh-Hans", "Chinese", "Noto Sans CJK SC", sub)};
  EXPECT_EQ(VLLang::getLangByCode(list, "zh-Hans")->sub(), sub);
  // Case counts: the list holds "ja", and "JA" still finds nothing.
  EXPECT_EQ(VLLang::getLangByCode(list, "JA"), nullptr);
  EXPECT_EQ(VLLang::getLangByCode({}, "ja"), nullptr);
  Json l = VLLang::getList(list);
  EXPECT_EQ(l[1]["label"], "Chinese");
  EXPECT_EQ(l[1]["value"], "zh-Hans");
}
