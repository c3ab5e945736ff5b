// Applying an IPS patch whole or not at all: the patch is read to its end
// first, so that a damaged one is refused before anything is written; then
// the file is copied into a temporary file beside it, the records are
// written there (past the end they extend it, a gap before them reads as
// zero bytes), the length after "EOF" cuts it, and the temporary file takes
// the file's place.

#include <cerrno>
#include <vector>

#include "mendbin/ips/ips_patch.h"
#include "mendbin/listing/listing_maker.h"
#include "mendbin/messages.h"
#include "mendbin/io/replacement.h"

namespace mendbin {
namespace {

std::string damagedMessage(const std::string& patch, std::int64_t at) {
  return "ERROR: damaged IPS patch : " + patch + " : offset " + std::to_string(at) + "\n";
}

// The message for a scan that did not read the patch whole; "" when it did.
std::string scanFailure(const IpsScan& scan, const std::string& patch) {
  if (scan.readError != 0) return listingReadError(patch, scan.readError);
  if (scan.damagedAt >= 0) return damagedMessage(patch, scan.damagedAt);
  return {};
}

// Copies the whole of `from` to `to`; "" or the error message.
std::string copyWhole(SystemFile& from, const std::string& fromName, Replacement& to) {
  // Each block is read straight into the output's buffer.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  OutputStream out(to.sink(), kBlock);
  for (;;) {
    IoResult r = readFull(from, out.room(kBlock), static_cast<std::int64_t>(kBlock));
    if (r.count < 0) return fileError("can't read from file", fromName, r.error);
    out.advance(static_cast<std::size_t>(r.count));
    if (r.count < static_cast<std::int64_t>(kBlock) || out.error() != 0) break;
  }
  if (int error = out.finish(); error != 0) return to.writeError(error);
  return {};
}

}  // namespace

int applyIps(const ApplyInput& in) {
  auto fail = [&in](const std::string& message) {
    in.report(message);
    return 1;
  };
  const IpsScan scan = scanIps(in.beginPass(), nullptr);
  if (std::string error = scanFailure(scan, in.patchName); !error.empty()) return fail(error);

  SystemFile target;
  if (std::string error = openTarget(in, target); !error.empty()) return fail(error);
  if (in.settings.checkOnly) {
    in.output("ok: IPS patch, " + std::to_string(scan.records) + " records\n");
    return 0;
  }
  Replacement result(in.targetName);
  if (std::string error = result.create(); !error.empty()) return fail(error);
  if (std::string error = copyWhole(target, in.targetName, result); !error.empty()) {
    return fail(error);
  }
  target.close();

  int writeError = 0;
  std::vector<std::uint8_t> run;
  const IpsScan applied = scanIps(in.beginPass(), [&](const IpsRecord& r) {
    const std::uint8_t* bytes = r.bytes;
    if (r.run) {
      run.assign(r.length, r.value);
      bytes = run.data();
    }
    writeError = writeAllAt(result.file(), r.offset, bytes, r.length);
    return writeError == 0;
  });
  if (writeError != 0) return fail(result.writeError(writeError));
  if (std::string error = scanFailure(applied, in.patchName); !error.empty()) return fail(error);
  if (applied.records != scan.records || applied.cutTo != scan.cutTo) {
    // The patch changed between the two readings.
    return fail(listingReadError(in.patchName, EIO));
  }
  if (scan.cutTo >= 0) {
    std::int64_t size = 0;
    if (int error = result.file().size(size); error != 0) return fail(result.writeError(error));
    if (scan.cutTo < size) {
      if (int error = result.file().resize(scan.cutTo); error != 0) {
        return fail(result.writeError(error));
      }
    }
  }
  if (std::string error = result.commit(); !error.empty()) return fail(error);
  return 0;
}

}  // namespace mendbin
