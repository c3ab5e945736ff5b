/*
 * POSIX implementation of native_file.h, built on plain descriptors. Every blocking system call is
 * retried while it fails with EINTR, and a failure leaves errno for lastError(). read() and
 * write() pass a lambda to moveAll, which calls it with the bytes done so far and the next chunk.
 * writeRuns instead gathers many runs into each pwritev call.
 */
#include "dataport/io/native_file.h"

// POSIX files: descriptors, pread and pwrite, retried after interruptions.

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dataport/io/transfer_loop.h"

namespace dataport::io::native {

namespace {

int fd(File f) { return static_cast<int>(f); }

// O_CLOEXEC keeps the descriptor out of child programs. The mode 0666, reduced by the process
// umask, matters only when O_CREAT makes a new file.
int openRetry(const char* name, int flags) {
  for (;;) {
    int d = ::open(name, flags | O_CLOEXEC, 0666);
    if (d >= 0 || errno != EINTR) return d;
  }
}


}  // namespace

File open(const std::string& name, Access access, bool* readable) {
  if (readable != nullptr) *readable = true;
  int d = -1;
  switch (access) {
    case Access::Read:
      d = openRetry(name.c_str(), O_RDONLY);
      break;
    case Access::ReadNoWait:
      d = openRetry(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
      break;
    case Access::Update:
      d = openRetry(name.c_str(), O_RDWR);
      break;
    case Access::ReadWriteNew:
      d = openRetry(name.c_str(), O_RDWR | O_CREAT);
      // Only EACCES leads to the write-only retry; *readable is set false after that retry.
      if (d < 0 && errno == EACCES) {  // writable but not readable
        d = openRetry(name.c_str(), O_WRONLY | O_CREAT);
        if (readable != nullptr) *readable = false;
      }
      break;
  }
  // Every failure, whatever negative value open returned, comes back as kNoFile.
  return d < 0 ? kNoFile : d;
}

// An interrupted close counts as done (Linux releases the descriptor in any
// case); every other failure is reported.
bool close(File f) {
  if (f == kNoFile) return true;
  return ::close(fd(f)) == 0 || errno == EINTR;
}

std::int64_t read(File f, std::uint8_t* dst, std::int64_t n, std::int64_t off) {
  const Moved m = moveAll(n, [&](std::int64_t done, std::int64_t chunk) -> std::int64_t {
    const auto len = static_cast<std::size_t>(chunk);
    for (;;) {
      // A negative off reads at the descriptor's current position and moves it. Otherwise pread
      // reads at off + done and leaves the position where it was.
      const ssize_t r = off >= 0 ? ::pread(fd(f), dst + done, len, off + done)
                                 : ::read(fd(f), dst + done, len);
      if (r >= 0 || errno != EINTR) return r;
    }
  });
  return m.failed ? -1 : m.bytes;
}

// A write that moves nothing fails rather than spins.
std::int64_t write(File f, const std::uint8_t* src, std::int64_t n, std::int64_t off, int& error) {
  return moveAll(n, [&](std::int64_t done, std::int64_t chunk) -> std::int64_t {
           const auto len = static_cast<std::size_t>(chunk);
           for (;;) {
             const ssize_t w = off >= 0 ? ::pwrite(fd(f), src + done, len, off + done)
                                        : ::write(fd(f), src + done, len);
             if (w > 0) return w;
             if (w < 0 && errno == EINTR) continue;
             // A write that returns 0 is reported as EIO, so the caller always has an error number
             // whenever fewer than n bytes were written.
             error = w == 0 ? EIO : errno;
             return -1;
           }
         }).bytes;
}

// The runs go out IOV_MAX at a time; a short write continues inside the run
// where it stopped. A view of a file that has since become shorter fails
// with EFAULT: the bytes are lost to the run, which reports an I/O error.
std::int64_t writeRuns(File f, const Run* runs, std::size_t count, std::int64_t off, int& error) {
  std::int64_t done = 0;
  std::size_t first = 0;
  std::int64_t skip = 0;  // bytes of runs[first] already written
  iovec iov[IOV_MAX];
  while (first < count) {
    std::size_t n = 0;
    std::int64_t batch = 0;
    // A batch stops at IOV_MAX entries or at kMaxIo bytes. The entry that reaches kMaxIo is
    // trimmed, so batch never exceeds kMaxIo.
    for (std::size_t i = first; i < count && n < IOV_MAX && batch < kMaxIo; ++i, ++n) {
      const std::int64_t from = i == first ? skip : 0;
      const std::int64_t len = std::min(runs[i].size - from, kMaxIo - batch);
      iov[n].iov_base = const_cast<std::uint8_t*>(runs[i].bytes + from);
      iov[n].iov_len = static_cast<std::size_t>(len);
      batch += len;
    }
    const ssize_t w = ::pwritev(fd(f), iov, static_cast<int>(n), off + done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // EFAULT, which comes from a view whose file has shrunk, is reported as EIO like a zero-byte
      // write.
      error = w == 0 || errno == EFAULT ? EIO : errno;
      break;
    }
    done += w;
    std::int64_t left = w;
    // This loop skips the runs that were written whole; the rest of w becomes skip inside the next
    // run. Example: runs of 10 and 20 bytes with skip 0 and w = 15. Run 0 is consumed, leaving
    // left = 5, so first becomes 1 and skip becomes 5.
    while (first < count && left >= runs[first].size - skip) {
      left -= runs[first].size - skip;
      skip = 0;
      ++first;
    }
    skip += left;
  }
  return done;
}

const std::uint8_t* mapView(File f, std::int64_t off, std::int64_t n) {
  // MAP_POPULATE reads the pages in when the view is made, so writeRuns later finds them already
  // in memory.
  void* p = ::mmap(nullptr, static_cast<std::size_t>(n), PROT_READ, MAP_SHARED | MAP_POPULATE,
                   fd(f), static_cast<off_t>(off));
  return p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
}

void unmapView(const std::uint8_t* view, std::int64_t n) {
  ::munmap(const_cast<std::uint8_t*>(view), static_cast<std::size_t>(n));
}

bool seek(File f, std::int64_t off) { return ::lseek(fd(f), off, SEEK_SET) >= 0; }

bool truncate(File f, std::int64_t size) {
  int rc;
  do rc = ::ftruncate(fd(f), static_cast<off_t>(size));
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

std::size_t openFileLimit(std::size_t wanted) {
  struct rlimit r;
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
  // The request is capped at the hard limit. If setrlimit fails, the current soft limit still
  // bounds the result.
  const rlim_t target = std::min<rlim_t>(r.rlim_max, static_cast<rlim_t>(wanted));
  if (r.rlim_cur < target) {
    struct rlimit raised = r;
    raised.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r.rlim_cur = target;
  }
  // The answer never exceeds wanted, even when the soft limit is already higher.
  return static_cast<std::size_t>(std::min<rlim_t>(r.rlim_cur, static_cast<rlim_t>(wanted)));
}

bool status(File f, FileStatus* st) {
  struct stat s;
  if (::fstat(fd(f), &s) != 0) return false;
  // Anything that is neither a regular file nor a directory, such as a pipe or a device, is
  // reported as Other.
  st->kind = S_ISREG(s.st_mode)   ? FileKind::Regular
             : S_ISDIR(s.st_mode) ? FileKind::Directory
                                  : FileKind::Other;
  st->size = static_cast<std::int64_t>(s.st_size);
  st->id = {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
  st->error = 0;
  return true;
}

int lastError() { return errno; }

}  // namespace dataport::io::native
