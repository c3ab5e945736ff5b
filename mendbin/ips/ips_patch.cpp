#include "mendbin/ips/ips_patch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mendbin {
namespace {

constexpr std::uint32_t kHeader = 5;      // offset and size
constexpr std::uint32_t kRunRecord = 8;   // offset, 0, count, byte
constexpr std::uint32_t kMaxLength = 0xFFFF;

void addPieces(std::vector<IpsPiece>& pieces, std::uint32_t from, std::uint32_t to, bool run) {
  while (from < to) {
    const std::uint32_t n = std::min(to - from, kMaxLength);
    pieces.push_back({from, n, run});
    from += n;
  }
}

// Cuts the stretch [s, e) of NEW into records: runs of one byte long enough
// to save bytes as a run record, the rest as it is. A run at the stretch's
// edge saves bytes from 9 on (a run record costs 8); inside, it also splits
// the rest in two, which costs another header.
void planStretch(std::span<const std::uint8_t> now, std::uint32_t s, std::uint32_t e,
                 std::vector<IpsPiece>& pieces) {
  std::uint32_t literal = s;  // start of the bytes not yet in a record
  for (std::uint32_t j = s; j < e;) {
    std::uint32_t k = j + 1;
    while (k < e && now[k] == now[j]) ++k;
    const bool before = j > literal;
    const bool after = k < e;
    std::uint32_t worth;
    if (before && after) worth = kRunRecord + kHeader;
    else if (before || after) worth = kRunRecord;
    else worth = kRunRecord - kHeader;
    if (k - j > worth) {
      addPieces(pieces, literal, j, false);
      addPieces(pieces, j, k, true);
      literal = k;
    }
    j = k;
  }
  addPieces(pieces, literal, e, false);
}

// A record may not start at the offset that reads as "EOF": it starts one
// byte earlier instead and writes NEW's byte there as well.
void avoidEofOffset(std::vector<IpsPiece>& pieces) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    IpsPiece& p = pieces[i];
    if (p.offset != kIpsEofOffset) continue;
    const std::uint32_t end = p.offset + p.length;
    if (p.run && p.length > kRunRecord) {
      // The run keeps all but its first byte; two bytes go as they are.
      p = {kIpsEofOffset + 1, p.length - 1, true};
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i), {kIpsEofOffset - 1, 2, false});
      continue;
    }
    p = {kIpsEofOffset - 1, std::min(end - (kIpsEofOffset - 1), kMaxLength), false};
    if (p.offset + p.length < end) {
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    {p.offset + p.length, end - (p.offset + p.length), false});
    }
  }
}

// Reads a patch front to back through one buffer, counting its offset.
class PatchInput {
 public:
  explicit PatchInput(const ByteSource& source) : source_(source) {}
  /// Reads n bytes; false when the patch ends or fails first.
  bool take(std::uint8_t* dst, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
      if (at_ == end_) {
        if (!refill()) return false;
      }
      const std::size_t k = std::min(n - got, end_ - at_);
      std::memcpy(dst + got, buffer_.data() + at_, k);
      at_ += k;
      got += k;
      offset_ += static_cast<std::int64_t>(k);
    }
    return true;
  }
  bool take(std::uint8_t* dst, std::size_t n) {
    std::size_t got;
    return take(dst, n, got);
  }
  std::int64_t offset() const { return offset_; }
  int error() const { return error_; }

 private:
  bool refill() {
    if (ended_) return false;
    for (;;) {
      IoResult r = source_(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
      if (r.count < 0 && r.error == EINTR) continue;
      if (r.count <= 0) {
        if (r.count < 0) error_ = r.error != 0 ? r.error : EIO;
        ended_ = true;
        return false;
      }
      at_ = 0;
      end_ = static_cast<std::size_t>(r.count);
      return true;
    }
  }

  const ByteSource& source_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(std::size_t{1} << 16);
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::int64_t offset_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

std::uint32_t bigEndian(const std::uint8_t* p, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::vector<IpsPiece> planIps(std::span<const std::uint8_t> oldBytes,
                              std::span<const std::uint8_t> newBytes) {
  const std::uint32_t n = static_cast<std::uint32_t>(newBytes.size());
  const std::uint32_t m = static_cast<std::uint32_t>(std::min(oldBytes.size(), newBytes.size()));
  auto differs = [&](std::uint32_t i) { return i >= m || oldBytes[i] != newBytes[i]; };
  std::vector<IpsPiece> pieces;
  std::uint32_t i = 0;
  while (i < n) {
    while (i < n && !differs(i)) ++i;
    if (i == n) break;
    // The stretch runs on over gaps shorter than a record's header.
    std::uint32_t e = i;
    for (;;) {
      while (e < n && differs(e)) ++e;
      std::uint32_t g = e;
      while (g < n && g - e < kHeader && !differs(g)) ++g;
      if (g < n && g - e < kHeader) {
        e = g;
        continue;
      }
      break;
    }
    planStretch(newBytes, i, e, pieces);
    i = e;
  }
  avoidEofOffset(pieces);
  return pieces;
}

IpsScan scanIps(const ByteSource& source, const std::function<bool(const IpsRecord&)>& onRecord) {
  IpsScan scan;
  PatchInput in(source);
  std::vector<std::uint8_t> data(kMaxLength);
  auto damaged = [&](std::int64_t at) {
    scan.readError = in.error();
    if (scan.readError == 0) scan.damagedAt = at;
    return scan;
  };
  std::uint8_t head[kHeader];
  if (!in.take(head, kIpsMagic.size()) ||
      std::memcmp(head, kIpsMagic.data(), kIpsMagic.size()) != 0) {
    return damaged(0);
  }
  for (;;) {
    const std::int64_t start = in.offset();
    if (!in.take(head, 3)) return damaged(start);
    if (std::memcmp(head, "EOF", 3) == 0) {
      const std::int64_t trailer = in.offset();
      std::uint8_t cut[4];
      std::size_t got = 0;
      in.take(cut, sizeof cut, got);
      if (in.error() != 0 || (got != 0 && got != 3)) return damaged(trailer);
      if (got == 3) scan.cutTo = bigEndian(cut, 3);
      return scan;
    }
    if (!in.take(head + 3, 2)) return damaged(start);
    IpsRecord record;
    record.offset = bigEndian(head, 3);
    record.length = bigEndian(head + 3, 2);
    if (record.length == 0) {
      std::uint8_t run[3];
      if (!in.take(run, 3)) return damaged(start);
      record.run = true;
      record.length = bigEndian(run, 2);
      record.value = run[2];
      if (record.length == 0) return damaged(start);
    } else {
      if (!in.take(data.data(), record.length)) return damaged(start);
      record.bytes = data.data();
    }
    ++scan.records;
    if (onRecord && !onRecord(record)) {
      scan.stopped = true;
      return scan;
    }
  }
}

}  // namespace mendbin
