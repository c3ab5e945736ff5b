#include "dataport/io/native_file.h"

// POSIX files: descriptors, pread and pwrite, retried after interruptions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dataport/io/transfer_loop.h"

namespace dataport::io::native {

namespace {

int fd(File f) { return static_cast<int>(f); }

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
    case Access::Update:
      d = openRetry(name.c_str(), O_RDWR);
      break;
    case Access::ReadWriteNew:
      d = openRetry(name.c_str(), O_RDWR | O_CREAT);
      if (d < 0 && errno == EACCES) {  // writable but not readable
        d = openRetry(name.c_str(), O_WRONLY | O_CREAT);
        if (readable != nullptr) *readable = false;
      }
      break;
  }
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
             error = w == 0 ? EIO : errno;
             return -1;
           }
         }).bytes;
}

bool seek(File f, std::int64_t off) { return ::lseek(fd(f), off, SEEK_SET) >= 0; }

bool truncate(File f) {
  int rc;
  do rc = ::ftruncate(fd(f), 0);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool status(File f, FileStatus* st) {
  struct stat s;
  if (::fstat(fd(f), &s) != 0) return false;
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
