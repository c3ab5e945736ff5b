/*
 * Checks an import plan before anything is written: each element piece longer than its old length
 * adds a line to a listing, and any growth throws one Failure holding that listing and the count.
 */
#include "dataport/modes/fit_check.h"

#include <string>

#include "dataport/failure.h"
#include "dataport/job.h"
#include "dataport/modes/import_plan.h"

namespace dataport {

void checkFit(Job& job, const ImportPlan& plan) {
  std::string listing;
  std::int64_t grown = 0;
  for (const Piece& p : plan.pieces) {
    if (p.kind != PieceKind::Element) continue;
    // An equal length still fits.
    if (p.length <= p.oldLength) continue;
    const std::int32_t element = plan.elementOf(p);
    // A translation file names the entry's id, else the element's number.
    const std::int64_t id = plan.idOf(element, job.textform != exchange::TextForm::kDFile);
    ++grown;
    listing += "element " + std::to_string(id) + ": " + std::to_string(p.length) + " bytes, " +
               std::to_string(p.oldLength) + " available\n";
  }
  if (grown == 0) return;
  throw Failure(listing + job.textName() + ": " + std::to_string(grown) +
                (grown == 1 ? " element does not fit its old length" : " elements do not fit their old length") +
                "; nothing was written to " + job.oname + " (-fit)\n");
}

}  // namespace dataport
