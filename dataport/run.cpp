#include "dataport/io/console.h"
#include "dataport/job.h"

namespace dataport {

// The notice of bytes without a table entry comes once, after the mode has
// converted everything.
void Job::run() {
  watchInputs();
  switch (mode) {
    case kSplit: splitElements(); break;
    case kJoin: joinElements(); break;
    case kImport: importElements(); break;
    case kSplitDFile: splitDFile(); break;
    case kJoinDFile: joinDFile(); break;
    case kGuess: guessLayouts(); break;
    default: break;  // parse never sets another mode
  }
  if (!textsummary.empty()) io::outText(textsummary.c_str());
  if (noEntry.bytes > 0 && noEntry.element >= 0) {
    io::err("%lld bytes had no table entry (first: element %d, offset %lld)\n",
            static_cast<long long>(noEntry.bytes), noEntry.element,
            static_cast<long long>(noEntry.offset));
  } else if (noEntry.bytes > 0) {
    io::err("%lld bytes had no table entry\n", static_cast<long long>(noEntry.bytes));
  }
}

}  // namespace dataport
