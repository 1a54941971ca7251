#include "vela/common/action/utils/AniData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vela::AniData;

TEST(AniDataTest, PoolGrowsByTenAndTakesRecordsBack) {
  // Empty the free list first: it is shared by the process.
  std::vector<AniData*> held;
  while (AniData::freeCount() > 0) held.push_back(AniData::getInstance(AniData::ALPHA, 1.0, std::nullopt, 0, 0, -1));
  AniData* a = AniData::getInstance(AniData::ALPHA, 0.5, std::nullopt, 1, 2, 3);
  EXPECT_EQ(AniData::freeCount(), 9u);
  AniData* b = AniData::getInstance(AniData::MOVE, rt::Point{3, 4}, std::nullopt, 0, 0, -1);
  EXPECT_EQ(AniData::freeCount(), 8u);
  EXPECT_DOUBLE_EQ(a->number(), 0.5);
  EXPECT_EQ(a->stime(), 1u);
  EXPECT_EQ(a->ctime(), 2u);
  EXPECT_EQ(a->ptime(), 3);
  EXPECT_EQ(b->pt().x, 3);
  AniData::returnInstance(a);
  AniData::returnInstance(b);
  EXPECT_EQ(AniData::freeCount(), 10u);
  for (auto* r : held) AniData::returnInstance(r);
}

TEST(AniDataTest, ValuesMustFitTheKind) {
  struct { std::uint32_t type; AniData::Value value; std::optional<rt::Point> axis; bool ok; } cases[] = {
      {AniData::ROTATE, 10.0, std::nullopt, false},
      {AniData::ROTATE_ABS, 10.0, rt::Point{5, 5}, true},
      {AniData::SCALE, rt::Point{1, 1}, std::nullopt, true},
      {AniData::SCALE, 1.0, std::nullopt, false},
      {AniData::ALPHA, rt::Point{1, 1}, std::nullopt, false},
      {AniData::MOVE_ABS, rt::Point{1, 1}, std::nullopt, true},
      {10, 1.0, std::nullopt, false},
      {AniData::ALPHA_ICON_ROUTE, 0.2, std::nullopt, true},
  };
  for (const auto& c : cases) {
    if (c.ok) {
      AniData* r = AniData::getInstance(c.type, c.value, c.axis, 0, 0, -1);
      EXPECT_EQ(r->type(), c.type);
      AniData::returnInstance(r);
    } else {
      EXPECT_THROW(AniData::getInstance(c.type, c.value, c.axis, 0, 0, -1), std::invalid_argument) << c.type;
    }
  }
}

// (ptime, ctime, stime) of each record, tagged by its alpha value.
std::vector<double> order(std::vector<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>> stamps) {
  std::vector<AniData*> recs;
  double tag = 0;
  for (auto [p, c, s] : stamps) recs.push_back(AniData::getInstance(AniData::ALPHA, tag++, std::nullopt, s, c, p));
  AniData::sortRecords(recs);
  std::vector<double> out;
  for (auto* r : recs) {
    out.push_back(r->number());
    AniData::returnInstance(r);
  }
  return out;
}

TEST(AniDataTest, RecordOrder) {
  // ctime decides without player times, then stime.
  EXPECT_EQ(order({{-1, 500, 0}, {-1, 300, 0}}), (std::vector<double>{1, 0}));
  EXPECT_EQ(order({{-1, 300, 200}, {-1, 300, 100}}), (std::vector<double>{1, 0}));
  // Player times decide where both have one.
  EXPECT_EQ(order({{900, 100, 0}, {200, 800, 0}}), (std::vector<double>{1, 0}));
  // Equal stamps keep the order of pushing.
  EXPECT_EQ(order({{-1, 5, 5}, {-1, 5, 5}, {-1, 5, 5}}), (std::vector<double>{0, 1, 2}));
  // The relation is not transitive here (a < b by ptime, b < c by ctime, c < a by ctime): the
  // order is still well defined and the same every time.
  auto cyclic = order({{100, 900, 0}, {200, 100, 0}, {-1, 500, 0}});
  EXPECT_EQ(cyclic, order({{100, 900, 0}, {200, 100, 0}, {-1, 500, 0}}));
  EXPECT_EQ(cyclic.size(), 3u);
  // Many records with mixed stamps: every adjacent pair that the relation orders is in order.
  std::vector<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>> many;
  for (int i = 0; i < 40; ++i) many.emplace_back(-1, (i * 37) % 11, (i * 17) % 5);
  std::vector<AniData*> recs;
  for (auto [p, c, s] : many) recs.push_back(AniData::getInstance(AniData::ALPHA, 0.0, std::nullopt, s, c, p));
  AniData::sortRecords(recs);
  for (std::size_t i = 1; i < recs.size(); ++i) EXPECT_LE(AniData::compare(*recs[i - 1], *recs[i]), 0);
  for (auto* r : recs) AniData::returnInstance(r);
}

}  // namespace
