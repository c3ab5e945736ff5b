#include <gtest/gtest.h>

#include <random>

#include "dataport/job.h"
#include "dataport/test_support.h"

namespace dataport {
namespace {

using namespace testsupport;

Bytes rec(std::uint64_t pos, std::uint64_t size) { return le(pos, 4) + le(size, 4); }

class ReadHeader : public ::testing::Test {
 protected:
  WorkDir dir;
  Job job;
};

/// The job's words for a reading: the htype, the data file, the HFILE
/// (nullptr: none) and the limits.
struct Words {
  const char* htype;
  const char* data = "data.bin";
  const char* hfile = nullptr;
  std::int64_t pmax = kNoUpperBound, pmin = 0, hmax = 0, hbase = 0, pbase = 0;
  std::int32_t shift = 0;
  std::uint32_t hcount = 0;
  bool nodups = false;
};

/// A header read in a folder of its own, into a list that held an element
/// before: the file written, the words, and what the reading gives: no
/// failure, the elements, and the trace (whole, a part it holds, or its end).
struct Reading {
  const char* name;
  const char* file;
  Bytes bytes;
  Words words;
  std::vector<Element> want;
  std::string trace;
  enum { kWhole, kHolds, kEnds } check = kHolds;
};

TEST_F(ReadHeader, RecordsReadAsTheirLayoutAndLimitsSay) {
  const Bytes gap = "\xEE\xEE\xEE\xEE";
  const Bytes belowPmin = rec(8, 0) + rec(24, 4) + rec(28, 4) + "AAAABBBB";
  const char* const h = "h.bin";
  const Reading cases[] = {
      // One record at a time, stopping where the data begins.
      {"record by record", "data.bin", rec(16, 4) + rec(20, 4) + "AAAABBBB", {.htype = "440", .pmax = 24},
       {{16, 4, 0}, {20, 4, 1}},
       "reading HFILE: data.bin, hbase 0, pbase 0\n"
       "pbase :0   esize:8  hmax 0 head.csize0\n"
       "hpos set to:0\n"
       "pmax:24\n"
       "Element 0\tEPos 10\tMin 24\tEPos 10\tEPos+pbaase 10\tESize 4\tHpos 0\t\n"
       "Element 1\tEPos 14\tMin 16\tEPos 14\tEPos+pbaase 14\tESize 4\tHpos 8\t\n",
       Reading::kWhole},
      // Positions below pmin do not mark the data.
      {"below pmin", "data.bin", belowPmin, {.htype = "440", .pmax = 32, .pmin = 24},
       {{8, 0, 0}, {24, 4, 1}, {28, 4, 2}}, ""},
      {"without pmin", "data.bin", belowPmin, {.htype = "440", .pmax = 32}, {{8, 0, 0}}, ""},
      // Positions only: sorted, sized from their neighbours; the file ends
      // exactly after a record: one more label, no line end.
      {"positions only", h, le(300, 4) + le(100, 4) + le(200, 4), {.htype = "4", .hfile = h, .pmax = 1000},
       {{100, 100, 1}, {200, 100, 2}, {300, 700, 0}}, "Hpos 8\t\nElement 3\t", Reading::kEnds},
      // Equal positions are kept in record order, unless -nodups.
      {"equal positions", h, le(50, 4) + le(50, 4) + le(10, 4), {.htype = "4", .hfile = h, .pmax = 100},
       {{10, 40, 2}, {50, 0, 0}, {50, 50, 1}}, ""},
      {"equal positions, nodups", h, le(50, 4) + le(50, 4) + le(10, 4),
       {.htype = "4", .hfile = h, .pmax = 100, .nodups = true}, {{10, 40, 2}, {50, 50, 0}}, ""},
      // Sizes only, without a count: to the end of the file or hmax.
      {"sizes only", h, le(10, 4) + le(20, 4) + le(30, 4), {.htype = "040", .hfile = h},
       {{0, 10, 0}, {10, 20, 1}, {30, 30, 2}}, ""},
      {"sizes only, hmax", h, le(10, 4) + le(20, 4) + le(30, 4), {.htype = "040", .hfile = h, .hmax = 8},
       {{0, 10, 0}, {10, 20, 1}}, ""},
      // A skip past the end is no error by itself.
      {"skip past the end", h, le(5, 2), {.htype = "22", .hfile = h, .pmax = 100}, {{5, 95, 0}},
       "Hpos 0\t\nElement 1\t", Reading::kEnds},
      // Group gaps are skipped and count in the stop tests: the reading
      // stops at the data and at hmax, not one record later.
      {"groups in an HFILE", h, rec(100, 5) + gap + rec(200, 6) + gap,
       {.htype = "00404014", .data = h, .hfile = h, .pmax = 24}, {{100, 5, 0}, {200, 6, 1}}, "Hpos 12\t\n"},
      {"groups before the data", h, rec(24, 4) + gap + rec(28, 4) + gap + rec(20, 2),
       {.htype = "00404014", .data = h, .pmax = 32}, {{24, 4, 0}, {28, 4, 1}}, "Hpos 12\t\n"},
      {"groups up to hmax", h, rec(100, 5) + gap + rec(200, 6) + gap + rec(300, 7),
       {.htype = "00404014", .data = h, .hfile = h, .pmax = 32, .hmax = 28}, {{100, 5, 0}, {200, 6, 1}},
       "Hpos 12\t\n"},
      // One block: sizes only place the elements behind the header.
      {"sizes-only block", "data.bin", le(2, 4) + le(10, 4) + le(20, 4) + Bytes(30, 'x'),
       {.htype = "40040", .pmax = 42}, {{12, 10, 0}, {22, 20, 1}},
       "reading HFILE: data.bin, hbase 0, pbase 0\n"
       "pbase :0   esize:4  hmax 0 head.csize4\n"
       "elements 2\n"
       "bufsize 8\n"
       "Element 0\tEPos 0\tEPos+pbase 0\tESize A\tHpos 4\t\n"
       "Element 1\tEPos 0\tEPos+pbase 0\tESize 14\tHpos 4\t\n",
       Reading::kWhole},
      {"block adds pbase and shift", "data.bin", Bytes(3, 'p') + le(1, 4) + rec(0x10, 0x20),
       {.htype = "4440", .hbase = 3, .pbase = 0x100, .shift = 3}, {{0x110, 0x23, 0}},
       "reading HFILE: data.bin, hbase 3, pbase 100\n"
       "pbase :100   esize:8  hmax 0 head.csize4\n"
       "elements 1\n"
       "bufsize 8\n"
       "Element 0\tEPos 10\tEPos+pbase 110\tESize 23\tHpos 7\t\n",
       Reading::kWhole},
      {"count zero", "data.bin", le(0, 4), {.htype = "4440"}, {}, "elements 0\nbufsize 0\n"},
      {"-hc skips the count field unread", "data.bin",
       le(99, 4) + rec(100, 1) + rec(110, 2) + rec(120, 3) + rec(130, 4), {.htype = "4440", .hcount = 3},
       {{100, 1, 0}, {110, 2, 1}, {120, 3, 2}}, "elements 3\nbufsize 24\n"},
      {"a group gap after every complete group", "data.bin",
       le(3, 4) + rec(100, 1) + rec(200, 2) + "GGGG" + rec(300, 3), {.htype = "40404024"},
       {{100, 1, 0}, {200, 2, 1}, {300, 3, 2}}, "bufsize 28\n"},
  };
  for (const Reading& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir here;
    writeFile(c.file, c.bytes);
    const Words& w = c.words;
    Job j;
    j.htype.decodeHtype(w.htype);
    j.iname = w.data;
    if (w.hfile != nullptr) j.hname = w.hfile;
    j.pmax = w.pmax, j.pmin = w.pmin, j.hmax = w.hmax, j.hbase = w.hbase, j.pbase = w.pbase;
    j.shift = w.shift, j.hcount = w.hcount, j.nodups = w.nodups;
    j.elements = {{1, 1, 1}};
    const auto o = capture([&] { j.readHeader(false); });
    EXPECT_EQ(o.failure, "");
    expectElements(j.elements, c.want);
    if (c.check == Reading::kWhole) {
      EXPECT_EQ(o.out, c.trace);
    } else {
      const std::size_t at = o.out.rfind(c.trace);
      const bool ends = at != std::string::npos && at + c.trace.size() == o.out.size();
      EXPECT_TRUE(c.check == Reading::kEnds ? ends : at != std::string::npos) << o.out;
    }
  }
}

TEST_F(ReadHeader, TableEndingItsFileNeedsNoBytesBehindTheLastRecordsLastField) {
  struct Case {
    const char* what;
    const char* htype;
    Bytes file;
    std::uint32_t hcount;
  };
  const Case cases[] = {
      {"skip bytes after each size", "4448", le(2, 4) + rec(100, 1) + "SKIPSKIP" + rec(200, 2), 0},
      {"a group gap after the last pair", "40404024", le(2, 4) + rec(100, 1) + rec(200, 2), 0},
      {"-hc with skip bytes", "4448", "CNT!" + rec(100, 1) + "SKIPSKIP" + rec(200, 2), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("tail.bin", "DATA" + c.file);
    Job j;
    j.htype.decodeHtype(c.htype);
    j.iname = "tail.bin";
    j.hbase = 4;
    j.hcount = c.hcount;
    const auto o = capture([&] { j.readHeader(false); });
    EXPECT_EQ(o.failure, "");
    expectElements(j.elements, {{100, 1, 0}, {200, 2, 1}});

    // One byte less cuts into the last field: that header is short.
    writeFile("tail.bin", "DATA" + c.file.substr(0, c.file.size() - 1));
    Job cut;
    cut.htype.decodeHtype(c.htype);
    cut.iname = "tail.bin";
    cut.hbase = 4;
    cut.hcount = c.hcount;
    EXPECT_EQ(capture([&] { cut.readHeader(false); }).failure,
              "error reading elements(block)\ntail.bin: a header of 2 records of " +
                  std::to_string(cut.htype.esize) + " bytes at offset 4 needs " +
                  std::to_string(4 + c.file.size()) + " bytes; the file has " +
                  std::to_string(3 + c.file.size()) + ". Check -hb, -hc and the htype word.\n");
  }
}

TEST_F(ReadHeader, ImportingFillsHeaderListAndBoundsPmaxByTheImportFile) {
  writeFile("old.bin", rec(16, 4) + rec(20, 4) + "AAAABBBB");
  job.htype.decodeHtype("440");
  job.iname = "edited.txt";
  job.ifile = "old.bin";
  job.elements = {{1, 2, 0}};
  capture([&] { job.readHeader(true); });
  EXPECT_EQ(job.pmax, 24);
  expectElements(job.headerList, {{16, 4, 0}, {20, 4, 1}});
  expectElements(job.elements, {{1, 2, 0}});
}

// ---- headers that cannot be ----

struct Malformed {
  const char* what;
  const char* htype;
  Bytes file;  // written as h.bin unless empty
  std::uint32_t hcount;
  std::int64_t hbase;
  std::string failure;
};

/// The failure of a count of records (8 bytes each) that h.bin cannot hold.
std::string tooFew(const char* records, int hbase, const char* needs, int has) {
  return "error reading elements(block)\nh.bin: a header of " + std::string(records) +
         " records of 8 bytes at offset " + std::to_string(hbase) + " needs " + needs +
         " bytes; the file has " + std::to_string(has) + ". Check -hb, -hc and the htype word.\n";
}

TEST_F(ReadHeader, MalformedHeadersEndWithTheirMessage) {
  const Malformed cases[] = {
      // A count is unsigned: 0xFFFFFFFF records, not -1.
      {"count of 2^32 - 1", "4440", le(0xFFFFFFFF, 4) + rec(1, 1), 0, 0,
       tooFew("4294967295", 0, "34359738364", 12)},
      {"count whose records could never be held", "4440", le(0x7FFFFFFF, 4) + Bytes(96, 'x'), 0,
       0, tooFew("2147483647", 0, "17179869180", 100)},
      {"count a few records beyond the file", "4440", le(20, 4) + Bytes(96, 'x'), 0, 0,
       tooFew("20", 0, "164", 100)},
      {"one record short", "4440", le(2, 4) + rec(1, 1) + "abc", 0, 0, tooFew("2", 0, "20", 15)},
      {"-hc beyond the file", "4440", le(1, 4) + rec(1, 1), 2, 0, tooFew("2", 0, "20", 12)},
      {"hbase behind the file end", "440", rec(1, 1), 1, 9, tooFew("1", 9, "17", 8)},
      {"missing file with count field", "4440", "", 0, 0, "h.bin:input file not found\n"},
      {"short count field", "4440", "\x01\x00", 0, 0, "error reading elements(block)\n"},
      {"missing file with -hc", "440", "", 3, 0, "h.bin:input file not found\n"},
      {"-hc beyond 2^31", "440", rec(1, 1), 0xFFFFFFFF, 0, tooFew("4294967295", 0, "34359738360", 8)},
      {"block before the file start", "440", rec(1, 1), 1, -4, "error reading elements(block)\n"},
      {"missing file one by one", "440", "", 0, 0, "h.bin:input file not found\n"},
      {"records before the file start", "440", rec(1, 1), 0, -4,
       "error cant seek to hpos at hfile file\n"},
      {"records without position or size", "01", rec(1, 1), 0, 0, "error reading htype\n"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("h.bin");
    if (!c.file.empty()) writeFile("h.bin", c.file);
    Job j;
    j.htype.decodeHtype(c.htype);
    j.hname = "h.bin";
    j.hcount = c.hcount;
    j.hbase = c.hbase;
    j.elements = {{7, 7, 7}};
    const auto o = capture([&] { j.readHeader(false); });
    EXPECT_EQ(o.failure, c.failure);
    expectElements(j.elements, {{7, 7, 7}});
    if (c.file.substr(0, 4) == le(0xFFFFFFFF, 4)) {
      EXPECT_NE(o.out.find("elements -1\nbufsize 34359738360\n"), std::string::npos);
    }
  }
}

// Whatever bytes a header holds, the reading ends with a list or a message.
TEST_F(ReadHeader, RandomHeaderBytesNeverCrash) {
  const char* htypes[] = {"440", "4440", "40040", "1", "8", "2418", "40404024", "0404",
                          "11", "4", "040", "88", "1111"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    Bytes bytes(rng() % 64, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng() % 40);
    writeFile("h.bin", bytes);
    Job j;
    j.htype.decodeHtype(htypes[round % std::size(htypes)]);
    j.iname = "h.bin";
    j.pmax = static_cast<std::int64_t>(bytes.size());
    if (round % 3 == 0) j.hname = "h.bin";
    if (round % 5 == 0) j.nodups = true;
    if (round % 7 == 0) j.hmax = static_cast<std::int64_t>(rng() % 40);
    const auto o = capture([&] { j.readHeader(false); });
    if (o.failure.empty()) {
      EXPECT_LE(j.elements.size(), bytes.size() + 1);
    } else {
      EXPECT_EQ(o.failure.back(), '\n');
    }
  }
}

}  // namespace
}  // namespace dataport
