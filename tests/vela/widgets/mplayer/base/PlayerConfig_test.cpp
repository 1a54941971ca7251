#include "vela/widgets/mplayer/base/PlayerConfig.h"

#include <gtest/gtest.h>

#include "vela/widgets/mplayer/base/SectionPoint.h"

using vela::PlayerConfig;
using vela::SectionList;
using vela::SectionPoint;

namespace {

// Settings with package hooks of their own, as the page engine makes them.
class HookedConfig : public PlayerConfig {
public:
  bool isMobile() const override { return true; }
  double lengthOfZPK(const std::string& url) const override { return url == "a.mp3" ? 42 : 0; }

protected:
  vela::PlayerConfigPtr makeEmpty() const override { return std::make_shared<HookedConfig>(); }
};

std::vector<std::vector<double>> pairs(const SectionList& l) { return SectionPoint::toArray(&l); }

TEST(SectionPointTest, ParseKeepsValidPairsInOrder) {
  struct Case { const char* text; std::vector<std::vector<double>> want; };
  const Case cases[] = {
      {R"([[1000,5000],[6000,6000],[-1,300],["a",900],[100,"b"],[1,2,3],[0,800]])", {{1000, 5000}, {0, 800}}},
      {"", {}},
      {R"({"a":[1,2]})", {}},
      {"not json", {}},
      {"[[0.5, 1.5]]", {{0.5, 1.5}}},
  };
  SectionList list;
  list.push_back(std::make_shared<SectionPoint>(7, 9));  // every parse empties the list first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SectionPoint::parse(c.text, &list);
    EXPECT_EQ(pairs(list), c.want);
  }
  SectionPoint::parse(R"([[1000,5000],[0,800]])", &list);
  // toArray gives back the pairs, and parsing their JSON again gives the same sections.
  SectionList again;
  SectionPoint::parse("[[1000,5000],[0,800]]", &again);
  EXPECT_EQ(pairs(again), pairs(list));
  SectionPoint::parse("[[1,2]]", nullptr);  // no list: nothing happens
  bool ok = true;
  EXPECT_TRUE(SectionPoint::toArray(nullptr, &ok).empty());
  EXPECT_FALSE(ok);
}

TEST(PlayerConfigTest, DefaultsCopyAndClone) {
  PlayerConfig c;
  EXPECT_EQ(c.chkTime, 250);
  EXPECT_EQ(c.loop, 1);
  EXPECT_EQ(c.typeOfPosByMouse, PlayerConfig::CAN_ALL_DIR);
  EXPECT_EQ(c.defaultVolume, 100u);
  EXPECT_EQ(c.scriptViewLang, "");
  EXPECT_EQ(c.lenOfFvlToFile, 25165824u);

  // Controls: an audio player has them only with a bar.
  c.controlBox = false;
  EXPECT_FALSE(c.isLoadControls(false));
  EXPECT_TRUE(c.isLoadControls(true));
  c.centerPlayBtn = c.centerLoading = false;
  EXPECT_FALSE(c.isLoadControls(true));
  c.viewScriptBox = true;
  EXPECT_TRUE(c.isLoadControls(true));

  // Copies own their sections.
  HookedConfig src;
  src.loop = 0;
  src.lenOfFvlToFile = 0;
  src.startTime = 1200;
  SectionPoint::parse("[[100,200],[300,400]]", src.sections.get());
  PlayerConfig dst;
  dst.copy(src);
  EXPECT_EQ(dst.loop, 0);
  EXPECT_EQ(dst.lenOfFvlToFile, 0u);
  EXPECT_EQ(dst.startTime, 1200);
  ASSERT_EQ(dst.sections->size(), 2u);
  EXPECT_NE(dst.sections->at(0), src.sections->at(0));
  SectionPoint::parse("[[5,6]]", src.sections.get());
  EXPECT_EQ(pairs(*dst.sections), (std::vector<std::vector<double>>{{100, 200}, {300, 400}}));

  // A clone has the source's kind: the hooks travel with it.
  auto clone = src.clone();
  EXPECT_TRUE(clone->isMobile());
  EXPECT_EQ(clone->lengthOfZPK("a.mp3"), 42);
  EXPECT_EQ(clone->lenOfFvlToFile, 0u);
  EXPECT_EQ(pairs(*clone->sections), (std::vector<std::vector<double>>{{5, 6}}));
  EXPECT_FALSE(PlayerConfig().clone()->isMobile());
}

}  // namespace
