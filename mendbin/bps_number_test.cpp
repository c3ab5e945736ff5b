#include "mendbin/bps_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace mendbin {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Coding {
  std::uint64_t value;
  std::vector<std::uint8_t> bytes;
};

// Each length's first and last number: a byte that goes on adds one to the
// rest, so the two-byte forms start at 128 and the three-byte ones at 16512.
const Coding kCodings[] = {
    {0, {0x80}},
    {127, {0xFF}},
    {128, {0x00, 0x80}},
    {16511, {0x7F, 0xFF}},
    {16512, {0x00, 0x00, 0x80}},
    {kMax, {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}},
};

TEST(BpsNumber, CodingsBothWays) {
  for (const Coding& c : kCodings) {
    std::uint8_t out[kMaxBpsNumberSize];
    const int n = encodeBpsNumber(c.value, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.bytes) << c.value;
    EXPECT_EQ(bpsNumberSize(c.value), n) << c.value;
    std::size_t pos = 0;
    std::uint64_t back = 1;
    ASSERT_TRUE(decodeBpsNumber(c.bytes, pos, back)) << c.value;
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(pos, c.bytes.size());
  }
}

TEST(BpsNumber, RefusesNumbersThatEndEarlyOrOverflow) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {0x00, 0x7F},
      {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81},  // kMax + 1
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02},
      std::vector<std::uint8_t>(11, 0x00),
  };
  for (const auto& bytes : bad) {
    std::size_t pos = 0;
    std::uint64_t value = 0;
    EXPECT_FALSE(decodeBpsNumber(bytes, pos, value)) << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace mendbin
