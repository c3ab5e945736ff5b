#include "dataport/modes/fit_check.h"

#include <string>

#include "dataport/copy/copy_element.h"
#include "dataport/failure.h"
#include "dataport/io/console.h"
#include "dataport/job.h"
#include "dataport/modes/import_plan.h"

namespace dataport {
namespace {

/// The length the piece's element will take in the output. The plan knows
/// it unless a table converts the element: then the conversion is run into
/// a scratch file, as putElement will run it.
std::int64_t newLength(Job& job, const Piece& p) {
  if (!job.tblname) return p.length;
  const io::Hush hush;  // a measuring copy: its trace would mislead
  std::int64_t real = 0;
  // Its bytes without a table entry are the real copy's to count.
  const Job::NoEntryCount counted = job.noEntry;
  copyElement(job, job.sourceOf(p.element), job.scratchName(job.copyScratch), p.textAt, 0, p.textLength, "wb", true,
              1 - static_cast<int>(job.tblreverse), real, job.blockkind, job.block, job.fill);
  job.noEntry = counted;
  return job.fields.padSize(real, job.shift);
}

}  // namespace

void checkFit(Job& job, const ImportPlan& plan) {
  std::string listing;
  std::int64_t grown = 0;
  for (const Piece& p : plan.pieces) {
    if (p.kind != PieceKind::Element) continue;
    const std::int64_t length = newLength(job, p);
    if (length <= p.oldLength) continue;
    const std::int64_t id = job.textform == exchange::TextForm::kDFile
                                ? p.element
                                : job.elements[static_cast<std::size_t>(p.element)].index;
    ++grown;
    listing += "element " + std::to_string(id) + ": " + std::to_string(length) + " bytes, " +
               std::to_string(p.oldLength) + " available\n";
  }
  if (grown == 0) return;
  throw Failure(listing + job.textName() + ": " + std::to_string(grown) +
                (grown == 1 ? " element does not fit its old length" : " elements do not fit their old length") +
                "; nothing was written to " + job.oname + " (-fit)\n");
}

}  // namespace dataport
