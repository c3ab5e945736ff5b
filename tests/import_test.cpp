// Import mode through the built program: split a data file, edit (or not)
// what came out, import it back, and compare every byte of the result.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

using e2e::Bytes;
using e2e::expectRefused;
using e2e::Scratch;
using rebuild::dataFile;
using rebuild::dfile;
using rebuild::Piece;
using rebuild::splitAndImport;
using rebuild::with;
using testing::HasSubstr;

// ALPHA has no gap, BETA is followed by gg and GAMMA! by a trailing tail.
const std::vector<Piece> kPieces = {{"ALPHA", ""}, {"BETA", "gg"}, {"GAMMA!", "tail"}};

TEST(ImportRoundTrip, UneditedSplitAndImportGiveTheDataFileBack) {
  struct Layout {
    const char* name;
    Bytes front, lead;
    std::vector<Piece> pieces;
  };
  // front is the bytes before the header and lead the space between header and elements; the last
  // layout also holds an empty element with a gap behind it.
  const std::vector<Layout> layouts = {
      {"packed", "", "", {{"ALPHA", ""}, {"BETA", ""}, {"GAMMA!", ""}}},
      {"bytes before hbase", "PRE", "", {{"ALPHA", ""}, {"BETA", ""}}},
      {"lead space", "", Bytes("\0\1\2lead", 7), {{"ALPHA", ""}, {"BETA", ""}}},
      {"gaps and tail", "", "", kPieces},
      {"everything", "PRE", "LEAD", {{"ALPHA", "g1"}, {"", "g2"}, {"BETA", ""}, {"Z", "end"}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    Scratch s;
    const Bytes data = dataFile(l.front, l.lead, l.pieces);
    s.write("data.bin", data);
    // The header starts right after the front bytes, so -hb is their count: 3 for PRE, 0
    // otherwise.
    const std::string hb = std::to_string(l.front.size());
    splitAndImport(s, {"-hb", hb});
    EXPECT_EQ(s.read("new.bin"), data);
    // The second round goes through numbered files and must give the same bytes as the DFile
    // round.
    splitAndImport(s, {"-hb", hb, "-f"});
    EXPECT_EQ(s.read("new.bin"), data) << "through numbered files";
  }
}

TEST(ImportRoundTrip, HeaderInHfileGoesToTheHeaderOutputFile) {
  for (const char* numbered : {"", "-f"}) {
    for (bool table : {false, true}) {
      SCOPED_TRACE(std::string(numbered) + (table ? " with a table" : ""));
      Scratch s;
      const std::vector<Piece> pieces = {{"ALPHA", "gg"}, {"BETA", "tail"}};
      const Bytes data = "LEADBYTES" + rebuild::body(pieces);
      // The header sits in hdr.bin behind the three bytes hb!, hence -hb 3, and 9 matches the nine
      // LEADBYTES in front of the elements.
      const Bytes hfile = "hb!" + rebuild::header4440(9, pieces) + "after";
      s.write("data.bin", data);
      s.write("hdr.bin", hfile);
      s.write("t.tbl", "A=aa\r\nB=bbb\r\n");
      std::vector<std::string> opts = {"-h", "hdr.bin", "-hb", "3"};
      // An empty string leaves -f out.
      if (*numbered) opts.push_back(numbered);
      if (table) opts.insert(opts.end(), {"-t", "t.tbl"});
      ASSERT_EQ(s.dataport(with({"4440", "data.bin"}, opts)).status, 0);
      auto r = s.dataport(with({"-i", "data.bin", "4440", "output.out", "new.bin", "new.hdr"}, opts));
      ASSERT_EQ(r.status, 0) << r.err;
      // The nine lead bytes are reported as the space before the data.
      EXPECT_THAT(r.out, HasSubstr(" space between file start and data 9\n"));
      EXPECT_EQ(s.read("new.bin"), data);
      EXPECT_EQ(s.read("new.hdr"), hfile);
      // hdr.bin is an input here and must be left as it was.
      EXPECT_EQ(s.read("hdr.bin"), hfile);
    }
  }
}

TEST(ImportRoundTrip, ReversibleTableGivesTheDataFileBack) {
  Scratch s;
  // Only A and B change; the exported text never holds a lone a or b.
  s.write("t.tbl", "A=aa\r\nB=bbb\r\n");
  // FR is the two front bytes, hence -hb 2; each element mixes A and B with bytes the table does
  // not name.
  const Bytes data = dataFile("FR", "lead", {{"ABC", "g"}, {"BBxA", "gap"}, {"CAB", "end"}});
  s.write("data.bin", data);
  splitAndImport(s, {"-hb", "2", "-t", "t.tbl"});
  // Exported, ABC becomes aabbbC, BBxA becomes bbbbbbxaa and CAB becomes Caabbb; the gaps g, gap
  // and end do not appear in the text.
  EXPECT_EQ(s.read("output.out"), dfile({"aabbbC", "bbbbbbxaa", "Caabbb"}));
  EXPECT_EQ(s.read("new.bin"), data);
  splitAndImport(s, {"-hb", "2", "-t", "t.tbl", "-f"});
  // Numbered files count from 000, so .001 holds the second element, converted.
  EXPECT_EQ(s.read("output.out.001"), "bbbbbbxaa");
  EXPECT_EQ(s.read("new.bin"), data) << "through numbered files";
}

TEST(ImportRoundTrip, PositionBaseIsStoredAsTheHeaderHoldsIt) {
  Scratch s;
  // The file is built with position base 16; -b 16 on both split and import reads and writes its
  // positions in that same form.
  const Bytes data = dataFile("", "ld", kPieces, 16);
  s.write("data.bin", data);
  splitAndImport(s, {"-b", "16"});
  EXPECT_EQ(s.read("output.out"), dfile({"ALPHA", "BETA", "GAMMA!"}));
  EXPECT_EQ(s.read("new.bin"), data);
}

TEST(ImportRoundTrip, RecordsLeftOutWithRdKeepTheirPlaceInTheHeader) {
  Scratch s;
  // Records 0 and 1 point at the same element; "-rd" reads it once.
  Bytes data = dataFile("", "", {{"AAA", ""}, {"", ""}, {"BB", "t"}});
  // Offset 12 is record 1, behind the 4-byte count and record 0; it gets record 0's position 28
  // and size 3, so both name AAA and the empty element is no longer named.
  data.replace(12, 8, e2e::le(28, 4) + e2e::le(3, 4));
  s.write("data.bin", data);
  splitAndImport(s, {"-rd"});
  EXPECT_EQ(s.read("output.out"), dfile({"AAA", "BB"}));
  // The rebuilt file keeps record 1 as a copy of record 0 even though AAA was exported only once.
  EXPECT_EQ(s.read("new.bin"), data);
}

TEST(ImportEdits, LongerAndShorterElementsMoveLaterPositionsAndKeepTheirGaps) {
  Scratch s;
  s.write("data.bin", dataFile("PRE", "LEAD", kPieces));
  // ALPHA grows by 5 and BETA shrinks by 2, so BETA starts 5 bytes later and GAMMA! 3 later; each
  // gap stays behind its element.
  s.write("edit.txt", dfile({"ALPHA+five", "BE", "GAMMA!"}));
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin", "-hb", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The four LEAD bytes are reported as the space between header and data.
  EXPECT_THAT(r.out, HasSubstr(" space between header and data 4\n"));
  EXPECT_EQ(s.read("new.bin"),
            dataFile("PRE", "LEAD", {{"ALPHA+five", ""}, {"BE", "gg"}, {"GAMMA!", "tail"}}));
}

// Files of some MiB and thousands of elements, which go out many at a time:
// every element and gap lands as one by one, and each copy is traced.
TEST(ImportEdits, ManyElementsOfLargeFilesLandAsOneByOne) {
  std::vector<Piece> old, edited;
  std::vector<Bytes> texts;
  for (int k = 0; k < 3000; ++k) {
    // Element k is 400 + k%300 bytes of one letter, so sizes run from 400 to 699; every seventh
    // element gets a gap of k%13 bytes, which is empty for k = 0.
    Bytes data(static_cast<std::size_t>(400 + k % 300), static_cast<char>('a' + k % 26));
    const Bytes gap = k % 7 == 0 ? Bytes(static_cast<std::size_t>(k % 13), 'g') : Bytes();
    old.push_back({data, gap});
    // Every third element grows by k%5 bytes of n and the others shrink to half: element 3 goes
    // from 403 to 406 bytes, element 1 from 401 to 200.
    data.resize(k % 3 == 0 ? data.size() + static_cast<std::size_t>(k % 5) : data.size() / 2, 'n');
    edited.push_back({data, gap});
    texts.push_back(data);
  }
  // The plain row traces each element, -q silences the trace, and the last row puts five front
  // bytes ahead of the header.
  const struct {
    const char* name;
    std::vector<std::string> options;
    Bytes front;
  } rows[] = {
      {"traced", {}, ""},
      {"quiet", {"-q"}, ""},
      {"header behind front bytes", {"-q", "-hb", "5"}, "FRONT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch s;
    s.write("data.bin", dataFile(row.front, "LEAD", old));
    s.write("edit.txt", dfile(texts));
    std::vector<std::string> args = {"-i", "data.bin", "4440", "edit.txt", "new.bin"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const auto r = s.dataport(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // EXPECT_TRUE on == keeps a failure from printing both multi-MiB files.
    EXPECT_TRUE(s.read("new.bin") == dataFile(row.front, "LEAD", edited));
    std::size_t traced = 0;
    // Counts each trace line, stepping one byte past a match so the search goes on behind it; 3000
    // are expected when traced, none with -q.
    for (std::size_t at = 0; (at = r.out.find("0 block 0 blockadd 0\n", at)) != std::string::npos; ++at) {
      ++traced;
    }
    EXPECT_EQ(traced, row.options.empty() ? texts.size() : 0);
  }
}

TEST(ImportEdits, HfileImportWritesTheMovedPositionsToTheHeaderOutput) {
  Scratch s;
  const std::vector<Piece> pieces = {{"ALPHA", "gg"}, {"BETA", ""}};
  s.write("data.bin", "LD" + rebuild::body(pieces));
  // hdr.bin holds only the header, so no -hb is given; 2 matches the two LD bytes in front of the
  // elements.
  s.write("hdr.bin", rebuild::header4440(2, pieces));
  s.write("edit.txt", dfile({"AL", "BETA"}));
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin", "new.hdr", "-h",
                       "hdr.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  // AL is 3 bytes shorter than ALPHA, so BETA's position drops by 3 in the new header file while
  // gg stays behind AL.
  const std::vector<Piece> edited = {{"AL", "gg"}, {"BETA", ""}};
  EXPECT_EQ(s.read("new.bin"), "LD" + rebuild::body(edited));
  EXPECT_EQ(s.read("new.hdr"), rebuild::header4440(2, edited));
}

TEST(ImportEdits, NoIndexDropsTheGapBytes) {
  Scratch s;
  s.write("data.bin", dataFile("", "LEAD", kPieces));
  s.write("edit.txt", dfile({"A", "BETA", "GAMMA!"}));
  // -ind removes the gaps gg and tail, but the LEAD space in front of the elements is kept.
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin", "-ind"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("new.bin"), dataFile("", "LEAD", {{"A", ""}, {"BETA", ""}, {"GAMMA!", ""}}));
}

TEST(ImportEdits, FewerEditedElementsCarryTheRestOverWithTheirRecordsMoved) {
  Scratch s;
  s.write("data.bin", dataFile("", "", kPieces));
  // Only ALPHA is edited, 7 bytes longer; BETA and GAMMA! are carried over from the data file and
  // their records move by 7.
  s.write("edit.txt", dfile({"ALPHA-longer"}));
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("new.bin"),
            dataFile("", "", {{"ALPHA-longer", ""}, {"BETA", "gg"}, {"GAMMA!", "tail"}}));
}

TEST(ImportEdits, DFileImportWithoutMaxReachesRecordsBeyondTheDFileSize) {
  Scratch s;
  // The elements lie far behind the header; the DFile is much shorter.
  const Bytes lead(300, '.');
  s.write("data.bin", dataFile("", lead, {{"ONE", "--"}, {"TWO", "TAIL"}}));
  s.write("edit.txt", dfile({"one!", "2"}));
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  // one! is a byte longer than ONE and 2 two bytes shorter than TWO; the -- gap and TAIL follow
  // their elements.
  EXPECT_EQ(s.read("new.bin"), dataFile("", lead, {{"one!", "--"}, {"2", "TAIL"}}));
}

TEST(ImportEdits, AppendWritesTheFinalHeaderBehindTheOldContent) {
  Scratch s;
  s.write("data.bin", dataFile("PR", "", kPieces));
  s.write("edit.txt", dfile({"ALPHA", "BETA-X", "G"}));
  s.write("new.bin", "OLD CONTENT");
  // -a keeps the 11 bytes already in new.bin and writes the rebuilt file, header included, behind
  // them.
  auto r = s.dataport({"-a", "-i", "data.bin", "4440", "edit.txt", "new.bin", "-hb", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("new.bin"),
            "OLD CONTENT" + dataFile("PR", "", {{"ALPHA", ""}, {"BETA-X", "gg"}, {"G", "tail"}}));
}

TEST(ImportEdits, CutImportFileEndsTheLastGapAtTheKeptLength) {
  Scratch s;
  const Bytes data = dataFile("", "", {{"AB", "x"}, {"CD", "yz"}});
  // Ten zero bytes follow the last gap yz in the data file.
  s.write("data.bin", data + Bytes(10, '\0'));
  s.write("edit.txt", dfile({"ab", "cde"}));
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin", "-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With -c the output ends at yz and the trailing zeros are left out.
  EXPECT_EQ(s.read("new.bin"), dataFile("", "", {{"ab", "x"}, {"cde", "yz"}}));
}

TEST(ImportEdits, EmptyHeaderAndNoEditedElementWriteNothing) {
  Scratch s;
  // A count of 0 with four bytes behind it gives no record, and the edit file holds no element.
  s.write("data.bin", e2e::le(0, 4) + "rest");
  s.write("edit.txt", "");
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("importing\n"));
  // Nothing to import ends with exit 0, yet no output file is created.
  EXPECT_FALSE(s.exists("new.bin"));
}

// Each refused import ends with its text and exit 1 and writes nothing.
TEST(ImportRefusals, UnpairableEditedElementsAreRefusedBeforeWriting) {
  Scratch s;
  s.write("data.bin", dataFile("", "", kPieces));
  const std::vector<std::string> args = {"-i", "data.bin", "4440", "edit.txt", "new.bin"};

  // Four edits for three records.
  s.write("edit.txt", dfile({"1", "2", "3", "4"}));
  expectRefused(s, args,
                "Error: 4 edited elements, but only 3 header records from the first in range "
                "on\n");
  s.write("edit.txt", dfile({"2", "3"}));
  // ALPHA lies at 28, BETA at 33 and GAMMA! at 39, so -min 35 leaves only GAMMA!'s record in range
  // and -min 1000 leaves none.
  expectRefused(s, with(args, {"-min", "35"}),
                "Error: 2 edited elements, but only 1 header records from the first in range "
                "on\n");
  expectRefused(s, with(args, {"-min", "1000"}),
                "Error: edited elements found, but no header record lies in range\n");
  s.write("edit.txt", "text without any separator");
  expectRefused(s, args, "Error: no edited element found in edit.txt\n");
  // -f reads numbered files, and edit.txt.000 does not exist.
  expectRefused(s, with(args, {"-f"}), "edit.txt.000:input file not found\n");
  s.write("edit.txt", dfile({"1", "2"}));
  // -ind needs all three records edited, and only two edits are given.
  expectRefused(s, with(args, {"-ind"}),
                "Error: -ind needs one edited element for each of the 3 header records from the "
                "first in range on, found 2\n");
}

TEST(ImportRefusals, HeaderPointingPastTheImportFileIsRefused) {
  Scratch s;
  const std::vector<std::string> args = {"-i", "data.bin", "4440", "edit.txt", "new.bin",
                                         "-max", "1000"};
  Bytes data = dataFile("", "", {{"A", ""}});
  // Offset 4 is record 0's position field, right behind the count; the file is the 12-byte header
  // plus A, 13 bytes.
  data.replace(4, 4, e2e::le(500, 4));  // the only element "lies" at 500
  s.write("data.bin", data);
  s.write("edit.txt", dfile({"1"}));
  expectRefused(s, args,
                "Error: element 0 (position 500, 1 bytes) runs past the end of data.bin (13 "
                "bytes)\n");

  data = dataFile("", "", {{"A", ""}, {"B", ""}});
  // Offset 12 is record 1's position; two records make a 20-byte header, plus A and B, 22 bytes.
  data.replace(12, 4, e2e::le(500, 4));  // the second element "lies" at 500
  s.write("data.bin", data);
  s.write("edit.txt", dfile({"1", "2"}));
  expectRefused(s, args,
                "Error: element 1 (position 500, 1 bytes) runs past the end of data.bin (22 "
                "bytes)\n");
}

TEST(ImportRefusals, OutputThatIsAnInputIsRefusedBeforeWriting) {
  Scratch s;
  const Bytes data = dataFile("", "", kPieces);
  const Bytes edits = dfile({"1", "2", "3"});
  const Bytes hfile = rebuild::header4440(28, kPieces);  // data.bin's own header
  s.write("data.bin", data);
  s.write("edit.txt", edits);
  s.write("hdr.bin", hfile);
  // ./data.bin names data.bin by another spelling, -c does not change the refusal, and hdr.bin is
  // refused as the data output because it is the -h input.
  const std::vector<std::vector<std::string>> runs = {
      {"-i", "data.bin", "4440", "edit.txt", "./data.bin"},
      {"-i", "data.bin", "4440", "edit.txt", "edit.txt"},
      {"-i", "data.bin", "4440", "edit.txt", "data.bin", "-c"},
      {"-i", "data.bin", "4440", "edit.txt", "hdr.bin", "-h", "hdr.bin"},
  };
  for (const auto& args : runs) {
    auto r = s.dataport(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, args[4] + ":output file is also an input file\n");
  }
  // Here the header output is data.bin while the data output is new.bin.
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "new.bin", "data.bin", "-h",
                       "hdr.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "data.bin:output file is also an input file\n");
  // No input changed and new.bin was not created, so the refusal comes before any writing.
  EXPECT_EQ(s.read("data.bin"), data);
  EXPECT_EQ(s.read("edit.txt"), edits);
  EXPECT_EQ(s.read("hdr.bin"), hfile);
  EXPECT_FALSE(s.exists("new.bin"));
}

TEST(ImportRefusals, UnwritableOutputEndsWithWriteError) {
  Scratch s;
  s.write("data.bin", dataFile("", "", kPieces));
  s.write("edit.txt", dfile({"1", "2", "3"}));
  // The missing directory makes the write fail, and the message carries the system's error text.
  auto r = s.dataport({"-i", "data.bin", "4440", "edit.txt", "no/such/dir/new.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "no/such/dir/new.bin:error writing file: No such file or directory\n");
}

}  // namespace
