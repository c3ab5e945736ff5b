#include "dataport/io/disk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dataport::io {
namespace {

namespace fs = std::filesystem;

class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "disk_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  // What is on disk, bypassing the Disk.
  std::string onDisk(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::int64_t write(Disk::Handle h, const std::string& s, std::int64_t off) {
    return disk_.write(h, reinterpret_cast<const std::uint8_t*>(s.data()),
                       static_cast<std::int64_t>(s.size()), off);
  }
  std::string read(Disk::Handle h, std::int64_t n, std::int64_t off) {
    std::string s(static_cast<std::size_t>(n), '\0');
    std::int64_t r = disk_.read(h, reinterpret_cast<std::uint8_t*>(s.data()), n, off);
    return r < 0 ? "<error>" : s.substr(0, static_cast<std::size_t>(r));
  }
  // One operation: open, write, release.
  bool writeOnce(const std::string& name, OpenMode mode, const std::string& s, std::int64_t off) {
    Disk::Handle h = disk_.open(path(name), mode);
    if (h < 0) return false;
    bool ok = write(h, s, off) == static_cast<std::int64_t>(s.size());
    return disk_.release(h) && ok;
  }
  std::string readOnce(const std::string& name, std::int64_t n, std::int64_t off) {
    Disk::Handle h = disk_.open(path(name), OpenMode::Read);
    if (h < 0) return "<no file>";
    std::string s = read(h, n, off);
    disk_.release(h);
    return s;
  }

  fs::path dir_;
  Disk disk_;
};

TEST(OpenModeText, ParsesTheFourModes) {
  EXPECT_EQ(parseOpenMode("rb"), OpenMode::Read);
  EXPECT_EQ(parseOpenMode("wb"), OpenMode::Write);
  EXPECT_EQ(parseOpenMode("ab"), OpenMode::Append);
  EXPECT_EQ(parseOpenMode("rb+"), OpenMode::Update);
  EXPECT_EQ(parseOpenMode("r+b"), OpenMode::Update);
}

TEST_F(DiskTest, ReadAndUpdateNeedAnExistingFileWriteAndAppendCreateIt) {
  EXPECT_EQ(disk_.open(path("missing"), OpenMode::Read), -1);
  EXPECT_EQ(disk_.open(path("missing"), OpenMode::Update), -1);
  EXPECT_FALSE(fs::exists(path("missing")));
  ASSERT_TRUE(writeOnce("w", OpenMode::Write, "ab", 0));
  ASSERT_TRUE(writeOnce("a", OpenMode::Append, "cd", 0));
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("w"), "ab");
  EXPECT_EQ(onDisk("a"), "cd");
}

TEST_F(DiskTest, DirectoryCannotBeOpenedInAnyMode) {
  fs::create_directory(path("sub"));
  for (OpenMode m : {OpenMode::Read, OpenMode::Write, OpenMode::Append, OpenMode::Update}) {
    EXPECT_EQ(disk_.open(path("sub"), m), -1);
  }
  EXPECT_EQ(disk_.fileSize(path("sub")), -1);
  EXPECT_EQ(disk_.fileSize(path("missing")), -1);
  EXPECT_EQ(disk_.fileSize("/dev/null"), -1);
}

TEST_F(DiskTest, WriteModeEmptiesAtOpenEvenWithBufferedBytes) {
  put("f", "old contents");
  ASSERT_TRUE(writeOnce("f", OpenMode::Append, "-more", 0));
  EXPECT_EQ(disk_.fileSize(path("f")), 17);
  Disk::Handle h = disk_.open(path("f"), OpenMode::Write);
  ASSERT_GE(h, 0);
  EXPECT_EQ(disk_.size(h), 0);
  EXPECT_EQ(onDisk("f"), "");  // emptied at once, not at the end of the run
  EXPECT_TRUE(disk_.release(h));
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("f"), "");  // the discarded buffer did not come back
}

TEST_F(DiskTest, UpdateKeepsContentsAndOverwritesInPlace) {
  put("f", "0123456789");
  ASSERT_TRUE(writeOnce("f", OpenMode::Update, "ab", 3));
  ASSERT_TRUE(writeOnce("f", OpenMode::Update, "Z", 12));  // past the end: gap of zeros
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("f"), std::string("012ab56789\0\0Z", 13));
}

TEST_F(DiskTest, AppendGoesToTheEndWhateverOffsetAndBufferedBytesCount) {
  put("f", "abc");
  Disk::Handle h = disk_.open(path("f"), OpenMode::Append);
  ASSERT_GE(h, 0);
  EXPECT_EQ(write(h, "de", 0), 2);
  EXPECT_EQ(write(h, "fg", 1), 2);
  EXPECT_EQ(disk_.size(h), 7);
  EXPECT_TRUE(disk_.release(h));
  // An update in the middle, then an append: the append still lands at 7.
  ASSERT_TRUE(writeOnce("f", OpenMode::Update, "X", 1));
  ASSERT_TRUE(writeOnce("f", OpenMode::Append, "h", 100));
  EXPECT_EQ(readOnce("f", 100, 0), "aXcdefgh");
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("f"), "aXcdefgh");
}

TEST_F(DiskTest, ReadSeesBufferedWritesAndStopsAtEnd) {
  ASSERT_TRUE(writeOnce("f", OpenMode::Write, "hello world", 0));
  EXPECT_EQ(readOnce("f", 5, 6), "world");
  EXPECT_EQ(readOnce("f", 10, 8), "rld");
  EXPECT_EQ(readOnce("f", 4, 11), "");
  EXPECT_EQ(readOnce("f", 4, 50), "");
  Disk::Handle h = disk_.open(path("f"), OpenMode::Read);
  EXPECT_EQ(disk_.read(h, nullptr, 1, -1), -1);  // negative offsets fail
  EXPECT_EQ(write(h, "x", 0), 0);                 // read handles do not write
  disk_.release(h);
}

TEST_F(DiskTest, SmallForwardReadsAcrossReadAheadBoundariesKeepEveryByte) {
  std::string data(600000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  put("f", data);
  std::string got;
  // Element-sized reads one after another, as the modes read; and small
  // reads mixed with windows of a scan, which go past the read-ahead.
  for (const std::int64_t large : {std::int64_t{1000}, std::int64_t{131072 - 19}}) {
    SCOPED_TRACE(large);
    got.clear();
    for (std::int64_t off = 0, k = 0; off < 600000; ++k) {
      std::string piece = readOnce("f", k % 3 == 2 ? large : 1000, off);
      got += piece;
      off += static_cast<std::int64_t>(piece.size());
      if (piece.empty()) break;
    }
    EXPECT_EQ(got, data);
  }
  EXPECT_EQ(readOnce("f", 10, 599995), data.substr(599995));
  EXPECT_EQ(readOnce("f", 10, 300), data.substr(300, 10));  // backwards
}

TEST_F(DiskTest, ReadAfterWriteSeesNewBytesNotReadAhead) {
  put("f", std::string(1000, 'a'));
  EXPECT_EQ(readOnce("f", 4, 0), "aaaa");
  EXPECT_EQ(readOnce("f", 4, 4), "aaaa");  // forward: the rest is read ahead
  ASSERT_TRUE(writeOnce("f", OpenMode::Update, "XY", 9));
  EXPECT_EQ(readOnce("f", 4, 8), "aXYa");
  ASSERT_TRUE(writeOnce("f", OpenMode::Append, "tail", 0));
  EXPECT_EQ(readOnce("f", 10, 998), "aatail");
  ASSERT_TRUE(writeOnce("f", OpenMode::Write, "new", 0));
  EXPECT_EQ(readOnce("f", 10, 0), "new");
  EXPECT_EQ(readOnce("f", 10, 2), "w");
}

TEST_F(DiskTest, ReadAndWriteHandlesOnOneFileAtOnceStayCoherent) {
  put("f", "0123456789");
  Disk::Handle in = disk_.open(path("f"), OpenMode::Read);
  Disk::Handle out = disk_.open(path("f"), OpenMode::Update);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(read(in, 2, 0), "01");
  EXPECT_EQ(read(in, 2, 2), "23");
  EXPECT_EQ(write(out, "ab", 4), 2);
  EXPECT_EQ(read(in, 4, 3), "3ab6");
  EXPECT_EQ(write(out, "c", 10), 1);
  EXPECT_EQ(read(in, 5, 8), "89c");
  EXPECT_EQ(disk_.size(in), 11);
  EXPECT_TRUE(disk_.release(in));
  EXPECT_TRUE(disk_.release(out));
}

TEST_F(DiskTest, HardLinkNamesShareOneFile) {
  put("a", "0000000000");
  ASSERT_EQ(::link(path("a").c_str(), path("b").c_str()), 0);
  ASSERT_TRUE(writeOnce("a", OpenMode::Update, "xy", 2));
  EXPECT_EQ(readOnce("b", 10, 0), "00xy000000");
  ASSERT_TRUE(writeOnce("b", OpenMode::Append, "tail", 0));
  EXPECT_EQ(disk_.fileSize(path("a")), 14);
  ASSERT_TRUE(writeOnce("a", OpenMode::Append, "!", 0));
  EXPECT_EQ(readOnce("b", 20, 0), "00xy000000tail!");
  // A second spelling of the same name is the same file as well.
  EXPECT_EQ(readOnce("./../" + dir_.filename().string() + "/a", 3, 12), "il!");
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("a"), "00xy000000tail!");
}

TEST_F(DiskTest, ReadOnlyHandleIsUpgradedWhenAWriteModeComes) {
  put("f", "abcdef");
  EXPECT_EQ(readOnce("f", 3, 0), "abc");
  ASSERT_TRUE(writeOnce("f", OpenMode::Update, "XY", 1));
  EXPECT_EQ(readOnce("f", 6, 0), "aXYdef");
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("f"), "aXYdef");
}

TEST_F(DiskTest, NoWritePermissionFailsWriteModesButReadWorks) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  put("ro", "data");
  fs::permissions(path("ro"), fs::perms::owner_read);
  EXPECT_EQ(readOnce("ro", 4, 0), "data");
  EXPECT_EQ(disk_.open(path("ro"), OpenMode::Update), -1);
  EXPECT_EQ(disk_.open(path("ro"), OpenMode::Write), -1);
  EXPECT_EQ(onDisk("ro"), "data");
}

TEST_F(DiskTest, MoreFilesThanTheCacheHoldsAllReachTheDisk) {
  const int kFiles = 150;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      const OpenMode mode = round == 0 ? OpenMode::Write : OpenMode::Append;
      ASSERT_TRUE(writeOnce(std::string("f").append(std::to_string(i)), mode,
                            std::to_string(i) + "/" + std::to_string(round) + ";", 0));
    }
  }
  // Evicted files were written out; files still cached read back the same.
  EXPECT_EQ(onDisk("f0"), "0/0;0/1;0/2;");
  EXPECT_EQ(readOnce("f149", 100, 0), "149/0;149/1;149/2;");
  ASSERT_TRUE(disk_.closeAll(nullptr));
  for (int i = 0; i < kFiles; ++i) {
    std::string s = std::to_string(i);
    ASSERT_EQ(onDisk("f" + s), s + "/0;" + s + "/1;" + s + "/2;");
  }
}

TEST_F(DiskTest, LargeAndSmallWritesMixInOrder) {
  std::string big(700000, 'B');
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  Disk::Handle h = disk_.open(path("f"), OpenMode::Write);
  ASSERT_GE(h, 0);
  std::string expect;
  std::int64_t off = 0;
  for (std::size_t len : {10u, 300000u, 5u, 262144u, 262143u, 1u, 700000u, 7u}) {
    std::string piece = big.substr(0, len);
    ASSERT_EQ(write(h, piece, off), static_cast<std::int64_t>(len));
    off += static_cast<std::int64_t>(len);
    expect += piece;
  }
  EXPECT_EQ(disk_.size(h), off);
  EXPECT_TRUE(disk_.release(h));
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("f"), expect);
}

// A direct copy lands where a read and a write would put it: behind
// buffered bytes, across the write buffer's size, short at the end of the
// source; the same file and a pipe are left to the caller (-1).
TEST_F(DiskTest, CopyPutsBytesWhereAReadAndAWriteWould) {
  std::string src(600000, 's');
  for (std::size_t i = 0; i < src.size(); i += 1009) src[i] = static_cast<char>('a' + i % 26);
  put("src", src);
  struct Case {
    OpenMode mode;
    std::string before;  // written through the Disk first (buffered)
    std::int64_t inOff, outOff, n, copied;
  };
  const Case cases[] = {
      {OpenMode::Append, "head", 7, 0, 10, 10},
      {OpenMode::Append, "", 0, 0, 600000, 600000},
      {OpenMode::Append, "x", 5, 99, 300000, 300000},  // offset ignored
      {OpenMode::Update, "0123456789", 1, 4, 3, 3},     // overwrites inside the buffer
      {OpenMode::Update, "0123", 1, 10, 3, 3},          // leaves a hole
      {OpenMode::Write, "", 599990, 0, 100, 10},        // the source ends
      {OpenMode::Write, "", 600000, 0, 5, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeOnce("out", OpenMode::Write, c.before, 0));
    const Disk::Handle out = disk_.open(path("out"), c.mode);
    const Disk::Handle in = disk_.open(path("src"), OpenMode::Read);
    EXPECT_EQ(disk_.copy(in, c.inOff, out, c.outOff, c.n), c.copied) << c.inOff;
    disk_.release(in);
    EXPECT_TRUE(disk_.release(out));
    std::string expect = c.before;
    const auto at = static_cast<std::size_t>(c.mode == OpenMode::Append ? expect.size() : c.outOff);
    const auto copied = static_cast<std::size_t>(c.copied);
    if (expect.size() < at + copied) expect.resize(at + copied, '\0');
    expect.replace(at, copied, src.substr(static_cast<std::size_t>(c.inOff), copied));
    EXPECT_EQ(readOnce("out", 1 << 20, 0), expect) << c.inOff;
  }
  const Disk::Handle a = disk_.open(path("src"), OpenMode::Read);
  const Disk::Handle b = disk_.open(path("src"), OpenMode::Update);
  EXPECT_EQ(disk_.copy(a, 0, b, 10, 5), -1);
  disk_.release(a);
  disk_.release(b);
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("src"), src);
}

// Copies from a file of some MiB are written from views of it: pieces and
// the bytes written between them land in order, also across the edge of a
// view (4 MiB) and the end of the source.
TEST_F(DiskTest, CopiesFromALargeFileLandInOrder) {
  std::string src(std::size_t{9} << 19, '\0');
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>(i * 7 % 251);
  put("big", src);
  const std::int64_t size = std::ssize(src);
  struct Case {
    std::int64_t inOff, n, copied;
  };
  const Case cases[] = {
      {0, 4096, 4096},         {4096, 4096, 4096},  {(4 << 20) - 100, 200, 200},
      {10, size, size - 10},   {size - 3, 10, 3},   {size, 5, 0},
  };
  std::string expect;
  const Disk::Handle out = disk_.open(path("out"), OpenMode::Append);
  const Disk::Handle in = disk_.open(path("big"), OpenMode::Read);
  for (const Case& c : cases) {
    EXPECT_EQ(disk_.copy(in, c.inOff, out, 0, c.n), c.copied) << c.inOff;
    EXPECT_EQ(write(out, "|", 0), 1);
    expect += src.substr(static_cast<std::size_t>(c.inOff), static_cast<std::size_t>(c.copied)) + "|";
  }
  disk_.release(in);
  disk_.release(out);
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_TRUE(onDisk("out") == expect);
}

// What a copy wrote is what the source held at the copy: a write to the
// source comes after it. A source that another program cuts between two
// large copies through one view ends the second where the source now ends,
// as a read would (never with the zeros of the view's last page), and no
// write fails. Cut inside a page, before it, and before the copy's start.
TEST_F(DiskTest, CopiesFromALargeFileKeepTheSourceBytesOfTheirTime) {
  std::string src(std::size_t{2} << 20, 's');
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>('a' + i % 23);
  constexpr std::int64_t kHalf = 512 * 1024;
  const struct {
    std::int64_t cutTo;  // -1: the source is written to instead
    std::int64_t copied;
  } cases[] = {{-1, kHalf}, {kHalf + 100, 100}, {kHalf + 8192, 8192}, {kHalf - 10, 0}};
  for (const auto& c : cases) {
    put("big", src);
    const Disk::Handle in = disk_.open(path("big"), OpenMode::Update);
    const Disk::Handle out = disk_.open(path("out"), OpenMode::Write);
    EXPECT_EQ(disk_.copy(in, 0, out, 0, kHalf), kHalf);
    if (c.cutTo >= 0) {
      ASSERT_EQ(::truncate(path("big").c_str(), c.cutTo), 0);
      EXPECT_EQ(disk_.copy(in, kHalf, out, kHalf, kHalf), c.copied) << c.cutTo;
    } else {
      EXPECT_EQ(write(in, "XY", 0), 2);
      EXPECT_EQ(disk_.copy(in, kHalf, out, kHalf, kHalf), kHalf);
    }
    disk_.release(in);
    disk_.release(out);
    std::string failed;
    EXPECT_TRUE(disk_.closeAll(&failed)) << failed;
    EXPECT_TRUE(onDisk("out") == src.substr(0, static_cast<std::size_t>(kHalf + c.copied)))
        << c.cutTo;
  }
}

// A gathered copy writes each piece of the source and the tail behind it,
// as one copy and one write each would. When it cannot stand for them (the
// source cut under its views, a piece past the source's end, a source too
// small for views, a write that fails) it leaves the output as it was and
// keeps no failure.
TEST_F(DiskTest, GatheredCopyWritesEveryPieceOrNothing) {
  std::string src(std::size_t{6} << 20, 's');
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>('a' + i % 23);
  constexpr std::int64_t kMiB = 1 << 20;
  const std::string tail = "|";
  const struct {
    const char* name;
    std::int64_t size;   // of the source
    std::int64_t cutTo;  // -1: not cut
    std::vector<Disk::Piece> pieces;
    bool done;
    rlim_t outputLimit = RLIM_INFINITY;
  } cases[] = {
      {"pieces across views", 6 * kMiB, -1, {{5, 3}, {0, 0}, {kMiB, 5 * kMiB}, {2, 4}}, true},
      {"no pieces", 6 * kMiB, -1, {}, true},
      {"cut inside a page", 6 * kMiB, 4 * kMiB + 100, {{0, 10}, {4 * kMiB, 300}}, false},
      {"cut before the views", 6 * kMiB, 10, {{0, 10}, {5 * kMiB, 300}}, false},
      {"piece past the end", 6 * kMiB, -1, {{6 * kMiB - 2, 3}}, false},
      {"small source", kMiB - 1, -1, {{0, 10}}, false},
      {"output cannot grow", 6 * kMiB, -1, {{0, 10}, {kMiB, 4 * kMiB}}, false, 2 * kMiB},
  };
  ::signal(SIGXFSZ, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("big", src.substr(0, static_cast<std::size_t>(c.size)));
    put("out", "before");
    const Disk::Handle in = disk_.open(path("big"), OpenMode::Read);
    const Disk::Handle out = disk_.open(path("out"), OpenMode::Append);
    if (c.cutTo >= 0) {
      ASSERT_EQ(::truncate(path("big").c_str(), c.cutTo), 0);
    }
    const auto* t = reinterpret_cast<const std::uint8_t*>(tail.data());
    struct rlimit saved, limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = std::min(saved.rlim_cur, c.outputLimit);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(disk_.copyPieces(in, out, c.pieces, {t, tail.size()}), c.done);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(disk_.lastError().has_value());
    disk_.release(in);
    disk_.release(out);
    std::string failed;
    EXPECT_TRUE(disk_.closeAll(&failed)) << failed;
    std::string expect = "before";
    for (const Disk::Piece& p : c.pieces) {
      if (!c.done) break;
      expect += src.substr(static_cast<std::size_t>(p.off), static_cast<std::size_t>(p.n)) + tail;
    }
    EXPECT_TRUE(onDisk("out") == expect);
  }
}

TEST_F(DiskTest, ExternalChangeOfSizeIsSeenAtTheNextOpen) {
  ASSERT_TRUE(writeOnce("f", OpenMode::Write, "abc", 0));
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(readOnce("f", 3, 0), "abc");  // cached again, read only
  put("f", "abcdefgh");                   // same file, rewritten by someone else
  EXPECT_EQ(disk_.fileSize(path("f")), 8);
  ASSERT_TRUE(writeOnce("f", OpenMode::Append, "!", 0));
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("f"), "abcdefgh!");
}

TEST_F(DiskTest, WriteToFullDeviceIsShortAndReported) {
  Disk::Handle h = disk_.open("/dev/full", OpenMode::Update);
  ASSERT_GE(h, 0);
  EXPECT_EQ(write(h, "abc", 0), 0);
  EXPECT_FALSE(disk_.release(h));
  std::string failed;
  EXPECT_FALSE(disk_.closeAll(&failed));
  EXPECT_EQ(failed, "/dev/full");
  EXPECT_TRUE(disk_.closeAll(&failed));  // reported once
}

// Each operation's failure is kept with the file and the system's reason,
// until the next open.
TEST_F(DiskTest, LastErrorNamesTheFileAndTheReason) {
  EXPECT_LT(disk_.open(path("missing"), OpenMode::Read), 0);
  ASSERT_TRUE(disk_.lastError().has_value());
  EXPECT_EQ(disk_.lastError()->name, path("missing"));
  EXPECT_FALSE(disk_.lastError()->write);
  EXPECT_EQ(disk_.lastError()->code, ENOENT);
  fs::create_directory(path("d"));
  EXPECT_LT(disk_.open(path("d"), OpenMode::Read), 0);
  EXPECT_EQ(disk_.lastError()->code, EISDIR);
  EXPECT_LT(disk_.open(path("nodir/out"), OpenMode::Write), 0);
  EXPECT_TRUE(disk_.lastError()->write);
  put("f", "abc");
  Disk::Handle h = disk_.open(path("f"), OpenMode::Read);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(disk_.lastError().has_value()) << "an open starts afresh";
  disk_.release(h);
  h = disk_.open("/dev/full", OpenMode::Update);
  ASSERT_GE(h, 0);
  EXPECT_EQ(write(h, "abc", 0), 0);
  disk_.release(h);
  EXPECT_EQ(disk_.lastError()->code, ENOSPC);
  std::vector<IoError> failed;
  EXPECT_FALSE(disk_.closeAll(failed));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].name, "/dev/full");
  EXPECT_EQ(failed[0].code, ENOSPC);
}

// A file that failed twice is named once; the files that did not fail are
// still written out. (The order of several failed files is checked end to
// end, with a file size limit.)
TEST_F(DiskTest, CloseAllNamesAFailedFileOnceAndWritesOutTheOthers) {
  Disk::Handle full = disk_.open("/dev/full", OpenMode::Update);
  ASSERT_GE(full, 0);
  ASSERT_TRUE(writeOnce("first", OpenMode::Write, "x", 0));
  EXPECT_EQ(write(full, "abc", 0), 0);
  EXPECT_EQ(write(full, "abc", 0), 0);
  disk_.release(full);
  std::vector<IoError> failed;
  EXPECT_FALSE(disk_.closeAll(failed));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].name, "/dev/full");
  EXPECT_EQ(onDisk("first"), "x");
  EXPECT_TRUE(disk_.closeAll(failed));
}

TEST_F(DiskTest, ForgetWritesOutAndLetsTheNameBeOpenedAnew) {
  ASSERT_TRUE(writeOnce("f", OpenMode::Write, "old", 0));
  disk_.forget(path("f"));
  EXPECT_EQ(onDisk("f"), "old");
  fs::remove(path("f"));
  ASSERT_TRUE(writeOnce("f", OpenMode::Append, "new", 0));
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(onDisk("f"), "new");
}

// A file opened ahead is read as it is at its first read; a write or a
// forget in between drops it, and only regular files are kept.
TEST_F(DiskTest, FileOpenedAheadIsReadAsItIsAtItsFirstRead) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);  // no writer: must not wait
  fs::create_directory(path("dir"));
  for (const char* name : {"pipe", "dir", "missing"}) {
    EXPECT_FALSE(disk_.openAhead(path(name))) << name;
  }

  struct Case {
    const char* between;  // what happens between openAhead and the read
    const char* expected;
  } cases[] = {{"nothing", "ahead"}, {"write", "new"}, {"replace", "other"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    put("f", "ahead");
    const auto st = disk_.openAhead(path("f"));
    ASSERT_TRUE(st);
    EXPECT_EQ(st->kind, FileKind::Regular);
    EXPECT_EQ(st->size, 5);
    if (std::string(c.between) == "write") {
      ASSERT_TRUE(writeOnce("f", OpenMode::Write, "new", 0));
    }
    if (std::string(c.between) == "replace") {
      put("g", "other");
      fs::rename(path("g"), path("f"));
      disk_.forget(path("f"));
    }
    EXPECT_EQ(readOnce("f", 10, 0), c.expected);
    ASSERT_TRUE(disk_.closeAll(nullptr));
  }
}

TEST_F(DiskTest, FilesPastTheOpenLimitAreNotHeldAheadAndAllRead) {
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Room for 8 ahead besides the descriptors kept free; the hard limit too,
  // or the Disk would raise the soft one.
  const struct rlimit low = {256 + 8, 256 + 8};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto name = [](int i) { return std::string("n").append(std::to_string(i)); };
  int held = 0;
  for (int i = 0; i < 20; ++i) {
    put(name(i), std::to_string(i));
    held += disk_.openAhead(path(name(i))) ? 1 : 0;
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(readOnce(name(i), 4, 0), std::to_string(i));
  EXPECT_TRUE(disk_.closeAll(nullptr));
  ::setrlimit(RLIMIT_NOFILE, &saved);  // back where only a privileged run may raise it
  EXPECT_EQ(held, 8);
}

TEST_F(DiskTest, PipeIsWrittenThroughAtOnce) {
  ASSERT_EQ(::mkfifo(path("p").c_str(), 0600), 0);
  int rd = ::open(path("p").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  Disk::Handle h = disk_.open(path("p"), OpenMode::Write);
  ASSERT_GE(h, 0);
  EXPECT_EQ(write(h, "piped", 0), 5);
  char got[8] = {};
  EXPECT_EQ(::read(rd, got, sizeof got), 5);  // before release: nothing buffered
  EXPECT_EQ(std::string(got), "piped");
  EXPECT_TRUE(disk_.release(h));
  ::close(rd);
  EXPECT_EQ(disk_.fileSize(path("p")), -1);
}

TEST_F(DiskTest, DeferredWriteFailureIsReportedByCloseAll) {
  // A write far beyond the largest file the file system can hold fails
  // when it is written out, as a write to a full disk would.
  ASSERT_TRUE(writeOnce("f", OpenMode::Write, "0123456789", 0));
  Disk::Handle h = disk_.open(path("f"), OpenMode::Update);
  ASSERT_GE(h, 0);
  EXPECT_EQ(write(h, "x", std::int64_t{1} << 62), 1);  // buffered
  EXPECT_TRUE(disk_.release(h));
  std::string failed;
  EXPECT_FALSE(disk_.closeAll(&failed));
  EXPECT_EQ(failed, path("f"));
  EXPECT_EQ(onDisk("f"), "0123456789");
}

// Parts of two files and bytes of the caller's, back to back: all of them
// or nothing, whichever source is cut; a source whose own buffered bytes
// cannot go out gives nothing and is named at the end.
TEST_F(DiskTest, GatheredWriteOfSeveralSourcesWritesEveryPartOrNothing) {
  constexpr std::int64_t kMiB = 1 << 20;
  std::string a(std::size_t{6} << 20, 'a');
  std::string b(std::size_t{2} << 20, 'b');
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>('a' + i % 23);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('A' + i % 19);
  const std::string mine = "<mine>";
  const auto* m = reinterpret_cast<const std::uint8_t*>(mine.data());
  struct Part {
    char file;  // 'a', 'b', or 'm': the caller's bytes
    std::int64_t off, n;
  };
  const struct {
    const char* name;
    std::vector<Part> parts;
    char cut = 0;  // the file cut before the call
    std::int64_t cutTo = 0;
    bool failingBuffer = false;  // a's own buffered bytes cannot go out
    bool done = true;
  } cases[] = {
      {"interleaved across views", {{'a', 5, 3}, {'m', 0, 6}, {'b', 0, 10}, {'a', 5 * kMiB, kMiB},
                                    {'b', kMiB, kMiB}, {'m', 0, 6}, {'a', 0, 0}}},
      {"the same bytes twice", {{'b', 7, 100}, {'b', 7, 100}, {'a', 4 * kMiB, 2 * kMiB}}},
      {"bytes alone", {{'m', 0, 6}, {'m', 0, 0}}},
      {"second source cut", {{'a', 0, 10}, {'b', kMiB, 300}}, 'b', kMiB + 100, false, false},
      {"first source cut", {{'a', 5 * kMiB, 300}, {'b', 0, 10}}, 'a', 10, false, false},
      {"part past the end", {{'a', 0, 10}, {'b', 2 * kMiB - 2, 3}}, 0, 0, false, false},
      {"source with failing buffered bytes", {{'b', 0, 10}, {'a', 0, 10}}, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("a", a);
    put("b", b);
    put("out", "before");
    if (c.failingBuffer) {
      ASSERT_TRUE(writeOnce("a", OpenMode::Update, "x", std::int64_t{1} << 62));
    }
    const Disk::Handle ha = disk_.open(path("a"), OpenMode::Read);
    const Disk::Handle hb = disk_.open(path("b"), OpenMode::Read);
    const Disk::Handle out = disk_.open(path("out"), OpenMode::Append);
    if (c.cut != 0) {
      ASSERT_EQ(::truncate(path(c.cut == 'a' ? "a" : "b").c_str(), c.cutTo), 0);
    }
    std::vector<Disk::Part> parts;
    std::string expect = "before";
    for (const Part& p : c.parts) {
      const std::string& whole = p.file == 'a' ? a : p.file == 'b' ? b : mine;
      parts.push_back({p.file == 'a' ? ha : p.file == 'b' ? hb : -1, p.off, p.n,
                       p.file == 'm' ? m : nullptr});
      expect += whole.substr(static_cast<std::size_t>(p.off), static_cast<std::size_t>(p.n));
    }
    EXPECT_EQ(disk_.copyParts(out, parts), c.done);
    for (const Disk::Handle h : {ha, hb, out}) disk_.release(h);
    std::string failed;
    EXPECT_EQ(disk_.closeAll(&failed), !c.failingBuffer);
    EXPECT_EQ(failed, c.failingBuffer ? path("a") : "");
    EXPECT_TRUE(onDisk("out") == (c.done ? expect : "before"));
  }
}

TEST_F(DiskTest, DeferredFailureIsReportedByTheWriteThatWritesItOut) {
  ASSERT_TRUE(writeOnce("f", OpenMode::Write, "0123456789", 0));
  ASSERT_TRUE(writeOnce("f", OpenMode::Update, "x", std::int64_t{1} << 62));
  // The next write elsewhere writes the failing buffer out first.
  Disk::Handle h = disk_.open(path("f"), OpenMode::Update);
  EXPECT_LT(write(h, "AB", 0), 2);
  EXPECT_FALSE(disk_.release(h));
  std::string failed;
  EXPECT_FALSE(disk_.closeAll(&failed));
}

TEST_F(DiskTest, DeferredFailureWrittenOutByAReadIsReportedByTheNextWriter) {
  ASSERT_TRUE(writeOnce("f", OpenMode::Write, "0123456789", 0));
  ASSERT_TRUE(writeOnce("f", OpenMode::Update, "x", std::int64_t{1} << 62));
  EXPECT_EQ(readOnce("f", 3, 0), "012");
  Disk::Handle h = disk_.open(path("f"), OpenMode::Append);
  EXPECT_EQ(write(h, "AB", 0), 2);
  EXPECT_FALSE(disk_.release(h));  // the earlier failure, not lost
  h = disk_.open(path("f"), OpenMode::Append);
  EXPECT_EQ(write(h, "C", 0), 1);
  EXPECT_TRUE(disk_.release(h));  // reported once to a writer
  std::string failed;
  EXPECT_FALSE(disk_.closeAll(&failed));  // and the run still hears of it
  EXPECT_EQ(failed, path("f"));
  EXPECT_EQ(onDisk("f"), "0123456789ABC");
}

TEST_F(DiskTest, HandlesOutlivingCloseAllFailQuietly) {
  Disk::Handle h = disk_.open(path("f"), OpenMode::Write);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(disk_.closeAll(nullptr));
  EXPECT_EQ(write(h, "x", 0), 0);
  EXPECT_EQ(disk_.read(h, nullptr, 1, 0), -1);
  disk_.release(h);
  EXPECT_FALSE(disk_.release(h));  // already released
  EXPECT_FALSE(disk_.release(12345));
}

}  // namespace
}  // namespace dataport::io
