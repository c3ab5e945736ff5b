#pragma once
// CRC-32 as zip, PNG and BPS patches use it: the reflected polynomial
// 0xEDB88320, started at all ones and inverted at the end. The value of a run
// of bytes can be built piece by piece.

#include <cstdint>
#include <span>

namespace mendbin {

class Crc32 {
 public:
  /// Adds `bytes` to the value.
  void update(std::span<const std::uint8_t> bytes);
  /// The CRC-32 of every byte added so far.
  std::uint32_t value() const { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

/// The CRC-32 of `bytes`.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace mendbin
