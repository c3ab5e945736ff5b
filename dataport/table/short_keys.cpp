#include "dataport/table/short_keys.h"

#include <bit>
#include <cstring>


namespace dataport::table {

// The input is read a word at a time and the cells are stored whole, both
// in the order of a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

/// The cell of a value (REQUIRES: at most ShortKeys::kMaxValue bytes).
std::uint32_t cellOf(std::span<const std::uint8_t> value) {
  std::uint32_t cell = static_cast<std::uint32_t>(value.size()) << 24;
  for (std::size_t i = 0; i < value.size(); ++i) cell |= std::uint32_t{value[i]} << (8 * i);
  return cell;
}

/// Positions of a block where a character of two bytes starts, given the
/// positions of the lead bytes. A run of lead bytes that begins at a
/// character start holds characters of two bytes from its first position
/// on: they start at an even distance from the run's first byte. Adding the
/// lowest bit of each run that begins at an even position carries through
/// the run and clears it, which tells the runs apart by the parity of their
/// first position in one addition. (Blocks begin at a character start, so a
/// run that begins at position 0 does too.)
std::uint64_t pairStarts(std::uint64_t leads) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t runFirst = leads & ~(leads << 1);
  const std::uint64_t evenRuns = leads & ~(leads + (runFirst & kEven));
  const std::uint64_t oddRuns = leads & ~evenRuns;
  return (evenRuns & kEven) | (oddRuns & ~kEven);
}

}  // namespace

// Any byte whose root slot is a node is a lead byte and gets a row; a row of
// stop cells costs 1 KiB and sends its byte to the walk byte by byte.
void ShortKeys::build(
    const KeyIndex::View& index,
    const std::function<std::optional<std::span<const std::uint8_t>>(std::int32_t)>& value) {
  // The cell of a slot that ends a key with nothing longer below it.
  auto cellOfSlot = [&](std::int32_t slot) {
    if (slot >= -1) return kStop;
    const std::optional<std::span<const std::uint8_t>> v = value(-2 - slot);
    return v && v->size() <= static_cast<std::size_t>(kMaxValue) ? cellOf(*v) : kStop;
  };
  cells_.assign(256, 0);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::int32_t slot = index.rootSlot(byte);
    lead_[b] = slot >= 0;
    if (!lead_[b]) {
      where_[b] = static_cast<std::uint32_t>(b);
      cells_[b] = slot == -1 ? cellOf(std::span(&byte, 1)) | (countsAsNoEntry(byte) ? kUnmatched : 0)
                             : cellOfSlot(slot);
      continue;
    }
    where_[b] = static_cast<std::uint32_t>(cells_.size()) | (0xFFu << 24);
    for (int next = 0; next < 256; ++next)
      cells_.push_back(cellOfSlot(index.childSlot(slot, static_cast<std::uint8_t>(next))));
  }
  cells_.shrink_to_fit();
}

// Eight positions at a time, each with a fixed shift.
std::uint64_t ShortKeys::leads(const std::uint8_t* p) const {
  std::uint64_t marks = 0;
  for (int j = 0; j < kBlock; j += 8) {
    std::uint32_t eight = 0;
    for (int i = 0; i < 8; ++i) eight |= std::uint32_t{lead_[p[j + i]]} << i;
    marks |= std::uint64_t{eight} << j;
  }
  return marks;
}

template <bool kCount>
const std::uint8_t* ShortKeys::walk(const std::uint8_t* block, std::uint64_t starts,
                                    std::uint8_t*& out, std::int64_t& unmatched) const {
  std::uint8_t* op = out;
  // A local copy: the stores through op could change cells_ for all the
  // compiler knows, and it would read the pointer again for every cell.
  const std::uint32_t* const cells = cells_.data();
  const std::uint8_t* stop = nullptr;
  do {
    const std::uint8_t* c = block + std::countr_zero(starts);
    const std::uint32_t where = where_[c[0]];
    const std::uint32_t cell = cells[(where & 0xFFFFFF) + (c[1] & (where >> 24))];
    if (cell & kStop) {
      stop = c;
      break;
    }
    std::memcpy(op, &cell, 4);
    op += (cell >> 24) & 3;
    if constexpr (kCount) unmatched += (cell >> 26) & 1;
    starts &= starts - 1;
  } while (starts != 0);
  out = op;
  return stop;
}

template <bool kCount>
const std::uint8_t* ShortKeys::convert(const std::uint8_t* in, const std::uint8_t* end,
                                       std::uint8_t*& out, const std::uint8_t* outEnd,
                                       std::int64_t& unmatched) const {
  while (end - in > kBlock && (outEnd - out) - (end - in) >= kGrowth) {
    const std::uint64_t doubles = pairStarts(leads(in));
    // Every position not the second byte of a character starts one.
    const std::uint8_t* stop = walk<kCount>(in, ~(doubles << 1), out, unmatched);
    if (stop != nullptr) return stop;
    in += kBlock + static_cast<std::int64_t>(doubles >> 63);
  }
  return in;
}

template const std::uint8_t* ShortKeys::convert<false>(const std::uint8_t*, const std::uint8_t*,
                                                       std::uint8_t*&, const std::uint8_t*,
                                                       std::int64_t&) const;
template const std::uint8_t* ShortKeys::convert<true>(const std::uint8_t*, const std::uint8_t*,
                                                      std::uint8_t*&, const std::uint8_t*,
                                                      std::int64_t&) const;

}  // namespace dataport::table
