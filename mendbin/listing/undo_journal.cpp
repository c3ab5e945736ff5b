/*
 * Records each byte an entry changed in two vectors, offsets_ and originals_, which stay the same
 * length. reserve() and record() report a lack of memory as false instead of throwing. undo()
 * reads both vectors to put the file's bytes back.
 */
#include "mendbin/listing/undo_journal.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <stdexcept>

namespace mendbin {

bool UndoJournal::reserve(std::int64_t entries) {
  try {
    // Either exception, from a lack of memory or from a size past the vector's limit, turns into
    // false.
    offsets_.reserve(offsets_.size() + static_cast<std::size_t>(entries));
    originals_.reserve(originals_.size() + static_cast<std::size_t>(entries));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool UndoJournal::record(std::uint32_t offset, std::uint8_t original) {
  try {
    offsets_.push_back(offset);
    originals_.push_back(original);
  } catch (const std::bad_alloc&) {
    // When the second push fails, the first has already grown offsets_; cutting it back to the
    // size of originals_ keeps the two vectors the same length.
    offsets_.resize(originals_.size());
    return false;
  }
  return true;
}

UndoJournal::Outcome UndoJournal::undo(FileAccess& file) const {
  // Each offset once, with the byte of its first record: the byte the file
  // held before the run. Then the last of them first.
  std::vector<std::size_t> firsts(offsets_.size());
  std::iota(firsts.begin(), firsts.end(), std::size_t{0});
  // The stable sort keeps the records of one offset in the order they were noted, so unique keeps
  // the earliest. Example: records at 0x10, 0x1010, 0x10 and 0x2010, indices 0 to 3, sort to
  // 0,2,1,3. Unique leaves 0,1,3, and the descending sort gives 3,1,0.
  std::stable_sort(firsts.begin(), firsts.end(),
                   [this](std::size_t a, std::size_t b) { return offsets_[a] < offsets_[b]; });
  firsts.erase(std::unique(firsts.begin(), firsts.end(),
                           [this](std::size_t a, std::size_t b) {
                             return offsets_[a] == offsets_[b];
                           }),
               firsts.end());
  std::sort(firsts.rbegin(), firsts.rend());
  auto holdsOriginal = [&](std::size_t k) {
    std::uint8_t now = 0;
    // An offset that cannot be read counts as not holding its original, so a write is tried there.
    return file.readAt(offsets_[k], &now, 1).count == 1 && now == originals_[k];
  };
  Outcome out;
  for (std::size_t k : firsts) {
    if (holdsOriginal(k)) continue;
    if (writeAllAt(file, offsets_[k], &originals_[k], 1) != 0) {
      out.undone = false;
      break;
    }
  }
  if (out.undone) return out;
  out.changed = static_cast<std::int64_t>(firsts.size());
  out.written = std::count_if(firsts.begin(), firsts.end(),
                              [&](std::size_t k) { return !holdsOriginal(k); });
  return out;
}

}  // namespace mendbin
