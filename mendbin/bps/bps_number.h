#pragma once
// The numbers of a BPS patch: 7 bits a byte, low bits first, the last byte
// marked by its high bit. Each longer form starts where the shorter ones end
// (a byte that goes on adds one to what follows), so every number has exactly
// one coding.

#include <cstddef>
#include <cstdint>
#include <span>

namespace mendbin {

/// The most bytes a 64-bit number takes.
inline constexpr int kMaxBpsNumberSize = 10;

/// Writes `n` to `out`, which has room for kMaxBpsNumberSize bytes.
/// Returns the number of bytes written.
int encodeBpsNumber(std::uint64_t n, std::uint8_t* out);

/// The number of bytes that `n` takes.
int bpsNumberSize(std::uint64_t n);

/// Reads the number at `pos` of `bytes` into `value` and moves `pos` behind
/// it. Returns false, with `pos` and `value` unspecified, when `bytes` end
/// before the number does or the number does not fit in 64 bits.
bool decodeBpsNumber(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& value);

}  // namespace mendbin
