/*
 * Creates an empty file under a random name in temporaryFolder(). On destruction it has the Disk
 * forget the file and then removes it. A ScratchFile whose create() never succeeded keeps an empty
 * name and removes nothing.
 */
#include "dataport/io/scratch_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "dataport/io/file_status.h"

namespace dataport::io {

ScratchFile::~ScratchFile() {
  if (name_.empty()) return;
  disk_.forget(name_);
  removeEntry(name_);
}

// A random name, tried again when another file has it already.
int ScratchFile::create() {
  std::random_device device;
  std::mt19937_64 pick(device() ^ static_cast<std::uint64_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::string folder = temporaryFolder();
  int code = EEXIST;
  // Only EEXIST tries another name. Any other error, or 100 taken names, ends the loop and is
  // returned with name_ still empty.
  for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
    char tail[40];
    std::snprintf(tail, sizeof tail, "dataport-%016llx.tmp", static_cast<unsigned long long>(pick()));
    code = createNew(folder + tail);
    if (code == 0) name_ = folder + tail;
  }
  return code;
}

}  // namespace dataport::io
