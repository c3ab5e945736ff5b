/*
 * Checks how guessed layouts become dataport commands by comparing whole rendered command lines. A
 * helper builds a three-record counted table, each case changes some of its fields and picks which
 * option words the build knows, and an expected empty string stands for no command. Two more
 * tables check shell quoting, the "./" prefix for names that start with "-", and the shortest
 * htype word for given fields.
 */
#include "dataport/modes/guess/render_command.h"

#include <gtest/gtest.h>

namespace dataport::guess {
namespace {

// With every option word known, commandWords can fail only when the htype word cannot hold the
// layout.
bool all(std::string_view) { return true; }
/// A build without the record layout words.
bool older(std::string_view w) { return w != "-sp" && w != "-rl" && w != "-hcl" && w != "-pe" && w != "-nb"; }

// Every layout built here starts from a table at 100, named by the 4-byte header field at 8,
// counted by the 4-byte field at 4 and holding 3 records. A posAt or sizeAt of -1 with width 0
// leaves that field out of the record, as grp and repeats do.
Layout table(int record, int posAt, int posWidth, int sizeAt, int sizeWidth) {
  Layout l;
  l.tableAt = 100;
  l.tableField = FileField{8, 4};
  l.count = CountFrom::kField;
  l.countField = FileField{4, 4};
  l.records = 3;
  l.recordSize = record;
  l.posAt = posAt;
  l.posWidth = posWidth;
  l.sizeAt = sizeAt;
  l.sizeWidth = sizeWidth;
  return l;
}

TEST(RenderCommand, LayoutsBecomeTheWordsThatReadThem) {
  struct Case {
    const char* what;
    Layout layout;
    bool (*known)(std::string_view);
    std::string want;  ///< "" = no command
  };
  Layout mo = table(8, 4, 4, 0, 4);
  Layout pak = table(64, 56, 4, 60, 4);
  pak.countInBytes = true;
  pak.records = 30;
  Layout elf = table(64, 24, 8, 32, 8);
  elf.noBytes = true;
  // grp drops the naming field and reads its count inside the table at 16, so the expected words
  // carry no -hp or -hcp.
  Layout grp = table(16, -1, 0, 12, 4);
  grp.tableField.reset();
  grp.count = CountFrom::kInTable;
  grp.tableAt = 16;
  Layout fixed = table(8, 0, 4, 4, 4);
  fixed.tableField.reset();
  fixed.count = CountFrom::kNone;
  fixed.tableAt = 0;
  Layout units = table(8, 0, 2, 2, 2);
  units.bigEndian = true;
  units.posUnit = 2048;
  units.sizeUnit = 2048;
  units.base = -16;
  Layout ends = table(300, 200, 8, 280, 8);
  ends.sizeIsEnd = true;
  Layout repeats = table(4, 0, 4, -1, 0);
  repeats.noDups = true;
  const Case cases[] = {
      {"size before position", mo, all, "dataport 440 f.bin f.bin.txt -hp 8:4 -hcp 4:4 -sp"},
      {"-sp missing", mo, older, ""},
      {"lead and count in bytes", pak, all, "dataport 440 f.bin f.bin.txt -hp 8:4 -hcp 4:4 -hcl -rl 56"},
      // Without -rl the lead is skipped once; without -hcl the count is this file's.
      {"lead without -rl", pak, older, "dataport 001K0400041K f.bin f.bin.txt -hp 8:4 -hc 30"},
      {"ELF sections", elf, all, "dataport 88O f.bin f.bin.txt -hp 8:4 -hcp 4:4 -rl 24 -nb"},
      {"sizes behind an in-table count", grp, all, "dataport 4040 f.bin f.bin.txt -hb 12 -rl 12"},
      {"sizes with a lead need -rl", grp, older, ""},
      {"fixed, no count, at 0", fixed, all, "dataport 440 f.bin f.bin.txt"},
      {"units, base, big-endian", units, all,
       "dataport 224 f.bin f.bin.txt -hp 8:4 -hcp 4:4 -be -pu 2048 -su 2048 -b -16"},
      {"positions that repeat", repeats, all, "dataport 4 f.bin f.bin.txt -hp 8:4 -hcp 4:4 -rd"},
      {"skips beyond one digit", ends, all, "dataport 00000820080C f.bin f.bin.txt -hp 8:4 -hcp 4:4 -rl 200 -pe"},
  };
  for (const Case& c : cases) {
    const auto words = commandWords(c.layout, "f.bin", c.known);
    // A nullopt word list renders as "", which matches the cases that expect no command; c.what
    // names the failing case.
    EXPECT_EQ(words ? commandLine(*words) : "", c.want) << c.what;
  }
}

TEST(RenderCommand, NamesAreQuotedForAPosixShell) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain-name_1.bin", "plain-name_1.bin"}, {"two words", "'two words'"},
      {"it's", "'it'\\''s'"},                    {"", "''"},
      {"$HOME", "'$HOME'"},                      {"a;b", "'a;b'"},
  };
  // Each case covers one rule: a single quote closes the quoting, is escaped with a backslash,
  // then reopens, and the empty word still yields two quotes.
  for (const auto& [word, want] : cases) EXPECT_EQ(shellQuote(word), want);
  // A name that starts with "-" would read as an option word.
  const auto words = commandWords(table(8, 0, 4, 4, 4), "-x.bin", all);
  ASSERT_TRUE(words);
  // Both the input name (index 2) and the output name (index 3) get the prefix, since the output
  // name is built from the input name.
  EXPECT_EQ((*words)[2], "./-x.bin");
  EXPECT_EQ((*words)[3], "./-x.bin.txt");
}

TEST(RenderCommand, HtypeWordIsTheShortestThatHoldsTheFields) {
  const std::pair<HtypeFields, std::string> cases[] = {
      {{0, 0, 4, 0, 0, 0}, "4"},    {{0, 0, 4, 8, 0, 0}, "48"},     {{0, 0, 0, 0, 4, 0}, "040"},
      {{4, 0, 4, 0, 4, 0}, "4440"}, {{4, 0, 0, 0, 4, 0}, "4040"},   {{2, 0, 4, 2, 4, 0}, "24240"},
      {{0, 8, 8, 0, 8, 8}, "088088"}, {{0, 36, 4, 0, 4, 0}, "001004000400"},
  };
  // value_or("none") turns a missing word into a readable mismatch instead of a failed optional
  // access.
  for (const auto& [fields, want] : cases) EXPECT_EQ(htypeWord(fields).value_or("none"), want);
  EXPECT_FALSE(htypeWord({0, 0, 0, 4, 0, 0}));
  // 1296 is one above the 1295 limit that htypeWord accepts.
  EXPECT_FALSE(htypeWord({0, 1296, 4, 0, 0, 0}));
}

}  // namespace
}  // namespace dataport::guess
