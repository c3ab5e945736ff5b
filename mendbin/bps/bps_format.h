#pragma once
// The frame of a BPS patch: "BPS1", the source size, the target size and the
// metadata size as numbers (bps_number.h), the metadata, the actions that
// write the target from its start, then the CRC-32 of the source, of the
// target and of every patch byte before this last one, 4 bytes little-endian
// each.
//
// An action is a number a: its length is (a >> 2) + 1, its kind a & 3. The
// two copies move a cursor (source or target; both start at 0) by a number d
// that follows: by d >> 1, backwards when d & 1. A TargetCopy copies byte by
// byte, so it may repeat bytes it has just written.

#include <cstdint>
#include <string_view>

namespace mendbin {

inline constexpr std::string_view kBpsMagic = "BPS1";

/// The bytes behind the actions: three CRC-32 values.
inline constexpr std::int64_t kBpsTrailerSize = 12;

enum class BpsAction : std::uint8_t {
  sourceRead = 0,  ///< the source bytes at the target's own offset
  targetRead = 1,  ///< bytes that follow in the patch
  sourceCopy = 2,  ///< source bytes at the source cursor
  targetCopy = 3,  ///< target bytes already written, at the target cursor
};

/// The action number of `kind` for `length` bytes. REQUIRES: length >= 1.
inline std::uint64_t bpsActionNumber(BpsAction kind, std::uint64_t length) {
  return (length - 1) << 2 | static_cast<std::uint64_t>(kind);
}

/// The number that moves a cursor from `from` to `to`.
inline std::uint64_t bpsCursorMove(std::uint64_t from, std::uint64_t to) {
  return to >= from ? (to - from) << 1 : (from - to) << 1 | 1;
}

/// The 4-byte little-endian value at `p`.
inline std::uint32_t bpsCrcAt(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

/// Writes `crc` to `p` as 4 bytes little-endian.
inline void putBpsCrc(std::uint32_t crc, std::uint8_t* p) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(crc >> (8 * k));
}

}  // namespace mendbin
