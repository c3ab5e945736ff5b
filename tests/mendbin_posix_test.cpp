// End-to-end tests of mendbin on what only POSIX systems have: devices and
// pipes (files that forget what is written, refuse it, or cannot be
// positioned; a listing from a pipe), directories that open but cannot be
// read, permissions, and GNU cmp as an independent oracle.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/mendbin_listings.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using mendbin_e2e::expectQuietSuccess;
using mendbin_e2e::listing;

// A directory as the listing or the file, a device that forgets what is
// written (/dev/zero), one that refuses it (/dev/full: a failed flush
// wherever it shows; verified, what was written is taken back, here
// nothing), a pipe that cannot be positioned: each fails the run.
TEST(MendbinDevices, EachFailsTheRunNamingItself) {
  Scratch s;
  s.write("d.txt", listing({"0: 61 41"}));
  s.write("zero.txt", listing({"00000003: 00 01", "00000010: 00 00"}));
  s.write("one.txt", listing({"00000003: 00 01"}));
  s.write("two.txt", listing({"00000003: 00 01", "00000004: 00 01"}));
  s.write("pipe.txt", listing({"0: 00 01"}));
  ASSERT_EQ(::mkdir(s.path("dir").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
  const std::string full = "ERROR: failed flush file : /dev/full : No space left on device\n";
  const std::string undone = full + "ERROR: nothing applied : /dev/full\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } runs[] = {
      {{"dir", "f.bin"}, "ERROR: error reading file: dir : Is a directory\n"},
      {{"d.txt", "dir"}, "ERROR: can't open file : dir : Is a directory\n"},
      {{"zero.txt", "/dev/zero"}, "ERROR: verify fail, data not written : pos 3 (0x3) : file /dev/zero\n"},
      {{"one.txt", "/dev/full", "-n"}, full},
      {{"one.txt", "/dev/full"}, undone},
      {{"two.txt", "/dev/full", "-n"}, full},
      {{"two.txt", "/dev/full"}, undone},
      {{"pipe.txt", "fifo", "-n"}, "ERROR: can't seek in file : fifo : Illegal seek\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args[0] + " " + run.args[1]);
    const e2e::RunResult r = s.mendbin(run.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, run.err);
  }
}

TEST(MendbinCheck, ReadOnlyFileCanBeChecked) {
  Scratch s;
  s.write("d.txt", listing({"1: 62 42"}));
  s.write("f.bin", "abc");
  ASSERT_EQ(chmod(s.path("f.bin").c_str(), 0444), 0);
  if (access(s.path("f.bin").c_str(), W_OK) == 0) GTEST_SKIP() << "running as root";
  e2e::RunResult r = s.mendbin({"d.txt", "f.bin", "-c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ok: 1 entries to apply, 0 already applied\n");
  r = s.mendbin({"d.txt", "f.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: can't open file : f.bin : Permission denied\n");
}

// A listing from a pipe is read once to check it and once more to apply it.
TEST(MendbinWhole, ListingFromAPipe) {
  Scratch s;
  s.write("f.bin", "abcdef");
  ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
  const struct {
    Bytes text;
    int status;
    std::string err;
  } runs[] = {
      {listing({"0: 61 41", "5: 66 46"}), 0, ""},
      {listing({"1: 78 79"}), 1, "ERROR: unknown data, not patching : pos 1 (0x1) : f.bin\n"},
      {listing({"1: 62 42", "oops"}), 1, "ERROR: can't parse listing line 3 : oops\n"},
  };
  for (const auto& run : runs) {
    s.write("d.txt", run.text);
    // The writer waits in the background until mendbin opens the pipe.
    ASSERT_EQ(s.run("/bin/sh", {"-c", "cat d.txt > fifo &"}).status, 0);
    const e2e::RunResult r = s.mendbin({"fifo", "f.bin"});
    EXPECT_EQ(r.status, run.status) << run.text;
    EXPECT_EQ(r.out, "") << run.text;
    EXPECT_EQ(r.err, run.err) << run.text;
    EXPECT_EQ(s.read("f.bin"), "AbcdeF");
  }
}

// The independent oracle: GNU cmp -l lists every differing byte as its
// 1-based position in decimal and both bytes in octal.
std::string findCmp() {
  for (const char* p : {"/usr/bin/cmp", "/bin/cmp"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return {};
}

Bytes fcListingFromCmp(const std::string& cmpOutput) {
  Bytes text = "Comparing files A.BIN and B.BIN\r\n";
  std::istringstream in(cmpOutput);
  unsigned long position = 0;
  unsigned a = 0, b = 0;
  while (in >> std::dec >> position >> std::oct >> a >> b) {
    char line[40];
    std::snprintf(line, sizeof line, "%08lX: %02X %02X\r\n", position - 1, a, b);
    text += line;
  }
  return text;
}

TEST(MendbinRoundTrip, ListingFromCmpTurnsOneFileIntoTheOther) {
  const std::string cmp = findCmp();
  if (cmp.empty()) GTEST_SKIP() << "GNU cmp not found";
  Scratch s;
  std::mt19937 rng(20131213);
  Bytes first(200000, '\0');
  for (char& c : first) c = static_cast<char>(rng());
  Bytes second = first;
  for (int i = 0; i < 30000; ++i) second[rng() % second.size()] = static_cast<char>(rng());
  second.front() = static_cast<char>(~first.front());
  second.back() = static_cast<char>(~first.back());
  s.write("a.bin", first);
  s.write("b.bin", second);
  e2e::RunResult diff = s.run(cmp, {"-l", "a.bin", "b.bin"});
  ASSERT_EQ(diff.status, 1);  // cmp: the files differ
  Bytes fc = fcListingFromCmp(diff.out);
  ASSERT_GT(fc.size(), 25000u * 16);
  s.write("d.txt", fc);

  s.write("f.bin", first);
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin"}));
  EXPECT_TRUE(s.read("f.bin") == second);
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin", "-r"}));
  EXPECT_TRUE(s.read("f.bin") == first);
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin", "-n"}));
  EXPECT_TRUE(s.read("f.bin") == second);
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin", "-n", "-r"}));
  EXPECT_TRUE(s.read("f.bin") == first);
}

}  // namespace

namespace {

// An IPS patch applied through a symbolic link, to files of different
// permission bits: the target of the link is replaced, keeps its bits, and
// the link stays a link. An IPS patch read from a pipe applies too.
TEST(MendbinIpsPosix, ReplacedFileKeepsItsBitsAndItsLink) {
  Scratch s;
  s.write("p.ips", Bytes("PATCH\0\0\x01\0\x01XEOF", 14));
  for (mode_t mode : {0600, 0640, 0755}) {
    s.write("f.bin", "abc");
    ASSERT_EQ(::chmod(s.path("f.bin").c_str(), mode), 0);
    ::unlink(s.path("link").c_str());
    ASSERT_EQ(::symlink("f.bin", s.path("link").c_str()), 0);
    expectQuietSuccess(s.mendbin({"p.ips", "link"}));
    EXPECT_EQ(s.read("f.bin"), "aXc");
    struct stat st;
    ASSERT_EQ(::stat(s.path("f.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    ASSERT_EQ(::lstat(s.path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << mode;
  }
  s.write("f.bin", "abc");
  ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
  // The writer waits in the background until mendbin opens the pipe.
  ASSERT_EQ(s.run("/bin/sh", {"-c", "cat p.ips > fifo &"}).status, 0);
  expectQuietSuccess(s.mendbin({"fifo", "f.bin"}));
  EXPECT_EQ(s.read("f.bin"), "aXc");
}

}  // namespace

namespace {

// A file that cannot simply be replaced by a new one: with a second hard
// link the patched bytes are written back into the file itself (every link
// sees them); another user's file keeps its owner and group.
TEST(MendbinIpsPosix, PatchedFileKeepsItsLinksOwnerAndGroup) {
  Scratch s;
  s.write("old.bin", "abcdef");
  s.write("new.bin", "aXcdefgh");
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.ips"}));
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.bps"}));
  const bool root = ::geteuid() == 0;
  for (const char* patch : {"p.ips", "p.bps"}) {
    SCOPED_TRACE(patch);
    s.write("f.bin", "abcdef");
    ::unlink(s.path("g.bin").c_str());
    ASSERT_EQ(::link(s.path("f.bin").c_str(), s.path("g.bin").c_str()), 0);
    struct stat before, after;
    auto giveAway = [&] {  // to another user, where this one may
      if (root) {
        EXPECT_EQ(::chown(s.path("f.bin").c_str(), 12345, 23456), 0);
      }
      EXPECT_EQ(::chmod(s.path("f.bin").c_str(), 0640), 0);
    };
    giveAway();
    ASSERT_EQ(::stat(s.path("f.bin").c_str(), &before), 0);
    expectQuietSuccess(s.mendbin({patch, "g.bin"}));
    EXPECT_EQ(s.read("f.bin"), "aXcdefgh");
    ASSERT_EQ(::stat(s.path("f.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // With one link the file is replaced: a new file, the same owner.
    ASSERT_EQ(::unlink(s.path("g.bin").c_str()), 0);
    s.write("f.bin", "abcdef");
    giveAway();
    expectQuietSuccess(s.mendbin({patch, "f.bin"}));
    ASSERT_EQ(::stat(s.path("f.bin").c_str(), &after), 0);
    EXPECT_EQ(s.read("f.bin"), "aXcdefgh");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
}

// An OUT of -m that is a device (or a link to one) is written into, never
// replaced; one that leads to OLD or NEW by a link is refused.
TEST(MendbinMakePosix, OutThatIsADeviceIsWrittenInto) {
  Scratch s;
  s.write("old.bin", "abc");
  s.write("new.bin", "aXc");
  ASSERT_EQ(::symlink("/dev/null", s.path("null").c_str()), 0);
  ASSERT_EQ(::symlink("old.bin", s.path("old.link").c_str()), 0);
  ASSERT_EQ(::link(s.path("new.bin").c_str(), s.path("new.hard").c_str()), 0);
  ASSERT_EQ(::mkfifo(s.path("fifo").c_str(), 0600), 0);
  const struct {
    const char* out;
    int status;
    std::string err;
  } kOuts[] = {
      {"null", 0, ""},
      {"/dev/null", 0, ""},
      {"/dev/full", 1, "ERROR: can't write to file : /dev/full : No space left on device\n"},
      {"fifo", 1, "ERROR: can't open file : fifo : No such device or address\n"},  // no reader
      {"old.link", 1, "ERROR: output file is also an input file : old.link\n"},
      {"new.hard", 1, "ERROR: output file is also an input file : new.hard\n"},
  };
  for (const auto& o : kOuts) {
    const e2e::RunResult r = s.mendbin({"-m", "old.bin", "new.bin", o.out});
    EXPECT_EQ(r.status, o.status) << o.out;
    EXPECT_EQ(r.err, o.err) << o.out;
  }
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::lstat(s.path("null").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(s.path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(s.read("old.bin"), "abc");
  EXPECT_EQ(s.read("new.bin"), "aXc");
}

}  // namespace

namespace {

// mendbin under a file size limit of 32 KiB: the write past it fails (as on
// a full disk), after the one before it went through.
e2e::RunResult mendbinUnderSizeLimit(const Scratch& s, const std::vector<std::string>& args) {
  struct rlimit old;
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limited = old;
  limited.rlim_cur = 32 << 10;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a signal
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  e2e::RunResult r = s.mendbin(args);
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, oldHandler);
  return r;
}

// A listing whose write fails half way is taken back, forwards and
// reverted: the file is as before. With -n what was written stays.
TEST(MendbinWhole, FailedWriteLeavesTheFileAsItWas) {
  Scratch s;
  Bytes before(64 << 10, '.');
  Bytes patched = before;
  patched[0x100] = 'A', patched[0x9000] = 'B';
  s.write("d.txt", listing({"00000100: 2E 41", "00009000: 2E 42"}));
  const std::string failed = "ERROR: failed flush file : f.bin : File too large\n";
  const struct {
    Bytes file;
    std::vector<std::string> args;
    std::string err;
    Bytes after;
  } kRuns[] = {
      {before, {"d.txt", "f.bin"}, failed + "ERROR: nothing applied : f.bin\n", before},
      {patched, {"d.txt", "f.bin", "-r"}, failed + "ERROR: nothing applied : f.bin\n", patched},
      {before, {"d.txt", "f.bin", "-n"}, failed, patched.substr(0, 0x8000) + before.substr(0x8000)},
  };
  for (const auto& run : kRuns) {
    s.write("f.bin", run.file);
    const e2e::RunResult r = mendbinUnderSizeLimit(s, run.args);
    EXPECT_EQ(r.status, 1) << run.args.back();
    EXPECT_EQ(r.err, run.err) << run.args.back();
    EXPECT_TRUE(s.read("f.bin") == run.after) << run.args.back();
  }
}

}  // namespace
