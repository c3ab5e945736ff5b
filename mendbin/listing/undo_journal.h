#pragma once
// What a listing changed in the file, so that a run whose writes fail half
// way can take the changes back. The check proved, for every entry that
// changes a byte, that the file held the entry's expected byte: the journal
// keeps that offset and byte, entry by entry, and nothing of the file else,
// whatever its size (five bytes an entry that changes a byte).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mendbin/io/file_access.h"

namespace mendbin {

class UndoJournal {
 public:
  /// Room for `entries` more records. False when there is no memory for it.
  bool reserve(std::int64_t entries);
  /// Notes that an entry changed the byte at `offset`, which held `original`.
  /// False when there is no memory for it (nothing is noted then).
  bool record(std::uint32_t offset, std::uint8_t original);
  /// The records' memory as reserve() asks it: the bytes for `entries`.
  static std::int64_t bytesFor(std::int64_t entries) { return entries * 5; }
  /// The bytes that the next record may ask for when its room is full.
  std::int64_t nextGrowth() const {
    return bytesFor(2 * static_cast<std::int64_t>(std::max<std::size_t>(offsets_.capacity(), 1)));
  }

  struct Outcome {
    bool undone = true;         ///< every byte is back
    std::int64_t written = 0;   ///< when not undone: offsets that hold another byte
    std::int64_t changed = 0;   ///< when not undone: offsets the entries changed, each once
  };

  /// Writes back through `file`, for each offset once, the byte of its first
  /// record (the byte the file held before the run), the offset noted last
  /// first, and only where the file holds another byte (a byte the run never
  /// wrote costs no write). When a write fails, stops and counts the offsets
  /// that still differ from the byte they held before the run (one that
  /// cannot be read counts as differing).
  Outcome undo(FileAccess& file) const;

 private:
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint8_t> originals_;
};

}  // namespace mendbin
