/*
 * Checks the guessing's fit measures on hand-made layouts: measure's counts for each way elements
 * can lie, ruledOut's verdict on record bytes read at two widths or lying over their naming field,
 * and scoreOf's range for tiled, scattered or few records and for sizes that end with the file or
 * one byte short of it.
 */
#include "dataport/modes/guess/evidence.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace dataport::guess {
namespace {

// Numbers the elements 0, 1, ... in the order given.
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
  // Values follow Fit's field order. In "terminators" the gaps are 1, 1 and 2 bytes, so smallGaps
  // is 3 and usualGap 2, and covered is 5 + 5 + 5 + 1 = 16; in the file of 2000 bytes {1990, 20}
  // runs past the end and {3000, 1} starts past it.
  const Case cases[] = {
      {"back to back", list({{10, 5}, {15, 5}, {20, 80}}), {3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 90, 0, 0}},
      {"terminators", list({{10, 5}, {16, 5}, {22, 5}, {29, 1}}), {4, 0, 0, 0, 3, 2, 0, 0, 0, 0, 16, 0, 0}},
      {"aligned", list({{0, 10}, {32, 3}, {512, 4}}), {3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 17, 0, 512}},
      {"twins, empty, past the end", list({{0, 0}, {10, 5}, {10, 5}, {1990, 20}, {3000, 1}}),
       {2, 2, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 0}},
      {"overlap and hole", list({{0, 10}, {5, 10}, {100, 1}}), {3, 0, 0, 0, 0, 0, 0, 0, 1, 1, 16, 0, 0}},
      {"over the table, and right behind it", list({{990, 20}, {1010, 5}}), {2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 25, 1, 0}},
  };
  // Puts every Fit field in one vector so a single comparison reports the whole row.
  const auto fields = [](const Fit& f) {
    return std::vector<std::int64_t>{f.elements, f.outside, f.empty,    f.backToBack, f.smallGaps, f.usualGap, f.aligned,
                                     f.twins,    f.overlaps, f.holes,   f.covered,    f.onTable,   f.alignment};
  };
  for (const Case& c : cases) EXPECT_EQ(fields(measure(l, c.elements, 2000)), fields(c.want)) << c.what;
}

/// Records of 8 bytes: a position and a size of `width` bytes at 0 and 4,
/// each value given as two halves (low, high) of `width` / 2 bytes.
std::vector<std::uint8_t> records(std::initializer_list<std::array<std::uint32_t, 4>> rows) {
  std::vector<std::uint8_t> out;
  for (const auto& r : rows) {
    for (std::uint32_t v : r) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return out;
}

TEST(Evidence, RuledOutReadings) {
  // Two-byte halves: position (low, high), size (low, high).
  const std::vector<std::uint8_t> wide = records({{100, 0, 20, 0}, {120, 1, 30, 0}, {150, 1, 9, 0}, {159, 1, 1, 0}});
  // Read as 4-byte fields, these high halves put every position far past the 1 << 20 byte file, so
  // only the 2-byte reading fits.
  const std::vector<std::uint8_t> narrow = records({{100, 0x7007, 20, 0x900}, {120, 0x7007, 30, 0x900}, {150, 0x7007, 9, 0x900}, {159, 0x7007, 1, 0x900}});
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* table;
    int width;  ///< of both fields
    std::int64_t tableAt;
    std::optional<FileField> named;
    bool want;
  };
  // In wide, 4-byte fields give positions 100, 65656, 65686, 65695 with sizes 20, 30, 9, 1, while
  // 2-byte ones give 100, 120, 150, 159, which also tile.
  const Case cases[] = {
      {"4-byte fields", &wide, 4, 1000, FileField{8, 4}, false},
      {"2-byte positions cut the 4-byte ones off", &wide, 2, 1000, FileField{8, 4}, true},
      {"2-byte fields beside other numbers", &narrow, 2, 1000, FileField{8, 4}, false},
      {"the table holds the field that names it", &wide, 4, 4, FileField{8, 4}, true},
      {"the table ends right before that field", &wide, 4, 1000, FileField{1032, 4}, false},
  };
  // Four records of 8 bytes: a table at 4 covers bytes 4 to 35 and holds the field at 8, while one
  // at 1000 ends at 1032, right before that field.
  for (const Case& c : cases) {
    Layout l;
    l.tableAt = c.tableAt;
    l.tableField = c.named;
    l.records = 4;
    l.recordSize = 8;
    l.posAt = 0;
    l.posWidth = c.width;
    l.sizeAt = 4;
    l.sizeWidth = c.width;
    EXPECT_EQ(ruledOut(l, *c.table, 1 << 20), c.want) << c.what;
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
  // 40 elements of 99 bytes run back to back from 16 to 3976, ahead of the 320-byte table at 4000
  // that ends the file.
  for (std::int32_t k = 0; k < 40; ++k) tiled.push_back(Element{16 + 99 * k, 99, k});
  for (std::int32_t k = 0; k < 3; ++k) few.push_back(Element{16 + 99 * k, 99, k});
  // Sizes range from 40 to 89 under a step of 97, so every gap is at least 8 bytes, above
  // kSmallGap.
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

TEST(Evidence, CountedSizesScoreByWhetherTheyFillTheRestOfTheFile) {
  Layout l;
  l.tableAt = 16;
  l.recordSize = 16;
  l.records = 4;
  l.count = CountFrom::kInTable;
  l.sizeAt = 12;
  l.sizeWidth = 4;
  ElementList sizes;
  // The table's 64 bytes end at 80, where the first element begins; four 1000-byte elements then
  // end at 4080.
  for (std::int32_t k = 0; k < 4; ++k) sizes.push_back(Element{80 + 1000 * k, 1000, k});
  const struct {
    const char* what;
    std::int64_t fileSize;
    int least, most;
  } rows[] = {
      {"the sizes end with the file", 4080, 75, 80},
      {"one byte after them", 4081, 0, 49},
  };
  for (const auto& r : rows) {
    const int score = scoreOf(l, sizes, r.fileSize);
    EXPECT_GE(score, r.least) << r.what;
    EXPECT_LE(score, r.most) << r.what;
  }
}

}  // namespace
}  // namespace dataport::guess
