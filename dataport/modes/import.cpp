// Import mode: puts edited elements back into a copy of the data file.
//
// The output is the import file with its elements replaced: every byte that
// is not element data is kept, each edited element takes the place of the
// one it replaces, and the header records are rewritten to say where their
// bytes landed; the header itself (and the "-hp" field that names its
// offset) is patched wherever it lands. The whole output is planned and
// checked first (import_plan.h), so that every refusal comes before the
// first byte; one writer then carries the plan out (plan_writer.h).

#include "dataport/copy/pad_to_exact.h"
#include "dataport/header/arith.h"
#include "dataport/io/console.h"
#include "dataport/job.h"
#include "dataport/modes/fit_check.h"
#include "dataport/modes/import_plan.h"
#include "dataport/modes/plan_writer.h"

namespace dataport {

void Job::importElements() {
  io::out("importing\n");

  requireInput(*ifile);
  // An input cut of its trailing fill: read the kept part instead.
  cutInputIfAsked(*ifile);

  loadElements();
  if (headerList.empty() && elements.empty()) return;
  prepareElements(false);
  ImportPlan plan = planImport(*this);
  checkExactTarget(exkind, exsize, arith::add(ostart, planEnd(plan)));

  if (hname) {
    inputs.refuse(oname, hdrname);
  } else {
    inputs.refuse(oname);
  }
  if (fit) checkFit(*this, plan);
  showElementValues(*this, plan);
  printElements(plan.edited);

  writePlan(*this, plan);
  padToExact(*this, oname, exkind, exsize, fill);
}

}  // namespace dataport
