#pragma once
// A file of the run's own in the system's folder for temporary files: made
// new under a fresh name, and removed again when the object ends.

#include <string>

#include "dataport/io/disk.h"

namespace dataport::io {

class ScratchFile {
 public:
  /// Nothing is created until create().
  explicit ScratchFile(Disk& disk) : disk_(disk) {}
  /// Lets the Disk close the file, then removes it.
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Creates the empty file. Returns 0, or the error number of the last
  /// attempt (the file then has no name).
  int create();
  /// The file's name; empty before create() succeeded.
  const std::string& name() const { return name_; }

 private:
  Disk& disk_;
  std::string name_;
};

/// The platform's folder for temporary files, with a separator at its end.
std::string temporaryFolder();

}  // namespace dataport::io
