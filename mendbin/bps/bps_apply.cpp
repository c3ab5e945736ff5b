#include "mendbin/bps/bps_apply.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "mendbin/bps/bps_format.h"
#include "mendbin/bps/bps_number.h"
#include "mendbin/bps/crc32.h"
#include "mendbin/messages.h"

namespace mendbin {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The target as it is made: the latest bytes in a window in memory, the
// earlier ones on the file.
class TargetOutput {
 public:
  /// Makes the target on `file` from now on.
  void attach(FileAccess& file) {
    window_.reserve(kWindow);
    file_ = &file;
  }

  std::uint64_t size() const { return size_; }
  std::uint32_t crc() const { return crc_.value(); }
  int error() const { return error_; }
  bool readFailed() const { return readFailed_; }

  /// Appends bytes. False after a failed write.
  bool append(Bytes bytes) {
    crc_.update(bytes);
    size_ += bytes.size();
    while (!bytes.empty()) {
      const std::size_t k = std::min(bytes.size(), kWindow - window_.size());
      window_.insert(window_.end(), bytes.begin(), bytes.begin() + k);
      bytes = bytes.subspan(k);
      if (window_.size() == kWindow && !flush()) return false;
    }
    return true;
  }

  /// Appends `length` bytes copied from offset `from` on, byte by byte in
  /// effect. REQUIRES: from < size(). False after a failed read or write.
  bool copyWithin(std::uint64_t from, std::uint64_t length) {
    // Bytes from `from` on repeat with the distance to the end as period, so
    // each piece may read up to the end of what the pieces before wrote.
    const std::uint64_t start = size_;
    const std::uint64_t period = start - from;
    std::vector<std::uint8_t> piece;
    for (std::uint64_t done = 0; done < length;) {
      const std::uint64_t at = from + done % period;
      std::uint64_t k =
          std::min<std::uint64_t>({length - done, start + done - at, std::uint64_t{kWindow}});
      if (at < windowStart_) {
        k = std::min(k, windowStart_ - at);
        piece.resize(k);
        if (!readBack(at, piece.data(), k)) return false;
      } else {
        const std::uint8_t* p = window_.data() + (at - windowStart_);
        piece.assign(p, p + k);
      }
      if (!append(piece)) return false;
      done += k;
    }
    return true;
  }

  /// Writes out what the window holds. False after a failed write.
  bool flush() {
    error_ = writeAllAt(*file_, static_cast<std::int64_t>(windowStart_), window_.data(),
                        static_cast<std::int64_t>(window_.size()));
    if (error_ != 0) return false;
    windowStart_ += window_.size();
    window_.clear();
    return true;
  }

 private:
  static constexpr std::size_t kWindow = kBpsWindow;

  bool readBack(std::uint64_t at, std::uint8_t* dst, std::uint64_t n) {
    const IoResult r =
        readAllAt(*file_, static_cast<std::int64_t>(at), dst, static_cast<std::int64_t>(n));
    if (r.count == static_cast<std::int64_t>(n)) return true;
    error_ = r.count < 0 ? r.error : EIO;
    readFailed_ = true;
    return false;
  }

  FileAccess* file_ = nullptr;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::uint64_t size_ = 0;
  Crc32 crc_;
  int error_ = 0;
  bool readFailed_ = false;
};

// Moves `cursor` by the cursor number `d` within [0, limit). False when it
// would leave that range.
bool moveCursor(std::uint64_t& cursor, std::uint64_t d, std::uint64_t limit) {
  const std::uint64_t distance = d >> 1;
  if (d & 1) {
    if (distance > cursor) return false;
    cursor -= distance;
  } else {
    if (cursor > limit || distance > limit - cursor) return false;
    cursor += distance;
  }
  return cursor < limit;
}

class Applier {
 public:
  Applier(Bytes patch, Bytes source) : patch_(patch), source_(source) {}

  BpsResult run(bool checkSource, const BpsTargetOpener& open) {
    constexpr std::uint64_t kLeast = kBpsMagic.size() + 3 + kBpsTrailerSize;
    if (patch_.size() < kLeast) return damaged(patch_.size());
    const std::uint8_t* trailer = &patch_[patch_.size() - kBpsTrailerSize];
    if (crc32(patch_.first(patch_.size() - 4)) != bpsCrcAt(trailer + 8)) {
      return {BpsVerdict::patchChecksum};
    }
    body_ = patch_.first(patch_.size() - kBpsTrailerSize);
    pos_ = kBpsMagic.size();
    std::uint64_t sourceSize = 0;
    std::uint64_t metadataSize = 0;
    if (!number(sourceSize) || !number(result_.targetSize)) return damaged(start_);
    if (!number(metadataSize) || metadataSize > body_.size() - pos_) return damaged(start_);
    pos_ += metadataSize;
    if (checkSource) {
      if (sourceSize != source_.size()) return verdict(BpsVerdict::sourceSize);
      if (crc32(source_) != bpsCrcAt(trailer)) return verdict(BpsVerdict::sourceChecksum);
    }
    FileAccess* target = open(result_.targetSize);
    if (target == nullptr) return verdict(BpsVerdict::refused);
    out_.attach(*target);

    while (pos_ < body_.size()) {
      const std::size_t action = pos_;
      if (!step()) {
        if (out_.error() != 0) {
          result_.error = out_.error();
          return verdict(out_.readFailed() ? BpsVerdict::readFailed : BpsVerdict::writeFailed);
        }
        return damaged(action);
      }
    }
    if (!out_.flush()) {
      result_.error = out_.error();
      return verdict(BpsVerdict::writeFailed);
    }
    if (out_.size() != result_.targetSize) return verdict(BpsVerdict::targetSize);
    if (out_.crc() != bpsCrcAt(trailer + 4)) return verdict(BpsVerdict::targetChecksum);
    return result_;
  }

 private:
  // Carries out the action at pos_. False when it does not fit or the target
  // could not be written (out_.error() set).
  bool step() {
    std::uint64_t a = 0;
    if (!number(a)) return false;
    const std::uint64_t length = (a >> 2) + 1;
    const std::uint64_t made = out_.size();
    if (length > result_.targetSize - made) return false;
    switch (static_cast<BpsAction>(a & 3)) {
      case BpsAction::sourceRead:
        return appendPart(source_, made, length);
      case BpsAction::targetRead: {
        const std::size_t at = pos_;
        pos_ += length;
        return appendPart(body_, at, length);
      }
      case BpsAction::sourceCopy: {
        std::uint64_t d = 0;
        if (!number(d) || !moveCursor(sourceCursor_, d, source_.size())) return false;
        const std::uint64_t at = sourceCursor_;
        sourceCursor_ += length;
        return appendPart(source_, at, length);
      }
      case BpsAction::targetCopy: {
        std::uint64_t d = 0;
        if (!number(d) || !moveCursor(targetCursor_, d, made)) return false;
        const std::uint64_t from = targetCursor_;
        targetCursor_ += length;
        return out_.copyWithin(from, length);
      }
    }
    return false;
  }

  // Appends the `length` bytes of `bytes` from offset `at` on. False when
  // they run past its end or the target could not be written.
  bool appendPart(Bytes bytes, std::uint64_t at, std::uint64_t length) {
    if (at > bytes.size() || length > bytes.size() - at) return false;
    return out_.append(bytes.subspan(at, length));
  }

  bool number(std::uint64_t& value) {
    start_ = pos_;
    return decodeBpsNumber(body_, pos_, value);
  }

  BpsResult damaged(std::uint64_t offset) {
    result_.verdict = BpsVerdict::damaged;
    result_.offset = offset;
    return result_;
  }

  BpsResult verdict(BpsVerdict v) {
    result_.verdict = v;
    return result_;
  }

  Bytes patch_;
  Bytes source_;
  TargetOutput out_;
  Bytes body_;             // the patch without its trailer
  std::size_t pos_ = 0;    // the next byte of body_ to read
  std::size_t start_ = 0;  // where the number read last starts
  std::uint64_t sourceCursor_ = 0;
  std::uint64_t targetCursor_ = 0;
  BpsResult result_;
};

}  // namespace

BpsResult applyBpsPatch(Bytes patch, Bytes source, bool checkSource,
                        const BpsTargetOpener& open) {
  return Applier(patch, source).run(checkSource, open);
}

std::string bpsFailureMessage(const BpsResult& result, const std::string& patchPath,
                              const std::string& filePath) {
  switch (result.verdict) {
    case BpsVerdict::applied:
    case BpsVerdict::refused:
      break;
    case BpsVerdict::damaged:
      return "ERROR: damaged BPS patch : " + patchPath + " : offset " +
             std::to_string(result.offset) + "\n";
    case BpsVerdict::patchChecksum:
      return "ERROR: damaged BPS patch : " + patchPath + " : patch checksum differs\n";
    case BpsVerdict::sourceSize:
      return "ERROR: patch is for another file : " + filePath + " : source size differs\n";
    case BpsVerdict::sourceChecksum:
      return "ERROR: patch is for another file : " + filePath + " : source checksum differs\n";
    case BpsVerdict::targetSize:
      return "ERROR: patch result differs : " + filePath + " : target size differs\n";
    case BpsVerdict::targetChecksum:
      return "ERROR: patch result differs : " + filePath + " : target checksum differs\n";
    case BpsVerdict::writeFailed:
      return fileError("can't write to file", filePath, result.error);
    case BpsVerdict::readFailed:
      return fileError("can't read from file", filePath, result.error);
  }
  return {};
}

}  // namespace mendbin
