/*
 * Appends pieces to a PieceList, one entry per column at the same index, and counts the
 * import-file bytes each piece covers.
 */
#include "dataport/modes/piece_list.h"

namespace dataport {

std::int64_t PieceList::oldSpan(std::size_t i) const {
  // Kept, Header and Field count their own length; an Element counts its old length.
  switch (kind(i)) {
    case PieceKind::Fill:
      return 0;
    case PieceKind::Element:
      return oldLength(i);
    default:
      return length(i);
  }
}

void PieceList::push_back(const Piece& p) {
  kind_.push_back(static_cast<std::uint8_t>(p.kind));
  from_.push_back(p.from);
  length_.push_back(p.length);
  at_.push_back(p.at);
  oldLength_.push_back(p.oldLength);
  record_.push_back(p.record);
}

}  // namespace dataport
