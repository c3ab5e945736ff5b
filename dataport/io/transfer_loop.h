#pragma once
// The loop of a positioned read or write, the same on every platform: the
// system moves at most so many bytes per call and may move fewer; the loop
// calls again until all bytes moved, the end came, or a call failed. The
// platform files give the one call.

#include <algorithm>
#include <cstdint>

namespace dataport::io::native {

/// Largest transfer handed to one system call.
inline constexpr std::int64_t kMaxIo = std::int64_t{1} << 30;

/// What a transfer moved, and whether it stopped at a failure.
struct Moved {
  std::int64_t bytes = 0;
  bool failed = false;
};

/// Moves n bytes by calls of `once(done, chunk)`, which moves up to chunk
/// (at most kMaxIo) bytes starting done bytes into the transfer and returns
/// the bytes it moved, 0 at the end of the file, or -1 after a failure.
template <typename Once>
Moved moveAll(std::int64_t n, Once once) {
  Moved m;
  while (m.bytes < n) {
    const std::int64_t r = once(m.bytes, std::min(n - m.bytes, kMaxIo));
    if (r < 0) {
      m.failed = true;
      break;
    }
    if (r == 0) break;
    m.bytes += r;
  }
  return m;
}

}  // namespace dataport::io::native
