/*
 * Checks escapeText against a table of named cases. Each case not in hex mode must also read back
 * to its bytes through unescapeText. Further tests cover a round trip of every byte value, escapes
 * in either case, and hex-mode text that is left undecoded.
 */
#include "dataport/exchange/text_escape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dataport::exchange {
namespace {

std::string escaped(const std::string& bytes, bool hex) {
  // The string's bytes are reinterpreted as unsigned bytes, so the fixtures can be written as
  // string literals.
  return escapeText({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, hex);
}

std::string unescaped(const std::string& text, bool hex) {
  const std::vector<std::uint8_t> b = unescapeText(text, hex);
  return std::string(b.begin(), b.end());
}

struct Case {
  const char* name;
  std::string bytes;
  bool hex;
  std::string text;
};
// Lets gtest name a failing case by its name rather than dumping the bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


const Case kCases[] = {
    {"PlainTextStays", "Hello, world\tend\n", false, "Hello, world\tend\n"},
    {"ValidUtf8Stays", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", false,
     "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
    {"ControlsAndDelAreEscaped", std::string("a\0b\x1F\x7F", 5), false, "a<$00>b<$1F><$7F>"},
    {"CrIsAByteWithoutHexTable", "x\r\ny", false, "x<$0D>\ny"},
    {"InvalidUtf8ByteByByte", "\xFF\xC3(\xE3\x81\xED\xA0\x80\xC0\xAF", false,
     "<$FF><$C3>(<$E3><$81><$ED><$A0><$80><$C0><$AF>"},
    {"C1ControlIsEscaped", "\xC2\x85\xC2\xA0", false, "<$C2><$85>\xC2\xA0"},
    {"LessThanBeforeAnEscapeIsEscaped", "<$41> <$4g> <$ab> <", false,
     "<$3C>$41> <$4g> <$3C>$ab> <"},
    {"HexTableKeepsItsEscapesAndJoinsCrLf", "<$41>\r\nb\rc\x01", true, "<$41>\nb<$0D>c<$01>"},
};

class EscapeCase : public testing::TestWithParam<Case> {};

TEST_P(EscapeCase, WritesTheTextAndReadsTheBytesBack) {
  const Case& c = GetParam();
  EXPECT_EQ(escaped(c.bytes, c.hex), c.text);
  // Hex cases are checked one way only: the joined CR LF cannot be split back, and hex-mode
  // reading leaves <$XX> undecoded.
  if (!c.hex) {
    EXPECT_EQ(unescaped(c.text, false), c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Text, EscapeCase, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextEscape, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += all;  // each byte also after each other byte
  // Among others, this puts each lead byte before its successor (C2 C3, E0 E1), so partial
  // sequences are escaped and then read back.
  EXPECT_EQ(unescaped(escaped(all, false), false), all);
}

TEST(TextEscape, ReadingDecodesEitherCaseAndLeavesHexTableTextAlone) {
  EXPECT_EQ(unescaped("<$0d><$0A>", false), "\r\n");
  // In hex mode an escape stays text, exactly as written.
  EXPECT_EQ(unescaped("<$0d>", true), "<$0d>");
}

}  // namespace
}  // namespace dataport::exchange
