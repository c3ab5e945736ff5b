#include "dataport/table/tbs_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace dataport::table {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string str(const std::uint8_t* p, std::int32_t n) {
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

// Parses a table given as text; returns what went to standard error.
std::string parse(TbsTable& t, const std::string& text) {
  testing::internal::CaptureStderr();
  const bool ok = t.parseTable(bytes(text));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  return err;
}

std::string convert(const TbsTable& t, int direction, const std::string& in) {
  std::vector<std::uint8_t> out;
  const auto input = bytes(in);
  EXPECT_EQ(t.convertBlock(direction, input, true, out), static_cast<std::int64_t>(in.size()));
  return {out.begin(), out.end()};
}

/// A conversion: the direction (0 left to right, any other right to left),
/// the bytes given and the bytes made.
struct Conversion {
  int direction;
  std::string in, out;
};

/// A table's text, what parsing it reports, its entries (the count, the
/// forward and reverse lists' sizes; -1: not checked; the first forward
/// entry when given), and conversions through it.
struct TableCase {
  const char* name;
  std::string text, err;
  int entries;
  std::vector<Conversion> conversions;
  const char* firstKey = nullptr;
  const char* firstValue = nullptr;
};

TEST(TbsTableParse, TablesReadAndConvertAsTheirLinesSay) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const TableCase cases[] = {
      {"longer key wins in both directions", "A=a\r\nBB=b\r\nB=c", "", 3,
       {{0, "BBB", "bc"}, {0, "AX", "aX"}, {1, "ab", "ABB"}, {7, "cab", "BABB"}}},
      {"hex-escaped two-byte key", "\\x81\\x40=  \r\n", "", 1, {{0, "a\x81\x40\x81", "a  \x81"}}, "\x81\x40"},
      {"escaped line end joins lines", "41\\\r\n=x\r\nq=r", "", 2,
       {{0, "41\r\n41q", "x41r"}, {1, "x", "41\r\n"}}},
      {"escaped assignment belongs to the left side", "a\\=b=d", "", 1, {{1, "dd", "a=ba=b"}}, "a=b", "d"},
      {"further assignments belong to the right side, spaces count", " k =v=w \r\n", "", 1, {}, " k ",
       "v=w "},
      // The number printed is the count of entries accepted before the line.
      {"line starting with assignment is reported and skipped", "a=1\r\n\r\nb=2\r\n=3\r\nc=4\r\n=5",
       "Line 2 :must not start with assign string, skipping this line\n"
       "Line 3 :must not start with assign string, skipping this line\n",
       3, {{0, "abc3", "1243"}}},
      {"line starting with escaped assignment is an entry", "\\==eq", "", 1, {{0, "a=b", "aeqb"}}},
      {"comment lines pass bytes unchanged", "\r\njust text\r\n\r\nno assignment \\= here\r\n", "", 0,
       {{0, all, all}, {1, all, all}}},
      {"empty text is an empty table", "", "", 0, {{0, "xyz", "xyz"}}},
      {"empty right side deletes left to right", "A=\r\nB=b", "", 2, {{0, "AAAA", ""}, {0, "xAByA", "xby"}}},
      // A reverse entry with an empty key must neither match nor stall.
      {"empty right side never matches right to left", "A=\r\nB=b", "", 2,
       {{1, "xyz", "xyz"}, {1, "bxb", "BxB"}}},
      {"last line without line end", "a=1\r\nb=2", "", 2, {{0, "ab", "12"}}},
      {"lone CR or LF is an ordinary byte", "a\n=1\rb\r\n", "", 1, {{0, "a\na", "1\rba"}}},
      {"two-byte keys leave three unmatched bytes", "ab=1\r\ncd=2", "", 2,
       {{0, "xyz", "xyz"}, {0, "abc", "1c"}}},
      // Equal keys: the first line of the file wins, in both directions.
      {"first line wins among equal keys", "A=x\r\nB=x\r\nA=y\r\nC=x", "", -1,
       {{0, "A", "x"}, {1, "xyx", "AAA"}}},
      {"first line wins right to left", "B=x\r\nA=x", "", -1, {{1, "x", "B"}}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    TbsTable t;
    EXPECT_EQ(parse(t, c.text), c.err);
    EXPECT_TRUE(t.loaded());
    if (c.entries >= 0) {
      EXPECT_EQ(t.entryCount(), c.entries);
      EXPECT_EQ(t.forward().size(), static_cast<std::size_t>(c.entries));
      EXPECT_EQ(t.reverse().size(), static_cast<std::size_t>(c.entries));
    }
    if (c.firstKey != nullptr) {
      ASSERT_FALSE(t.forward().empty());
      EXPECT_EQ(str(t.forward()[0].key, t.forward()[0].keyLen), c.firstKey);
    }
    if (c.firstValue != nullptr) {
      EXPECT_EQ(str(t.forward()[0].value, t.forward()[0].valueLen), c.firstValue);
    }
    for (const Conversion& v : c.conversions) EXPECT_EQ(convert(t, v.direction, v.in), v.out) << v.in;
  }
}

// Short of the end of the text, a byte that starts no key goes out at once.
TEST(TbsTableParse, EmptyRightSideNeverStallsRightToLeft) {
  TbsTable t;
  parse(t, "A=\r\nB=b");
  std::vector<std::uint8_t> out;
  const auto in = bytes("q");
  EXPECT_EQ(t.convertBlock(1, in, false, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "q");
}

TEST(TbsTableParse, ListsAreSortedLongestKeyFirstAndMirrored) {
  TbsTable t;
  parse(t, "a=12345\r\nabc=1\r\nab=123");
  ASSERT_EQ(t.forward().size(), 3u);
  EXPECT_EQ(t.forward()[0].keyLen, 3);
  EXPECT_EQ(t.forward()[1].keyLen, 2);
  EXPECT_EQ(t.forward()[2].keyLen, 1);
  EXPECT_EQ(t.reverse()[0].keyLen, 5);
  EXPECT_EQ(str(t.reverse()[0].value, t.reverse()[0].valueLen), "a");
  EXPECT_EQ(t.reverse()[2].keyLen, 1);
}

TEST(TbsTableParse, ReleaseEmptiesAndIsHarmlessTwice) {
  TbsTable t;
  parse(t, "A=a");
  t.releaseTable();
  t.releaseTable();
  EXPECT_FALSE(t.loaded());
  EXPECT_EQ(t.entryCount(), 0);
  EXPECT_TRUE(t.forward().empty());
  EXPECT_EQ(convert(t, 0, "A"), "A");
}

TEST(TbsTableParse, ParsingAgainReplacesTheTable) {
  TbsTable t;
  parse(t, "A=a");
  parse(t, "B=b");
  EXPECT_EQ(t.entryCount(), 1);
  EXPECT_EQ(convert(t, 0, "AB"), "Ab");
}

TEST(TbsTableConvert, HoldsBackOnlyBytesThatCouldStartALongerMatch) {
  TbsTable t;
  parse(t, "A=1\r\nABC=2");
  const struct {
    std::string in;
    bool final;
    std::int64_t used;
    std::string out;
  } cases[] = {
      {"xAB", false, 1, "x"}, {"xAZ", false, 3, "x1Z"}, {"ABC", false, 3, "2"}, {"AB", true, 2, "1B"}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(t.convertBlock(0, bytes(c.in), c.final, out), c.used) << c.in;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << c.in;
  }
}

TEST(TbsTableConvert, AppendsToWhatTheOutputHolds) {
  TbsTable t;
  parse(t, "A=bcd");
  std::vector<std::uint8_t> out = bytes("<");
  const auto in = bytes("AAxA");
  EXPECT_EQ(t.convertBlock(0, in, true, out), 4);
  EXPECT_EQ(std::string(out.begin(), out.end()), "<bcdbcdxbcd");
}

TEST(TbsTableConvert, LargeExpansionGrowsTheOutput) {
  TbsTable t;
  parse(t, "a=" + std::string(5000, 'z'));
  EXPECT_EQ(convert(t, 0, std::string(300, 'a')), std::string(300 * 5000, 'z'));
  EXPECT_EQ(convert(t, 1, std::string(10001, 'z')), "aaz");
}

// Conversion through the index against the plain algorithm: try the list
// entries in order (longest key first, equal keys in file order), first hit
// wins, empty keys skipped.
std::string plainConvert(const std::vector<TableEntry>& list, const std::string& in) {
  std::string out;
  std::size_t p = 0;
  while (p < in.size()) {
    const TableEntry* win = nullptr;
    for (const TableEntry& e : list) {
      const auto k = static_cast<std::size_t>(e.keyLen);
      if (k == 0 || k > in.size() - p) continue;
      if (in.compare(p, k, str(e.key, e.keyLen)) == 0) {
        win = &e;
        break;
      }
    }
    if (win) {
      out += str(win->value, win->valueLen);
      p += static_cast<std::size_t>(win->keyLen);
    } else {
      out += in[p++];
    }
  }
  return out;
}

std::string randomText(std::mt19937& rng, std::size_t n, const std::string& alphabet) {
  std::string s(n, '\0');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

// Piecewise conversion with final=false gives the bytes of converting
// everything at once, wherever the pieces end.
std::string convertInPieces(const TbsTable& t, int direction, const std::string& in,
                            std::mt19937& rng) {
  const auto& list = direction == 0 ? t.forward() : t.reverse();
  const std::size_t longest = list.empty() ? 0 : static_cast<std::size_t>(list[0].keyLen);
  std::vector<std::uint8_t> out;
  std::string pending;
  std::size_t p = 0;
  while (p < in.size()) {
    const std::size_t piece = 1 + rng() % 7;
    pending += in.substr(p, piece);
    p += piece;
    const bool final = p >= in.size();
    const auto block = bytes(pending);
    const std::int64_t used = t.convertBlock(direction, block, final, out);
    EXPECT_GE(used, 0);
    pending.erase(0, static_cast<std::size_t>(used));
    EXPECT_LT(pending.size(), std::max<std::size_t>(longest, 1));  // only a key's start waits
  }
  EXPECT_TRUE(pending.empty());
  return {out.begin(), out.end()};
}

TEST(TbsTableConvert, AgreesWithPlainAlgorithmAndIgnoresPieceEnds) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string tbl;
    const int lines = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < lines; ++i) {
      tbl += randomText(rng, 1 + rng() % 4, "abc") + "=" + randomText(rng, rng() % 4, "abcd");
      tbl += "\r\n";
    }
    TbsTable t;
    parse(t, tbl);
    for (int direction = 0; direction < 2; ++direction) {
      const std::string in = randomText(rng, rng() % 60, "abcde");
      const auto& list = direction == 0 ? t.forward() : t.reverse();
      const std::string want = plainConvert(list, in);
      ASSERT_EQ(convert(t, direction, in), want) << tbl << " / " << in;
      ASSERT_EQ(convertInPieces(t, direction, in, rng), want) << tbl << " / " << in;
    }
  }
}

// A table shaped like a real double-byte code page: lead bytes with dense
// nodes of two-byte keys, a lead byte that is also a key of its own, a few
// three-byte keys below a dense node, single-byte keys, and values of every
// length class (empty, short, 15 and more than 16 bytes).
TEST(TbsTableConvert, CodePageShapedTableAgreesWithPlainAlgorithm) {
  std::mt19937 rng(21);
  auto hex = [](int b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    return std::string(buf);
  };
  auto value = [&](std::size_t len) {
    std::string v;
    for (std::size_t i = 0; i < len; ++i) v += hex(static_cast<int>(rng() % 256));
    return v;
  };
  const std::size_t lens[] = {0, 1, 2, 3, 3, 3, 4, 15, 17, 40};
  std::string tbl;
  for (int lead = 0x81; lead <= 0x88; ++lead) {
    for (int trail = 0x40; trail < 0x40 + 60; ++trail) {
      if (rng() % 5 == 0) continue;
      tbl += hex(lead) + hex(trail) + "=" + value(lens[rng() % 10]) + "\r\n";
    }
  }
  tbl += hex(0x83) + "=" + value(2) + "\r\n";                              // lead that is a key
  tbl += hex(0x84) + hex(0x41) + hex(0x30) + "=" + value(5) + "\r\n";      // below a dense node
  tbl += hex(0x85) + hex(0x20) + "=" + value(3) + "\r\n";
  for (int b = 0xA1; b < 0xB0; ++b) tbl += hex(b) + "=" + value(lens[rng() % 10]) + "\r\n";
  TbsTable t;
  parse(t, tbl);
  ASSERT_GT(t.entryCount(), 380);
  for (int round = 0; round < 200; ++round) {
    std::string in(rng() % 400, '\0');
    for (char& c : in) {
      const unsigned r = rng() % 10;
      c = static_cast<char>(r < 3 ? 0x81 + rng() % 9 : r < 6 ? 0x40 + rng() % 64 : r < 8 ? 0xA0 + rng() % 20 : rng() % 256);
    }
    for (int direction = 0; direction < 2; ++direction) {
      const auto& list = direction == 0 ? t.forward() : t.reverse();
      const std::string want = plainConvert(list, in);
      ASSERT_EQ(convert(t, direction, in), want) << round;
      ASSERT_EQ(convertInPieces(t, direction, in, rng), want) << round;
    }
  }
}

// Random bytes, rich in markers, must parse without reading outside the text
// (the sanitizer build checks) into consistent lists that convert.
TEST(TbsTableParse, RandomBytesParseIntoConsistentTable) {
  std::mt19937 rng(5);
  const std::string rich = "\\\\\\==\r\n\r\nx0aF9g";
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 200, '\0');
    for (char& c : text)
      c = rng() % 2 ? rich[rng() % rich.size()] : static_cast<char>(rng() % 256);
    TbsTable t;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(t.parseTable(bytes(text)));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(t.forward().size(), static_cast<std::size_t>(t.entryCount()));
    ASSERT_EQ(t.reverse().size(), t.forward().size());
    for (std::size_t i = 0; i < t.forward().size(); ++i) {
      const TableEntry& e = t.forward()[i];
      ASSERT_GE(e.keyLen, 1);
      ASSERT_GE(e.valueLen, 0);
      ASSERT_LE(e.keyLen + e.valueLen + 1, static_cast<std::int32_t>(text.size()));
      if (i > 0) {
        ASSERT_LE(e.keyLen, t.forward()[i - 1].keyLen);
      }
    }
    const std::string in = randomText(rng, 50, rich + "ab");
    for (int direction = 0; direction < 2; ++direction) {
      const auto& list = direction == 0 ? t.forward() : t.reverse();
      ASSERT_EQ(convert(t, direction, in), plainConvert(list, in));
    }
  }
}

}  // namespace
}  // namespace dataport::table
