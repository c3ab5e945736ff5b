#include "dataport/header/packed_ints.h"

#include <algorithm>
#include <limits>

namespace dataport {

namespace {

/// v's distance from the line's value at i, wrapping modulo 2^64.
std::int64_t offLine(std::int64_t v, std::uint64_t base, std::uint64_t step, std::size_t i) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) - base - step * i);
}

bool narrow(std::int64_t d) {
  return d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// Two lines are tried: through the first two values (a run of equal sizes,
// of elements back to back), and through the first and the last (values
// that grow unevenly, as positions do). The first that holds every value
// exactly is kept, else the first that holds them within 32 bits.
void PackedInts::seal() {
  const std::int64_t first = open_[0];
  const std::int64_t last = open_[kBlock - 1];
  std::array<std::uint64_t, 2> steps{
      static_cast<std::uint64_t>(open_[1]) - static_cast<std::uint64_t>(first), 0};
  std::size_t tries = 1;
  std::int64_t rise = 0;
  if (!__builtin_sub_overflow(last, first, &rise)) {
    steps[1] = static_cast<std::uint64_t>(rise / static_cast<std::int64_t>(kBlock - 1));
    tries = 2;
  }
  Block& x = blocks_.back();
  x.base = static_cast<std::uint64_t>(first);
  // Most blocks lie on the line through their first two values: a run of
  // equal values, or of values an equal step apart.
  {
    std::uint64_t v = x.base;
    std::size_t i = 1;
    while (i < kBlock && static_cast<std::uint64_t>(open_[i]) == (v += steps[0])) ++i;
    if (i == kBlock) {
      if (narrow_.empty()) narrow_.resize(kBlock, 0);
      x.step = steps[0];
      x.kind = Kind::Near;
      x.slot = 0;
      return;
    }
  }
  x.kind = Kind::Wide;
  bool onLine = false;
  for (std::size_t t = 0; t < tries && !onLine; ++t) {
    bool fits = true;
    bool line = true;
    for (std::size_t i = 0; i < kBlock && fits; ++i) {
      const std::int64_t d = offLine(open_[i], x.base, steps[t], i);
      line = line && d == 0;
      fits = narrow(d);
    }
    if (fits && (line || x.kind == Kind::Wide)) {
      x.kind = Kind::Near;
      x.step = steps[t];
      onLine = line;
    }
  }
  if (x.kind == Kind::Wide) {
    x.slot = static_cast<std::uint32_t>(wide_.size() / kBlock);
    wide_.insert(wide_.end(), open_.begin(), open_.end());
    return;
  }
  if (narrow_.empty()) narrow_.resize(kBlock, 0);  // the zeros of the blocks on their line
  if (onLine) {
    x.slot = 0;
    return;
  }
  x.slot = static_cast<std::uint32_t>(narrow_.size() / kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) {
    narrow_.push_back(static_cast<std::int32_t>(offLine(open_[i], x.base, x.step, i)));
  }
}

void PackedInts::set(std::size_t k, std::int64_t v) {
  const std::size_t b = k / kBlock;
  const std::size_t i = k % kBlock;
  Block& x = blocks_[b];
  if (x.kind == Kind::Open) {
    open_[i] = v;
    return;
  }
  if (x.kind == Kind::Wide) {
    wide_[x.slot * kBlock + i] = v;
    return;
  }
  const std::int64_t d = offLine(v, x.base, x.step, i);
  if (!narrow(d)) {
    widen(b, i, v);
    return;
  }
  if (x.slot == 0) {
    if (d == 0) return;
    // The block leaves its line: its differences start as zeros.
    x.slot = static_cast<std::uint32_t>(narrow_.size() / kBlock);
    narrow_.resize(narrow_.size() + kBlock, 0);
  }
  narrow_[x.slot * kBlock + i] = static_cast<std::int32_t>(d);
}

// A Near block's differences stay behind unused: a block widens at most
// once, so they never take more room than the block's values do.
void PackedInts::widen(std::size_t b, std::size_t i, std::int64_t v) {
  std::array<std::int64_t, kBlock> values;
  for (std::size_t j = 0; j < kBlock; ++j) values[j] = (*this)[b * kBlock + j];
  values[i] = v;
  Block& x = blocks_[b];
  x.kind = Kind::Wide;
  x.slot = static_cast<std::uint32_t>(wide_.size() / kBlock);
  wide_.insert(wide_.end(), values.begin(), values.end());
}

void PackedInts::clear() {
  std::vector<Block>().swap(blocks_);
  std::vector<std::int32_t>().swap(narrow_);
  std::vector<std::int64_t>().swap(wide_);
  size_ = 0;
}

std::size_t PackedInts::heapBytes() const {
  return blocks_.size() * sizeof(Block) + narrow_.size() * sizeof(std::int32_t) +
         wide_.size() * sizeof(std::int64_t);
}

}  // namespace dataport
