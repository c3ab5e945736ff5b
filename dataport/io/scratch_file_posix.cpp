/*
 * Picks TMPDIR when it is set and non-empty, else /tmp, and ends it with a slash.
 */
#include <cstdlib>

#include "dataport/io/scratch_file.h"

namespace dataport::io {

std::string temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace dataport::io
