#pragma once
// Split into a DFile, many elements at a time: elements whose bytes go out
// as they are (no table, no trimming, padding or block fill) are gathered
// into one copy of the Disk (Disk::copyPieces), each followed by the
// separator, instead of an element copy and a separator write each. The
// output is what those would write, and a run that cannot go at once (a
// source cut meanwhile, a failed write) is left to them whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dataport/io/file_helpers.h"

namespace dataport {

class Job;

/// Whether copyElement would only move an element's bytes (and trace the
/// line that begins every copy): no table, trimming, padding or block
/// fill, and the separator not in the data.
bool elementsGoAsTheyAre(const Job& job);

/// The run of elements from job.elements[from] on that one gathered copy
/// takes (at most a few thousand in range): sets `pieces` to the bytes of
/// those in range in the data file and returns the end of the run; `from`
/// itself when elements[from] must go through copyElement: an element in
/// range of a negative size, any element while the run converts, trims,
/// pads, adds block fill or keeps the separator in the data.
std::size_t gatheredRun(const Job& job, std::size_t from, std::vector<io::Disk::Piece>& pieces);

/// Copies the pieces of a gatheredRun from `data` into `dfile`, each
/// followed by the separator, as copyElement and a write of the separator
/// would (the caller prints the trace once they are out: a run that goes
/// back prints nothing of it); `number` counts them. False, with nothing
/// written, when they
/// cannot go at once (see Disk::copyPieces): the caller then copies the
/// run's elements one by one. REQUIRES: both files held open.
bool copyGathered(Job& job, const io::FileRef& data, const io::FileRef& dfile,
                  std::span<const io::Disk::Piece> pieces, std::int32_t& number);

}  // namespace dataport
