/*
 * Repeats FileAccess reads and writes until n bytes move. readAllAt returns fewer at the end.
 * writeAllAt returns EIO for a write of zero bytes or one failing without an error number.
 */
#include "mendbin/io/file_access.h"

#include <cerrno>

namespace mendbin {

IoResult readAllAt(FileAccess& file, std::int64_t pos, std::uint8_t* dst, std::int64_t n) {
  std::int64_t got = 0;
  while (got < n) {
    const IoResult r = file.readAt(pos + got, dst + got, n - got);
    if (r.count < 0) return r;
    // Breaking at 0 ends the loop at the file's end.
    if (r.count == 0) break;
    got += r.count;
  }
  return {got, 0};
}

int writeAllAt(FileAccess& file, std::int64_t pos, const std::uint8_t* src, std::int64_t n) {
  while (n > 0) {
    const IoResult r = file.writeAt(pos, src, n);
    if (r.count <= 0) return r.count < 0 && r.error != 0 ? r.error : EIO;
    pos += r.count;
    src += r.count;
    n -= r.count;
  }
  return 0;
}

}  // namespace mendbin
