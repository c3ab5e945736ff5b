/*
 * Tests copyElement, which copies a range of in.bin to the end of out.bin and may convert it
 * through a table, trim trailing fill bytes (kinds 16 and 32), pad to one block (kind 1) or to the
 * next block multiple (kind 2), and print trace lines. The fixture's copy() makes one call under a
 * Trace and keeps the failure text, the trace, and out.bin read back after job.finishFiles(). The
 * copy opens out.bin with "ab", so each call appends. Tests that check a second copy on its own
 * remove out.bin first. prepareElement and plannedLength are checked against the copy for hex-key
 * tables.
 */
#include "dataport/copy/copy_element.h"

#include <filesystem>
#include <string>

#include "dataport/job.h"
#include "dataport/table/hex_table.h"
#include "dataport/table/tbs_table.h"
#include "dataport/test_support.h"

namespace dataport {
namespace {

using namespace testsupport;
using std::string_literals::operator""s;

class CopyElementTest : public ::testing::Test {
 protected:
  // Copies `size` bytes of in.bin at inOff to the end of out.bin; keeps the
  // trace and the output file's bytes.
  std::int64_t copy(std::int64_t inOff, std::int64_t size, std::uint32_t kind,
                    std::uint32_t block, bool convert = false) {
    Trace t;
    // -99 is never a length the copy returns, so a call that threw is seen as -99, as in the case
    // of an element longer than its block.
    std::int64_t r = -99;
    error = failureOf([&] {
      r = copyElement(job, "in.bin", "out.bin", inOff, 0, size, "ab", convert, 0, written, kind,
                      block, fill);
    });
    job.finishFiles();
    trace = t.text();
    // out stays empty (nullopt) when the copy never created out.bin, which tells "nothing written"
    // apart from an empty file.
    out = readFile("out.bin");
    return r;
  }
  std::int64_t copyAll(const std::string& input, std::uint32_t kind, std::uint32_t block) {
    // Only in.bin is rewritten; out.bin keeps what earlier calls appended, so two copyAll calls in
    // a row give both copies one after the other.
    writeFile("in.bin", input);
    return copy(0, static_cast<std::int64_t>(input.size()), kind, block);
  }
  void useTable(const std::string& text) {
    // With tblname set and convert true, copyElement goes through the TBS table parsed here from
    // "key=value\r\n" lines.
    job.tblname = "t.tbl";
    ASSERT_TRUE(table::tbsTable().parseTable(std::vector<std::uint8_t>(text.begin(), text.end())));
  }

  WorkDir dir;
  Job job;
  std::uint8_t fill = 0;
  // Passed by reference: with a table the copy sets it to the bytes it wrote, and without one it
  // keeps the caller's value.
  std::int64_t written = 0;
  std::string trace, error;
  std::optional<std::string> out;
};

TEST_F(CopyElementTest, TrimKeepsDataUpToLastNonFillByte) {
  // One chunk is read at pos 0; the last non-fill byte is at i 2, so the new size is 2 + 1 = 3.
  EXPECT_EQ(copyAll("ABC\0\0\0\0\0"s, 16, 0), 3);
  EXPECT_EQ(out, "ABC");
  EXPECT_EQ(trace,
            "16 block 0 blockadd 0\nold size 8\npos 0\nbuf[i] 0  buf[i-1] 0\ni 2\nnew size 3\n");
}

TEST_F(CopyElementTest, TrimKind32KeepsUpToBlockFillBytes) {
  // Kind 32 keeps up to `block` fill bytes after the data: 3 + 2 = 5. With block 10 it keeps all
  // 8, because the element has only 8 bytes.
  EXPECT_EQ(copyAll("ABC\0\0\0\0\0"s, 32, 2), 5);
  EXPECT_EQ(out, "ABC\0\0"s);
  // Removed so the next copy's output is not appended to this one.
  std::filesystem::remove("out.bin");
  EXPECT_EQ(copyAll("ABC\0\0\0\0\0"s, 32, 10), 8);
  EXPECT_EQ(out, "ABC\0\0\0\0\0"s);
}

TEST_F(CopyElementTest, AllFillElementWritesNothingUnlessKind32KeepsFill) {
  const std::string zeros(8, '\0');
  // Every byte is fill, so i ends at -1, nothing is written and out.bin is not created. Kind 32
  // with block 0 keeps no fill either.
  EXPECT_EQ(copyAll(zeros, 16, 0), 0);
  EXPECT_FALSE(out.has_value());
  EXPECT_NE(trace.find("i -1\nnew size 8\n"), std::string::npos) << trace;
  EXPECT_EQ(copyAll(zeros, 32, 0), 0);
  EXPECT_FALSE(out.has_value());
  EXPECT_EQ(copyAll("", 16, 0), 0);
  EXPECT_FALSE(out.has_value());
  // Kind 32 with block 2 still writes two fill bytes for an element with no data.
  EXPECT_EQ(copyAll(zeros, 32, 2), 2);
  EXPECT_EQ(out, "\0\0"s);
}

TEST_F(CopyElementTest, AllFillElementWithTableZeroesWritten) {
  useTable("a=b\r\n");
  // Preset to a nonzero value to show that converting an all-fill element sets it back to 0.
  written = 55;
  writeFile("in.bin", std::string(8, '\0'));
  EXPECT_EQ(copy(0, 8, 16, 0, true), 0);
  EXPECT_EQ(written, 0);
}

TEST_F(CopyElementTest, TrimReadsChunksBackwardsFromElementEnd) {
  // The element starts at 7 and holds one data byte at its offset 10; the
  // bytes around it are data too, so reading outside it would be noticed.
  const std::int64_t size = 2 * 256000 + 100;
  std::string element(size, '\0');
  element[10] = 'X';
  // The element starts at offset 7, so each chunk is read at 7 + pos. The non-fill P and Z bytes
  // around the element would end the search early if a read went outside it.
  writeFile("in.bin", "PPPPPPP" + element + "Z");
  EXPECT_EQ(copy(7, size, 16, 0), 11);
  EXPECT_EQ(out, "\0\0\0\0\0\0\0\0\0\0X"s);
  EXPECT_NE(trace.find("old size 512100\npos 256100\nbuf[i] 0  buf[i-1] 0\ni -1\n"
                       "pos 100\nbuf[i] 0  buf[i-1] 0\ni -1\n"
                       "pos 0\nbuf[i] 0  buf[i-1] 0\ni 10\nnew size 11\n"),
            std::string::npos)
      << trace;
}

TEST_F(CopyElementTest, TraceShowsBytesSignedAndZeroBeforeASingleByte) {
  // 0xFF is traced as a signed byte, -1. A one-byte chunk has no byte before its last, so the
  // trace prints 0 for it.
  EXPECT_EQ(copyAll("\xFF", 16, 0), 1);
  EXPECT_NE(trace.find("buf[i] -1  buf[i-1] 0\ni 0\n"), std::string::npos) << trace;
  std::filesystem::remove("out.bin");
  // Both bytes show as signed: 0x7F as 127 and 0x80 as -128.
  EXPECT_EQ(copyAll("\x80\x7F", 16, 0), 2);
  EXPECT_NE(trace.find("buf[i] 127  buf[i-1] -128\n"), std::string::npos) << trace;
}

TEST_F(CopyElementTest, Kind1PadsElementToExactBlock) {
  fill = 'F';
  // Kind 1 pads 10 bytes up to exactly 16, adding 16 - 10 = 6 fill bytes.
  EXPECT_EQ(copyAll("0123456789", 1, 16), 16);
  EXPECT_EQ(out, "0123456789FFFFFF");
  EXPECT_EQ(trace,
            "1 block 16 blockadd 0\n"
            "block 16 size 10 (block - size%block)6res block 16 res size 10 block-size 6\n"
            "res block 16 res written 0 writenReal 0\n");
}

TEST_F(CopyElementTest, Kind1ElementLongerThanBlockIsWrittenThenFails) {
  // All 20 bytes are written before the check. The unsigned difference 16 - 20 wraps to
  // 4294967292, and the failure comes before any "res written" line.
  EXPECT_EQ(copyAll(std::string(20, 'x'), 1, 16), -99);
  EXPECT_EQ(error, "Error: block is bigger than max(exact) block size\n");
  EXPECT_EQ(out, std::string(20, 'x'));
  EXPECT_NE(trace.find("res size 20 block-size 4294967292\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("res written"), std::string::npos) << trace;
}

TEST_F(CopyElementTest, Kind2PadsToNextMultipleOfBlock) {
  fill = '.';
  // 20 % 16 = 4 leaves 16 - 4 = 12 fill bytes, giving 32.
  EXPECT_EQ(copyAll(std::string(20, 'x'), 2, 16), 32);
  EXPECT_EQ(out, std::string(20, 'x') + std::string(12, '.'));
  EXPECT_NE(trace.find("block 16 size 20 (block - size%block)12res block 32 res size 20 "
                       "block-size 12\n"),
            std::string::npos)
      << trace;
  std::filesystem::remove("out.bin");
  // A size that is already a multiple gets no padding.
  EXPECT_EQ(copyAll(std::string(32, 'x'), 2, 16), 32);
  EXPECT_EQ(out, std::string(32, 'x'));
  std::filesystem::remove("out.bin");
  // Unlike the all-fill trim cases, the empty kind-2 copy leaves an empty out.bin rather than
  // none.
  EXPECT_EQ(copyAll("", 2, 16), 0);
  EXPECT_EQ(out, "");
}

TEST_F(CopyElementTest, BlockZeroPadsNothing) {
  // With block 0 neither kind pads, and the trace has only its first line; both 10-byte copies are
  // appended to out.bin.
  EXPECT_EQ(copyAll("0123456789", 1, 0), 10);
  EXPECT_EQ(copyAll("0123456789", 2, 0), 10);
  EXPECT_EQ(out, "01234567890123456789");
  EXPECT_EQ(trace, "2 block 0 blockadd 0\n");
}

TEST_F(CopyElementTest, TableLengthsCountOutputBytes) {
  useTable("A=AB\r\n");
  writeFile("in.bin", "AAAAxxxxxx");
  // Each A becomes AB, so 4 A bytes give 8, plus 6 x bytes: 14 written.
  EXPECT_EQ(copy(0, 10, 0, 0, true), 14);
  EXPECT_EQ(written, 14);
  EXPECT_EQ(out, "ABABABABxxxxxx");
  std::filesystem::remove("out.bin");
  // Padding 14 up to 16 counts in written: the trace shows 14 before padding and 16 after.
  EXPECT_EQ(copy(0, 10, 2, 16, true), 16);
  EXPECT_EQ(written, 16);
  EXPECT_NE(trace.find("res block 16 res written 14 writenReal 16\n"), std::string::npos)
      << trace;
}

TEST_F(CopyElementTest, BlockaddComesBeforePadding) {
  // The 3 blockadd bytes are added as fill bytes first: 13 + 3 = 16 leaves nothing to pad to the
  // block.
  job.blockadd = 3;
  fill = '-';
  EXPECT_EQ(copyAll(std::string(13, 'x'), 2, 16), 16);
  EXPECT_EQ(out, std::string(13, 'x') + "---");
  EXPECT_NE(trace.find("block-size 0\n"), std::string::npos) << trace;
}

TEST_F(CopyElementTest, WithoutTableWrittenKeepsCallersValue) {
  // With no table, written stays 77. The 3 bytes plus blockadd 2 make 5, which kind 1 pads to 8.
  written = 77;
  job.blockadd = 2;
  EXPECT_EQ(copyAll("abc", 1, 8), 8);
  EXPECT_EQ(written, 77);
  EXPECT_NE(trace.find("res written 77 writenReal 77\n"), std::string::npos) << trace;
}

TEST_F(CopyElementTest, ShortCopyPrintsDiagnosticLinesAndFails) {
  writeFile("in.bin", "abcd");
  written = 5;
  // The input holds 4 of the 10 bytes asked for. The copy prints the position, written and file
  // lines, then fails.
  copy(0, 10, 0, 0);
  EXPECT_EQ(error, "in.bin: ended after 4 bytes, 10 were expected\nError: coping data\n");
  EXPECT_EQ(trace,
            "0 block 0 blockadd 0\n"
            "ipos 0, opos 0 ,writen real 5\n"
            "iname in.bin, oname out.bin,copied 4  ,copy size 10 ,tbstable no\n");
}

TEST_F(CopyElementTest, DiagnosticLineSaysYesWhenConverting) {
  useTable("a=b\r\n");
  writeFile("in.bin", "abcd");
  // Reading from offset 2 leaves only 2 of the 4 bytes.
  copy(2, 10, 0, 0, true);
  EXPECT_EQ(error, "in.bin: ended after 2 bytes, 10 were expected\nError: coping data\n");
  EXPECT_NE(trace.find("ipos 2, opos 0 ,writen real "), std::string::npos) << trace;
  EXPECT_NE(trace.find(",copy size 10 ,tbstable yes\n"), std::string::npos) << trace;
}

TEST_F(CopyElementTest, NegativeSizeOrMissingInputFails) {
  writeFile("in.bin", "abcd");
  // Kind 0 rejects a negative size as a copy error, while kind 16 goes through the backward
  // search, which has its own error text.
  copy(0, -5, 0, 0);
  EXPECT_EQ(error, "Error: coping data\n");
  copy(0, -5, 16, 0);
  EXPECT_EQ(error, "Error: reading from end of file\n");
  std::filesystem::remove("in.bin");
  // A missing input gives only the described text, with no file reason in front, and no output is
  // made.
  copy(0, 4, 32, 0);
  EXPECT_EQ(error, "Error: reading from end of file\n");
  EXPECT_FALSE(out.has_value());
}

// A read that fails names its file before the described text; a missing
// input keeps the described text alone (above).
TEST_F(CopyElementTest, UnreadableInputIsNamedBeforeTheDescribedText) {
  // A directory cannot be read as a file, so its reason comes before the error text in both copy
  // modes and when trimming.
  std::filesystem::create_directory("in.bin");
  for (const bool convert : {false, true}) {
    if (convert) useTable("a=b\r\n");
    copy(0, 4, 0, 0, convert);
    EXPECT_EQ(error, "in.bin:cannot read file: Is a directory\nError: coping data\n");
  }
  copy(0, 4, 16, 0);
  EXPECT_EQ(error, "in.bin:cannot read file: Is a directory\nError: reading from end of file\n");
}

TEST_F(CopyElementTest, EmptyElementWhoseOutputCannotBeOpenedFails) {
  writeFile("in.bin", "abcd");
  for (const bool convert : {false, true}) {
    if (convert) useTable("a=b\r\n");
    const auto o = capture([&] {
      // Even a zero-size element opens its output, so a missing directory fails the copy after the
      // trace's first line.
      copyElement(job, "in.bin", "nodir/out.bin", 0, 0, 0, "wb", convert, 0, written, 0, 0, fill);
    });
    EXPECT_EQ(o.failure,
              "nodir/out.bin:error writing file: No such file or directory\nError: coping data\n")
        << "convert " << convert;
    EXPECT_EQ(o.out, "0 block 0 blockadd 0\n");
  }
  // With a folder to go to, the empty element gets its empty output.
  written = 9;
  // An empty converted element still creates an empty out.bin and sets written to 0.
  EXPECT_EQ(copy(0, 0, 0, 0, true), 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(out, "");
  EXPECT_EQ(written, 0);
}

TEST_F(CopyElementTest, ElementBeyond4GiBIsCopiedFromItsPlace) {
  // 5 GiB + 4 lies past any 32-bit offset. Finding DATA there shows the offset reaches the read
  // whole.
  const std::int64_t at = (std::int64_t{5} << 30) + 4;
  {
    std::ofstream f("in.bin", std::ios::binary);
    f.seekp(at);
    f.write("DATA\0\0", 6);
  }
  EXPECT_EQ(copy(at, 6, 16, 0), 4);
  EXPECT_EQ(out, "DATA");
  EXPECT_NE(trace.find("old size 6\npos 0\n"), std::string::npos) << trace;
}

// A hex-key text converted ahead is planned at the length the copy writes,
// and its converted bytes stay kept until the copy takes them: it is
// converted once.
TEST_F(CopyElementTest, PlannedLengthOfAPreparedTextIsWhatTheCopyWrites) {
  // One row per way the copy can shape its output. kept is how many bytes of the text the table
  // converts, and the error text is expected from both the plan and the copy.
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t kind, block, add;
    std::int64_t kept;  // the text's bytes that are converted
    std::string error;  // of the plan and of the copy
  };
  const Case cases[] = {
      {"no block", "XCX", 0, 0, 0, 3, ""},
      {"exact block", "XC", 1, 8, 0, 2, ""},
      {"next multiple", "XCX", 2, 4, 0, 3, ""},
      {"blockadd before padding", "XC", 2, 4, 3, 2, ""},
      {"trimmed of its fill", "XC\0\0"s, 16, 0, 0, 2, ""},
      {"longer than its exact block", "XCX", 1, 4, 0, 3,
       "Error: block is bigger than max(exact) block size\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Trace quiet;
    // A new table for each case, so no prepared conversion is left over from an earlier case.
    job.hextable = std::make_unique<table::HexTable>();
    const std::string table = "4142=X\n43=C\n";
    std::string problem;
    ASSERT_TRUE(job.hextable->parse("t.hex", {reinterpret_cast<const std::uint8_t*>(table.data()),
                                              table.size()}, problem));
    job.tblname = "t.hex";
    job.blockadd = c.add;
    writeFile("in.bin", c.text);
    std::filesystem::remove("out.bin");
    const auto size = static_cast<std::int64_t>(c.text.size());
    prepareElement(job, "in.bin", 0, size, 1, 0, c.kind, c.block, fill);
    std::int64_t planned = -1;
    EXPECT_EQ(failureOf([&] { planned = plannedLength(job, "in.bin", 0, size, c.kind, c.block, fill); }),
              c.error);
    // After planning, the prepared conversion is still held. After the copy (below) it is gone, so
    // it was used up by that copy.
    EXPECT_TRUE(job.hextable->preparedLength("in.bin", 0, c.kept, 1).has_value());
    std::int64_t copied = -1;
    EXPECT_EQ(failureOf([&] {
                copied = copyElement(job, "in.bin", "out.bin", 0, 0, size, "ab", true, 1, written,
                                     c.kind, c.block, fill);
              }),
              c.error);
    EXPECT_FALSE(job.hextable->preparedLength("in.bin", 0, c.kept, 1).has_value());
    if (c.error.empty()) {
      // The lengths are only compared when both calls succeed, because after a failure neither
      // call returns a length.
      EXPECT_EQ(planned, copied);
    }
    job.finishFiles();
  }
}

}  // namespace
}  // namespace dataport
