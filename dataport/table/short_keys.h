#pragma once
// ShortKeys: the converter's way through text whose characters all match
// short keys (of one or two bytes, with values of at most kMaxValue bytes),
// a block of kBlock positions at a time.
//
// At each position the walk byte by byte has to know where one character
// ends before it can look at the next. Here one pass marks the bytes of a
// block that start keys of more than one byte (lead bytes), the character
// starts follow from the marks with a few word operations (a run of lead
// bytes holds a character of two bytes at every other position), and the
// characters are then looked up independently of each other.
//
// The marks take each lead byte for the first of two: a lead byte whose next
// byte completes no two-byte key, a key longer than two bytes and a value
// longer than kMaxValue bytes all give a stop cell, and the conversion stops
// before that character for the walk byte by byte to convert. The
// characters before it are right, since the starts up to it are.
//
// Each character's result is one 32-bit cell: the value's bytes, least
// significant first, and its length above them, so the output is a single
// store of four bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "dataport/table/key_index.h"

namespace dataport::table {

/// Whether a byte that passes a conversion unchanged, as no key matched it,
/// counts as one without a table entry: plain text (printable ASCII, tab,
/// CR, LF) passes as itself on purpose and does not count.
constexpr bool countsAsNoEntry(std::uint8_t b) {
  return (b < 0x20 || b > 0x7E) && b != '\t' && b != '\n' && b != '\r';
}


class ShortKeys {
 public:
  /// Positions looked at per block.
  static constexpr std::int64_t kBlock = 64;
  /// Longest value a cell holds.
  static constexpr std::int32_t kMaxValue = 3;
  /// Bytes a block may write beyond the input bytes it takes.
  static constexpr std::int64_t kGrowth = kBlock * (kMaxValue - 1);

  ShortKeys() { build(KeyIndex{}.view(), {}); }

  /// Bytes a converter walks byte by byte after blocks stopped at a stop
  /// cell, before it tries blocks again: kBlock after blocks that took at
  /// least a block, else twice the last `stretch` (up to 4096), so that a
  /// text full of characters that give stop cells pays for few blocks.
  static std::int64_t nextStretch(std::int64_t taken, std::int64_t stretch) {
    return taken >= kBlock ? kBlock : std::min<std::int64_t>(stretch * 2, 4096);
  }

  /// Takes the keys of `index`; value(tag) gives the value of a key's tag,
  /// or nothing for a key that a cell cannot stand for (a stop cell). A
  /// byte no key matches stands for itself.
  void build(const KeyIndex::View& index,
             const std::function<std::optional<std::span<const std::uint8_t>>(std::int32_t)>& value);

  /// Converts whole blocks from `in` on: a block at a time while more than
  /// kBlock bytes are left before `end`, and the output at `out` has room up
  /// to `outEnd` for kGrowth bytes more than the input left (a store may go
  /// up to 3 bytes past the last byte written, so 3 bytes past outEnd must be
  /// writable). Stops before a character that gives a stop cell.
  /// Returns where the input stops (a character start; the bytes before it
  /// are converted), moves `out` past the output, and adds to `unmatched`
  /// (with kCount) the bytes that passed unchanged.
  template <bool kCount>
  const std::uint8_t* convert(const std::uint8_t* in, const std::uint8_t* end,
                              std::uint8_t*& out, const std::uint8_t* outEnd,
                              std::int64_t& unmatched) const;

 private:
  // A cell: value bytes in bits 0 to 23, length in bits 24 and 25, bit 26
  // set when the byte passed unchanged as no key matched it and counts as
  // one without an entry (countsAsNoEntry), bit 27 in a stop cell.
  static constexpr std::uint32_t kUnmatched = 1u << 26;
  static constexpr std::uint32_t kStop = 1u << 27;

  /// Bit i set when byte i of p is a lead byte (i < kBlock).
  std::uint64_t leads(const std::uint8_t* p) const;
  /// Converts the characters of one block at the positions set in `starts`
  /// (bit 0 set); returns the first one with a stop cell, or nullptr.
  template <bool kCount>
  const std::uint8_t* walk(const std::uint8_t* block, std::uint64_t starts, std::uint8_t*& out,
                           std::int64_t& unmatched) const;

  /// The cell of a character that starts with b at cell
  /// (where_[b] & 0xFFFFFF) + (next byte & (where_[b] >> 24)): the mask is
  /// 0xFF for a lead byte, which has a row of 256 cells, one per next byte,
  /// and 0 for any other byte, whose one cell is cells_[b].
  std::array<std::uint32_t, 256> where_{};
  std::vector<std::uint32_t> cells_;
  /// 1 for a lead byte.
  std::array<std::uint8_t, 256> lead_{};
};

}  // namespace dataport::table
