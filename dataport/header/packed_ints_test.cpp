// PackedInts: every value comes back exactly, and alike neighbours take
// little room.

#include "dataport/header/packed_ints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace dataport {
namespace {

// kMin and kMax feed lines that wrap and strays whose difference from any line overflows; k31 is
// the first difference above a line that a 32-bit slot cannot hold.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t k31 = std::int64_t{1} << 31;
// A Block's base and step (8 bytes each), slot (4) and kind (1), rounded up to the 8-byte
// alignment of its 64-bit fields; kNear is 64 x 4 bytes and kWide 64 x 8.
constexpr std::size_t kBlockBytes = 24;  // a block's base, step, slot and kind
constexpr std::size_t kNear = 256;       // a block's 32-bit differences
constexpr std::size_t kWide = 512;       // a block's whole values

PackedInts packed(const std::vector<std::int64_t>& values) {
  PackedInts p;
  for (const std::int64_t v : values) p.push_back(v);
  return p;
}

std::vector<std::int64_t> unpacked(const PackedInts& p) {
  std::vector<std::int64_t> v;
  for (std::size_t k = 0; k < p.size(); ++k) v.push_back(p[k]);
  return v;
}

/// 64 values: `fill` everywhere, `v` at index 5.
std::vector<std::int64_t> oneStray(std::int64_t fill, std::int64_t v) {
  std::vector<std::int64_t> b(64, fill);
  b[5] = v;
  return b;
}

// Built in unsigned arithmetic, so a line may wrap past either end of int64 without signed
// overflow, the same wrap the class itself relies on.
std::vector<std::int64_t> line(std::size_t n, std::int64_t from, std::int64_t step) {
  std::vector<std::int64_t> v;
  for (std::size_t k = 0; k < n; ++k) {
    v.push_back(static_cast<std::int64_t>(static_cast<std::uint64_t>(from) +
                                          static_cast<std::uint64_t>(step) * k));
  }
  return v;
}

struct Case {
  const char* name;
  std::vector<std::int64_t> values;
  // onLine counts Near blocks that read the shared zeros, near those with differences of their
  // own.
  std::size_t onLine, near, wide;  // the full blocks of each kind
};

TEST(PackedInts, KeepsEveryValueInTheRoomItsBlocksNeed) {
  std::vector<std::int64_t> uneven;  // positions of elements of 1 to 400 bytes
  // Each step is 1 + (k x 7919) mod 400, so no line tried holds a block exactly, yet every value
  // lies within 32 bits of one: ten Near blocks with differences of their own.
  for (std::int64_t at = 1000, k = 0; k < 640; ++k, at += 1 + (k * 7919) % 400) uneven.push_back(at);
  std::vector<std::int64_t> extremes;
  std::vector<std::int64_t> squares;
  for (int k = 0; k < 64; ++k) {
    extremes.push_back(k % 2 ? kMax : kMin);
    squares.push_back((std::int64_t{k} * k) << 40);
  }
  const Case cases[] = {
      {"empty", {}, 0, 0, 0},
      {"an open block alone", line(63, 5, 3), 0, 0, 0},
      {"equal sizes", std::vector<std::int64_t>(640, 64), 10, 0, 0},
      {"elements back to back", line(6400, 4, 67), 100, 0, 0},
      {"a line that wraps past the largest value", line(64, kMax - 10, 1), 1, 0, 0},
      {"a line falling to the smallest", line(128, kMin + 127, -1), 2, 0, 0},
      {"positions that grow unevenly", uneven, 0, 10, 0},
      {"a stray 2^31 - 1 above the line", oneStray(0, k31 - 1), 0, 1, 0},
      {"a stray 2^31 below the line", oneStray(0, -k31), 0, 1, 0},
      {"a stray 2^31 above the line", oneStray(0, k31), 0, 0, 1},
      {"a stray 2^31 + 1 below the line", oneStray(0, -k31 - 1), 0, 0, 1},
      {"64-bit values around a 32-bit line", oneStray(k31 * 3, k31 * 3 + k31 - 1), 0, 1, 0},
      // The line through the first two falls by 1 (wrapping): each value is
      // within 63 of it.
      {"the extremes in turn", extremes, 0, 1, 0},
      {"values 2^40 x i^2", squares, 0, 0, 1},
      {"a full block and a part", line(100, -50, 1000), 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PackedInts p = packed(c.values);
    EXPECT_EQ(p.size(), c.values.size());
    EXPECT_EQ(unpacked(p), c.values);
    const std::size_t blocks = (c.values.size() + 63) / 64;
    // The shared block of zeros is made once, by the first block kept Near, whether it lies on its
    // line or not; the open block counts among the blocks, though its values sit in a fixed array
    // rather than on the heap.
    const std::size_t zeros = c.onLine + c.near > 0 ? kNear : 0;
    EXPECT_EQ(p.heapBytes(), blocks * kBlockBytes + zeros + c.near * kNear + c.wide * kWide);
    if (!c.values.empty()) {
      EXPECT_EQ(p.back(), c.values.back());
    }
  }
}

struct SetCase {
  const char* name;
  std::vector<std::int64_t> values;
  std::size_t at;
  std::int64_t to;
  std::size_t bytes;  // what its full blocks take after the change
};

TEST(PackedInts, SetValuesKeepTheirNeighbours) {
  const SetCase cases[] = {
      // A block on its line reads the shared zeros.
      {"on the line", line(64, 0, 8), 9, 72, kBlockBytes + kNear},
      {"off the line by 2^31 - 1", line(64, 0, 8), 9, 72 + k31 - 1, kBlockBytes + 2 * kNear},
      {"off the line by 2^31", line(64, 0, 8), 9, 72 + k31, kBlockBytes + kNear + kWide},
      {"a narrow block stays narrow", oneStray(7, 8), 60, 7 - k31, kBlockBytes + 2 * kNear},
      {"a narrow block widens once", oneStray(7, 8), 60, kMin, kBlockBytes + 2 * kNear + kWide},
      {"a wide block takes anything", oneStray(0, kMax), 0, kMin, kBlockBytes + kWide},
      {"the open block", line(70, 0, 1), 66, kMax, 2 * kBlockBytes + kNear},
      {"the second of two blocks", line(128, 100, 100), 127, -1, 2 * kBlockBytes + 2 * kNear},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    PackedInts p = packed(c.values);
    // For line(64, 0, 8), value 9 is 72. Setting it to 72 leaves the block on the shared zeros; 72
    // + 2^31 - 1 gives the block a set of differences of its own; 72 + 2^31 widens it, while the
    // shared zeros stay.
    p.set(c.at, c.to);
    std::vector<std::int64_t> want = c.values;
    want[c.at] = c.to;
    EXPECT_EQ(unpacked(p), want);
    EXPECT_EQ(p.heapBytes(), c.bytes);
  }
}

// clear swaps each vector for an empty one, so heapBytes falls to 0, and the next push_back opens
// a fresh block because size_ is back to 0.
TEST(PackedInts, ClearGivesTheRoomBack) {
  PackedInts p = packed(line(1000, 0, 3));
  p.clear();
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(p.heapBytes(), 0u);
  p.push_back(kMin);
  EXPECT_EQ(p[0], kMin);
}

}  // namespace
}  // namespace dataport
