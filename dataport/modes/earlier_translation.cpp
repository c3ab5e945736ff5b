// "-from": a split to a translation file carries the translations of an
// earlier one over (exchange/carry_over.h). Nothing the translator wrote is
// lost: a translation that no new entry took stays as an obsolete entry at
// the end of a PO, or for a CSV (which has no such entries) in a file of
// its own beside the output.

#include <cctype>
#include <string>
#include <vector>

#include "dataport/exchange/carry_over.h"
#include "dataport/exchange/csv_file.h"
#include "dataport/exchange/exchange_file.h"
#include "dataport/exchange/po_file.h"
#include "dataport/failure.h"
#include "dataport/io/console.h"
#include "dataport/io/file_status.h"
#include "dataport/job.h"

namespace dataport {

exchange::Carried Job::carryEarlier(std::vector<exchange::Entry>& entries) {
  const std::string text = wholeText(*fromname);
  const std::optional<exchange::TextForm> form = exchange::formOfText(text);
  if (!form) throw Failure(*fromname + ": not a PO or CSV file\n");
  const std::vector<exchange::Entry> earlier = exchange::readEntries(*form, *fromname, text);
  exchange::Obsolete obsolete;
  if (form == exchange::TextForm::kPo) obsolete = exchange::readPoObsolete(*fromname, text);
  exchange::Carried carried = exchange::carryOver(entries, earlier, obsolete.entries);
  if (textform == exchange::TextForm::kPo) {
    carried.unread = std::move(obsolete.unread);
    carried.counts.obsolete += std::ssize(carried.unread);
  } else if (!carried.leftOver.empty()) {
    const std::string orphans = orphansName();
    inputs.refuse(orphans);
    if (io::sameDestination(orphans, oname)) {
      throw Failure(orphans + ":the file of the left-over translations would be the output\n");
    }
  }
  textsummary = exchange::carrySummary(carried.counts);
  return carried;
}

void Job::keepLeftOver(const exchange::Carried& carried) {
  if (textform == exchange::TextForm::kPo) {
    for (const exchange::Entry& e : carried.leftOver) appendText(oname, exchange::poObsolete(e));
    for (const std::string& block : carried.unread) appendText(oname, block);
    return;
  }
  if (carried.leftOver.empty()) return;
  const std::string orphans = orphansName();
  mustWriteAt(orphans, nullptr, 0, 0, "wb");
  appendText(orphans, exchange::csvHead(true));
  for (const exchange::Entry& e : carried.leftOver) appendText(orphans, exchange::csvRow(e, true));
  const bool one = carried.leftOver.size() == 1;
  io::err("%lld %s of %s that no entry took %s kept in %s\n",
          static_cast<long long>(carried.leftOver.size()), one ? "translation" : "translations",
          fromname->c_str(), one ? "is" : "are", orphans.c_str());
}

std::string Job::orphansName() const {
  std::string leaf = io::lastPart(*fromname);
  const std::size_t n = leaf.size();
  if (n > 4 && leaf[n - 4] == '.' && std::tolower(static_cast<unsigned char>(leaf[n - 3])) == 'c' &&
      std::tolower(static_cast<unsigned char>(leaf[n - 2])) == 's' &&
      std::tolower(static_cast<unsigned char>(leaf[n - 1])) == 'v') {
    leaf.resize(n - 4);
  }
  return io::nameBeside(oname, leaf + ".orphans.csv");
}

}  // namespace dataport
