/*
 * Collects patch bytes in a buffer and passes a piece to the sink each time the buffer reaches
 * kPiece bytes. Every passed piece also goes into a running CRC, so the patch's own checksum
 * covers all bytes before it. The two cursors record where the last copy of each kind ended, so a
 * copy is written as a move from there.
 */
#include "mendbin/bps/bps_writer.h"

#include "mendbin/bps/bps_number.h"

namespace mendbin {
namespace {

constexpr std::size_t kPiece = 1 << 20;

}  // namespace

BpsWriter::BpsWriter(ByteSink sink, std::uint64_t sourceSize, std::uint64_t targetSize)
    : sink_(std::move(sink)) {
  // put never leaves kPiece bytes or more in the buffer, and finish adds only four, so this
  // reserve is enough for the buffer.
  buffer_.reserve(kPiece + kMaxBpsNumberSize * 2);
  put({reinterpret_cast<const std::uint8_t*>(kBpsMagic.data()), kBpsMagic.size()});
  putNumber(sourceSize);
  putNumber(targetSize);
  // The metadata size is zero, so no metadata follows.
  putNumber(0);
}

void BpsWriter::sourceRead(std::uint64_t length) {
  putNumber(bpsActionNumber(BpsAction::sourceRead, length));
}

void BpsWriter::targetRead(std::span<const std::uint8_t> bytes) {
  putNumber(bpsActionNumber(BpsAction::targetRead, bytes.size()));
  put(bytes);
}

void BpsWriter::sourceCopy(std::uint64_t from, std::uint64_t length) {
  putNumber(bpsActionNumber(BpsAction::sourceCopy, length));
  putNumber(bpsCursorMove(sourceCursor_, from));
  // A copy that reads on from where the last one ended has a move of zero, which takes one byte.
  sourceCursor_ = from + length;
}

void BpsWriter::targetCopy(std::uint64_t from, std::uint64_t length) {
  putNumber(bpsActionNumber(BpsAction::targetCopy, length));
  putNumber(bpsCursorMove(targetCursor_, from));
  targetCursor_ = from + length;
}

// Only the two copy kinds add a cursor move, and only TargetRead adds its bytes, which are counted
// one each.
int BpsWriter::cost(BpsAction kind, std::uint64_t from, std::uint64_t length) const {
  const int action = bpsNumberSize(bpsActionNumber(kind, length));
  switch (kind) {
    case BpsAction::sourceCopy:
      return action + bpsNumberSize(bpsCursorMove(sourceCursor_, from));
    case BpsAction::targetCopy:
      return action + bpsNumberSize(bpsCursorMove(targetCursor_, from));
    case BpsAction::targetRead:
      return action + static_cast<int>(length);
    case BpsAction::sourceRead:
      break;
  }
  return action;
}

bool BpsWriter::finish(std::uint32_t sourceCrc, std::uint32_t targetCrc) {
  putCrc(sourceCrc);
  putCrc(targetCrc);
  // The last bytes go into the CRC here, before the final four are added, so the patch checksum
  // covers both file checksums but not itself.
  crc_.update(buffer_);
  buffer_.resize(buffer_.size() + 4);
  putBpsCrc(crc_.value(), &buffer_[buffer_.size() - 4]);
  // Once the sink has refused a piece it is not called again.
  if (!failed_ && !sink_(buffer_)) failed_ = true;
  buffer_.clear();
  return !failed_;
}

void BpsWriter::put(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // The min keeps room at zero rather than letting the subtraction wrap.
    const std::size_t room = kPiece - std::min(kPiece, buffer_.size());
    const std::size_t k = std::min(room, bytes.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + k);
    bytes = bytes.subspan(k);
    if (buffer_.size() >= kPiece) pass();
  }
}

void BpsWriter::putNumber(std::uint64_t n) {
  std::uint8_t bytes[kMaxBpsNumberSize];
  put({bytes, static_cast<std::size_t>(encodeBpsNumber(n, bytes))});
}

void BpsWriter::putCrc(std::uint32_t crc) {
  std::uint8_t bytes[4];
  putBpsCrc(crc, bytes);
  put(bytes);
}

void BpsWriter::pass() {
  crc_.update(buffer_);
  // The CRC is still updated after a refusal; only the sink call is skipped.
  if (!failed_ && !sink_(buffer_)) failed_ = true;
  buffer_.clear();
}

}  // namespace mendbin
