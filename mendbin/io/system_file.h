// mendbin/io: the files of a run: the system's files, positioned access, the
// replacement of a file, buffered output and the block cache of the patcher.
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

#include "mendbin/io/file_access.h"

namespace mendbin {

/// What the system says about a file: its kind, its identity, its links and
/// its owner.
struct FileFacts {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  std::uint64_t device = 0;  ///< with `node`, the file's identity
  std::uint64_t node = 0;
  std::int64_t links = 1;    ///< names that lead to the file
  std::int64_t owner = -1;   ///< -1 where the platform keeps none
  std::int64_t group = -1;
};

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
  /// Opens an existing file for writing only, as the shell's ">" opens one
  /// (for a device or a pipe, which cannot be replaced), but a pipe that no
  /// one reads fails at once rather than waiting for a reader. Returns 0 or
  /// the error number.
  int openToWrite(const char* path);
  /// Creates and opens, for reading and writing, a new file whose name is
  /// `beside` followed by ".mendbin-" and a few characters, in the folder of
  /// `beside`. It gets the permission bits, the owner and the group of
  /// `beside` when that file exists (the owner and group where the system
  /// allows), else those of a new file. Returns 0 with the name in
  /// `tempPath`, or the error number.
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
  /// What the system says about the open file.
  FileFacts facts() const;
  /// Closes the file. Returns 0, or the error number of a failed close.
  int close();

 private:
  int fd_ = -1;
};

/// The facts of the file that `path` leads to (symbolic links followed).
FileFacts fileFacts(const std::string& path);

/// True when both names lead to one existing file (the same name, another
/// spelling of it, a hard or a symbolic link).
bool sameFile(const std::string& a, const std::string& b);

/// The bytes that this user may still write on the file system that holds
/// the folder of `path`, in `bytes`. Returns 0 or the error number.
int freeSpace(const std::string& path, std::int64_t& bytes);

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
