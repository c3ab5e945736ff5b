#include "mendbin/run.h"

#include <cerrno>
#include <memory>

#include "mendbin/listing/listing_check.h"

namespace mendbin {
namespace {

using StopMessage = std::function<std::string(const ListingReader&)>;

// The apply pass: applies every entry of `listing` through `patcher`, counted
// in `entries`, and ends the run. `stopMessage` names a listing that does not
// read to its end. Returns false after a fatal error, a listing that stopped
// early or a failed write-back.
bool applyEntries(ListingReader& listing, const StopMessage& stopMessage, Patcher& patcher,
                  std::int64_t& entries) {
  PatchEntry entry;
  for (; listing.next(entry); ++entries) {
    if (!patcher.apply(entry)) return false;
  }
  if (listing.stop() != ListingReader::Stop::end) return patcher.stop(stopMessage(listing));
  return patcher.finish();
}

// The apply pass and its exit code: 0 at the end of the listing, 1 after a
// failure (whose written bytes are taken back where a write failed) or a
// byte that did not read back as written.
int applyListing(ListingReader& listing, const StopMessage& stopMessage, Patcher& patcher,
                 std::int64_t& entries) {
  if (!applyEntries(listing, stopMessage, patcher, entries)) {
    patcher.takeBack();
    return 1;
  }
  return patcher.verifyFailed() ? 1 : 0;
}

// A check pass over the listing of `first`, then, when it found no error, an
// apply pass over a listing from `open`.
int checkThenApply(ListingReader& first, const CheckInput& input, Patcher& patcher,
                   const Settings& settings, const Report& report, const Report& output) {
  const CheckResult check = checkListing(first, input);
  if (!check.ok()) {
    report(check.error);
    return 1;
  }
  if (check.entries == 0) report("no differences listed\n");
  if (settings.checkOnly) {
    output("ok: " + std::to_string(check.toApply) + " entries to apply, " +
           std::to_string(check.alreadyApplied) + " already applied\n");
    return 0;
  }
  if (check.entries == 0) return 0;
  if (!patcher.reserveUndo(check.toApply)) return 1;
  std::unique_ptr<ListingReader> listing = input.open();
  std::int64_t entries = 0;
  return applyListing(*listing, input.stopMessage, patcher, entries);
}

int runPasses(ListingReader& first, const BeginPass& beginPass, const std::string& listingPath,
              Patcher& patcher, const Settings& settings, const Report& report,
              const Report& output) {
  CheckInput input;
  input.open = [&beginPass] {
    auto reader = std::make_unique<ListingReader>(beginPass());
    reader->readFirstLine();
    return reader;
  };
  input.stopMessage = [&](const ListingReader& reader) {
    switch (reader.stop()) {
      case ListingReader::Stop::badLine:
        return badLineMessage(beginPass(), reader.badLineAt(), listingPath);
      case ListingReader::Stop::readError:
        return listingReadError(listingPath, reader.error());
      default:  // a later pass found fewer entries than the first one
        return listingReadError(listingPath, EIO);
    }
  };
  input.probe = [&patcher](std::uint32_t offset, std::uint8_t& value, std::string& error) {
    return patcher.peek(offset, value, error);
  };
  input.path = patcher.path();
  input.verify = settings.verify || settings.checkOnly;
  input.revert = settings.revert;

  if (settings.checkOnly || !patcher.holdChanges()) {
    return checkThenApply(first, input, patcher, settings, report, output);
  }
  // One pass: every change stays in memory to the end of the listing, so the
  // file is written only once every entry has been read and checked, in the
  // order of the listing as the check pass would check them.
  std::int64_t entries = 0;
  const int code = applyListing(first, input.stopMessage, patcher, entries);
  if (!patcher.overflowed()) {
    if (code == 0 && entries == 0) report("no differences listed\n");
    return code;
  }
  // The file grew beyond the cache during the run: check first, then apply.
  // The first pass reads on to the end, for a listing that the later passes
  // read from its copy.
  for (PatchEntry e; first.next(e);) {
  }
  patcher.releaseHeld();
  return checkThenApply(*input.open(), input, patcher, settings, report, output);
}

}  // namespace

int runListing(ListingReader& first, const BeginPass& beginPass, const std::string& listingPath,
               Patcher& patcher, const Settings& settings, const Report& report,
               const Report& output) {
  const int code = runPasses(first, beginPass, listingPath, patcher, settings, report, output);
  if (first.differentLengths() && first.stop() == ListingReader::Stop::end) {
    report(lengthNote(listingPath));
  }
  return code;
}

}  // namespace mendbin
