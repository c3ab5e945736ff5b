#pragma once
// The platform's side of mendbin: the real files of a run (the listing, read
// front to back, the file being patched, read and written at positions, and
// the temporary file in which a new file is built before it takes the place
// of the old one) and the command-line words. One implementation per platform,
// system_file_posix.cpp and system_file_win32.cpp, chosen by the build.
// Names and words are UTF-8; on Windows the wide command line and the wide
// file functions carry them, so that any file name works.

#include <cstdint>
#include <string>
#include <vector>

#include "mendbin/file_access.h"

namespace mendbin {

class SystemFile : public FileAccess {
 public:
  SystemFile() = default;
  ~SystemFile() override;  ///< Closes the file; a failure there is lost (use close()).
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;

  /// Opens an existing file, in binary mode: for reading only, or with
  /// `update` for reading and writing, neither created nor truncated.
  /// Returns 0 or the error number (an errno value, on Windows too).
  int open(const char* path, bool update);
  /// Creates and opens, for reading and writing, a new file whose name is
  /// `beside` followed by ".mendbin-" and a few characters, in the folder of
  /// `beside`. It gets the permission bits of `beside` when that file exists,
  /// else those of a new file. Returns 0 with the name in `tempPath`, or the
  /// error number.
  int createTemporary(const std::string& beside, std::string& tempPath);
  /// Reads up to n bytes from the current position on.
  IoResult read(std::uint8_t* dst, std::int64_t n);
  /// Writes up to n bytes at the current position.
  IoResult write(const std::uint8_t* src, std::int64_t n);
  int size(std::int64_t& bytes) const override;
  /// Cuts or extends (with zero bytes) the file to `bytes`. Returns 0 or the
  /// error number.
  int resize(std::int64_t bytes);
  /// Makes the written bytes reach the disk. Returns 0 or the error number.
  int sync();
  IoResult readAt(std::int64_t pos, std::uint8_t* dst, std::int64_t n) override;
  IoResult writeAt(std::int64_t pos, const std::uint8_t* src, std::int64_t n) override;
  int seekTo(std::int64_t pos) override;
  /// True when the file reads back what was written to it: a regular file or
  /// a block device (not a character device, pipe or socket).
  bool holdsData() const;
  /// True for a regular file (which a new file can take the place of).
  bool isRegular() const;
  /// Closes the file. Returns 0, or the error number of a failed close.
  int close();

 private:
  int fd_ = -1;
};

/// Writes up to n bytes to standard output.
IoResult writeStandardOutput(const std::uint8_t* src, std::int64_t n);

/// The path of the file that `path` names in the end: the target of a
/// symbolic link, so that a file put in its place replaces the target and
/// keeps the link. `path` itself where there is no link or nothing to find.
std::string finalPath(const std::string& path);

/// Puts the file `from` in the place of `to`, replacing it when it exists,
/// in one step: `to` is the old file or the new one, never a mix. Both lie
/// in the same folder, and neither is open. Returns 0 or the error number.
int replaceFile(const std::string& from, const std::string& to);

/// Removes the file. Returns 0 or the error number.
int removeFile(const std::string& path);

/// Makes standard output and standard error carry the program's bytes
/// unchanged (on Windows: binary, no CR added before LF).
void useBinaryStandardStreams();

}  // namespace mendbin
