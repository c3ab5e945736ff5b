#pragma once
// The elements a layout gives, decoded from the table's bytes in memory as
// dataport's header reader would read them: the quick look the search takes
// at every candidate before the reader itself confirms the best.

#include <cstdint>
#include <span>

#include "dataport/header/element.h"
#include "dataport/modes/guess/layout.h"

namespace dataport::guess {

/// The field of `width` bytes (1 to 8) at `at` (little- or big-endian).
/// REQUIRES: at + width <= bytes.size().
inline std::uint64_t fieldAt(std::span<const std::uint8_t> bytes, std::int64_t at, int width, bool big) {
  const std::uint8_t* p = bytes.data() + at;
  std::uint64_t v = 0;
  if (big) {
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  } else {
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

/// The elements of the layout's records, `table` holding the file's bytes
/// from layout.tableAt on (at least its records), sorted by position then
/// record; sizes of a table of positions alone run to the next position
/// (the last to the end of the file), a table of sizes alone stands behind
/// its records. With CountFrom::kNone the records end before the first
/// record that starts at or behind the lowest position read so far, as the
/// reader stops; layout.records is set to the number read. With
/// layout.noDups a record at a position already read is left out.
ElementList decodeRecords(Layout& layout, std::span<const std::uint8_t> table,
                          std::int64_t fileSize);

}  // namespace dataport::guess
