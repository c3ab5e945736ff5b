#include "mendbin/listing/listing_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mendbin/io/memory_file_for_tests.h"

namespace mendbin {
namespace {

struct Read64 {
  unsigned long offset, org, patch;
  long consumed;
  bool operator==(const Read64&) const = default;
};

// What the C library's own formatted input makes of a listing without its
// comment line, line by line: the lines that are not blank, up to the first
// one that fscanf with the listing's pattern does not read whole, and how
// far each entry reached (its line end).
std::vector<Read64> libraryEntries(const std::string& text) {
  std::vector<Read64> out;
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && blank(text[at])) ++at;
    if (at == text.size()) return out;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    FILE* f = fmemopen(line.data(), line.size(), "r");
    if (f == nullptr) {
      ADD_FAILURE() << "fmemopen";
      return out;
    }
    Read64 e{};
    int used = 0;
    const int got = std::fscanf(f, "%lX: %lX %lX%n", &e.offset, &e.org, &e.patch, &used);
    std::fclose(f);
    if (got != 3) return out;
    for (std::size_t i = static_cast<std::size_t>(used); i < line.size(); ++i) {
      if (!blank(line[i])) return out;
    }
    e.consumed = static_cast<long>(end);
    out.push_back(e);
    at = end;
  }
}

std::vector<Read64> readerEntries(const std::string& text, std::size_t bufferSize) {
  std::vector<Read64> out;
  ListingReader reader(textSource(text), bufferSize);
  RawEntry raw;
  while (reader.nextRaw(raw)) {
    out.push_back({raw.offset.value(64), raw.orgByte.value(64), raw.patchByte.value(64),
                   static_cast<long>(reader.consumed())});
  }
  return out;
}

// Listings on which number forms, white space and the colon rule meet the
// edges of the "%lX: %lX %lX\n" pattern.
const std::vector<std::string> kTrickyListings = {
    "00000007: 57 77\r\n0000000C: 21 2E\r\n",
    "  7:57 77",
    "7:\t\v\f57\r\n\n  77\n\n\nA: 1 2",
    "7 : 57 77\n",                  // blank before the colon
    "0x10: 0X1f -2\n+10: +1 -0\n",  // signs and prefixes
    "-1: 0 0\n",
    "0x: 1 2\n",    // "0x" alone reads as 0
    "0xg: 1 2\n",   // x taken, then g is no colon
    "x10: 1 2\n",
    ": 1 2\n",
    "10:\n",
    "10: 1\n",
    "10: 1 2 3: 4 5\n",  // one entry to a line
    "10: 4A\n11: 1 2\n",  // a line cut short is no entry, with the next line or without
    "10: 1 2 3 4 5\n",
    "10: 1 2 end of listing\n11: 3 4\n",
    "+: 1 2\n",
    "-x: 1 2\n",
    "10: 1FF 0X1234\n",
    "123456789ABCDEF01234: 1 2\n",  // beyond 64 bits
    "FFFFFFFFFFFFFFFF: 1 2\n",
    "-FFFFFFFFFFFFFFFF: 1 2\n",
    "-10000000000000000: 1 2\n",
    "00000000000000000000000012: 1 2\n",  // leading zeros never overflow
    "10: 1 2\n\xff: 3 4\n",
    "1a:2b 3c\n1A:2B:3C\n",
    "",
    "   \n\n",
    std::string("1\0: 2 3\n", 8),  // a NUL byte is text like any other
    std::string("10: 1 2\0 11: 3 4\n", 17),
    "123456789ABCDE: 1 2\n123456789ABCDEF: 3 4\n0000000000000007: 57 77\n",
    "7:57 77\n8: 57\t77\n9:  1   2\n",
    "1: 42 0x62\n",  // the plain form first, then a prefix
    "1: 42 62x\n1: 42 62 \r\n",
};

TEST(ListingReader, ReadsEntriesAsTheLibraryPatternDoes) {
  for (const std::string& tricky : kTrickyListings) {
    // Followed by line ends, the text lies whole in a large buffer, as a
    // listing's entries do between the buffer's refills.
    for (const std::string& text : {tricky, tricky + std::string(100, '\n'),
                                    tricky + "\r\n" + std::string(100, '0')}) {
      std::vector<Read64> want = libraryEntries(text);
      for (std::size_t bufferSize : {1, 2, 3, 7, 4096}) {
        EXPECT_EQ(readerEntries(text, bufferSize), want)
            << "listing \"" << text << "\" buffer " << bufferSize;
      }
    }
  }
}

TEST(ListingReader, NumberValueFollowsStrtoulAtBothWidths) {
  for (const char* text : {"0", "7FFFFFFF", "80000000", "FFFFFFFF", "100000000", "-1", "-FFFFFFFF",
                           "-100000000", "FFFFFFFFFFFFFFFF", "-FFFFFFFFFFFFFFFF",
                           "10000000000000000", "-10000000000000000", "+1F"}) {
    ListingReader reader(textSource(std::string(text) + ": 0 0"));
    RawEntry raw;
    ASSERT_TRUE(reader.nextRaw(raw)) << text;
    EXPECT_EQ(raw.offset.value(64), std::strtoul(text, nullptr, 16)) << text;
  }
}

TEST(ListingReader, OffsetsAreThirtyTwoBitAndSaturateBeyond) {
  struct Case {
    const char* text;
    std::uint32_t offset;
  };
  for (Case c : {Case{"7FFFFFFF", 0x7FFFFFFF}, Case{"80000000", 0x80000000}, Case{"FFFFFFFF", 0xFFFFFFFF},
                 Case{"100000000", 0xFFFFFFFF}, Case{"100000010", 0xFFFFFFFF}, Case{"-1", 0xFFFFFFFF},
                 Case{"-FFFFFFFF", 1}, Case{"-100000000", 0xFFFFFFFF}, Case{"0x1F", 0x1F}}) {
    ListingReader reader(textSource(std::string(c.text) + ": 0 0"));
    PatchEntry e;
    ASSERT_TRUE(reader.next(e)) << c.text;
    EXPECT_EQ(e.offset, c.offset) << c.text;
  }
}

TEST(ListingReader, ByteValuesKeepTheirLowEightBits) {
  ListingReader reader(textSource("10: 1FF 0X1234\n11: -1 100000000\n"));
  PatchEntry e;
  ASSERT_TRUE(reader.next(e));
  EXPECT_EQ(e.orgByte, 0xFF);
  EXPECT_EQ(e.patchByte, 0x34);
  ASSERT_TRUE(reader.next(e));
  EXPECT_EQ(e.orgByte, 0xFF);
  EXPECT_EQ(e.patchByte, 0xFF);  // beyond 32 bits: all ones
  EXPECT_FALSE(reader.next(e));
}

TEST(ListingReader, FirstLineIsSkippedWholeHoweverLong) {
  for (std::size_t length : {0, 1, 1023, 1024, 1025, 3000}) {
    std::string text = std::string(length, 'c') + "\r\n5: 61 62\r\n";
    ListingReader reader(textSource(text, 100), 64);
    reader.readFirstLine();
    PatchEntry e;
    ASSERT_TRUE(reader.next(e)) << length;
    EXPECT_EQ(e.offset, 5u);
    EXPECT_EQ(e.orgByte, 0x61);
    EXPECT_EQ(e.patchByte, 0x62);
    EXPECT_FALSE(reader.next(e));
    EXPECT_EQ(reader.error(), 0);
  }
}

// How a listing reads after its first line: the entries, and the message
// naming the bad line that ended it ("": it ran to its end).
struct EndCase {
  const char* name;
  std::string text;
  std::vector<std::uint32_t> offsets;
  std::string message;
};

std::string badLine(int line, const std::string& text) {
  return "ERROR: can't parse listing line " + std::to_string(line) + " : " + text + "\n";
}

std::string notText(int line) {
  return badLine(line, "d.txt : not a text line (are FILE and LISTING swapped?)");
}

const std::string kZ80(80, 'z');
const std::vector<EndCase> kEndCases = {
    {"comment only", "Comparing files A and B\r\n", {}, ""},
    {"first line is an entry", "5: 61 62", {5}, ""},
    {"first line is an entry, CR LF", "5: 61 62 \r\n6: 1 2\r\n", {5, 6}, ""},
    {"blank before the colon is no entry", "5 : 61 62\r\n6: 1 2\r\n", {6}, ""},
    {"first line with more text is the comment", "5: 61 62 x\n6: 1 2\n", {6}, ""},
    {"first line holding half an entry", "5:\n61 62\n", {}, badLine(2, "61 62")},
    {"text after an entry on its line", "c\n1: 2 3 4\n", {}, badLine(2, "1: 2 3 4")},
    {"other text after an fc line names itself", "c\n1: 2 3\nFC: a\nmore\n", {1}, badLine(4, "more")},
    {"entry cut short, then a good one", "c\n0: 1 2\n00000010: 4A\n11: 1 2\n", {0},
     badLine(3, "00000010: 4A")},
    {"fc line not at a line start", "c\n1: 2 3 FC: a\n", {}, badLine(2, "1: 2 3 FC: a")},
    {"long bad line is cut at 80", "c\n" + std::string(100, 'z') + "\r\n", {}, badLine(2, kZ80)},
    {"80 characters and CR LF", "c\n" + kZ80 + "\r\n", {}, badLine(2, kZ80)},
    {"cut at 80 bytes, not inside a character", "c\n" + std::string(79, 'z') + "\xC3\xA9z\n", {},
     badLine(2, std::string(79, 'z'))},
    {"UTF-8 and a tab are text", "c\n\xE2\x82\xAC\tx\n", {}, badLine(2, "\xE2\x82\xAC\tx")},
    {"a NUL byte: the file given as the listing", "c\n" + std::string("ab\0cd", 5) + "\n", {}, notText(2)},
    {"a byte that starts no character", "c\n1: 2 3\nMZ\x90\n", {1}, notText(3)},
    {"a character cut short inside the line", "c\nab\xC3z\n", {}, notText(2)},
    {"a carriage return inside the line", "c\nab\rcd\r\n", {}, notText(2)},
};

TEST(ListingReader, EntriesMustRunToTheEndOfTheListing) {
  for (const EndCase& c : kEndCases) {
    for (std::size_t bufferSize : {1, 5, 4096}) {
      ListingReader reader(textSource(c.text, 3), bufferSize);
      reader.readFirstLine();
      std::vector<std::uint32_t> offsets;
      PatchEntry e;
      while (reader.next(e)) offsets.push_back(e.offset);
      EXPECT_EQ(offsets, c.offsets) << c.name << " buffer " << bufferSize;
      const bool bad = !c.message.empty();
      EXPECT_EQ(reader.stop(), bad ? ListingReader::Stop::badLine : ListingReader::Stop::end)
          << c.name << " buffer " << bufferSize;
      if (bad) {
        EXPECT_EQ(badLineMessage(textSource(c.text, 7), reader.badLineAt(), "d.txt"), c.message)
            << c.name << " buffer " << bufferSize;
      }
      EXPECT_FALSE(reader.next(e)) << c.name;
    }
  }
}

// fc's closing line says when one file is longer; only a closing line counts.
TEST(ListingReader, ClosingLineOfFilesOfDifferentLengthsIsNoted) {
  const struct {
    std::string text;
    bool noted;
  } kCases[] = {
      {"c\n1: 2 3\nFC: b.bin longer than a.bin\r\n\r\n", true},
      {"c\nFC: no differences encountered\r\n", false},
      {"c\n1: 2 3\nFC: x  longer than y\n", true},  // the blank before "longer" restarts
      {"c\n1: 2 3\nFC: b longer thana\n", false},
      {"c\nFC: first\nFC: b.bin longer than a.bin", true},
      {"b.bin longer than a.bin\n1: 2 3\n", false},  // the comment line
  };
  for (const auto& c : kCases) {
    for (std::size_t bufferSize : {1, 4096}) {
      ListingReader reader(textSource(c.text), bufferSize);
      reader.readFirstLine();
      for (PatchEntry e; reader.next(e);) {
      }
      EXPECT_EQ(reader.stop(), ListingReader::Stop::end) << c.text;
      EXPECT_EQ(reader.differentLengths(), c.noted) << c.text;
    }
  }
}

struct Entries {
  std::vector<std::uint32_t> words;  // offset, old and new byte of each entry
  ListingReader::Stop stop;
  std::int64_t badLineAt;
  bool operator==(const Entries&) const = default;
};

Entries entriesOf(const std::string& text, std::size_t bufferSize) {
  Entries out;
  ListingReader reader(textSource(text), bufferSize);
  reader.readFirstLine();
  for (PatchEntry e; reader.next(e);) out.words.insert(out.words.end(), {e.offset, e.orgByte, e.patchByte});
  out.stop = reader.stop();
  out.badLineAt = reader.badLineAt();
  return out;
}

// Lines as fc prints them are read whole from the buffer; a buffer too small
// to hold one reads every line the long way, which must agree, for the line
// itself and for every character changed at every place in it.
TEST(ListingReader, LinesAsFcPrintsThemReadAsTheLongWayReadsThem) {
  const std::string line = "0123ABCD: 9f A0\r\n";
  const std::string text = "c\n" + line + "FFFFFFFF: 00 ff\n" + line;
  const Entries all = entriesOf(text, 4096);
  EXPECT_EQ(all.words, (std::vector<std::uint32_t>{0x0123ABCD, 0x9F, 0xA0, 0xFFFFFFFF, 0, 0xFF,
                                                    0x0123ABCD, 0x9F, 0xA0}));
  EXPECT_EQ(all, entriesOf(text, 8));
  for (std::size_t at = 0; at < line.size(); ++at) {
    for (char c : {'\0', '\t', '\n', '\r', ' ', '/', '0', '9', ':', '@', 'A', 'F', 'G', '`', 'a',
                   'f', 'g', 'x', '-', '\x80', '\xb0', '\xc1', '\xff'}) {
      std::string changed = line;
      changed[at] = c;
      for (const std::string& t : {"c\n" + changed + line, "c\n" + line + changed + line}) {
        EXPECT_EQ(entriesOf(t, 4096), entriesOf(t, 8)) << "character " << int(c) << " at " << at;
      }
    }
  }
  for (const std::string& t : {std::string("c\nFC: 10 20\r\n"), "c\n" + line + "FC: done\r\n" + line,
                               "c\n" + line + "\r\r\n" + line, "c\n\n\n" + line.substr(0, 15)}) {
    EXPECT_EQ(entriesOf(t, 4096), entriesOf(t, 8)) << t;
  }
}

TEST(ListingReader, ReadErrorEndsTheListingAndIsKept) {
  // The error strikes inside the second entry: the first one still counts.
  ListingReader reader(textSource("c\n1: 2 3\n4: 5", 4, EIO), 4);
  reader.readFirstLine();
  PatchEntry e;
  ASSERT_TRUE(reader.next(e));
  EXPECT_EQ(e.offset, 1u);
  EXPECT_FALSE(reader.next(e));
  EXPECT_EQ(reader.error(), EIO);
  EXPECT_EQ(reader.stop(), ListingReader::Stop::readError);
  EXPECT_FALSE(reader.next(e));
}

TEST(ListingReader, ReadErrorInFirstLineIsKept) {
  ListingReader reader(textSource("comment without end", 5, EISDIR), 8);
  reader.readFirstLine();
  EXPECT_EQ(reader.error(), EISDIR);
}

}  // namespace
}  // namespace mendbin
