// DFile split and join through the built program.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using rebuild::dfile;
using testing::HasSubstr;

const Bytes kSep = e2e::defaultSeparator();

/// A DFile split or join in a folder of the given files: the exit status,
/// standard error, a line of the trace, the files afterwards (nullopt: not
/// there).
struct Run {
  const char* name;
  std::map<std::string, Bytes> files;
  std::vector<std::string> args;
  int status;
  // trace only needs to appear somewhere in standard output, so an empty trace matches any output.
  std::string err, trace;
  // after lists only the files to check: a value means the file must exist with exactly those
  // bytes, nullopt means it must not exist; files not listed are not looked at.
  std::map<std::string, std::optional<Bytes>> after;
};

// Each run gets its own fresh scratch folder holding only its listed files, and SCOPED_TRACE
// labels any failure with the case's name.
void expectRuns(const std::vector<Run>& runs) {
  for (const Run& c : runs) {
    SCOPED_TRACE(c.name);
    Scratch s;
    for (const auto& [name, bytes] : c.files) s.write(name, bytes);
    const auto r = s.dataport(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_THAT(r.out, HasSubstr(c.trace));
    for (const auto& [name, bytes] : c.after) {
      EXPECT_EQ(s.exists(name), bytes.has_value()) << name;
      // The content is read only when the file exists, so a missing file fails once instead of
      // also failing the read.
      if (bytes && s.exists(name)) {
        EXPECT_EQ(s.read(name), *bytes) << name;
      }
    }
  }
}

TEST(DFileSplit, ElementsGoIntoNumberedFiles) {
  const Bytes two = dfile({"A", "BB"});
  // Numbering starts at 000 and stops after the last element; with -min 1 the element A gets no
  // numbered file and BB becomes part.000; -a appends to numbered files already there; a table
  // replaces each right side aa with its left side A, so aaaa becomes AA.
  expectRuns({
      {"each element its numbered file", {{"in.txt", two}}, {"-sd", "4", "in.txt"}, 0, "", "spliting DFIle\n",
       {{"output.out.000", "A"}, {"output.out.001", "BB"}, {"output.out.002", std::nullopt}}},
      {"separator in data stays with each element", {{"in.txt", two}}, {"-sd", "4", "in.txt", "-dd"}, 0, "",
       "", {{"output.out.000", "A" + kSep}, {"output.out.001", "BB" + kSep}}},
      {"elements below -min use no number", {{"in.txt", dfile({"A", "BB", "CCC"})}},
       {"-sd", "4", "in.txt", "part", "-min", "1"}, 0, "", "",
       {{"part.000", "BB"}, {"part.001", "CCC"}, {"part.002", std::nullopt}}},
      {"a file without separator is refused", {{"in.txt", "no separator"}}, {"-sd", "4", "in.txt"}, 1,
       "Error: no element found in in.txt\n", "spliting DFIle\n", {{"output.out.000", std::nullopt}}},
      {"append adds to the numbered files", {{"in.txt", two}, {"output.out.000", "old"}},
       {"-sd", "4", "in.txt", "-a"}, 0, "", "", {{"output.out.000", "oldA"}, {"output.out.001", "BB"}}},
      {"a table converts right sides to left sides",
       {{"in.txt", dfile({"aaxa", "aaaa"})}, {"t.tbl", "A=aa\r\n"}}, {"-sd", "4", "in.txt", "-t", "t.tbl"}, 0,
       "", "", {{"output.out.000", "Axa"}, {"output.out.001", "AA"}}},
  });
}

TEST(DFileJoin, NumberedFilesGoIntoOneDFile) {
  const std::map<std::string, Bytes> two = {{"input.000", "A"}, {"input.001", "BB"}};
  // Join reads input.000, input.001 and on until a number is missing, so input.002 is never
  // reached when input.001 is absent; -ds gives the separator's length, 1 for #; with -e 100 the
  // two 9-byte files and their two 21-byte default separators make 60 bytes, and -ef fills the
  // other 40 with dots.
  expectRuns({
      {"each file followed by the separator", two, {"-jd", "4", "input"}, 0, "", "Joining DFile\n",
       {{"output.out", dfile({"A", "BB"})}}},
      {"stops at the first missing number", {{"input.000", "A"}, {"input.002", "CCC"}},
       {"-jd", "4", "input", "out.txt", "-d", "#", "-ds", "1"}, 0, "", "", {{"out.txt", "A#"}}},
      {"an exact size fills the output", {{"input.000", Bytes(9, 'a')}, {"input.001", Bytes(9, 'b')}},
       {"-jd", "4", "input", "out.txt", "-e", "100", "-ef", "."}, 0, "", "",
       {{"out.txt", dfile({Bytes(9, 'a'), Bytes(9, 'b')}) + Bytes(40, '.')}}},
      {"append keeps the old content", {{"input.000", "A"}, {"input.001", "BB"}, {"out.txt", "old"}},
       {"-jd", "4", "input", "out.txt", "-a"}, 0, "", "", {{"out.txt", "old" + dfile({"A", "BB"})}}},
      {"separator in data writes no separator", two, {"-jd", "4", "input", "plain.txt", "-dd"}, 0, "", "",
       {{"plain.txt", "ABB"}}},
      {"no numbered file", {}, {"-jd", "4", "input", "out.txt"}, 1, "input.000:input file not found\n", "",
       {{"out.txt", std::nullopt}}},
      {"unwritable output", {{"input.000", "A"}}, {"-jd", "4", "input", "no/dir/out.txt"}, 1,
       "no/dir/out.txt:error writing file: No such file or directory\n", "", {}},
  });
}

TEST(DFileRoundTrip, SplitThenJoinGivesTheDFileBackUpToItsLastSeparator) {
  struct Case {
    const char* name;
    std::vector<std::string> opts;
    Bytes sep;
  };
  const std::vector<Case> cases = {
      {"default separator", {}, kSep},
      {"own separator", {"-d", "<>", "-ds", "2"}, "<>"},
      {"separator in data", {"-dd"}, kSep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    // The elements include an empty one, NUL, CR and LF bytes, and 5000 bytes; the text after the
    // last separator belongs to no element, so split drops it and join gives back only whole.
    const Bytes whole = dfile({"first", "", Bytes("\0\r\n", 3), Bytes(5000, 'x')}, c.sep);
    s.write("in.txt", whole + "trailing bytes after the last separator");
    // The same separator options go to both split and join, so both use the same bytes between
    // elements.
    std::vector<std::string> split = {"-sd", "4", "in.txt", "part"};
    split.insert(split.end(), c.opts.begin(), c.opts.end());
    auto r = s.dataport(split);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> join = {"-jd", "4", "part", "back.txt"};
    join.insert(join.end(), c.opts.begin(), c.opts.end());
    r = s.dataport(join);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.read("back.txt"), whole);
  }
}

TEST(DFileRoundTrip, ReversibleTableRoundTrips) {
  Scratch s;
  // Split turns aa into A and bbb into B, so bbbxaa becomes BxA; join turns left sides back into
  // right sides and rebuilds the original file.
  s.write("t.tbl", "A=aa\r\nB=bbb\r\n");
  const Bytes whole = dfile({"aabbbC", "bbbxaa"});
  s.write("in.txt", whole);
  ASSERT_EQ(s.dataport({"-sd", "4", "in.txt", "part", "-t", "t.tbl"}).status, 0);
  EXPECT_EQ(s.read("part.001"), "BxA");
  ASSERT_EQ(s.dataport({"-jd", "4", "part", "back.txt", "-t", "t.tbl"}).status, 0);
  EXPECT_EQ(s.read("back.txt"), whole);
}

}  // namespace
