#include "dataport/modes/guess/evidence.h"

#include <gtest/gtest.h>

namespace dataport::guess {
namespace {

ElementList list(std::initializer_list<std::pair<std::int64_t, std::int64_t>> spans) {
  ElementList out;
  std::int32_t k = 0;
  for (const auto& [pos, size] : spans) out.push_back(Element{pos, size, k++});
  return out;
}

TEST(Evidence, MeasureTellsHowElementsLie) {
  Layout l;
  l.tableAt = 1000;
  l.records = 1;
  l.recordSize = 8;
  struct Case {
    const char* what;
    ElementList elements;
    Fit want;
  };
  const Case cases[] = {
      {"back to back", list({{10, 5}, {15, 5}, {20, 80}}), {3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 90, 0, 0}},
      {"terminators", list({{10, 5}, {16, 5}, {22, 5}, {29, 1}}), {4, 0, 0, 0, 3, 2, 0, 0, 0, 0, 16, 0, 0}},
      {"aligned", list({{0, 10}, {32, 3}, {512, 4}}), {3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 17, 0, 512}},
      {"twins, empty, past the end", list({{0, 0}, {10, 5}, {10, 5}, {1990, 20}, {3000, 1}}),
       {2, 2, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 0}},
      {"overlap and hole", list({{0, 10}, {5, 10}, {100, 1}}), {3, 0, 0, 0, 0, 0, 0, 0, 1, 1, 16, 0, 0}},
      {"over the table, and right behind it", list({{990, 20}, {1010, 5}}), {2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 25, 1, 0}},
  };
  for (const Case& c : cases) {
    const Fit f = measure(l, c.elements, 2000);
    const Fit& w = c.want;
    EXPECT_EQ(f.elements, w.elements) << c.what;
    EXPECT_EQ(f.outside, w.outside) << c.what;
    EXPECT_EQ(f.empty, w.empty) << c.what;
    EXPECT_EQ(f.backToBack, w.backToBack) << c.what;
    EXPECT_EQ(f.smallGaps, w.smallGaps) << c.what;
    EXPECT_EQ(f.usualGap, w.usualGap) << c.what;
    EXPECT_EQ(f.aligned, w.aligned) << c.what;
    EXPECT_EQ(f.twins, w.twins) << c.what;
    EXPECT_EQ(f.overlaps, w.overlaps) << c.what;
    EXPECT_EQ(f.holes, w.holes) << c.what;
    EXPECT_EQ(f.covered, w.covered) << c.what;
    EXPECT_EQ(f.onTable, w.onTable) << c.what;
    EXPECT_EQ(f.alignment, w.alignment) << c.what;
  }
}

TEST(Evidence, ScoreRewardsTilingOverManyRecordsOnly) {
  Layout l;
  l.tableAt = 4000;
  l.recordSize = 8;
  l.count = CountFrom::kField;
  l.tableField = FileField{8, 4};
  l.posAt = 0;
  l.posWidth = 4;
  l.sizeAt = 4;
  l.sizeWidth = 4;
  ElementList tiled, few, scattered;
  for (std::int32_t k = 0; k < 40; ++k) tiled.push_back(Element{16 + 99 * k, 99, k});
  for (std::int32_t k = 0; k < 3; ++k) few.push_back(Element{16 + 99 * k, 99, k});
  for (std::int32_t k = 0; k < 40; ++k) scattered.push_back(Element{16 + 97 * k, 40 + (k * 13) % 50, k});
  l.records = 40;
  const int tiledScore = scoreOf(l, tiled, 4000 + 320);
  const int scatteredScore = scoreOf(l, scattered, 4000 + 320);
  l.records = 3;
  const int fewScore = scoreOf(l, few, 4000 + 24);
  EXPECT_GE(tiledScore, 90);
  EXPECT_LT(scatteredScore, 50);
  EXPECT_LT(fewScore, 50);
}

}  // namespace
}  // namespace dataport::guess
