#pragma once
// Writes a BPS patch (bps_format.h) action by action and passes its bytes on
// in pieces of about a mebibyte, with the patch's own CRC-32 at the end.
// Keeps the two cursors, so that a copy is given by where it reads and the
// writer works out the move; copyCost() tells the maker what an action would
// take before it chooses.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "mendbin/bps/bps_format.h"
#include "mendbin/bps/crc32.h"

namespace mendbin {

/// Takes the next bytes of an output. Returns false when they could not be
/// written; the producer then stops.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

class BpsWriter {
 public:
  /// Writes the patch's head: "BPS1", the sizes and no metadata.
  BpsWriter(ByteSink sink, std::uint64_t sourceSize, std::uint64_t targetSize);

  /// Target bytes equal to the source bytes at the same offset.
  void sourceRead(std::uint64_t length);
  /// New bytes, carried in the patch.
  void targetRead(std::span<const std::uint8_t> bytes);
  /// `length` source bytes from offset `from`.
  void sourceCopy(std::uint64_t from, std::uint64_t length);
  /// `length` target bytes from offset `from`. REQUIRES: `from` lies before
  /// the target bytes written so far.
  void targetCopy(std::uint64_t from, std::uint64_t length);

  /// The patch bytes that an action of `kind` and `length` reading at `from`
  /// would take now.
  int cost(BpsAction kind, std::uint64_t from, std::uint64_t length) const;

  /// Writes the three CRC-32 values and passes on the rest of the patch.
  /// Returns false when the sink refused any piece.
  bool finish(std::uint32_t sourceCrc, std::uint32_t targetCrc);
  /// True once the sink has refused a piece; what follows is dropped.
  bool failed() const { return failed_; }

 private:
  void put(std::span<const std::uint8_t> bytes);
  void putNumber(std::uint64_t n);
  void putCrc(std::uint32_t crc);
  void pass();

  ByteSink sink_;
  std::vector<std::uint8_t> buffer_;
  Crc32 crc_;
  std::uint64_t sourceCursor_ = 0;
  std::uint64_t targetCursor_ = 0;
  bool failed_ = false;
};

}  // namespace mendbin
