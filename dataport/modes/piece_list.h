#pragma once
// The pieces of an import's output (import_plan.h) and the list that keeps
// them: one or two for each element, so with millions of elements each of
// their values stands in a list of its own that takes little room
// (packed_ints.h), and the pieces are read and written by value.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "dataport/header/by_value_iterator.h"
#include "dataport/header/packed_ints.h"

namespace dataport {

/// What a piece of the output holds.
enum class PieceKind : std::uint8_t {
  Kept,     ///< bytes of the import file: [from, from + length)
  Element,  ///< an element's new bytes: the text of the edited element of `record`
  Header,   ///< the header's bytes [from, from + length) with the records rewritten
  Field,    ///< the "-hp" field [from, from + length), set to the header's new offset
  Fill,     ///< fill bytes up to the next position unit (their count follows `at`)
};

/// One run of output bytes, as the plan's list gives it.
struct Piece {
  /// Kept, Header, Field: where the bytes lie in the import file. Element:
  /// where the element's old bytes began.
  std::int64_t from = 0;
  /// Bytes the piece takes in the output. For an Element the length its
  /// copy will write (measured by a conversion when a table converts it),
  /// padded for its size field, until it is written, then the length
  /// written; for Fill what its place asks for.
  std::int64_t length = 0;
  /// Where the piece lands in the output.
  std::int64_t at = 0;
  std::int64_t oldLength = 0;  ///< Element: bytes the element took in the import file
  /// Element: the header record whose edited element's text is written
  /// (its number: ImportPlan::number).
  std::uint32_t record = 0;
  PieceKind kind = PieceKind::Kept;
};

/// The pieces of a plan, in output order.
class PieceList {
 public:
  std::size_t size() const { return kind_.size(); }
  bool empty() const { return kind_.empty(); }
  Piece operator[](std::size_t i) const {
    Piece p;
    p.from = from(i);
    p.length = length(i);
    p.at = at(i);
    p.oldLength = oldLength(i);
    p.record = record(i);
    p.kind = kind(i);
    return p;
  }
  Piece back() const { return (*this)[size() - 1]; }

  [[gnu::always_inline]] PieceKind kind(std::size_t i) const { return static_cast<PieceKind>(kind_[i]); }
  [[gnu::always_inline]] std::int64_t from(std::size_t i) const { return from_[i]; }
  [[gnu::always_inline]] std::int64_t length(std::size_t i) const { return length_[i]; }
  [[gnu::always_inline]] std::int64_t at(std::size_t i) const { return at_[i]; }
  [[gnu::always_inline]] std::int64_t oldLength(std::size_t i) const { return oldLength_[i]; }
  [[gnu::always_inline]] std::uint32_t record(std::size_t i) const { return static_cast<std::uint32_t>(record_[i]); }
  /// The bytes of the import file piece i covers: an Element's old bytes,
  /// the kept bytes of the others. Fill covers none.
  std::int64_t oldSpan(std::size_t i) const;

  void push_back(const Piece& p);
  void setLength(std::size_t i, std::int64_t length) { length_.set(i, length); }
  void setAt(std::size_t i, std::int64_t at) { at_.set(i, at); }

  using Iterator = ByValueIterator<PieceList, Piece>;
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  std::vector<std::uint8_t> kind_;
  PackedInts from_;
  PackedInts length_;
  PackedInts at_;
  PackedInts oldLength_;
  PackedInts record_;
};

}  // namespace dataport
