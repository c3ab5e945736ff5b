#pragma once
// A file replaced whole or not at all: its new content is built in a
// temporary file in the same folder, which takes the file's place only when
// it is complete and on the disk. Until then the file stays as it was; a run
// that fails leaves no temporary file behind. The temporary file has the
// permission bits of the file it replaces (of a new file when there is none
// yet). A symbolic link is followed: its target is replaced, the link kept.

#include <string>

#include "mendbin/output_stream.h"
#include "mendbin/system_file.h"

namespace mendbin {

class Replacement {
 public:
  /// `target`: the name of the file to replace or create, as typed.
  explicit Replacement(std::string target);
  /// Removes the temporary file unless it was committed.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Creates the temporary file. Returns "" or the error message.
  std::string create();
  /// The temporary file, open for reading and writing.
  /// REQUIRES: create() succeeded.
  SystemFile& file() { return file_; }
  /// A sink that writes to the temporary file at its current position.
  OutputStream::Sink sink();
  /// Puts the temporary file in the target's place. Returns "" or the error
  /// message; on failure the target is as it was.
  /// REQUIRES: every file open on the target is closed (Windows cannot
  /// replace an open file).
  std::string commit();
  /// "ERROR: can't write to file : <target> : <error text>\n"
  std::string writeError(int error) const;

 private:
  std::string target_;
  std::string place_;  ///< the file replaced in the end (a link's target)
  std::string temp_;   ///< the temporary file; empty when there is none
  SystemFile file_;
};

}  // namespace mendbin
