// End-to-end runs of the split mode: data files and headers are built here,
// dataport cuts them apart, and the written files are compared byte for byte.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"

namespace {

using e2e::Bytes;
using e2e::le;
using e2e::RunResult;
using e2e::Scratch;
using std::string_literals::operator""s;

// Every header field in these tests is four bytes wide, so record offsets below advance in steps
// of 4, and 8 per position-and-size record.
Bytes u32(std::uint64_t v) { return le(v, 4); }
/// A record of a 440 layout: position, size.
Bytes rec(std::uint64_t pos, std::uint64_t size) { return u32(pos) + u32(size); }

/// The DFile that holds these elements, each followed by the default separator.
Bytes dfile(std::initializer_list<Bytes> elements) {
  // Each element, the last one included, is followed by the separator, so an empty list gives an
  // empty string while an empty element still adds one separator.
  Bytes b;
  for (const Bytes& e : elements) b += e + e2e::defaultSeparator();
  return b;
}

// Each test gets its own Scratch directory. Tests that expect an error, a message or a nonzero
// status call s.dataport directly, because run fails on either.
class SplitTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args) {
    RunResult r = s.dataport(args);
    // The stderr text goes into the failure message so that a refused run shows its reason.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
  }
  /// A data file with a 4440 header (count, then position and size per
  /// element) followed by the elements back to back.
  void writeCounted(const std::string& name, std::initializer_list<Bytes> elements) {
    Bytes head = u32(elements.size()), body;
    // The header takes 4 bytes of count plus 8 per record, so the first element starts right after
    // it. For two elements that is 4 + 16 = 20, so HELLO lies at 20 with size 5 and AB at 25 with
    // size 2, as the listing in the first test shows.
    std::uint64_t pos = 4 + 8 * elements.size();
    for (const Bytes& e : elements) {
      // pos + body.size() is this element's position because body holds exactly the elements
      // already placed.
      head += rec(pos + body.size(), e.size());
      body += e;
    }
    s.write(name, head + body);
  }

  Scratch s;
};

TEST_F(SplitTest, HeaderInDataFileGivesDFileWithSeparatorAfterEachElement) {
  writeCounted("data.bin", {"HELLO", "AB"});
  RunResult r = run({"4440", "data.bin"});
  EXPECT_EQ(s.read("output.out"), dfile({"HELLO", "AB"}));
  // The listing on stdout gives each element's position and size ("20  5", "25  2") in the order
  // written.
  EXPECT_NE(r.out.find("404040\n4 0 4 0 4 0 0 0 (4 0 4 0 4 0 0 0)\n"
                       "20  5\n0 block 0 blockadd 0\n25  2\n0 block 0 blockadd 0\n"),
            std::string::npos)
      << r.out;
}

TEST_F(SplitTest, HeaderInHfileIsReadToItsEndAndSortedByPosition) {
  // The records are out of order (position 4 first, then 0) and no count field precedes them. The
  // output still follows position order, so ABCD is written before xyz.
  s.write("hdr.bin", rec(4, 3) + rec(0, 4));
  s.write("data.bin", "ABCDxyz");
  run({"440", "data.bin", "parts.txt", "-h", "hdr.bin"});
  EXPECT_EQ(s.read("parts.txt"), dfile({"ABCD", "xyz"}));
}

TEST_F(SplitTest, HeaderAtHbaseInsideDataFile) {
  // "-hb 6" starts the header after the six junk bytes: the count sits at 6..9, the record at
  // 10..17 and the element at 18, which is where rec(18, 3) points.
  s.write("data.bin", "JUNK!!" + u32(1) + rec(18, 3) + "abc");
  run({"-hb", "6", "4440", "data.bin"});
  EXPECT_EQ(s.read("output.out"), dfile({"abc"}));
}

TEST_F(SplitTest, RecordGapsAndGroupGapsAreSkipped) {
  // count 4, 2 skipped, records of position 4 + 1 gap + size 4 + 1 gap,
  // groups of two records followed by 4 bytes: 40 header bytes for 3 records.
  const auto r = [](std::uint64_t p, std::uint64_t n) { return u32(p) + "\xEE" + u32(n) + "\xEE"; };
  // Tracing the layout: count 4 + 2 skipped bytes = 6, then two 10-byte records up to 26, the
  // 4-byte group gap up to 30, and the third record up to 40. So aa lies at 40, bbb at 42 and c at
  // 45.
  s.write("data.bin", u32(3) + "\xEE\xEE" + r(40, 2) + r(42, 3) + "GGGG" + r(45, 1) + "aabbbc");
  run({"42414124", "data.bin"});
  EXPECT_EQ(s.read("output.out"), dfile({"aa", "bbb", "c"}));
}

TEST_F(SplitTest, PositionsOnlyRecordsStopAtTheFirstElementAndSizesComeFromNeighbours) {
  // The fields hold positions 12, 15 and 20. The first position (12) ends the header after three
  // fields. Each size is the distance to the next position, and the last runs to the 22-byte
  // file's end, giving sizes 3, 5 and 2.
  s.write("data.bin", u32(12) + u32(15) + u32(20) + "abcdefghij");
  RunResult r = run({"4", "data.bin"});
  EXPECT_EQ(s.read("output.out"), dfile({"abc", "defgh", "ij"}));
  EXPECT_NE(r.out.find("12  3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("20  2\n"), std::string::npos) << r.out;
}

TEST_F(SplitTest, RecordReadingOfHfileStopsAtHmax) {
  s.write("hdr.bin", u32(0) + u32(2) + u32(4));
  s.write("data.bin", "aabbcc");
  // "-hmax 8" stops the record reading after two fields (positions 0 and 2). The third field (4)
  // is never used, so the second element runs to the end as bbcc.
  run({"4", "data.bin", "-h", "hdr.bin", "-hmax", "8"});
  EXPECT_EQ(s.read("output.out"), dfile({"aa", "bbcc"}));
}

TEST_F(SplitTest, SizesOnlyRecordsPlaceElementsBehindTheHeader) {
  // A count of 2 and two sizes make a 12-byte header, so the elements follow at 12 and at 22.
  s.write("data.bin", u32(2) + u32(10) + u32(20) + Bytes(10, 'a') + Bytes(20, 'b'));
  run({"40040", "data.bin"});
  EXPECT_EQ(s.read("output.out"), dfile({Bytes(10, 'a'), Bytes(20, 'b')}));

  s.write("data2.bin", u32(3) + u32(2) + "abcde");
  // Here "-hc 2" supplies the count, so both fields are sizes (3 and 2) and the elements start
  // right after those 8 bytes.
  run({"040", "data2.bin", "out2", "-hc", "2"});
  EXPECT_EQ(s.read("out2"), dfile({"abc", "de"}));
}

// "-hc" gives the count, so a count field that a negative -hb puts in front
// of the file is never read: only the records must lie in it. The import
// puts the same file back and patches the records where they lie.
TEST_F(SplitTest, CountFieldInFrontOfTheFileIsSkippedByHc) {
  const struct {
    std::vector<std::string> header;  // where the header lies
    Bytes data;
    Bytes hfile;
    Bytes edited;  // the data file, and the header, after "ab" and "XYZ"
    Bytes editedHeader;
  } cases[] = {
      {{"-h", "h.bin"}, "abcde", rec(0, 3) + rec(3, 2), "abXYZ",
       rec(0, 2) + rec(2, 3)},
      {{}, rec(16, 3) + rec(19, 2) + "abcde", "", rec(16, 2) + rec(18, 3) + "abXYZ", ""},
  };
  for (const auto& c : cases) {
    s.write("d.bin", c.data);
    s.write("h.bin", c.hfile);
    // "-hb -1" puts the count field in front of the file and "-hc 2" keeps it unread. The records
    // therefore start at the first byte of whichever file holds the header.
    std::vector<std::string> common = {"-hb", "-1", "-hc", "2", "-q"};
    common.insert(common.end(), c.header.begin(), c.header.end());
    // words is taken by value, so each call appends the shared options to its own copy.
    auto args = [&](std::vector<std::string> words) {
      words.insert(words.end(), common.begin(), common.end());
      return words;
    };
    run(args({"1440", "d.bin", "o.txt"}));
    EXPECT_EQ(s.read("o.txt"), dfile({"abc", "de"}));
    // Importing the unchanged split must give back the original bytes, including records that lie
    // inside the data file.
    run(args({"1440", "o.txt", "-i", "d.bin", "n.bin", "nh.bin"}));
    EXPECT_EQ(s.read("n.bin"), c.data);
    if (!c.hfile.empty()) {
      EXPECT_EQ(s.read("nh.bin"), c.hfile);
    }
    s.write("e.txt", dfile({"ab", "XYZ"}));
    // "ab" is one byte shorter and "XYZ" one longer, so the records are patched to (0,2),(2,3), or
    // to (16,2),(18,3) inside the data file.
    run(args({"1440", "e.txt", "-i", "d.bin", "n.bin", "nh.bin"}));
    EXPECT_EQ(s.read("n.bin"), c.edited);
    if (!c.hfile.empty()) {
      EXPECT_EQ(s.read("nh.bin"), c.editedHeader);
    }
  }
  // Records in front of the file are still refused.
  s.write("d.bin", "abcde");
  // With "-hb -2" the records themselves would begin in front of the file.
  e2e::expectRefused(s, {"1440", "d.bin", "o2.txt", "-h", "h.bin", "-hb", "-2", "-hc", "2"},
                     "error reading elements(block)\n");
}

TEST_F(SplitTest, MinAndMaxChooseTheElements) {
  s.write("hdr.bin", u32(0) + u32(2) + u32(4) + u32(6));
  s.write("data.bin", "aabbccdd");
  // From positions 0, 2, 4 and 6, only bb and cc are written: position 2 is inside the range and
  // the element at 6 is not.
  run({"4", "data.bin", "-h", "hdr.bin", "-min", "2", "-max", "6"});
  EXPECT_EQ(s.read("output.out"), dfile({"bb", "cc"}));
}

TEST_F(SplitTest, RepeatedPositionIsWrittenTwiceUnlessRd) {
  s.write("hdr.bin", rec(0, 2) + rec(0, 2) + rec(2, 1));
  s.write("data.bin", "abc");
  run({"440", "data.bin", "-h", "hdr.bin"});
  EXPECT_EQ(s.read("output.out"), dfile({"ab", "ab", "c"}));
  // "-rd" drops the second record with the same position, so ab is written only once.
  run({"440", "data.bin", "-h", "hdr.bin", "-rd"});
  EXPECT_EQ(s.read("output.out"), dfile({"ab", "c"}));
}

TEST_F(SplitTest, PerFileNumbersOnlyElementsInRange) {
  s.write("hdr.bin", rec(0, 2) + rec(2, 3) + rec(5, 2));
  s.write("data.bin", "aabbbcc");
  // Numbering counts written elements, so the first one kept by "-min 1" goes to part.000. No
  // unnumbered part file is made.
  run({"440", "data.bin", "part", "-h", "hdr.bin", "-f", "-min", "1"});
  EXPECT_EQ(s.read("part.000"), "bbb");
  EXPECT_EQ(s.read("part.001"), "cc");
  EXPECT_FALSE(s.exists("part.002"));
  EXPECT_FALSE(s.exists("part"));

  s.write("part.000", "old");
  // "-a" appends to each numbered file. part.001 already holds cc from the run above, so it ends
  // as cccc.
  run({"440", "data.bin", "part", "-h", "hdr.bin", "-f", "-min", "1", "-a"});
  EXPECT_EQ(s.read("part.000"), "oldbbb");
  EXPECT_EQ(s.read("part.001"), "cccc");
}

TEST_F(SplitTest, SeparatorChoices) {
  writeCounted("data.bin", {"ab", "cde"});
  // "-dd" writes no separator, "-d" gives one, and "-ds" cuts it to its first N bytes. "-df" reads
  // the separator from a file, so it may hold a zero byte; the s suffix keeps that byte in the
  // literal.
  run({"4440", "data.bin", "-dd"});
  EXPECT_EQ(s.read("output.out"), "abcde");
  run({"4440", "data.bin", "-d", "XYZ"});
  EXPECT_EQ(s.read("output.out"), "abXYZcdeXYZ");
  run({"4440", "data.bin", "-d", "XYZW", "-ds", "2"});
  EXPECT_EQ(s.read("output.out"), "abXYcdeXY");
  s.write("sep.txt", "<\0>"s);
  run({"4440", "data.bin", "-df", "sep.txt"});
  EXPECT_EQ(s.read("output.out"), "ab<\0>cde<\0>"s);
  run({"4440", "data.bin", "-df", "sep.txt", "-ds", "1"});
  EXPECT_EQ(s.read("output.out"), "ab<cde<");
}

TEST_F(SplitTest, AppendKeepsOldOutput) {
  writeCounted("data.bin", {"abc"});
  s.write("output.out", "OLD");
  run({"4440", "data.bin", "-a"});
  EXPECT_EQ(s.read("output.out"), "OLD" + dfile({"abc"}));
}

TEST_F(SplitTest, CutInputEndsTheLastElementAtTheKeptData) {
  // The positions 8 and 11 give abc, and the last element runs to the end. "-c" drops the 10
  // trailing zero bytes (23 down to 13 bytes), so that element becomes de, and the kept bytes are
  // written to tmpqzpm.qwe.
  s.write("data.bin", u32(8) + u32(11) + "abcde" + Bytes(10, '\0'));
  RunResult r = run({"4", "data.bin", "-c"});
  EXPECT_EQ(s.read("output.out"), dfile({"abc", "de"}));
  EXPECT_EQ(s.read("tmpqzpm.qwe"), u32(8) + u32(11) + "abcde");
  EXPECT_NE(r.out.find("old size 23\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("new size 13\n"), std::string::npos) << r.out;

  // "-cl 4" leaves four of the trailing zero bytes in place.
  run({"4", "data.bin", "-cl", "4"});
  EXPECT_EQ(s.read("output.out"), dfile({"abc", "de\0\0\0\0"s}));
}

TEST_F(SplitTest, TrimKindsCutEachElement) {
  writeCounted("data.bin", {"ab\0\0\0"s, "\0\0"s, "c\0"s});
  // "-cb" trims trailing zero bytes from each element. "-cbl 1" leaves at most one of them, so
  // "\0\0" keeps one zero and "c\0" is unchanged.
  run({"4440", "data.bin", "-cb"});
  EXPECT_EQ(s.read("output.out"), dfile({"ab", "", "c"}));
  run({"4440", "data.bin", "-cbl", "1"});
  EXPECT_EQ(s.read("output.out"), dfile({"ab\0"s, "\0"s, "c\0"s}));
}

TEST_F(SplitTest, ElementTrimmedAwayStillGetsItsNumberedFile) {
  writeCounted("data.bin", {"ab\0"s, "\0\0"s, "c"});
  s.write("part.001", "STALE");
  // The second element trims to nothing, but part.001 is still rewritten and loses its stale
  // content.
  run({"4440", "data.bin", "part", "-f", "-cb"});
  EXPECT_EQ(s.read("part.000"), "ab");
  EXPECT_EQ(s.read("part.001"), "");
  EXPECT_EQ(s.read("part.002"), "c");
}

TEST_F(SplitTest, PadKindsFillEachElement) {
  writeCounted("data.bin", {"ab", "cdefg"});
  // "-eb 8" pads every element to exactly 8 bytes. "-ebm 4" pads to the next multiple of 4 (2 to
  // 4, 5 to 8). "-eba 1" adds one fill byte to each element.
  run({"4440", "data.bin", "-eb", "8", "-ef", "."});
  EXPECT_EQ(s.read("output.out"), dfile({"ab......", "cdefg..."}));
  run({"4440", "data.bin", "-ebm", "4", "-ef", "."});
  EXPECT_EQ(s.read("output.out"), dfile({"ab..", "cdefg..."}));
  run({"4440", "data.bin", "-eba", "1", "-ef", "."});
  EXPECT_EQ(s.read("output.out"), dfile({"ab.", "cdefg."}));
}

TEST_F(SplitTest, ElementLongerThanExactBlockEndsRunWithStatus1) {
  writeCounted("data.bin", {"ab", "cdefg"});
  RunResult r = s.dataport({"4440", "data.bin", "-eb", "4", "-ef", "."});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: block is bigger than max(exact) block size\n");
  // The first element is padded and written before the 5-byte second element stops the run. The
  // output therefore ends with the raw cdefg and no separator.
  EXPECT_EQ(s.read("output.out"), dfile({"ab.."}) + "cdefg");
}

TEST_F(SplitTest, TableConvertsElementsEitherWay) {
  s.write("t.tbl", "a=AA\r\nxy=Z\r\n");
  writeCounted("data.bin", {"axy", "ba"});
  // With the entries a=AA and xy=Z, "axy" becomes AAZ and "ba" becomes bAA.
  run({"4440", "data.bin", "-t", "t.tbl"});
  EXPECT_EQ(s.read("output.out"), dfile({"AAZ", "bAA"}));
  // "-tr" makes the split convert right to left: the \x01 has no entry
  // (the b, plain text, passes uncounted).
  writeCounted("back.bin", {"AAZ", "b\x01" "AA"});
  RunResult r = s.dataport({"4440", "back.bin", "-t", "t.tbl", "-tr"});
  EXPECT_EQ(r.status, 0);
  // The \x01 is counted and reported as element 1, offset 1; the plain b passes uncounted and the
  // run still succeeds.
  EXPECT_EQ(r.err, "1 bytes had no table entry (first: element 1, offset 1)\n");
  EXPECT_EQ(s.read("output.out"), dfile({"axy", "b\x01" "a"}));
}

TEST_F(SplitTest, ElementRunningPastTheEndIsRefusedBeforeAnyOutput) {
  // The file is 4 + 16 + 7 = 27 bytes, and rec(25, 9) would end at 34. The check covers every
  // record before writing, so no output file is created.
  s.write("data.bin", u32(2) + rec(20, 5) + rec(25, 9) + "HELLOAB");
  RunResult r = s.dataport({"4440", "data.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: element 1 (position 25, 9 bytes) runs past the end of data.bin (27 "
                   "bytes)\n"
                   "data.bin: if records past the end hold no bytes (as an ELF .bss does), add -nb\n");
  EXPECT_FALSE(s.exists("output.out"));
}

// Writing no element is no error, but it is said.
RunResult expectNothingInRange(Scratch& s, const std::vector<std::string>& args) {
  RunResult r = s.dataport(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "no element lies in range\n");
  return r;
}

TEST_F(SplitTest, EmptyHeaderLeavesOutputAlone) {
  // A zero count yields no element. The existing output.out is left untouched, and a new output
  // name is never created.
  s.write("data.bin", u32(0) + "rest");
  s.write("output.out", "keep");
  expectNothingInRange(s, {"4440", "data.bin"});
  EXPECT_EQ(s.read("output.out"), "keep");
  expectNothingInRange(s, {"4440", "data.bin", "other.out"});
  EXPECT_FALSE(s.exists("other.out"));
}

TEST_F(SplitTest, NoElementInRangeLeavesOutputAndWritesNoNumberedFile) {
  writeCounted("data.bin", {"abc"});
  s.write("output.out", "old");
  expectNothingInRange(s, {"4440", "data.bin", "-min", "100"});
  EXPECT_EQ(s.read("output.out"), "old");
  expectNothingInRange(s, {"4440", "data.bin", "-min", "100", "-f"});
  EXPECT_FALSE(s.exists("output.out.000"));
}

TEST_F(SplitTest, OutputThatCannotBeWrittenEndsRunWithStatus1) {
  writeCounted("data.bin", {"abc"});
  std::filesystem::create_directory(s.path("outdir"));
  // A directory given as the output makes the write fail with the system's error text.
  RunResult r = s.dataport({"4440", "data.bin", "outdir"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "outdir:error writing file: Is a directory\n");
}

TEST_F(SplitTest, OutputThatIsAnInputIsRefusedAndTheInputKept) {
  writeCounted("data.bin", {"abc", "de"});
  const Bytes data = s.read("data.bin");
  s.write("hdr.bin", rec(0, 4));
  // Each case names an input as the output in a different way: through a ./ path, with "-c", and
  // as the hfile. The run is refused before either input changes.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"4440", "data.bin", "./data.bin"},
        {"4440", "data.bin", "data.bin", "-c"},
        {"440", "data.bin", "hdr.bin", "-h", "hdr.bin"}}) {
    RunResult r = s.dataport(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, args[2] + ":output file is also an input file\n");
    EXPECT_EQ(s.read("data.bin"), data);
    EXPECT_EQ(s.read("hdr.bin"), rec(0, 4));
  }
  // Appending changes the input as well.
  RunResult r = s.dataport({"4440", "data.bin", "data.bin", "-a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "data.bin:output file is also an input file\n");
  EXPECT_EQ(s.read("data.bin"), data);
}

TEST_F(SplitTest, ElementBeyond4GiBIsCopiedFromItsPosition) {
  // The element sits past 5 GiB, so its position needs more than 32 bits and is held in the 8-byte
  // fields of hdr.bin.
  const std::uint64_t at = (std::uint64_t{5} << 30) + 3;
  s.write("hdr.bin", le(at, 8) + le(4, 8));
  {
    std::ofstream f(s.path("data.bin"), std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write("DATA", 4);
  }
  run({"880", "data.bin", "-h", "hdr.bin"});
  EXPECT_EQ(s.read("output.out"), dfile({"DATA"}));
}

TEST_F(SplitTest, AppendGoesBeyond4GiBOfAnExistingOutput) {
  // big.out is made end bytes long by writing E at end-1. The append must land after it, so the
  // new size is end plus the DFile, and E stays right before it.
  const std::uint64_t end = (std::uint64_t{5} << 30) + 7;
  writeCounted("data.bin", {"FAR"});
  {
    std::ofstream f(s.path("big.out"), std::ios::binary);
    f.seekp(static_cast<std::streamoff>(end - 1));
    f.put('E');
  }
  run({"4440", "data.bin", "big.out", "-a"});
  const Bytes added = dfile({"FAR"});
  std::ifstream f(s.path("big.out"), std::ios::binary);
  f.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<std::uint64_t>(f.tellg()), end + added.size());
  f.seekg(static_cast<std::streamoff>(end - 1));
  Bytes tail(added.size() + 1, '\0');
  f.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  EXPECT_EQ(tail, "E" + added);
}

}  // namespace
