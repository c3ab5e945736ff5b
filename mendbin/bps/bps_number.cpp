/*
 * Writes, sizes and reads BPS numbers; subtracting one after each continuing byte when writing and
 * adding the next shift when reading are the two halves of the same coding.
 */
#include "mendbin/bps/bps_number.h"

#include <limits>

namespace mendbin {

int encodeBpsNumber(std::uint64_t n, std::uint8_t* out) {
  int k = 0;
  for (;;) {
    const std::uint8_t x = n & 0x7F;
    n >>= 7;
    if (n == 0) {
      out[k++] = 0x80 | x;
      return k;
    }
    out[k++] = x;
    // Example: for 128, n is 1 after the shift and 0 after this step, so the bytes are 0x00 and
    // 0x80.
    --n;
  }
}

int bpsNumberSize(std::uint64_t n) {
  int k = 1;
  for (n >>= 7; n != 0; n = (n - 1) >> 7) ++k;
  return k;
}

bool decodeBpsNumber(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& value) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  std::uint64_t shift = 1;
  for (;;) {
    if (pos >= bytes.size()) return false;
    const std::uint8_t x = bytes[pos++];
    const std::uint64_t part = x & 0x7F;
    // Each sum is checked before it is made, so a value above 64 bits returns false instead of
    // wrapping.
    if (part != 0 && (part > kMax / shift || part * shift > kMax - n)) return false;
    n += part * shift;
    if (x & 0x80) break;
    if (shift > (kMax >> 7)) return false;
    shift <<= 7;
    if (shift > kMax - n) return false;
    n += shift;
  }
  value = n;
  return true;
}

}  // namespace mendbin
