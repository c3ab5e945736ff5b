#pragma once
// Makes a BPS patch that turns one file's bytes (the source) into another's
// (the target).
//
// Both files are held in memory. The source is indexed by a hash of each
// aligned block of kBpsBlock bytes; the target is scanned from its start. At
// each byte that no action covers yet, the maker tries the places where a
// match is likely without a lookup (the same offset in the source, where the
// last source match ended, the last match's distance again), then the block
// of the hash index whose hash equals that of the next kBpsBlock target
// bytes. A candidate is grown forwards and backwards (into bytes not yet
// covered) as far as the bytes agree, and the best one is taken when it takes
// fewer patch bytes than carrying its bytes as new ones would. Target blocks
// that the scan passes without a match join the index, so that repeats of
// new bytes become TargetCopy actions. Inside a match nothing is looked up:
// moved data costs a compare, and the index is touched only where bytes are
// new.
//
// A match of 2 * kBpsBlock - 1 bytes or more always holds an aligned block,
// so it is found wherever it lies; shorter ones are found where they are at
// the same offset or follow the last match. Memory: the two files and an
// index of 4 bytes per block in a table at most half full, so at most 1.5
// times the two files' sizes together.

#include <cstdint>
#include <span>

#include "mendbin/bps/bps_writer.h"

namespace mendbin {

/// Bytes per block of the hash index.
inline constexpr std::size_t kBpsBlock = 16;

/// Writes to `sink` a BPS patch from `source` to `target`. Returns false
/// when the sink refused a piece.
bool makeBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                  const ByteSink& sink);

}  // namespace mendbin
