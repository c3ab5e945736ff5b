#pragma once
// For the tests of BPS patches: a reader written from the format's
// description alone, sharing no code with mendbin's applier, that checks
// what a made patch holds and how it makes its target (it throws
// std::out_of_range or fails the test where a patch breaks the format); and
// the test data.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>

namespace mendbin {

/// n bytes of a fixed pseudo-random sequence.
inline std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

inline std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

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
