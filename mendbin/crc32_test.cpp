/*
 * Checks crc32 against fixed values and checks that a Crc32 fed the same 300 bytes in two pieces
 * gives what bitwiseCrc32 gives for the whole text.
 */
#include "mendbin/crc32.h"

#include <gtest/gtest.h>

#include <string>

#include "mendbin/bps_reader_for_tests.h"

namespace mendbin {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crc32({}), 0u);
  EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, PiecesGiveTheValueOfTheWhole) {
  std::string text;
  // The cast to char wraps each value into one byte.
  for (int k = 0; k < 300; ++k) text += static_cast<char>(k * 37 + k / 7);
  // The cuts cover an empty first piece (0), a one-byte last piece (299), and cuts on both sides
  // of 8 and 64.
  for (std::size_t cut : {0, 1, 7, 8, 9, 63, 64, 65, 299}) {
    Crc32 c;
    c.update(bytesOf(text.substr(0, cut)));
    c.update(bytesOf(text.substr(cut)));
    EXPECT_EQ(c.value(), bitwiseCrc32(text)) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace mendbin
