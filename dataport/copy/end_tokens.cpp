#include "dataport/copy/end_tokens.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "dataport/io/console.h"
#include "dataport/job.h"
#include "dataport/table/hex_table.h"

namespace dataport {

// Edited element j replaces the header record first + j. The old text is
// the old element's export; split trims trailing fill with "-cb" and "-cbl",
// and a separator inside the element ("-dd") ends every edited text, so
// with those there is no text end to compare; nor with a PO or CSV file.
void noticeLostEndTokens(Job& job) {
  const table::HexTable* table = job.hextable.get();
  if (table == nullptr || job.tblreverse != 0 || !table->hasEndTokens()) return;
  if (job.blockkind == 16 || job.blockkind == 32 || job.sepindata) return;
  // The texts of a PO or CSV file are not where the element positions point.
  if (job.textform != exchange::TextForm::kDFile) return;
  const std::size_t first = job.firstInRange(job.headerList, 0);
  const std::size_t pairs =
      std::min(job.elements.size(), job.headerList.size() - std::min(first, job.headerList.size()));
  std::int64_t readPos = 0;
  for (std::size_t j = 0; j < pairs; ++j) {
    const Element& e = job.elements[j];
    const Element old = job.headerList[first + j];
    const std::string source = job.sourceOf(static_cast<std::int32_t>(j));
    const std::int64_t at = job.perfile ? 0 : readPos;
    readPos += e.size + std::ssize(job.separator());
    if (table->endsWithEndToken(job.disk, source, at, e.size)) continue;
    const std::string token = table->exportEndToken(job.disk, *job.ifile, old.pos, old.size);
    if (token.empty()) continue;
    io::err("element %lld: its end token %s is gone\n", static_cast<long long>(j), token.c_str());
  }
}

}  // namespace dataport
