#include "dataport/copy/gathered_copy.h"

#include "dataport/copy/copy_element.h"
#include "dataport/job.h"

namespace dataport {
namespace {

/// Elements in range that one gathered copy takes at most (the pieces it
/// lists): enough that its own cost is nothing beside the bytes it moves.
constexpr std::ptrdiff_t kGathered = 4096;

}  // namespace

bool elementsGoAsTheyAre(const Job& job) {
  const bool trims = job.blockkind == 16 || job.blockkind == 32;
  const bool pads = (job.blockkind == 1 || job.blockkind == 2) && job.block != 0;
  return !job.tblname && !trims && !pads && static_cast<std::int32_t>(job.blockadd) <= 0 &&
         !job.sepindata;
}

std::size_t gatheredRun(const Job& job, std::size_t from, std::vector<io::Disk::Piece>& pieces) {
  pieces.clear();
  if (!elementsGoAsTheyAre(job)) return from;
  std::size_t end = from;
  for (; end < job.elements.size() && std::ssize(pieces) < kGathered; ++end) {
    const Element& e = job.elements[end];
    if (!job.posInRange(e.pos)) continue;
    if (e.size < 0) break;
    pieces.push_back({e.pos, e.size});
  }
  return pieces.empty() && end < job.elements.size() ? from : end;
}

bool copyGathered(Job& job, const io::FileRef& data, const io::FileRef& dfile,
                  std::span<const io::Disk::Piece> pieces, std::int32_t& number) {
  enterElementOutput(job, dfile);
  if (!job.disk.copyPieces(data.held, dfile.held, pieces, job.separator())) return false;
  number += static_cast<std::int32_t>(pieces.size());
  job.copyNumber = number - 1;
  return true;
}

}  // namespace dataport
