#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "dataport/io/console.h"
#include "dataport/job.h"
#include "dataport/test_support.h"

namespace dataport {
namespace {

using namespace testsupport;

const Bytes kSep = "\r\n******xEnDx******\r\n";
constexpr std::int64_t kWindow = 1048576;
constexpr std::int64_t kQuietWindow = 131072;  // of a scan without its trace

/// A random separator longer than the window.
const Bytes& longSeparator() {
  static const Bytes sep = [] {
    std::mt19937 rng(7);
    Bytes s(kWindow + 10, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 251);
    return s;
  }();
  return sep;
}

/// A DFile d.txt scanned (none there when `bytes` is nullopt) by a job
/// with the HFILE h.bin and what `set` adds: no failure, the elements, and
/// the trace (whole, or a part it holds; "": not checked).
struct Scan {
  const char* name;
  std::optional<Bytes> bytes;
  void (*set)(Job&);
  std::vector<Element> want;
  std::string trace = "";
  bool whole = false;
};

TEST(ScanDFile, ElementsAreTheBytesBetweenSeparators) {
  const Bytes two = "AAA" + kSep + "BB" + kSep;
  const std::int64_t big = 3 * kWindow + 5;
  const auto none = [](Job&) {};
  const Scan cases[] = {
      {"separators are left out of sizes and positions", two, [](Job& j) { j.htype.decodeHtype("4440"); },
       {{0, 3, 0}, {3, 2, 1}},
       "reading dfile d.txt\n"
       "reading data from dfile\n"
       "a 0 Epos: 0\n"
       "b 3 Epos: 0\n"
       "a 3 Epos: 3\n"
       "b 2 Epos: 3\n"
       "hbase0uheader size 20pbase0\n",
       true},
      {"a separator in the data counts in sizes", two, [](Job& j) { j.sepindata = true; },
       {{0, 24, 0}, {24, 23, 1}}},
      {"bytes after the last separator form no element", "AAA" + kSep + "BB", none, {{0, 3, 0}}},
      {"a missing file gives no element", std::nullopt, none, {}},
      // The separator's first 20 bytes end the first window, its last byte
      // begins the next read.
      {"separator across the window's end", Bytes(kWindow - 20, 'a') + kSep + "BB" + kSep, none,
       {{0, kWindow - 20, 0}, {kWindow - 20, 2, 1}}, "reading data from dfile\nreading data from dfile\n"},
      {"short separator cut after its first byte", Bytes(kWindow - 1, 'a') + "XYccXY",
       [](Job& j) {
         j.sep = {'X', 'Y'};
         j.seplen = 2;
       },
       {{0, kWindow - 1, 0}, {kWindow - 1, 2, 1}}},
      {"separator across the quiet window's end", Bytes(kQuietWindow - 7, 'q') + kSep + "BB" + kSep,
       none, {{0, kQuietWindow - 7, 0}, {kQuietWindow - 7, 2, 1}}},
      // The second read keeps 19 bytes of the first window and ends at
      // 2 * kQuietWindow - 19, inside the second separator.
      {"separator across the second quiet window's end",
       "A" + kSep + Bytes(2 * kQuietWindow - 50, 'q') + kSep + kSep, none,
       {{0, 1, 0}, {1, 2 * kQuietWindow - 50, 1}, {2 * kQuietWindow - 49, 0, 2}}},
      {"elements longer than the window", "x" + kSep + Bytes(big, 'b') + kSep + "C" + kSep, none,
       {{0, 1, 0}, {1, big, 1}, {1 + big, 1, 2}}},
      {"separator longer than the window", "AB" + longSeparator() + "C" + longSeparator(),
       [](Job& j) {
         j.sep.assign(longSeparator().begin(), longSeparator().end());
         j.seplen = static_cast<std::uint32_t>(longSeparator().size());
       },
       {{0, 2, 0}, {2, 1, 1}}},
      {"seplen 0: the whole file is one element", "AAA" + kSep + "BB", [](Job& j) { j.seplen = 0; },
       {{0, 26, 0}}},
      {"seplen 0, empty file", "", [](Job& j) { j.seplen = 0; }, {}},
      // Join places the elements behind hbase and the header, without pbase.
      {"join", two,
       [](Job& j) {
         j.hname.reset();
         j.mode = kJoin;
         j.htype.decodeHtype("4440");
         j.hbase = 5;
         j.pbase = 7;
       },
       {{25, 3, 0}, {28, 2, 1}}, "hbase5uheader size 20pbase7\n"},
      // Import places them behind the whole old header: records 2 and 3
      // were left out ("-rd"), the header still has five.
      {"import", two,
       [](Job& j) {
         j.hname.reset();
         j.mode = kImport;
         j.ifile = "old.bin";
         j.htype.decodeHtype("4440");
         j.hbase = 2;
         j.headerList = {{100, 1, 0}, {200, 1, 1}, {300, 1, 4}};
       },
       {{46, 3, 0}, {49, 2, 1}}},
      {"DFile split keeps positions from zero", two,
       [](Job& j) {
         j.hname.reset();
         j.mode = kSplitDFile;
         j.htype.decodeHtype("4440");
       },
       {{0, 3, 0}, {3, 2, 1}}},
  };
  for (const Scan& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    if (c.bytes) writeFile("d.txt", *c.bytes);
    Job j;
    j.iname = "d.txt";
    j.hname = "h.bin";
    c.set(j);
    const auto o = capture([&] { j.scanDFile(); });
    EXPECT_EQ(o.failure, "");
    expectElements(j.elements, c.want);
    if (c.whole) {
      EXPECT_EQ(o.out, c.trace);
    } else {
      EXPECT_NE(o.out.find(c.trace), std::string::npos) << o.out;
    }
    // Without the trace the scan reads smaller windows: the same elements.
    const io::Hush hush;
    Job quiet;
    quiet.iname = "d.txt";
    quiet.hname = "h.bin";
    c.set(quiet);
    const auto q = capture([&] { quiet.scanDFile(); });
    EXPECT_EQ(q.failure, "");
    EXPECT_EQ(q.out, "");
    expectElements(quiet.elements, c.want);
  }
}

class ScanNumbered : public ::testing::Test {
 protected:
  ScanNumbered() {
    job.iname = "el";
    writeFile("el.000", "AAA");
    writeFile("el.001", "");
    writeFile("el.003", "DDDD");
  }
  WorkDir dir;
  Job job;
};

TEST_F(ScanNumbered, AMissingNumberEndsTheList) {
  job.hname = "h.bin";
  job.htype.decodeHtype("4440");
  capture([&] { job.scanNumberedFiles(); });
  expectElements(job.elements, {{0, 3, 0}, {3, 0, 1}});
}

TEST_F(ScanNumbered, PositionsFollowHbaseAndTheHeader) {
  job.htype.decodeHtype("4440");
  job.hbase = 1;
  job.pbase = 9;
  capture([&] { job.scanNumberedFiles(); });
  expectElements(job.elements, {{21, 3, 0}, {24, 0, 1}});
}

TEST_F(ScanNumbered, ImportCountsTheOldHeadersRecords) {
  job.htype.decodeHtype("440");
  job.ifile = "old.bin";
  job.headerList = {{100, 1, 0}, {200, 1, 1}, {300, 1, 2}};
  capture([&] { job.scanNumberedFiles(); });
  expectElements(job.elements, {{24, 3, 0}, {27, 0, 1}});
}

// Split reads the data file's header, import the old file's (the elements
// are the edited file's), join and DFile split scan the DFile, DFile join
// the numbered files.
TEST(LoadElements, EachModeFillsItsLists) {
  WorkDir dir;
  writeFile("old.bin", le(8, 4) + le(3, 4) + "abc");
  writeFile("d.txt", "XYZW" + kSep);
  writeFile("d.txt.000", "Q");
  const struct {
    const char* name;
    void (*set)(Job&);
    std::vector<Element> elements, headerList;
  } cases[] = {
      {"split", [](Job& j) { j.iname = "old.bin", j.pmax = 11; }, {{8, 3, 0}}, {}},
      {"import", [](Job& j) { j.mode = kImport, j.iname = "d.txt", j.ifile = "old.bin"; }, {{8, 4, 0}},
       {{8, 3, 0}}},
      {"join", [](Job& j) { j.mode = kJoin, j.perfile = true, j.iname = "d.txt"; }, {{8, 1, 0}}, {}},
      {"DFile join", [](Job& j) { j.mode = kJoinDFile, j.hname = "h.bin", j.iname = "d.txt"; }, {{0, 1, 0}},
       {}},
      {"DFile split", [](Job& j) { j.mode = kSplitDFile, j.iname = "d.txt"; }, {{0, 4, 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Job j;
    j.htype.decodeHtype("440");
    c.set(j);
    capture([&] { j.loadElements(); });
    expectElements(j.elements, c.elements);
    expectElements(j.headerList, c.headerList);
  }
}

}  // namespace
}  // namespace dataport
