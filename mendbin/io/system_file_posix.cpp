/*
 * Implements the system file calls on POSIX descriptors. Reads, writes, opens and truncation are
 * retried on EINTR. An IoResult carries -1 with errno, and the int calls return 0 or errno. Each
 * opening call first closes what the object had open, and every descriptor is opened
 * close-on-exec.
 */
#include "mendbin/io/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mendbin {
namespace {

// Turns a system call's count into an IoResult, taking errno at once, before another call can
// change it.
IoResult outcome(ssize_t n) {
  if (n < 0) return {-1, errno};
  return {static_cast<std::int64_t>(n), 0};
}

FileFacts factsOf(const struct stat& st) {
  FileFacts f;
  f.exists = true;
  f.regular = S_ISREG(st.st_mode);
  f.directory = S_ISDIR(st.st_mode);
  f.device = static_cast<std::uint64_t>(st.st_dev);
  f.node = static_cast<std::uint64_t>(st.st_ino);
  f.links = static_cast<std::int64_t>(st.st_nlink);
  f.owner = static_cast<std::int64_t>(st.st_uid);
  f.group = static_cast<std::int64_t>(st.st_gid);
  return f;
}

}  // namespace

SystemFile::~SystemFile() { close(); }

int SystemFile::open(const char* path, bool update) {
  close();
  do {
    fd_ = ::open(path, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ < 0 ? errno : 0;
}

// Opened without waiting: a pipe that no one reads fails at once (ENXIO)
// instead of waiting for a reader; the writes then wait as they should.
int SystemFile::openToWrite(const char* path) {
  close();
  do {
    fd_ = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return errno;
  const int flags = ::fcntl(fd_, F_GETFL);
  // Blocking is turned back on so that writes wait, rather than fail with EAGAIN, when the pipe is
  // full. If that fails, the descriptor is closed.
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close();
    return error;
  }
  return 0;
}

int SystemFile::createTemporary(const std::string& beside, std::string& tempPath) {
  close();
  // mkostemp replaces the six X with unique characters and creates the file exclusively, with mode
  // 0600 until fchmod below.
  std::string name = beside + ".mendbin-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  tempPath = name;
  mode_t mode;
  struct stat st;
  // stat follows links, so a linked `beside` gives the bits and owner of its target.
  if (::stat(beside.c_str(), &st) == 0) {
    // 07777 keeps the permission, set-ID and sticky bits and drops the file type.
    mode = st.st_mode & 07777;
    // Before the bits: a change of owner clears the set-user-ID bit. Where
    // the owner cannot be given, the group may still be one of the user's.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
      (void)!::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);  // what it leaves shows in facts()
    }
  } else {
    // umask can only be read by setting it, so it is set to 0 and restored at once. For example, a
    // mask of 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // On failure the new file is closed and unlinked here, although tempPath already holds its name.
  if (::fchmod(fd_, mode) != 0) {
    const int error = errno;
    close();
    ::unlink(tempPath.c_str());
    return error;
  }
  return 0;
}

IoResult SystemFile::read(std::uint8_t* dst, std::int64_t n) {
  ssize_t r;
  do {
    r = ::read(fd_, dst, static_cast<std::size_t>(n));
  } while (r < 0 && errno == EINTR);
  return outcome(r);
}

IoResult SystemFile::readAt(std::int64_t pos, std::uint8_t* dst, std::int64_t n) {
  ssize_t r;
  do {
    // pread leaves the descriptor's position unchanged, so positioned and sequential access can be
    // mixed.
    r = ::pread(fd_, dst, static_cast<std::size_t>(n), static_cast<off_t>(pos));
  } while (r < 0 && errno == EINTR);
  return outcome(r);
}

IoResult SystemFile::writeAt(std::int64_t pos, const std::uint8_t* src, std::int64_t n) {
  ssize_t r;
  do {
    r = ::pwrite(fd_, src, static_cast<std::size_t>(n), static_cast<off_t>(pos));
  } while (r < 0 && errno == EINTR);
  return outcome(r);
}

IoResult SystemFile::write(const std::uint8_t* src, std::int64_t n) {
  ssize_t r;
  do {
    r = ::write(fd_, src, static_cast<std::size_t>(n));
  } while (r < 0 && errno == EINTR);
  return outcome(r);
}

int SystemFile::size(std::int64_t& bytes) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errno;
  bytes = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int SystemFile::resize(std::int64_t bytes) {
  int r;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(bytes));
  } while (r != 0 && errno == EINTR);
  return r != 0 ? errno : 0;
}

int SystemFile::sync() { return ::fsync(fd_) != 0 ? errno : 0; }

int SystemFile::seekTo(std::int64_t pos) {
  return ::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0 ? errno : 0;
}

bool SystemFile::holdsData() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

bool SystemFile::isRegular() const {
  struct stat st;
  return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

FileFacts SystemFile::facts() const {
  struct stat st;
  // A failed fstat gives default facts, with exists false.
  return ::fstat(fd_, &st) == 0 ? factsOf(st) : FileFacts{};
}

int SystemFile::close() {
  if (fd_ < 0) return 0;
  int r = ::close(fd_);
  fd_ = -1;
  // After an interrupted close the descriptor is gone as well.
  return r != 0 && errno != EINTR ? errno : 0;
}

IoResult writeStandardOutput(const std::uint8_t* src, std::int64_t n) {
  ssize_t r;
  do {
    r = ::write(STDOUT_FILENO, src, static_cast<std::size_t>(n));
  } while (r < 0 && errno == EINTR);
  return outcome(r);
}

std::string finalPath(const std::string& path) {
  struct stat st;
  // Only a symbolic link is resolved. realpath returns an absolute path with every link along it
  // resolved, so the folders may differ from `path` as well.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

FileFacts fileFacts(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? factsOf(st) : FileFacts{};
}

bool sameFile(const std::string& a, const std::string& b) {
  const FileFacts fa = fileFacts(a), fb = fileFacts(b);
  // Device and inode together identify a file; equal inode numbers on two devices are two files.
  return fa.exists && fb.exists && fa.device == fb.device && fa.node == fb.node;
}

int freeSpace(const std::string& path, std::int64_t& bytes) {
  const std::size_t slash = path.rfind('/');
  // For example, "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) != 0) return errno;
  // f_bavail counts the blocks free to unprivileged users, in units of f_frsize. The product is
  // clamped to INT64_MAX so that it fits the signed result.
  const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  bytes = static_cast<std::int64_t>(std::min<unsigned long long>(free, INT64_MAX));
  return 0;
}

int replaceFile(const std::string& from, const std::string& to) {
  // rename replaces `to` in one step when both lie on one file system, which lying in the same
  // folder ensures.
  return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) != 0 ? errno : 0; }

// POSIX streams already carry bytes unchanged, so there is nothing to do.
void useBinaryStandardStreams() {}

}  // namespace mendbin
