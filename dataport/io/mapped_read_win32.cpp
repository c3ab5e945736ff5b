#include "dataport/io/mapped_read.h"

// Windows: no mappings for scans; the caller reads the file (and a mapped
// file cannot be made shorter there in any case).

namespace dataport::io::native {

const std::uint8_t* mapFile(File, std::int64_t) { return nullptr; }
void unmapFile(const std::uint8_t*, std::int64_t) {}
void release(const std::uint8_t*, std::int64_t, std::int64_t) {}

bool readGuarded(void (*fn)(void*), void* arg) {
  fn(arg);
  return true;
}

}  // namespace dataport::io::native
