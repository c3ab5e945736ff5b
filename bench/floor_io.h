#pragma once
// What the floor programs share: the least file work a split or an import
// must do, written with the system's calls and nothing else. A Window maps
// a stretch of an input (its pages taken in at once); a Gather collects runs
// of bytes (in a window, or anywhere that lasts) and writes them out with
// as few calls as the system allows: the bytes of an input are copied once,
// from its pages to the output's. The data file has a 4440 header at its start: a 32-bit
// count, then a 32-bit position and size per record, little-endian.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace floor_io {

/// Ends the program with status 1 and "WHAT: REASON" (the system's reason
/// when errno is set).
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "%s%s%s\n", what.c_str(), errno != 0 ? ": " : "",
               errno != 0 ? std::strerror(errno) : "");
  std::exit(1);
}

inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline void putLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

/// An open file and its size.
struct File {
  int fd = -1;
  std::int64_t size = 0;
};

inline File openRead(const char* name) {
  File f;
  f.fd = ::open(name, O_RDONLY);
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) fail(name);
  f.size = st.st_size;
  return f;
}

inline int openWrite(const char* name) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail(name);
  return fd;
}

/// Reads exactly n bytes at off, or ends the program.
inline void readExactly(const File& f, std::uint8_t* dst, std::int64_t n, std::int64_t off) {
  while (n > 0) {
    const ssize_t r = ::pread(f.fd, dst, static_cast<std::size_t>(n), off);
    if (r <= 0) fail("read");
    dst += r;
    n -= r;
    off += r;
  }
}

/// Runs of bytes waiting to be written to one file, back to back.
class Gather {
 public:
  explicit Gather(int fd) : fd_(fd) { runs_.reserve(kMaxRuns); }
  ~Gather() { flush(); }
  /// REQUIRES: the bytes stay as they are until the next flush().
  void add(const std::uint8_t* p, std::int64_t n) {
    if (n <= 0) return;
    if (!runs_.empty() && static_cast<const std::uint8_t*>(runs_.back().iov_base) +
                                  runs_.back().iov_len == p) {
      runs_.back().iov_len += static_cast<std::size_t>(n);
      return;
    }
    if (runs_.size() == kMaxRuns) flush();
    runs_.push_back({const_cast<std::uint8_t*>(p), static_cast<std::size_t>(n)});
  }
  void flush() {
    iovec* at = runs_.data();
    std::size_t left = runs_.size();
    while (left > 0) {
      ssize_t w = ::writev(fd_, at, static_cast<int>(left));
      if (w <= 0) fail("write");
      while (left > 0 && static_cast<std::size_t>(w) >= at->iov_len) {
        w -= static_cast<ssize_t>(at->iov_len);
        ++at;
        --left;
      }
      if (left > 0) {
        at->iov_base = static_cast<std::uint8_t*>(at->iov_base) + w;
        at->iov_len -= static_cast<std::size_t>(w);
      }
    }
    runs_.clear();
  }

 private:
  static constexpr std::size_t kMaxRuns = IOV_MAX;
  int fd_;
  std::vector<iovec> runs_;
};

/// A mapped stretch of a file. Moving the window ends what the last one
/// gave: the Gather that holds runs of it is written out first.
class Window {
 public:
  /// Bytes mapped at a time (the mapping is what the program keeps in memory).
  static constexpr std::int64_t kSize = std::int64_t{4} << 20;

  Window(const File& f, Gather* user) : file_(f), user_(user) {}
  ~Window() { unmap(); }

  /// Bytes at off, at most n of them and at least one (off inside the
  /// file), or at least `least` when the file has them there. Returns their
  /// address and sets n to how many there are.
  const std::uint8_t* at(std::int64_t off, std::int64_t& n, std::int64_t least = 1) {
    const std::int64_t end = start_ + len_;
    if (off < start_ || off >= end || (end - off < least && end < file_.size)) move(off);
    n = std::min(n, start_ + len_ - off);
    return base_ + (off - start_);
  }

 private:
  void move(std::int64_t off) {
    if (user_ != nullptr) user_->flush();
    unmap();
    const std::int64_t page = ::sysconf(_SC_PAGESIZE);
    start_ = off / page * page;
    len_ = std::min(kSize, file_.size - start_);
    if (len_ <= 0) fail("read past the end");
    void* p = ::mmap(nullptr, static_cast<std::size_t>(len_), PROT_READ,
                     MAP_SHARED | MAP_POPULATE, file_.fd, start_);
    if (p == MAP_FAILED) fail("map");
    base_ = static_cast<const std::uint8_t*>(p);
  }
  void unmap() {
    if (base_ != nullptr) ::munmap(const_cast<std::uint8_t*>(base_), len_);
    base_ = nullptr;
  }

  const File& file_;
  Gather* user_;
  const std::uint8_t* base_ = nullptr;
  std::int64_t start_ = 0;
  std::int64_t len_ = 0;
};

/// Sends n bytes of the window's file at off to the gather, window by window.
inline void send(Window& w, Gather& g, std::int64_t off, std::int64_t n) {
  while (n > 0) {
    std::int64_t got = n;
    const std::uint8_t* p = w.at(off, got);
    g.add(p, got);
    off += got;
    n -= got;
  }
}

/// One header record: where its element lies and which record it is.
struct Record {
  std::uint32_t pos = 0;
  std::uint32_t size = 0;
  std::uint32_t index = 0;
};

/// The records of the 4440 header at the start of `f` (`bytes` gets the
/// header's bytes), in the order of their positions (ties: record order).
inline std::vector<Record> readHeader(const File& f, std::vector<std::uint8_t>& bytes) {
  std::uint8_t count[4];
  if (f.size < 4) fail("no header");
  readExactly(f, count, 4, 0);
  const std::int64_t n = le32(count);
  if (4 + 8 * n > f.size) fail("header past the end");
  bytes.resize(static_cast<std::size_t>(4 + 8 * n));
  readExactly(f, bytes.data(), std::ssize(bytes), 0);
  std::vector<Record> records(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) {
    const std::uint8_t* r = bytes.data() + 4 + 8 * k;
    records[static_cast<std::size_t>(k)] = {le32(r), le32(r + 4), static_cast<std::uint32_t>(k)};
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.pos < b.pos; });
  return records;
}

/// The DFile separator.
inline constexpr std::uint8_t kSeparator[] = "\r\n******xEnDx******\r\n";
inline constexpr std::int64_t kSepLen = sizeof kSeparator - 1;

/// The first separator in [p, p + n), or nullptr: a scan for its first byte,
/// the rest compared where that byte is.
inline const std::uint8_t* findSeparator(const std::uint8_t* p, std::int64_t n) {
  const std::uint8_t* const last = p + n - kSepLen;
  while (p <= last) {
    p = static_cast<const std::uint8_t*>(
        std::memchr(p, kSeparator[0], static_cast<std::size_t>(last - p) + 1));
    if (p == nullptr || std::memcmp(p + 1, kSeparator + 1, kSepLen - 1) == 0) return p;
    ++p;
  }
  return nullptr;
}

}  // namespace floor_io
