// Header fields in both byte orders and in units.

#include "dataport/io/le_field.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace dataport::io {
namespace {

TEST(FieldFormat, BothByteOrdersRoundTripEveryWidthAsOneValue) {
  const std::uint64_t v = 0x0102030405060708ULL;
  for (int width = 1; width <= 8; ++width) {
    const std::uint64_t low = width == 8 ? v : v & ((std::uint64_t{1} << (8 * width)) - 1);
    for (bool big : {false, true}) {
      FieldFormat f;
      f.bigEndian = big;
      std::uint8_t buf[8] = {};
      f.encode(buf, v, width);
      EXPECT_EQ(f.decode(buf, width), low) << width << " big " << big;
      // Most significant first: the last byte is the lowest of the value.
      EXPECT_EQ(buf[big ? width - 1 : 0], 0x08) << width;
      EXPECT_EQ(buf[big ? 0 : width - 1], 0x09 - width) << width;
    }
  }
  const std::uint8_t three[] = {0x12, 0x34, 0x56};
  EXPECT_EQ(decodeBE(three, 3), 0x123456u);
  EXPECT_EQ(decodeLE(three, 3), 0x563412u);
}

TEST(FieldFormat, UnitsMultiplyOnReading) {
  FieldFormat f;
  f.posUnit = 2048;
  f.sizeUnit = 4;
  const std::uint8_t two[] = {0x02, 0x00};
  EXPECT_EQ(f.decodePosition(two, 2), 4096);
  EXPECT_EQ(f.decodeSize(two, 2), 8);
}

// What a field stores is counted from its base (pbase, the -sa shift) and
// then divided into units; writing pads and aligns to exactly that.
TEST(FieldFormat, StoredValuesCountFromTheBaseInWholeUnits) {
  constexpr std::int64_t kMax = INT64_MAX;
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  struct Case {
    std::int64_t value, base, unit;
    std::optional<std::uint64_t> position, size;
    std::int64_t aligned;
  } cases[] = {
      {9, -3, 4, 3, 3, 9},           // 12 bytes past the base: 3 units, already whole
      {10, -3, 4, 4, 4, 13},         // 13 bytes: 4 units, padded by 3
      {2, 4, 1, kAll - 1, std::nullopt, 2},          // below the base
      {2, 4, 2, std::nullopt, std::nullopt, 2},      // ... and in units
      {kMax, INT64_MIN, 1, kAll, kAll, kMax},        // taken exactly, not wrapped
      {-1, INT64_MIN, 2, std::uint64_t{1} << 62, std::uint64_t{1} << 62, 0},
  };
  for (const Case& c : cases) {
    FieldFormat f;
    f.posUnit = c.unit;
    f.sizeUnit = c.unit;
    EXPECT_EQ(f.storedPosition(c.value, c.base), c.position) << c.value << " from " << c.base;
    EXPECT_EQ(f.storedSize(c.value, c.base), c.size) << c.value << " from " << c.base;
    EXPECT_EQ(f.alignPosition(c.value, c.base), c.aligned) << c.value << " from " << c.base;
    EXPECT_EQ(f.padSize(c.value, c.base), c.aligned) << c.value << " from " << c.base;
  }
}

}  // namespace
}  // namespace dataport::io
