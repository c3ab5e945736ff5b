#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataport/table/tbs_table.h"

namespace dataport::table {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string unescaped(std::string s) {
  const std::int64_t n =
      unescape(reinterpret_cast<std::uint8_t*>(s.data()), static_cast<std::int64_t>(s.size()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

TEST(FindUnescaped, FindsTheFirstMarkerThatNoEscapeCancels) {
  const struct {
    std::string text, marker, escape;
    std::int64_t at;  ///< -1: none
  } cases[] = {
      // An odd run of escapes cancels a marker, an even one keeps it.
      {"a\\=b=d", "=", "\\", 4}, {"a\\\\=b", "=", "\\", 3}, {"a\\\\\\=b=", "=", "\\", 6},
      {"ab\\=", "=", "\\", -1},
      // A marker at the first byte counts; a marker must fit.
      {"=x", "=", "\\", 0}, {"\r\n", "\r\n", "\\", 0}, {"\r", "\r\n", "\\", -1}, {"", "=", "\\", -1},
      {"abc", "", "\\", -1},
      // An escaped line end is skipped for the next one.
      {"41\\\r\n=x\r\nB=y", "\r\n", "\\", 7}, {"a=\\\\\r\nb", "\r\n", "\\", 4},
      {"a\rb\nc\r\n", "\r\n", "\\", 5},
      // An escape of several bytes is counted in whole steps.
      {"a##=b", "=", "##", -1}, {"a###=b", "=", "##", -1}, {"a####=b", "=", "##", 5},
  };
  for (const auto& c : cases) {
    const std::int64_t at =
        findUnescaped(bytesOf(c.text).data(), std::ssize(c.text), bytesOf(c.marker), bytesOf(c.escape));
    EXPECT_EQ(at, c.at) << c.text;
  }
}

TEST(FindUnescaped, EscapesAreCountedOnlyBackToTheTextStart) {
  const std::string text = "\\\\a\\=b";
  // Seen from offset 3 the "=" has one escape before it: cancelled.
  EXPECT_EQ(findUnescaped(bytesOf(text).data() + 3, 3, bytesOf("="), bytesOf("\\")), -1);
  // Seen from offset 4 the escape lies outside the text: the marker counts.
  EXPECT_EQ(findUnescaped(bytesOf(text).data() + 4, 2, bytesOf("="), bytesOf("\\")), 0);
}

TEST(Unescape, GivesTheBytesTheEscapesStandFor) {
  const struct {
    std::string in, out;
  } cases[] = {
      // Markers after an escape stand for themselves.
      {"a\\\\b", "a\\b"}, {"a\\=b", "a=b"}, {"41\\\r\n", "41\r\n"}, {"\\\\\\=", "\\="},
      // A hex escape gives one byte, the first digit high.
      {"\\x41", "A"}, {"\\x81\\x40", "\x81\x40"}, {"\\xfF\\x00z", std::string("\xff\0z", 3)},
      {"\\x0D\\x0A", "\r\n"}, {"\\x5C\\x3D", "\\="},
      // A broken hex escape stays, and its two bytes are not examined.
      {"\\x4g", "\\x4g"}, {"\\x\\=", "\\x\\="}, {"\\x\\=\\=", "\\x\\=="}, {"a\\x4", "a\\x4"},
      {"\\x", "\\x"},
      // Other bytes and a trailing escape stay.
      {"\\q\\n", "\\q\\n"}, {"ab\\", "ab\\"}, {"\\\r", "\\\r"}, {"\\\rx", "\\\rx"}, {"", ""},
      // A long run of escapes halves.
      {std::string(200000, '\\'), std::string(100000, '\\')},
  };
  for (const auto& c : cases) EXPECT_EQ(unescaped(c.in), c.out) << c.in.substr(0, 20);
}

}  // namespace
}  // namespace dataport::table
