#pragma once
// For the tests of BPS patches: a reader written from the format alone that
// makes a patch's target and counts its actions by kind (a patch that breaks
// the format fails the test); test data, and checksums for hand-made patches.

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

/// The CRC-32 of `bytes`, bit by bit, with no table.
inline std::uint32_t bitwiseCrc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

/// v in 4 bytes, the lowest first.
inline std::string le32(std::uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s += static_cast<char>(v >> (8 * k));
  return s;
}

struct BpsReading {
  std::string target;
  std::array<int, 4> actions{};  ///< count by kind: SourceRead, TargetRead, SourceCopy, TargetCopy
};

inline BpsReading readBpsForTest(const std::string& patch, const std::string& source) {
  std::size_t p = 4;
  auto number = [&] {
    std::uint64_t n = 0;
    for (std::uint64_t shift = 1;; shift <<= 7) {
      const std::uint8_t x = static_cast<std::uint8_t>(patch.at(p++));
      n += (x & 0x7F) * shift;
      if (x & 0x80) return n;
      n += shift << 7;
    }
  };
  EXPECT_EQ(patch.substr(0, 4), "BPS1");
  EXPECT_EQ(number(), source.size());
  const std::uint64_t targetSize = number();
  p += number();
  const std::size_t end = patch.size() - 12;
  BpsReading r;
  std::int64_t cursor[4] = {};  // of SourceCopy and TargetCopy
  while (p < end) {
    const std::uint64_t a = number();
    const std::size_t kind = a & 3, length = (a >> 2) + 1;
    ++r.actions[kind];
    if (kind == 0) r.target += source.substr(r.target.size(), length);
    if (kind == 1) r.target += patch.substr(p, length), p += length;
    if (kind >= 2) {
      const std::uint64_t d = number();
      cursor[kind] += (d & 1 ? -1 : 1) * static_cast<std::int64_t>(d >> 1);
      for (std::size_t k = 0; k < length; ++k) {
        r.target += (kind == 2 ? source : r.target).at(cursor[kind]++);
      }
    }
  }
  EXPECT_EQ(p, end) << "the last action runs into the checksums";
  EXPECT_EQ(r.target.size(), targetSize);
  EXPECT_EQ(patch.substr(end), le32(bitwiseCrc32(source)) + le32(bitwiseCrc32(r.target)) +
                                   le32(bitwiseCrc32(patch.substr(0, end + 8))));
  return r;
}

}  // namespace mendbin
