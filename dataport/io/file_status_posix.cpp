/*
 * Answers the status queries through stat, lstat, faccessat, umask, chmod, unlink and open, and
 * turns each failure into the errno value it left. fileStatus, readAccess and permissionBits
 * follow symbolic links, while entryKind, removeEntry and createNew act on the entry itself.
 */
#include "dataport/io/file_status.h"

// POSIX: stat, lstat, unlink and an exclusive create.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dataport::io {

FileStatus fileStatus(const std::string& name) {
  FileStatus s;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    s.error = errno;
    return s;
  }
  s.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  s.size = st.st_size;
  s.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
           : S_ISDIR(st.st_mode) ? FileKind::Directory
                                 : FileKind::Other;
  return s;
}

int readAccess(const std::string& name) {
  return ::faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

FileKind entryKind(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return FileKind::Missing;
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Directory;
  return FileKind::Other;
}

int permissionBits(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

int setCreatedBits(const std::string& name, int bits) {
  // The umask can only be read by setting it, so it is set to 0 and put back on the next line;
  // bits 0666 with a mask of 022 give 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::chmod(name.c_str(), static_cast<mode_t>(bits) & ~mask & 0777) == 0 ? 0 : errno;
}

int removeEntry(const std::string& name) { return ::unlink(name.c_str()) == 0 ? 0 : errno; }

int createNew(const std::string& name) {
  for (;;) {
    // O_EXCL fails with EEXIST on any existing name, a dangling link included, rather than
    // creating the link's target.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    if (errno != EINTR) return errno;
  }
}

}  // namespace dataport::io
