#pragma once
// A file replaced whole or not at all: its new content is built in a
// temporary file in the same folder, which takes the file's place only when
// it is complete and on the disk. Until then the file stays as it was; a run
// that fails leaves no temporary file behind. The temporary file has the
// permission bits, the owner and the group of the file it replaces (of a new
// file when there is none yet). A symbolic link is followed: its target is
// replaced, the link kept.
//
// Two files cannot simply be replaced:
//  - A file with more than one hard link, or one whose owner or group the
//    temporary file could not be given (the system lets only the
//    administrator give files away): the complete new content is written
//    back into the file itself, so every link sees it and the file keeps
//    what it is. Should that write fail, the new content stays in the
//    temporary file and the message says where.
//  - A device or a pipe: it is written into as the shell's ">" would write,
//    with no temporary file (nothing can take its place).

#include <string>

#include "mendbin/io/output_stream.h"
#include "mendbin/io/system_file.h"

namespace mendbin {

class Replacement {
 public:
  /// `target`: the name of the file to replace or create, as typed.
  explicit Replacement(std::string target);
  /// Removes the temporary file unless it was committed.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Creates the temporary file (opens a device). Returns "" or the error
  /// message.
  std::string create();
  /// The temporary file, open for reading and writing.
  /// REQUIRES: create() succeeded.
  SystemFile& file() { return file_; }
  /// A sink that writes to the temporary file at its current position.
  OutputStream::Sink sink();
  /// Puts the temporary file in the target's place. Returns "" or the error
  /// message; on failure the target is as it was (but see above).
  /// REQUIRES: every file open on the target is closed (Windows cannot
  /// replace an open file).
  std::string commit();
  /// "ERROR: can't write to file : <target> : <error text>\n"
  std::string writeError(int error) const;

 private:
  std::string writeBack();

  std::string target_;
  std::string place_;     ///< the file replaced in the end (a link's target)
  std::string temp_;      ///< the temporary file; empty when there is none
  bool inPlace_ = false;  ///< the content is written back into place_
  SystemFile file_;
};

/// "" when the file system of `target` has room for a new file of `bytes`
/// bytes, else "ERROR: not enough space for the patched file : <target> :
/// N bytes needed, M free\n". A file system that does not say how much room
/// it has is taken to have enough.
std::string roomFor(const std::string& target, std::uint64_t bytes);

}  // namespace mendbin
