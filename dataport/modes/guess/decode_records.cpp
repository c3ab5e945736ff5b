/*
 * Decodes a layout's records from the table bytes into elements: fields are read and scaled,
 * elements without positions are laid behind the table, the list is sorted, and elements without
 * sizes run to the next position.
 */
#include "dataport/modes/guess/decode_records.h"

#include <algorithm>
#include <unordered_set>

#include "dataport/header/arith.h"

namespace dataport::guess {

ElementList decodeRecords(Layout& l, std::span<const std::uint8_t> table, std::int64_t fileSize) {
  ElementList list;
  // Only whole records count: 100 bytes of 12-byte records give 8.
  const auto have = static_cast<std::int64_t>(table.size()) / l.recordSize;
  std::int64_t records = l.count == CountFrom::kNone ? have : std::min(l.records, have);
  std::int64_t lowest = fileSize;
  Element e;
  std::unordered_set<std::int64_t> read;  // with noDups: the positions read
  for (std::int64_t k = 0; k < records; ++k) {
    const std::int64_t at = k * l.recordSize;
    // Without a count the table ends where the first element's data begins.
    if (l.count == CountFrom::kNone && l.tableAt + at >= lowest) {
      records = k;
      break;
    }
    if (l.hasPos()) {
      const std::uint64_t stored = fieldAt(table, at + l.posAt, l.posWidth, l.bigEndian);
      e.pos = arith::add(static_cast<std::int64_t>(stored * static_cast<std::uint64_t>(l.posUnit)), l.base);
    }
    if (l.hasSize()) {
      const std::uint64_t stored = fieldAt(table, at + l.sizeAt, l.sizeWidth, l.bigEndian);
      if (l.sizeIsEnd) {
        const std::int64_t end = arith::add(
            static_cast<std::int64_t>(stored * static_cast<std::uint64_t>(l.posUnit)), l.base);
        e.size = arith::sub(end, e.pos);
      } else {
        e.size = static_cast<std::int64_t>(stored * static_cast<std::uint64_t>(l.sizeUnit));
      }
    }
    e.index = static_cast<std::int32_t>(k);
    // The index keeps the record number, so with noDups the kept indexes can skip.
    if (!l.noDups || read.insert(e.pos).second) {
      list.push_back(e);
    }
    // Position zero never lowers the bound.
    if (l.hasPos() && e.pos > 0 && e.pos < lowest) lowest = e.pos;
  }
  l.records = records;
  if (!l.hasPos()) {
    // Laid out in record order, before the sort.
    std::int64_t pos = l.tableAt + l.tableBytes();
    for (Element& x : list) {
      x.pos = pos;
      pos = arith::add(pos, x.size);
    }
  }
  if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
  if (!l.hasSize()) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k].pos < 0 || list[k].pos >= fileSize) continue;
      // An element whose next position lies past the file runs to the file's end.
      const bool last = k + 1 == list.size() || list[k + 1].pos >= fileSize;
      list[k].size = last ? fileSize - list[k].pos : list[k + 1].pos - list[k].pos;
    }
  }
  return list;
}

}  // namespace dataport::guess
