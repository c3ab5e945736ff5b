// The converting copy between files, and loading a table from a file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dataport/io/file_helpers.h"
#include "dataport/table/tbs_table.h"

namespace dataport::table {
namespace {

namespace fs = std::filesystem;

// Turns a test string into the byte vector that parseTable and convertBlock take, byte for byte,
// so embedded NUL, CR and high bytes survive.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

class ConvertRange : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test's name, so tests running at the same time
    // in other processes or under other names never share files.
    dir_ = fs::temp_directory_path() /
           ("tbl_range_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that stopped before TearDown, so each test starts
    // with an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    disk_.closeAll(nullptr);  // no file may stay open where it is removed (Windows)
    fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  // Closes every file disk_ still holds before reading, so the read sees all that convertRange
  // wrote; the names of files that failed to close go into the failure message.
  std::string get(const std::string& name) {
    std::string failed;
    EXPECT_TRUE(disk_.closeAll(&failed)) << failed;
    std::ifstream f(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  void table(const std::string& text) {
    // The parser's skip messages go to standard error; capturing them keeps them out of the test
    // log. A failing ASSERT here leaves only this helper, not the test.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(table_.parseTable(bytes(text)));
    testing::internal::GetCapturedStderr();
  }
  // The reference result: one convertBlock call with `final` true over the whole input, which must
  // consume every byte.
  std::string whole(int direction, const std::string& in) const {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(table_.convertBlock(direction, bytes(in), true, out),
              static_cast<std::int64_t>(in.size()));
    return {out.begin(), out.end()};
  }
  std::int64_t run(const std::string& in, const std::string& out, std::int64_t inOff,
                   std::int64_t outOff, std::int64_t count, const char* mode, int direction) {
    // No unmatched counter is passed here; written_ receives the bytes that reached the output.
    return table_.convertRange(disk_, path(in), path(out), inOff, outOff, count, mode, direction,
                               written_);
  }

  fs::path dir_;
  io::Disk disk_;
  TbsTable table_;
  // Starts at -1 so a test notices when convertRange never set it.
  std::int64_t written_ = -1;
};

constexpr std::int64_t kBlock = io::kWorkArea;  // 262144

// Bytes that start no key pass unchanged and are counted, whichever path
// of the converter takes them and however the input is cut into blocks; a
// key that maps a byte to itself is a match.
TEST_F(ConvertRange, BytesWithoutEntryAreCounted) {
  table("A=<a>\r\nq=q\r\nW=\x81\x40\r\n");
  const std::string text = "<a>x<q\x81\x40\x81y";
  // With pad kBlock-2 the key <a> occupies offsets kBlock-2 to kBlock, across the kBlock boundary;
  // the pad of q bytes converts to itself through q=q.
  for (std::int64_t pad : {std::int64_t{0}, kBlock - 2}) {
    const std::string in = std::string(static_cast<std::size_t>(pad), 'q') + text;
    put("in", in);
    std::int64_t unmatched = 0;
    const auto n = static_cast<std::int64_t>(in.size());
    ASSERT_EQ(table_.convertRange(disk_, path("in"), path("out"), 0, 0, n, "wb", 1, written_,
                                  &unmatched),
              n);
    // Direction 1 uses the right sides as keys: <a> becomes A, x and < pass, q stays q, the two
    // bytes 81 40 become W, the lone 81 and y pass.
    EXPECT_EQ(get("out"), std::string(static_cast<std::size_t>(pad), 'q') + "Ax<qW\x81y");
    EXPECT_EQ(unmatched, 1) << "the lone \\x81 (x, < and y are plain text); pad " << pad;
  }
}

// Where the first byte that counts as without an entry lies: behind keys
// that cover other bytes, not inside a key, and held back where a longer
// key could still follow.
TEST_F(ConvertRange, FirstByteWithoutEntryIsFoundWhereTheConversionPassesIt) {
  table("A=<a>\r\n\x81\x40=W\r\n\x01\x02=<12>\r\n");
  const struct {
    std::string in;
    bool final;
    std::int64_t found, consumed;
  } cases[] = {
      {"<a>xy\x81<a>\x01", true, 5, 5},
      {"W<12>\x7F", true, 5, 5},
      {"plain text\r\n\t", true, -1, 13},
      {"ab<1", false, -1, 2},
      {"ab<1", true, -1, 4},
      {"a\x02<1", false, 1, 1},
      {"", true, -1, 0},
  };
  for (const auto& c : cases) {
    std::int64_t consumed = -9;
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.in.data());
    EXPECT_EQ(table_.firstNoEntry(1, std::span(p, c.in.size()), c.final, consumed), c.found) << c.in;
    EXPECT_EQ(consumed, c.consumed) << c.in;
  }
}

TEST_F(ConvertRange, KeyStraddlingTheBlockBoundaryIsFound) {
  table("ABC=<abc>\r\nB=b");
  // Each start puts ABC across a multiple of kBlock (after 2, after 1, and after 1 byte of the
  // second block), so the longest key must still win over B.
  for (std::int64_t start : {kBlock - 2, kBlock - 1, 2 * kBlock - 1}) {
    std::string in(static_cast<std::size_t>(start), '.');
    in += "ABC...";
    put("in", in);
    const auto n = static_cast<std::int64_t>(in.size());
    ASSERT_EQ(run("in", "out", 0, 0, n, "wb", 0), n);
    const std::string want = std::string(static_cast<std::size_t>(start), '.') + "<abc>...";
    EXPECT_EQ(get("out"), want) << start;
    EXPECT_EQ(written_, static_cast<std::int64_t>(want.size()));
  }
}

TEST_F(ConvertRange, HeldBackBytesAtTheEndAreConvertedAsTheEnd) {
  table("B=1\r\nBBB=2");
  // The trailing BB could begin BBB, so it is held back until the input ends, then converted as
  // the end: each B becomes 1.
  std::string in(static_cast<std::size_t>(kBlock), 'x');
  in += "BB";
  put("in", in);
  ASSERT_EQ(run("in", "out", 0, 0, static_cast<std::int64_t>(in.size()), "wb", 0),
            static_cast<std::int64_t>(in.size()));
  EXPECT_EQ(get("out"), std::string(static_cast<std::size_t>(kBlock), 'x') + "11");
}

TEST_F(ConvertRange, StreamedResultEqualsWholeConversionBothDirections) {
  // Escapes put a NUL and a CR LF into values, and b= has an empty value, so right to left that
  // entry has an empty key that must never match.
  table("ab=\\x00\r\nabc=XYZW\r\nb=\r\nca=c\r\ncc=\\x0D\\x0A\r\nbcab=Q");
  std::mt19937 rng(9);
  std::string in(static_cast<std::size_t>(3 * kBlock + 12345), '\0');
  for (char& c : in) c = "abcXQ\r\n"[rng() % 7];
  put("in", in);
  for (int direction = 0; direction < 2; ++direction) {
    // Starting at offset 777 and stopping 1223 bytes before the end makes the range start and end
    // off the block boundaries.
    const std::string part = in.substr(777, in.size() - 2000);
    const auto n = static_cast<std::int64_t>(part.size());
    ASSERT_EQ(run("in", "out", 777, 0, n, "wb", direction), n);
    const std::string want = whole(direction, part);
    EXPECT_TRUE(get("out") == want) << "direction " << direction;
    EXPECT_EQ(written_, static_cast<std::int64_t>(want.size()));
  }
}

TEST_F(ConvertRange, OutputModesAndOffsets) {
  table("a=XY");
  put("in", "--aba--");
  put("out", "0123456789");
  // The input bytes aba at offset 2 become XYbXY (5 bytes), written over offsets 3 to 7 of the
  // existing 10-byte file, which rb+ neither truncates nor extends.
  ASSERT_EQ(run("in", "out", 2, 3, 3, "rb+", 0), 3);
  EXPECT_EQ(get("out"), "012XYbXY89");
  ASSERT_EQ(run("in", "out", 2, 1, 2, "ab", 0), 2);  // append: the offset is ignored
  EXPECT_EQ(get("out"), "012XYbXY89XYb");
  // wb truncates: only the converted first byte remains.
  ASSERT_EQ(run("in", "out", 0, 0, 1, "wb", 0), 1);
  EXPECT_EQ(get("out"), "-");
  EXPECT_EQ(written_, 1);
}

TEST_F(ConvertRange, ZeroCountStillOpensTheOutput) {
  table("a=b");
  put("in", "aaa");
  put("out", "old");
  // Even with nothing to copy, opening with wb empties the old output.
  EXPECT_EQ(run("in", "out", 0, 0, 0, "wb", 0), 0);
  EXPECT_EQ(written_, 0);
  EXPECT_EQ(get("out"), "");
}

TEST_F(ConvertRange, AllDeletedElementSucceedsWithNothingWritten) {
  // An empty right side deletes every A, so all 4 input bytes are taken while nothing is written.
  table("A=");
  put("in", "AAAA");
  EXPECT_EQ(run("in", "out", 0, 0, 4, "wb", 0), 4);
  EXPECT_EQ(written_, 0);
  EXPECT_EQ(get("out"), "");
}

TEST_F(ConvertRange, MissingFilesGiveZero) {
  table("a=b");
  EXPECT_EQ(run("nothere", "out", 0, 0, 3, "wb", 0), 0);
  EXPECT_EQ(written_, 0);
  put("in", "aaa");
  // rb+ does not create a file, so the missing output cannot be opened.
  EXPECT_EQ(run("in", "nothere", 0, 0, 3, "rb+", 0), 0);
  EXPECT_EQ(written_, 0);
  EXPECT_EQ(run("in", "out", -1, 0, 3, "wb", 0), 0);
}

TEST_F(ConvertRange, ShortInputGivesFewerThanCount) {
  table("a=bb");
  put("in", "aaaa");
  // From offset 1 only 3 of the 10 requested bytes exist; each a becomes bb.
  EXPECT_EQ(run("in", "out", 1, 0, 10, "wb", 0), 3);
  EXPECT_EQ(get("out"), "bbbbbb");
  EXPECT_EQ(written_, 6);
}

TEST_F(ConvertRange, FailedWriteGivesFewerThanCount) {
  // Writes to /dev/full fail, so the copy must stop short and report fewer bytes than asked.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  table("a=bb");
  put("in", std::string(1000, 'a'));
  const std::int64_t got =
      table_.convertRange(disk_, path("in"), "/dev/full", 0, 0, 1000, "wb", 0, written_);
  EXPECT_LT(got, 1000);
  EXPECT_LT(written_, 2000);
}

TEST_F(ConvertRange, LoadTableFromFile) {
  // The skip message prints 1 as one entry was accepted before that line.
  put("t.tbl", "A=a\r\n=skip\r\nBB=b");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(table_.loadTable(disk_, path("t.tbl")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Line 1 :must not start with assign string, skipping this line\n");
  EXPECT_EQ(table_.entryCount(), 2);
  EXPECT_EQ(whole(1, "ab"), "ABB");
}

TEST_F(ConvertRange, LoadTableOfMissingFileFailsEmpty) {
  // A table is parsed first, so the check shows the failed load empties a table that held an
  // entry.
  table("A=a");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(table_.loadTable(disk_, path("none.tbl")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "File " + path("none.tbl") + " dont exist\n");
  EXPECT_FALSE(table_.loaded());
  EXPECT_EQ(table_.entryCount(), 0);
}

}  // namespace
}  // namespace dataport::table
