#pragma once
// A BPS reader for the tests, written from the format's description alone and
// sharing no code with mendbin's applier: it checks what a made patch holds
// and how it makes its target. Throws std::out_of_range (or fails the test)
// where a patch breaks the format.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace mendbin {

struct BpsReading {
  std::string target;
  std::array<int, 4> actions{};  ///< count by kind: SourceRead, TargetRead, SourceCopy, TargetCopy
};

inline std::uint32_t bitwiseCrc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

inline BpsReading readBpsForTest(const std::string& patch, const std::string& source) {
  std::size_t p = 0;
  auto number = [&] {
    std::uint64_t n = 0, shift = 1;
    for (;;) {
      const std::uint8_t x = static_cast<std::uint8_t>(patch.at(p++));
      n += (x & 0x7F) * shift;
      if (x & 0x80) return n;
      shift <<= 7;
      n += shift;
    }
  };
  auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(patch.at(at + k));
    return v;
  };
  EXPECT_EQ(patch.substr(0, 4), "BPS1");
  p = 4;
  EXPECT_EQ(number(), source.size());
  const std::uint64_t targetSize = number();
  p += number();
  const std::size_t end = patch.size() - 12;
  BpsReading r;
  std::int64_t sourceCursor = 0, targetCursor = 0;
  while (p < end) {
    const std::uint64_t a = number();
    const std::size_t length = (a >> 2) + 1;
    ++r.actions[a & 3];
    if ((a & 3) == 0) r.target += source.substr(r.target.size(), length);
    if ((a & 3) == 1) r.target += patch.substr(p, length), p += length;
    if ((a & 3) >= 2) {
      const std::uint64_t d = number();
      std::int64_t& cursor = (a & 3) == 2 ? sourceCursor : targetCursor;
      cursor += (d & 1 ? -1 : 1) * static_cast<std::int64_t>(d >> 1);
      for (std::size_t k = 0; k < length; ++k, ++cursor) {
        r.target += (a & 3) == 2 ? source.at(cursor) : r.target.at(cursor);
      }
    }
  }
  EXPECT_EQ(p, end) << "the last action runs into the checksums";
  EXPECT_EQ(r.target.size(), targetSize);
  EXPECT_EQ(le32(end), bitwiseCrc32(source));
  EXPECT_EQ(le32(end + 4), bitwiseCrc32(r.target));
  EXPECT_EQ(le32(end + 8), bitwiseCrc32(patch.substr(0, end + 8)));
  return r;
}

}  // namespace mendbin
