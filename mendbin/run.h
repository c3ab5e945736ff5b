#pragma once
// A run over a whole listing: a check pass reads every entry before the
// first byte is written, then an apply pass writes them. A listing that does
// not read to its end, an offset that cannot be positioned and, in verified
// mode, an entry that does not match the file end the run in the check pass,
// with the file untouched. On a file whose blocks all fit in the patcher's
// cache one pass does both: it applies the entries in memory, and the file is
// written only after the last one.

#include <functional>
#include <string>

#include "mendbin/listing/listing_reader.h"
#include "mendbin/listing/patcher.h"

namespace mendbin {

/// Starts a pass: a source that reads the listing from its start.
using BeginPass = std::function<ListingSource()>;

/// Runs the listing whose first pass `first` has read its first line, with
/// `patcher` on the file. `beginPass` gives the later passes. Errors go to
/// `report`, the line of a check ("-c") to `output`. Returns the exit code.
/// A check checks as verified mode does, whatever `settings.verify` says.
int runListing(ListingReader& first, const BeginPass& beginPass, const std::string& listingPath,
               Patcher& patcher, const Settings& settings, const Report& report,
               const Report& output);

}  // namespace mendbin
