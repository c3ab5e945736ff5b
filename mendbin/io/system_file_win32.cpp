#include "mendbin/io/system_file.h"

// Windows: the C runtime's descriptors, opened by wide name in binary mode,
// so that errors are errno values with the runtime's texts, as on POSIX.
// Positioned reads and writes seek first; mendbin has one thread.

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/wide_text.h"

namespace mendbin {
namespace {

/// Largest transfer handed to one runtime call.
constexpr std::int64_t kMaxIo = 1 << 30;

unsigned int chunk(std::int64_t n) { return static_cast<unsigned int>(std::min(n, kMaxIo)); }

IoResult outcome(int n) {
  if (n < 0) return {-1, errno};
  return {static_cast<std::int64_t>(n), 0};
}

// The facts of an open handle; a device (NUL, CON) is neither regular nor
// a directory and has no identity.
FileFacts factsOfHandle(HANDLE h) {
  FileFacts f;
  if (h == INVALID_HANDLE_VALUE) return f;
  f.exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)) return f;
  f.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  f.regular = !f.directory;
  f.device = info.dwVolumeSerialNumber;
  f.node = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  f.links = static_cast<std::int64_t>(info.nNumberOfLinks);
  return f;
}

int errnoOfLastError() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

}  // namespace

SystemFile::~SystemFile() { close(); }

int SystemFile::open(const char* path, bool update) {
  close();
  fd_ = ::_wopen(tools::widen(path).c_str(), (update ? _O_RDWR : _O_RDONLY) | _O_BINARY | _O_NOINHERIT);
  return fd_ < 0 ? errno : 0;
}

int SystemFile::openToWrite(const char* path) {
  close();
  fd_ = ::_wopen(tools::widen(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  return fd_ < 0 ? errno : 0;
}

// The runtime has no mkstemp for wide names: a name from the clock, the
// process and a counter, created only when it does not exist yet. A new
// file can be written; the read-only attribute of `beside` is not carried
// over, as a file being replaced was opened for writing first.
int SystemFile::createTemporary(const std::string& beside, std::string& tempPath) {
  close();
  const unsigned seed = static_cast<unsigned>(::GetTickCount()) * 2654435761u ^
                        static_cast<unsigned>(::GetCurrentProcessId());
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".mendbin-%06X", (seed + attempt * 7919u) & 0xFFFFFFu);
    const std::string name = beside + suffix;
    fd_ = ::_wopen(tools::widen(name).c_str(),
                   _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd_ >= 0) {
      tempPath = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

IoResult SystemFile::read(std::uint8_t* dst, std::int64_t n) {
  return outcome(::_read(fd_, dst, chunk(n)));
}

IoResult SystemFile::readAt(std::int64_t pos, std::uint8_t* dst, std::int64_t n) {
  if (::_lseeki64(fd_, pos, SEEK_SET) < 0) return {-1, errno};
  return outcome(::_read(fd_, dst, chunk(n)));
}

IoResult SystemFile::writeAt(std::int64_t pos, const std::uint8_t* src, std::int64_t n) {
  if (::_lseeki64(fd_, pos, SEEK_SET) < 0) return {-1, errno};
  return outcome(::_write(fd_, src, chunk(n)));
}

IoResult SystemFile::write(const std::uint8_t* src, std::int64_t n) {
  return outcome(::_write(fd_, src, chunk(n)));
}

int SystemFile::size(std::int64_t& bytes) const {
  struct _stat64 st;
  if (::_fstat64(fd_, &st) != 0) return errno;
  bytes = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int SystemFile::resize(std::int64_t bytes) { return ::_chsize_s(fd_, bytes); }

int SystemFile::sync() { return ::_commit(fd_) != 0 ? errno : 0; }

int SystemFile::seekTo(std::int64_t pos) { return ::_lseeki64(fd_, pos, SEEK_SET) < 0 ? errno : 0; }

bool SystemFile::holdsData() const {
  struct _stat64 st;
  if (::_fstat64(fd_, &st) != 0) return false;
  return (st.st_mode & _S_IFMT) == _S_IFREG;
}

bool SystemFile::isRegular() const { return holdsData(); }

FileFacts SystemFile::facts() const {
  return factsOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)));
}

int SystemFile::close() {
  if (fd_ < 0) return 0;
  int r = ::_close(fd_);
  fd_ = -1;
  return r != 0 ? errno : 0;
}

IoResult writeStandardOutput(const std::uint8_t* src, std::int64_t n) {
  return outcome(::_write(1, src, chunk(n)));
}

std::string finalPath(const std::string& path) { return path; }

FileFacts fileFacts(const std::string& path) {
  HANDLE h = ::CreateFileW(tools::widen(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FileFacts f = factsOfHandle(h);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  return f;
}

bool sameFile(const std::string& a, const std::string& b) {
  const FileFacts fa = fileFacts(a), fb = fileFacts(b);
  if (!fa.exists || !fb.exists) return false;
  if (!fa.regular && !fa.directory) return a == b;  // a device by its one name
  return fa.device == fb.device && fa.node == fb.node;
}

int freeSpace(const std::string& path, std::int64_t& bytes) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExW(tools::widen(folder).c_str(), &available, nullptr, nullptr)) {
    return errnoOfLastError();
  }
  bytes = static_cast<std::int64_t>(std::min<ULONGLONG>(available.QuadPart, INT64_MAX));
  return 0;
}

int replaceFile(const std::string& from, const std::string& to) {
  if (::MoveFileExW(tools::widen(from).c_str(), tools::widen(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return errnoOfLastError();
}

int removeFile(const std::string& path) {
  return ::_wunlink(tools::widen(path).c_str()) != 0 ? errno : 0;
}

void useBinaryStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace mendbin
