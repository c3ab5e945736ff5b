// Applying an IPS patch whole or not at all: the patch is read to its end
// first, so that a damaged one is refused before anything is written; then
// the file is copied into a temporary file beside it, the records are
// written there (past the end they extend it, a gap before them reads as
// zero bytes), the length after "EOF" cuts it, and the temporary file takes
// the file's place.

#include <algorithm>
#include <cerrno>
#include <vector>

#include "mendbin/ips_patch.h"
#include "mendbin/listing_maker.h"
#include "mendbin/messages.h"
#include "mendbin/replacement.h"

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

// Writes n bytes at pos; 0 or the error number.
int writeAllAt(FileAccess& file, std::int64_t pos, const std::uint8_t* src, std::int64_t n) {
  while (n > 0) {
    IoResult r = file.writeAt(pos, src, n);
    if (r.count < 0 && r.error == EINTR) continue;
    if (r.count <= 0) return r.count < 0 && r.error != 0 ? r.error : EIO;
    pos += r.count;
    src += r.count;
    n -= r.count;
  }
  return 0;
}

// Copies the whole of `from` to `to`; "" or the error message.
std::string copyWhole(SystemFile& from, const std::string& fromName, Replacement& to) {
  OutputStream out(to.sink());
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (;;) {
    IoResult r = readFull(from, block.data(), static_cast<std::int64_t>(block.size()));
    if (r.count < 0) return fileError("can't read from file", fromName, r.error);
    out.put(block.data(), static_cast<std::size_t>(r.count));
    if (r.count < static_cast<std::int64_t>(block.size()) || out.error() != 0) break;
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
  if (in.settings.revert) return fail(revertNeedsListing(in.patchName));
  const IpsScan scan = scanIps(in.beginPass(), nullptr);
  if (std::string error = scanFailure(scan, in.patchName); !error.empty()) return fail(error);

  SystemFile target;
  if (int error = target.open(in.targetName.c_str(), !in.settings.checkOnly); error != 0) {
    return fail(fileError("can't open file", in.targetName, error));
  }
  if (in.settings.checkOnly) {
    in.output("ok: IPS patch, " + std::to_string(scan.records) + " records\n");
    return 0;
  }
  if (!target.isRegular()) {
    return fail("ERROR: can't replace file : " + in.targetName + " : not a regular file\n");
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
