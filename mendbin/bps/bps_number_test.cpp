#include "mendbin/bps/bps_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace mendbin {
namespace {

// A byte that goes on adds one to the rest, so the two-byte forms start at
// 128 and the three-byte ones at 16512; the largest number takes 10 bytes.
TEST(BpsNumber, CodingsAtTheEdgesOfEachLength) {
  const std::pair<std::uint64_t, std::vector<std::uint8_t>> codings[] = {
      {127, {0xFF}},
      {128, {0x00, 0x80}},
      {16512, {0x00, 0x00, 0x80}},
      {std::numeric_limits<std::uint64_t>::max(),
       {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}},
  };
  for (const auto& [value, bytes] : codings) {
    std::uint8_t out[kMaxBpsNumberSize];
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + encodeBpsNumber(value, out)), bytes) << value;
    EXPECT_EQ(bpsNumberSize(value), static_cast<int>(bytes.size())) << value;
    std::size_t pos = 0;
    std::uint64_t back = 0;
    EXPECT_TRUE(decodeBpsNumber(bytes, pos, back) && back == value && pos == bytes.size()) << value;
  }
}

// A patch's numbers are untrusted: one that ends with the bytes or does not
// fit in 64 bits is refused.
TEST(BpsNumber, RefusesNumbersThatEndEarlyOrOverflow) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {0x00, 0x7F},
      {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81},  // the largest plus one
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
