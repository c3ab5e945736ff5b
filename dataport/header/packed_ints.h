#pragma once
// A list of 64-bit values that takes little room when neighbours are alike:
// the positions of a header's records, the sizes of its elements, the places
// of an import's pieces. Millions of them fit in a few bytes each.
//
// The values stand in blocks of 64. A full block keeps a base and a step,
// and either a 32-bit difference from the line base + step x i for each
// value (a block that lies on its line shares one block of zero
// differences) or, when its values stray too far from every line tried,
// each value whole. The last block stays open, whole, until it fills. Every
// value comes back exactly, whatever it is: the arithmetic wraps modulo 2^64
// both ways.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dataport {

class PackedInts {
 public:
  static constexpr std::size_t kBlock = 64;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  /// Value k. REQUIRES: k < size().
  [[gnu::always_inline]] std::int64_t operator[](std::size_t k) const {
    const Block& x = blocks_[k / kBlock];
    const std::size_t i = k % kBlock;
    if (x.kind != Kind::Near) [[unlikely]] {
      return x.kind == Kind::Wide ? wide_[x.slot * kBlock + i] : open_[i];
    }
    const auto off = static_cast<std::uint64_t>(std::int64_t{narrow_[x.slot * kBlock + i]});
    return static_cast<std::int64_t>(x.base + x.step * i + off);
  }
  std::int64_t back() const { return (*this)[size_ - 1]; }

  void push_back(std::int64_t v) {
    if (size_ % kBlock == 0) blocks_.emplace_back();
    open_[size_ % kBlock] = v;
    if (++size_ % kBlock == 0) seal();
  }
  /// Sets value k to v; a block that cannot hold v as it is kept grows.
  /// REQUIRES: k < size().
  void set(std::size_t k, std::int64_t v);
  /// Room for n values in the blocks' list (the differences take theirs as
  /// the blocks fill).
  void reserve(std::size_t n) { blocks_.reserve(n / kBlock + 1); }
  /// Empties the list and gives its memory back.
  void clear();
  /// The bytes its blocks take (the vectors' spare room aside).
  std::size_t heapBytes() const;

 private:
  enum class Kind : std::uint8_t {
    Open,  ///< the last block, in open_
    Near,  ///< its values lie within 32 bits of its line
    Wide,  ///< its values whole
  };
  struct Block {
    std::uint64_t base = 0;
    std::uint64_t step = 0;
    /// Where its differences (Near) or values (Wide) stand in narrow_ or
    /// wide_, in blocks. Near block 0 holds zeros: the blocks on their line.
    std::uint32_t slot = 0;
    Kind kind = Kind::Open;
  };

  /// Keeps the full open block in the least room that holds it.
  void seal();
  /// Block b, with value i set to v, kept whole.
  void widen(std::size_t b, std::size_t i, std::int64_t v);

  std::vector<Block> blocks_;         ///< every block, the open one last
  std::vector<std::int32_t> narrow_;  ///< the differences of Near blocks, 64 a block
  std::vector<std::int64_t> wide_;    ///< the values of wide blocks, 64 a block
  std::array<std::int64_t, kBlock> open_{};
  std::size_t size_ = 0;
};

}  // namespace dataport
