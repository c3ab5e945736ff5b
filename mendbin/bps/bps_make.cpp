#include "mendbin/bps/bps_make.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "mendbin/bps/bps_number.h"

namespace mendbin {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

static_assert(kBpsBlock == 16, "blockHash reads two 8-byte words");

std::uint64_t blockHash(const std::uint8_t* p) {
  return load64(p) * 0x9E3779B97F4A7C15ull + load64(p + 8) * 0xC2B2AE3D27D4EB4Full;
}

// The number of leading bytes, at most n, in which a and b agree.
std::size_t forwardLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const std::uint64_t x = load64(a + k) ^ load64(b + k);
    if (x != 0) {
      const bool little = std::endian::native == std::endian::little;
      return k + static_cast<std::size_t>(little ? std::countr_zero(x) : std::countl_zero(x)) / 8;
    }
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// The number of bytes, at most n, right before a and b in which they agree.
std::size_t backwardLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t k = 0;
  while (k < n && *(a - 1 - k) == *(b - 1 - k)) ++k;
  return k;
}

// Block numbers by hash: one 32-bit slot per hash value, 0 for none, else
// the block's number plus one in the low bits and, above them, a few more bits
// of the hash, so that most lookups that would fail do so without reading
// the file's bytes. Source blocks are numbered first, target blocks after
// them. The table has a power of two slots, at least one per block; its pages
// are taken from the system zeroed and untouched, so slots never used cost
// nothing.
class BlockIndex {
 public:
  explicit BlockIndex(std::uint64_t blocks) : numberBits_(std::bit_width(blocks)) {
    int bits = 10;
    while (bits < 32 && (std::uint64_t{1} << bits) < blocks) ++bits;
    shift_ = 64 - bits;
    tagBits_ = std::min(32 - numberBits_, shift_);
    slots_.reset(static_cast<std::uint32_t*>(std::calloc(std::size_t{1} << bits, 4)));
    if (!slots_) throw std::bad_alloc();
  }

  /// The number plus one of the block stored for `hash`, or 0.
  std::uint64_t find(std::uint64_t hash) const {
    const std::uint64_t v = slots_[hash >> shift_];
    return v >> numberBits_ == tag(hash) ? v & numberMask() : 0;
  }
  /// The number plus one of the block in `hash`'s slot, whatever its hash.
  std::uint64_t occupant(std::uint64_t hash) const { return slots_[hash >> shift_] & numberMask(); }
  /// Stores block number `number` for `hash`. REQUIRES: number < blocks.
  void put(std::uint64_t hash, std::uint64_t number) {
    slots_[hash >> shift_] =
        static_cast<std::uint32_t>((number + 1) | std::uint64_t{tag(hash)} << numberBits_);
  }
  /// Asks the processor to fetch `hash`'s slot ahead of its use.
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash >> shift_], 1); }

 private:
  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  std::uint32_t tag(std::uint64_t hash) const {
    return static_cast<std::uint32_t>(hash >> (shift_ - tagBits_)) &
           ((std::uint32_t{1} << tagBits_) - 1);
  }
  std::uint64_t numberMask() const { return (std::uint64_t{1} << numberBits_) - 1; }

  int numberBits_;
  int shift_ = 0;
  int tagBits_ = 0;
  std::unique_ptr<std::uint32_t[], Free> slots_;
};

class Maker {
 public:
  Maker(Bytes source, Bytes target, BpsWriter& out)
      : src_(source),
        tgt_(target),
        out_(out),
        sourceBlocks_(source.size() / kBpsBlock),
        numbered_(std::min<std::uint64_t>(std::numeric_limits<std::uint32_t>::max() - 1,
                                          sourceBlocks_ + target.size() / kBpsBlock)),
        index_(numbered_) {}

  void run() {
    indexSource();
    const std::size_t n = tgt_.size();
    std::size_t t = 0;
    while (t < n && !out_.failed()) {
      Match best;
      consider(BpsAction::sourceCopy, t, t, best);
      consider(BpsAction::sourceCopy, lastSourceEnd_, t, best);
      consider(BpsAction::sourceCopy, t + lastDistance_, t, best);
      if (t + kBpsBlock <= n) {
        if (t + 8 + kBpsBlock <= n) index_.prefetch(blockHash(&tgt_[t + 8]));
        const std::uint64_t hash = blockHash(&tgt_[t]);
        if (const std::uint64_t found = index_.find(hash); found != 0) {
          const std::uint64_t block = found - 1;
          if (block < sourceBlocks_) {
            consider(BpsAction::sourceCopy, block * kBpsBlock, t, best);
          } else {
            consider(BpsAction::targetCopy, (block - sourceBlocks_) * kBpsBlock, t, best);
          }
        }
        // New bytes: index the block that starts here, unless that would
        // drop a source block.
        const std::uint64_t number = sourceBlocks_ + t / kBpsBlock;
        if (best.savings <= 0 && t % kBpsBlock == 0 && number < numbered_ &&
            (index_.occupant(hash) == 0 || index_.occupant(hash) > sourceBlocks_)) {
          index_.put(hash, number);
        }
      }
      if (best.savings > 0) {
        take(best);
        t = literal_;
      } else {
        ++t;
      }
    }
    if (literal_ < n) out_.targetRead(tgt_.subspan(literal_));
  }

 private:
  struct Match {
    BpsAction kind = BpsAction::targetRead;
    std::size_t from = 0;  // where the copied bytes are read
    std::size_t at = 0;    // where they land in the target
    std::size_t length = 0;
    std::int64_t savings = 0;  // patch bytes saved against carrying them as new
  };

  void indexSource() {
    constexpr std::uint64_t kAhead = 8;
    for (std::uint64_t k = 0; k < sourceBlocks_ && k < numbered_; ++k) {
      if (k + kAhead < sourceBlocks_) index_.prefetch(blockHash(&src_[(k + kAhead) * kBpsBlock]));
      index_.put(blockHash(&src_[k * kBpsBlock]), k);
    }
  }

  // Grows a match of the bytes at `from` (of the source, or of the target for
  // a TargetCopy) with the target bytes at `t`, and keeps it in `best` when
  // it saves more.
  void consider(BpsAction kind, std::size_t from, std::size_t t, Match& best) const {
    const bool inTarget = kind == BpsAction::targetCopy;
    const Bytes base = inTarget ? tgt_ : src_;
    if (from >= (inTarget ? t : base.size()) || base[from] != tgt_[t]) return;
    const std::size_t ahead =
        forwardLength(&base[from], &tgt_[t], std::min(base.size() - from, tgt_.size() - t));
    const std::size_t back = backwardLength(&base[from], &tgt_[t], std::min(from, t - literal_));
    Match m;
    m.from = from - back;
    m.at = t - back;
    m.length = ahead + back;
    m.kind = !inTarget && m.from == m.at ? BpsAction::sourceRead : kind;
    // The match cuts the TargetRead around it in two: count another header
    // as long as the one of the new bytes before it.
    const int cutHeader = bpsNumberSize(
        bpsActionNumber(BpsAction::targetRead, std::max<std::size_t>(1, m.at - literal_)));
    m.savings =
        static_cast<std::int64_t>(m.length) - out_.cost(m.kind, m.from, m.length) - cutHeader;
    if (m.savings > best.savings) best = m;
  }

  void take(const Match& m) {
    if (m.at > literal_) out_.targetRead(tgt_.subspan(literal_, m.at - literal_));
    switch (m.kind) {
      case BpsAction::sourceRead:
        out_.sourceRead(m.length);
        break;
      case BpsAction::sourceCopy:
        out_.sourceCopy(m.from, m.length);
        break;
      case BpsAction::targetCopy:
        out_.targetCopy(m.from, m.length);
        break;
      case BpsAction::targetRead:
        break;
    }
    if (m.kind != BpsAction::targetCopy) {
      lastSourceEnd_ = m.from + m.length;
      lastDistance_ = m.from - m.at;
    }
    literal_ = m.at + m.length;
  }

  Bytes src_;
  Bytes tgt_;
  BpsWriter& out_;
  std::uint64_t sourceBlocks_;
  std::uint64_t numbered_;  // blocks that fit the index's 32-bit numbers
  BlockIndex index_;
  std::size_t literal_ = 0;        // first target byte that no action covers yet
  std::size_t lastSourceEnd_ = 0;  // where the last source match ended
  std::size_t lastDistance_ = 0;   // its source offset less its target offset, modulo 2^64
};

}  // namespace

bool makeBpsPatch(Bytes source, Bytes target, const ByteSink& sink) {
  BpsWriter out(sink, source.size(), target.size());
  Maker(source, target, out).run();
  return out.finish(crc32(source), crc32(target));
}

}  // namespace mendbin
