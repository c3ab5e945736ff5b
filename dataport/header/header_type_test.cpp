#include "dataport/header/header_type.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dataport/test_support.h"

namespace dataport {
namespace {

using namespace testsupport;

HeaderType decoded(const std::string& word) {
  HeaderType t;
  t.decodeHtype(word);
  return t;
}

/// The text of the Failure that decoding `word` throws, or "" when it passes.
std::string decodeError(const std::string& word) {
  HeaderType t;
  return failureOf([&] { t.decodeHtype(word); });
}

/// csize cskip psize pskip ssize sskip gcount gskip esize
using Fields = std::array<std::int32_t, 9>;

Fields fieldsOf(const HeaderType& t) {
  return {t.csize, t.cskip, t.psize, t.pskip, t.ssize, t.sskip, t.gcount, t.gskip, t.esize};
}

TEST(HeaderType, EachLengthAssignsItsFieldsInOrder) {
  struct Case {
    const char* word;
    Fields want;
  };
  const Case cases[] = {
      {"4", {0, 0, 4, 0, 0, 0, 0, 0, 4}},
      {"48", {0, 0, 4, 8, 0, 0, 0, 0, 12}},  // second character is a gap, not a size
      {"440", {0, 0, 4, 0, 4, 0, 0, 0, 8}},
      {"4440", {4, 0, 4, 0, 4, 0, 0, 0, 8}},
      {"40040", {4, 0, 0, 0, 4, 0, 0, 0, 4}},
      {"123456", {1, 2, 3, 4, 5, 6, 0, 0, 18}},
      {"40404024", {4, 0, 4, 0, 4, 0, 2, 4, 8}},
      {"1A", {0, 0, 1, 10, 0, 0, 0, 0, 11}},
      {"1a", {0, 0, 1, 10, 0, 0, 0, 0, 11}},
      {"1Z", {0, 0, 1, 35, 0, 0, 0, 0, 36}},
      {"0401040004Z1", {4, 1, 4, 0, 4, 1261, 0, 0, 1269}},
      {"040004000400021Z", {4, 0, 4, 0, 4, 0, 2, 71, 8}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldsOf(decoded(c.word)), c.want) << "htype " << c.word;
  }
}

TEST(HeaderType, WordsThatNoLayoutReadsAreRejected) {
  const char* const bad = "error reading htype\n";
  const struct {
    std::vector<std::string> words;
    const char* error;
  } groups[] = {
      {{"0", "00", "", "000000", "12345678901234567"}, bad},  // zero values, empty, overlong
      {{"1234567", "123456789", "1234567890", "12345678901", "1234567890123", "12345678901234",
        "123456789012345"},
       "error reading htype(not knowen type)\n"},  // lengths without a layout
      {{"4-0", "4.40", "44 0", "4_", "-4", "+44", " 4", "4\xC3\xA4"}, bad},  // no digit or letter
      // Widths beyond their integers: csize 5, psize 9, ssize 9, psize 9,
      // ssize 9, psize 10 (either case), psize 35.
      {{"5440", "9", "490", "000009000000", "000000000900", "A", "a", "ZZ"}, bad},
      {{"4880", "8Z"}, ""},  // the widest accepted; skips may be large
  };
  for (const auto& g : groups) {
    for (const std::string& w : g.words) EXPECT_EQ(decodeError(w), g.error) << "htype '" << w << "'";
  }
}

TEST(HeaderType, FailedDecodeLeavesTheFieldsAlone) {
  HeaderType t = decoded("4440");
  EXPECT_THROW(t.decodeHtype("5440"), Failure);
  EXPECT_EQ(fieldsOf(t), (Fields{4, 0, 4, 0, 4, 0, 0, 0, 8}));
}

TEST(HeaderType, DigitValueIgnoresCase) {
  for (const auto& [c, value] : std::vector<std::pair<char, int>>{
           {'0', 0}, {'9', 9}, {'A', 10}, {'z', 35}, {'Z', 35}, {'/', -1}, {':', -1}, {'@', -1}, {'[', -1},
           {'{', -1}}) {
    EXPECT_EQ(HeaderType::digitValue(c), value) << c;
  }
}

TEST(HeaderType, HeaderSizeCountsCompleteGroupsOnly) {
  HeaderType t = decoded("40404024");  // 4-byte count, 8-byte records, pairs followed by 4 bytes
  const std::int64_t sizes[] = {4, 4 + 8, 4 + 16 + 4, 4 + 24 + 4, 4 + 32 + 8};
  for (std::int64_t n = 0; n < 5; ++n) EXPECT_EQ(t.headerSize(n), sizes[n]) << n << " records";
}

TEST(HeaderType, HeaderSizeWithoutGroupsAndStoresEsize) {
  HeaderType t = decoded("40040");
  EXPECT_EQ(t.headerSize(2), 12);
  t.esize = 0;
  t.cskip = 3;
  EXPECT_EQ(t.headerSize(10), 4 + 3 + 40);
  EXPECT_EQ(t.esize, 4);
}

TEST(HeaderType, HeaderSizeIs64BitAndSaturates) {
  HeaderType t = decoded("4440");
  EXPECT_EQ(t.headerSize(int64_t{1} << 32), 4 + (int64_t{1} << 35));
  EXPECT_EQ(t.headerSize(std::numeric_limits<std::int64_t>::max()),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(t.headerSize(-5), 4);  // no fewer than zero records
}

TEST(HeaderType, HeaderExtentEndsWithTheLastRecordsLastField) {
  struct Case {
    const char* word;
    std::int64_t n, extent;
  };
  const Case cases[] = {
      {"40404024", 0, 4},            // the count field alone
      {"40404024", 1, 4 + 8},        // 4 + one record
      {"40404024", 2, 4 + 16},       // no group gap after the last pair
      {"40404024", 3, 4 + 16 + 4 + 8},
      {"4448", 2, 4 + 16 + 8},       // the 8 skip bytes after the last size stay out
      {"448", 1, 4 + 4},
      {"48", 3, 2 * 12 + 4},         // positions only: ends with the position
      {"00000800081C", 13, 12 * 64 + 16},  // 64-byte records, fields at their start
  };
  for (const Case& c : cases) {
    HeaderType t = decoded(c.word);
    EXPECT_EQ(t.headerExtent(c.n), c.extent) << c.word << " " << c.n;
    EXPECT_LE(t.headerExtent(c.n), t.headerSize(c.n)) << c.word;
  }
  EXPECT_EQ(decoded("4440").headerExtent(std::numeric_limits<std::int64_t>::max()),
            std::numeric_limits<std::int64_t>::max());
}

/// Everything printHtype writes to standard output.
std::string printed(const HeaderType& t) {
  Trace trace;
  t.printHtype();
  return trace.text();
}

TEST(HeaderType, PrintHtypeWritesHexRunThenDecimalsAndLowerHex) {
  EXPECT_EQ(printed(decoded("440")), "004040\n0 0 4 0 4 0 0 0 (0 0 4 0 4 0 0 0)\n");
  EXPECT_EQ(printed(decoded("4A8C8E")), "4A8C8E\n4 10 8 12 8 14 0 0 (4 a 8 c 8 e 0 0)\n");
  EXPECT_EQ(printed(decoded("44404024")), "444040\n4 4 4 0 4 0 2 4 (4 4 4 0 4 0 2 4)\n");
  EXPECT_EQ(printed(decoded("0401040004Z1")),
            "414044ED\n4 1 4 0 4 1261 0 0 (4 1 4 0 4 4ed 0 0)\n");
}

/// A decoded word with the option words of the record layout applied first.
HeaderType laidOut(const std::string& word, std::int32_t lead, bool sizeFirst, bool countBytes) {
  HeaderType t;
  t.lead = lead;
  t.sizeFirst = sizeFirst;
  t.countBytes = countBytes;
  t.decodeHtype(word);
  return t;
}

TEST(HeaderType, RecordLayoutPlacesFieldsAndCountsBytes) {
  struct Case {
    const char* word;
    std::int32_t lead;
    bool sizeFirst, countBytes;
    std::int32_t esize, posAt, sizeAt;
    std::int64_t extent3;  ///< headerExtent(3)
    std::uint64_t count;
    std::int64_t records;  ///< recordsOf(count); -1: not whole
  };
  const Case cases[] = {
      // The htype alone: nothing moves, a count is records.
      {"440", 0, false, false, 8, 0, 4, 24, 7, 7},
      // Size first: the size field, then the sskip bytes, then the position.
      {"004224", 0, true, false, 12, 6, 0, 34, 3, 3},
      // A lead before both; the last field of the last record ends the extent.
      {"004G40", 16, true, false, 40, 20, 16, 104, 2, 2},
      {"004G40", 16, false, false, 40, 16, 36, 120, 2, 2},
      // Positions only, with a lead.
      {"4", 3, false, true, 7, 3, 7, 21, 21, 3},
      // A count in bytes must be a whole number of records.
      {"4440", 56, false, true, 64, 56, 60, 4 + 192, 192, 3},
      {"4440", 56, false, true, 64, 56, 60, 4 + 192, 100, -1},
      {"4440", 0, false, true, 8, 0, 4, 4 + 24, 0, 0},
  };
  for (const Case& c : cases) {
    const HeaderType t = laidOut(c.word, c.lead, c.sizeFirst, c.countBytes);
    SCOPED_TRACE(std::string(c.word) + " lead " + std::to_string(c.lead));
    EXPECT_EQ(t.esize, c.esize);
    EXPECT_EQ(t.posAt(), c.posAt);
    EXPECT_EQ(t.sizeAt(), c.sizeAt);
    EXPECT_EQ(t.headerExtent(3), c.extent3);
    EXPECT_EQ(t.recordsOf(c.count).value_or(-1), c.records);
    if (c.records >= 0) {
      EXPECT_EQ(t.countOf(c.records), static_cast<std::int64_t>(c.count));
    }
  }
}

TEST(HeaderType, PrintHtypeNamesTheLayoutOptionsGiven) {
  HeaderType t = laidOut("440", 8, true, true);
  t.endPositions = true;
  EXPECT_EQ(printed(t), "004040\n0 0 4 0 4 0 0 0 (0 0 4 0 4 0 0 0)\n"
                        "layout: size first, lead 8, count in bytes, end positions\n");
  EXPECT_EQ(printed(laidOut("440", 0, false, true)),
            "004040\n0 0 4 0 4 0 0 0 (0 0 4 0 4 0 0 0)\nlayout: count in bytes\n");
}

}  // namespace
}  // namespace dataport
