// End-to-end tests of mendbin: the built program runs in a scratch folder on
// real files; the tests check the bytes left on the files, the text on
// standard output and standard error, and the exit code.

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/mendbin_listings.h"
#include "tools_version.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using mendbin_e2e::expectQuietSuccess;
using mendbin_e2e::listing;

/// One run of mendbin in a fresh folder holding the file f.bin and the
/// listing d.txt: its exit status, its output and f.bin afterwards.
struct FileRun {
  const char* name;
  Bytes file, text;
  std::vector<std::string> args;
  int status;
  std::string err;
  Bytes after;
  // Last and defaulted, so a brace list that expects nothing on standard output may stop at after;
  // ChecksWithoutWriting passes it as the eighth value.
  std::string out = "";
};

void expectRuns(const std::vector<FileRun>& runs) {
  for (const FileRun& c : runs) {
    SCOPED_TRACE(c.name);
    // Each run gets a fresh Scratch, so no f.bin or d.txt left by an earlier run can be read by a
    // later one; SCOPED_TRACE names the run in any failure.
    Scratch s;
    s.write("f.bin", c.file);
    s.write("d.txt", c.text);
    const e2e::RunResult r = s.mendbin(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // f.bin is compared even for runs that fail, so a run expected to be refused must also list
    // its untouched bytes as after.
    EXPECT_EQ(s.read("f.bin"), c.after);
  }
}

// The usage text names the program and both forms of its command line;
// with fewer than two arguments, or --help alone, it is all that is printed.
TEST(MendbinCommandLine, FewerThanTwoArgumentsOrHelpPrintUsageAndTouchNoFile) {
  Scratch s;
  s.write("d.txt", listing({"0: 61 62"}));
  // The run with no arguments supplies the usage text; only its start and its two usage lines are
  // checked here, and every later case is compared with it whole.
  const std::string usage = s.mendbin({}).out;
  // rfind with position 0 can only match at the start, so comparing with 0 is a prefix test.
  EXPECT_EQ(usage.rfind("mendbin - apply binary diff from windows file compare command\n", 0), 0u)
      << usage;
  EXPECT_NE(usage.find("\nUsage: mendbin  DIFF_FILE  FILE_TO_PATCH [-n] [-r] [-c]\n"
                       "Usage: mendbin  -m OLD NEW [OUT]\n"),
            std::string::npos);
  const std::vector<std::string> lines[] = {{}, {"d.txt"}, {"--help"}};
  for (const auto& args : lines) {
    e2e::RunResult r = s.mendbin(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  const e2e::RunResult r = s.mendbin({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("mendbin ") + TOOLS_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  // The folder holds only d.txt afterwards: none of the usage or version runs created a file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir()), {}), 1);
}

TEST(MendbinCommandLine, VersionWithOtherArgumentsIsTheDiffFileName) {
  Scratch s;
  s.write("f.bin", "abc");
  e2e::RunResult r = s.mendbin({"--version", "f.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Only the prefix is compared, so the system's reason text after the name is not fixed.
  EXPECT_EQ(r.err.rfind("ERROR: can't open file : --version : ", 0), 0u) << r.err;
}

TEST(MendbinCommandLine, OnlyTheSecondCharacterOfOptionWordsCounts) {
  const Bytes d = listing({"00000001: 62 42"});
  // Only the second character of each word decides: /r reverts, xn means n, and -nr means n alone,
  // so it patches forwards unverified. With -r twice, x at position 1 matches neither byte of the
  // entry, so the run fails and writes nothing.
  expectRuns({
      {"/r reverts", "aBc", d, {"d.txt", "f.bin", "/r"}, 0, "", "abc"},
      {"xn is not verified", "axc", d, {"d.txt", "f.bin", "xn"}, 0, "", "aBc"},
      {"-nr is n only: forwards", "abc", d, {"d.txt", "f.bin", "-nr"}, 0, "", "aBc"},
      {"-r repeated", "axc", d, {"d.txt", "f.bin", "-r", "-r"}, 1,
       "ERROR: unknown data, not patching : pos 1 (0x1) : f.bin\n", "axc"},
  });
}

// A word that is no option word, or a fifth word, is refused before any file
// is opened: the listing would apply, but the file stays as it was.
TEST(MendbinCommandLine, WordsThatAreNoOptionsAreRefused) {
  // Each pair holds the extra words and the one the error must name: the first refused word in
  // order. -x is named before a valid -r, -R after one, -c because it is a fifth word, and --help
  // because it does not stand alone.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--dry-run"}, "--dry-run"}, {{"-N"}, "-N"}, {{"-"}, "-"}, {{"n"}, "n"},
      {{"-x", "-r"}, "-x"}, {{"-r", "-R"}, "-R"}, {{""}, ""}, {{"-n", "-r", "-c"}, "-c"},
      {{"--help"}, "--help"},
  };
  Scratch s;
  s.write("d.txt", listing({"00000001: 62 42"}));
  for (const auto& [words, named] : cases) {
    // f.bin is rewritten each time, so a run that did write would show in the last check.
    s.write("f.bin", "abc");
    std::vector<std::string> args{"d.txt", "f.bin"};
    args.insert(args.end(), words.begin(), words.end());
    e2e::RunResult r = s.mendbin(args);
    EXPECT_EQ(r.status, 1) << named;
    EXPECT_EQ(r.out, "") << named;
    EXPECT_EQ(r.err, "ERROR: unknown option : " + named + "\n");
    EXPECT_EQ(s.read("f.bin"), "abc") << named;
  }
  // Refused before the listing is opened: a missing one is not named.
  e2e::RunResult r = s.mendbin({"missing.txt", "f.bin", "-q"});
  // The listing is missing, yet the error is about the option: words are checked before any file
  // is opened.
  EXPECT_EQ(r.err, "ERROR: unknown option : -q\n");
}

TEST(Mendbin, ListingOfOnlyItsCommentLineStillNeedsTheFile) {
  Scratch s;
  // A first line of 3000 characters with no entry after it gives a listing without differences.
  s.write("d.txt", std::string(3000, '#') + "\r\n");
  e2e::RunResult r = s.mendbin({"d.txt", "missing.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: can't open file : missing.bin : No such file or directory\n");
  // The file to patch is opened without being created, even when there is nothing to apply.
  EXPECT_FALSE(s.exists("missing.bin"));
  s.write("f.bin", "abc");
  r = s.mendbin({"d.txt", "f.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "no differences listed\n");
  EXPECT_EQ(s.read("f.bin"), "abc");
}

TEST(Mendbin, AppliesEntriesByteForByte) {
  // Both strings hold a NUL and so are built with their length of 15. Entries change W at 7 to w,
  // ! at 0x0C to a dot, and FF at 0x0E to 00.
  const Bytes hello("Hello, World!\0\xff", 15), patched("Hello, world.\0\0", 15);
  const Bytes d = listing({"00000007: 57 77", "0000000C: 21 2E", "0000000E: FF 00"});
  const std::vector<std::string> f = {"d.txt", "f.bin"}, unverified = {"d.txt", "f.bin", "-n"};
  const std::string beyond = "ERROR: can't read from file : f.bin : offset beyond end of file\n";
  const std::string noSeek = "ERROR: can't seek in file : f.bin : Invalid argument\n";
  std::vector<FileRun> runs = {
      {"applies", hello, d, f, 0, "", patched},
      {"a second time changes nothing", patched, d, f, 0, "", patched},
      {"reverts", patched, d, {"d.txt", "f.bin", "-r"}, 0, "", hello},
      {"LF lines and odd spacing", "abcdef", "comment\n  1:62 42\n\n\t3:\t64\t44   \n\n", f, 0, "", "aBcDef"},
      // The comment's 1024th character would start an entry if it were cut there.
      {"long first line is skipped whole", "abc", std::string(1023, 'x') + "0: 61 41\r\n1: 62 42\r\n", f, 0,
       "", "aBc"},
      {"missing listing", "abc", listing({"0: 61 41"}), {"nope.txt", "f.bin"}, 1,
       "ERROR: can't open file : nope.txt : No such file or directory\n", "abc"},
      {"unknown data stops the run before anything is written", "abcdefgh",
       listing({"0: 61 41", "1: 62 42", "00000004: 58 59", "6: 67 47"}), f, 1,
       "ERROR: unknown data, not patching : pos 4 (0x4) : f.bin\n", "abcdefgh"},
      {"unverified writes whatever was there", "xyz", listing({"0: 61 41", "1: 62 42", "2: 62 42"}),
       unverified, 0, "", "ABB"},
      {"offset past the end", "abc", listing({"0: 61 41", "5: 00 46"}), f, 1, beyond, "abc"},
      {"offset past the end, unverified", "abc", listing({"0: 61 41", "5: 00 46"}), unverified, 0, "",
       Bytes("Abc\0\0F", 6)},
      {"byte values keep their low eight bits", "\xff", listing({"0: 1FF 141"}), f, 0, "", "A"},
      {"a later entry sees an earlier write", "abc", listing({"1: 62 78", "1: 78 79"}), f, 0, "", "ayc"},
  };
  // Offsets from 80000000 cannot be positioned.
  for (const char* offset : {"80000000", "FFFFFFFF", "100000000", "-1"}) {
    // Even unverified, entry 0 is not written when a later offset cannot be positioned: the file
    // stays abc.
    runs.push_back({offset, "abc", listing({"0: 61 41", std::string(offset) + ": 00 01"}), unverified, 1,
                    noSeek, "abc"});
  }
  expectRuns(runs);
}

// On an empty file, -n writes 5A at 0x7FFFFFFF; everything before it reads back as the file's new
// length of 0x80000000 bytes.
TEST(Mendbin, HighestPatchablePositionIs7FFFFFFF) {
  Scratch s;
  s.write("f.bin", "");
  s.write("d.txt", listing({"7FFFFFFF: 00 5A"}));
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin", "-n"}));
  std::FILE* f = std::fopen(s.path("f.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 0x7FFFFFFF, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(f), 0x5A);
  // EOF right after the byte shows the file ends there and is not longer.
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
}

// A random file of 64 KiB and a listing of 1000 changes spread over it, in
// rising order as fc prints them.
struct ChangedFile {
  Bytes before;
  Bytes after;
  // offsets[k] is the position that lines[k] describes; the two vectors stay the same length.
  std::vector<std::uint32_t> offsets;
  std::vector<std::string> lines;
};

ChangedFile changedFile() {
  ChangedFile c;
  // The fixed seed gives the same file and listing on every call, so both tests that call this see
  // identical data.
  std::mt19937 rng(7);
  c.before.resize(1 << 16);
  for (char& b : c.before) b = static_cast<char>(rng());
  c.after = c.before;
  // Steps of 60 to 67 from offset 5 give about 1030 entries over 65536 bytes, which the test's
  // check of more than 900 relies on.
  for (std::uint32_t off = 5; off < c.before.size(); off += 60 + rng() % 8) {
    const unsigned char old = static_cast<unsigned char>(c.before[off]);
    // XOR with 1 to 255 is never 0, so each listed byte really changes.
    const unsigned char now = static_cast<unsigned char>(old ^ (1 + rng() % 255));
    c.after[off] = static_cast<char>(now);
    char line[40];
    std::snprintf(line, sizeof line, "%08X: %02X %02X", off, old, now);
    c.offsets.push_back(off);
    c.lines.push_back(line);
  }
  return c;
}

// 64-bit FNV-1a; comparing hashes keeps a failure message to two numbers instead of 64 KiB of
// bytes.
std::uint64_t fnv1a(const Bytes& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(MendbinWhole, MismatchAnywhereLeavesTheFileAsItWas) {
  const ChangedFile c = changedFile();
  ASSERT_GT(c.offsets.size(), 900u);
  const std::size_t last = c.offsets.size() - 1;
  Scratch s;
  s.write("d.txt", listing(c.lines));
  for (bool revert : {false, true}) {
    // The mismatch is placed at the first, the middle and the last entry in turn.
    for (std::size_t k : {std::size_t{0}, last / 2, last}) {
      Bytes file = revert ? c.after : c.before;
      const std::uint32_t off = c.offsets[k];
      // The expression reduces to after XOR 0xFF: for old 10 and new 23 it gives DC, which matches
      // neither side. It equals before only when the change was XOR 0xFF, which the next check
      // would catch.
      file[off] = static_cast<char>(c.before[off] ^ c.after[off] ^ 0xFF ^ c.before[off]);
      ASSERT_NE(file[off], c.before[off]);
      ASSERT_NE(file[off], c.after[off]);
      s.write("f.bin", file);
      std::vector<std::string> args{"d.txt", "f.bin"};
      if (revert) args.push_back("-r");
      e2e::RunResult r = s.mendbin(args);
      EXPECT_EQ(r.status, 1) << k;
      char want[96];
      std::snprintf(want, sizeof want, "ERROR: unknown data, not patching : pos %u (0x%X) : f.bin\n",
                    off, off);
      EXPECT_EQ(r.err, want) << k;
      // Unchanged even with the mismatch in the last entry: none of the roughly 1000 entries
      // before it were written.
      EXPECT_EQ(fnv1a(s.read("f.bin")), fnv1a(file)) << "entry " << k << " revert " << revert;
    }
  }
  // The same listing on the file it was made for applies, and applies twice.
  s.write("f.bin", c.before);
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin"}));
  EXPECT_EQ(fnv1a(s.read("f.bin")), fnv1a(c.after));
  // The second run meets only already-applied bytes and still succeeds, leaving them as they are.
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin"}));
  EXPECT_EQ(fnv1a(s.read("f.bin")), fnv1a(c.after));
}

TEST(MendbinWhole, OffsetPastTheEndInTheLastEntryWritesNothing) {
  const ChangedFile c = changedFile();
  Scratch s;
  std::vector<std::string> lines = c.lines;
  // 0x10000 is 65536, one past the last index of the file.
  lines.push_back("00010000: 00 01");  // one past the end of the 64 KiB file
  s.write("d.txt", listing(lines));
  s.write("f.bin", c.before);
  e2e::RunResult r = s.mendbin({"d.txt", "f.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: can't read from file : f.bin : offset beyond end of file\n");
  EXPECT_EQ(fnv1a(s.read("f.bin")), fnv1a(c.before));
}

// Listings that do not read to their end are refused before anything is
// written, in either mode; blank lines and fc's closing lines may follow the
// entries.
TEST(MendbinWhole, ListingMustParseToItsEnd) {
  struct Case {
    const char* name;
    Bytes text;
    int status;
    Bytes fileAfter;
    std::string err;
  };
  // Kept apart so the cut-short case can end without a final line end.
  const Bytes head = mendbin_e2e::kComment;
  const std::vector<Case> cases = {
      {"bad line in the middle", listing({"0: 61 41", "1: 62 42", "2: 63 4 3", "3: 64 44"}), 1,
       "abcdef", "ERROR: can't parse listing line 4 : 2: 63 4 3\n"},
      {"blank before the colon", listing({"0: 61 41", "00000001 : 62 42", "2: 63 43"}), 1,
       "abcdef", "ERROR: can't parse listing line 3 : 00000001 : 62 42\n"},
      {"bad last line", listing({"0: 61 41", "1: 62 42", "done."}), 1, "abcdef",
       "ERROR: can't parse listing line 4 : done.\n"},
      {"last entry cut short", head + "0: 61 41\r\n1: 62", 1, "abcdef",
       "ERROR: can't parse listing line 3 : 1: 62\n"},
      {"entry cut short, a good one after", listing({"0: 61 41", "00000001: 62", "2: 63 43"}), 1,
       "abcdef", "ERROR: can't parse listing line 3 : 00000001: 62\n"},
      {"two entries on a line", listing({"0: 61 41", "1: 62 42 2: 63 43"}), 1, "abcdef",
       "ERROR: can't parse listing line 3 : 1: 62 42 2: 63 43\n"},
      {"fc closing lines", listing({"0: 61 41", "1: 62 42", "FC: F.BIN longer than G.BIN", "",
                                    "FC: G.BIN longer than F.BIN"}),
       0, "ABcdef",
       "d.txt: the files differ in length; a listing carries only the bytes both have: make an "
       "IPS or BPS patch to carry the rest\n"},
      {"entry after an fc line", listing({"0: 61 41", "FC: F.BIN longer than G.BIN", "1: 62 42"}),
       1, "abcdef", "ERROR: can't parse listing line 3 : FC: F.BIN longer than G.BIN\n"},
      {"no comment line", "00000000: 61 41\r\n00000001: 62 42\r\n", 0, "ABcdef", ""},
      {"no comment line, LF, no final line end", "0: 61 41\n1: 62 42", 0, "ABcdef", ""},
      {"empty listing", "", 0, "abcdef", "no differences listed\n"},
      {"fc found no differences",
       "Comparing files F.BIN and G.BIN\r\nFC: no differences encountered\r\n\r\n", 0, "abcdef",
       "no differences listed\n"},
  };
  std::vector<FileRun> runs;
  // Every case runs twice, verified and with -n, with the same result: whether a listing parses
  // does not depend on verification.
  for (const Case& c : cases) {
    runs.push_back({c.name, "abcdef", c.text, {"d.txt", "f.bin"}, c.status, c.err, c.fileAfter});
    runs.push_back({c.name, "abcdef", c.text, {"d.txt", "f.bin", "-n"}, c.status, c.err, c.fileAfter});
  }
  expectRuns(runs);
}

TEST(MendbinCheck, ChecksWithoutWriting) {
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"applies", "abcdef", {"-c"}, 0, "ok: 3 entries to apply, 0 already applied\n", ""},
      {"already applied", "ABcDef", {"-c"}, 0, "ok: 0 entries to apply, 3 already applied\n", ""},
      {"half applied", "Abcdef", {"-c"}, 0, "ok: 2 entries to apply, 1 already applied\n", ""},
      {"reverted", "ABcDef", {"-r", "-c"}, 0, "ok: 3 entries to apply, 0 already applied\n", ""},
      {"does not match", "abcxef", {"-c"}, 1, "",
       "ERROR: unknown data, not patching : pos 3 (0x3) : f.bin\n"},
      {"checks even with -n", "abcxef", {"-n", "-c"}, 1, "",
       "ERROR: unknown data, not patching : pos 3 (0x3) : f.bin\n"},
      {"only the second character counts", "abcdef", {"/c"}, 0,
       "ok: 3 entries to apply, 0 already applied\n", ""},
      {"file too short", "ab", {"-c"}, 1, "",
       "ERROR: can't read from file : f.bin : offset beyond end of file\n"},
  };
  // The entries change bytes 0, 1 and 3; Abcdef already holds entry 0, so 2 are to apply and 1 is
  // applied.
  const Bytes d = listing({"0: 61 41", "1: 62 42", "3: 64 44"});
  std::vector<FileRun> runs;
  for (const Case& c : cases) {
    std::vector<std::string> args{"d.txt", "f.bin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The expected file afterwards is the file given, and the eighth value is the expected output:
    // a check never writes.
    runs.push_back({c.name, c.file, d, args, c.status, c.err, c.file, c.out});
  }
  // A listing that does not read to its end is refused in a check too.
  runs.push_back({"cut short", "ab", listing({"0: 61 41", "1: 62", "3: 64 44"}), {"d.txt", "f.bin", "-c"}, 1,
                  "ERROR: can't parse listing line 3 : 1: 62\n", "ab"});
  expectRuns(runs);
}

}  // namespace
