/*
 * Maps Windows error codes onto errno values so that file failures read the same as on POSIX.
 * Every code not listed becomes EIO, and lastErrno applies the mapping to the thread's last error.
 */
#include "dataport/io/wide_text.h"

#include <windows.h>

#include <cerrno>

namespace dataport::io {

// As the C runtime maps them, for the errors a file operation meets.
int errnoOf(unsigned long systemError) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    // Sharing and lock violations mean another handle holds the file; they are reported as
    // permission errors.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case kDirectoryNotSupported:
      return EISDIR;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    // Both codes mean the other end of a pipe has gone, which EPIPE reports on POSIX.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

// This must run right after the failing call, before another call can overwrite GetLastError.
int lastErrno() { return errnoOf(::GetLastError()); }

}  // namespace dataport::io
