/*
 * Connects BPS patches to the command line. Making reads both files whole into memory and streams
 * the patch to the output. Applying reads the patch and the file whole, then builds the result in
 * a temporary replacement through the opener and commits it only when the verdict is applied and
 * the run is not check-only. Running out of memory becomes a "can't alloc" message instead of an
 * exception. Each step returns an error message or "", and the first non-empty one stops the run.
 */
#include "mendbin/bps/bps_form.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "mendbin/bps/bps_apply.h"
#include "mendbin/bps/bps_make.h"
#include "mendbin/listing/listing_maker.h"
#include "mendbin/messages.h"
#include "mendbin/io/replacement.h"

namespace mendbin {
namespace {

using ByteVector = std::vector<std::uint8_t>;

std::string allocError(std::int64_t n) {
  return "ERROR: can't alloc " + std::to_string(n) + " bytes : " + std::strerror(ENOMEM) + "\n";
}

// Reads a whole file of `size` bytes into `bytes`; "" or the error message.
std::string readWhole(SystemFile& file, const std::string& name, std::int64_t size,
                      ByteVector& bytes) {
  try {
    return readStart(file, name, bytes, size);
  } catch (const std::bad_alloc&) {
    return allocError(size);
  }
}

// Reads the patch in `source` to its end into `bytes`; "" or the error
// message.
std::string readPatch(const ByteSource& source, const std::string& name, ByteVector& bytes) {
  // The patch's length is not known ahead, so the vector grows by one 1 MiB piece per round.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (;;) {
    const std::size_t had = bytes.size();
    try {
      bytes.resize(had + kPiece);
    } catch (const std::bad_alloc&) {
      return allocError(static_cast<std::int64_t>(had + kPiece));
    }
    const IoResult r = source(bytes.data() + had, kPiece);
    // An interrupted read drops the unfilled piece and tries again.
    if (r.count < 0 && r.error == EINTR) {
      bytes.resize(had);
      continue;
    }
    // Keeps only the bytes actually read, and none on a failure: with had = 1 MiB and a count of
    // 300, the size becomes 1 MiB + 300.
    bytes.resize(had + static_cast<std::size_t>(std::max<std::int64_t>(r.count, 0)));
    if (r.count < 0) return listingReadError(name, r.error);
    // A count of 0 is the end of the patch.
    if (r.count == 0) return {};
  }
}

}  // namespace

std::string makeBps(MakeInput& in, OutputStream& out) {
  ByteVector oldBytes, newBytes;
  std::string error = readWhole(in.oldFile, in.oldName, in.oldSize, oldBytes);
  if (error.empty()) error = readWhole(in.newFile, in.newName, in.newSize, newBytes);
  if (!error.empty()) return error;
  try {
    makeBpsPatch(oldBytes, newBytes, [&out](std::span<const std::uint8_t> bytes) {
      out.put(bytes.data(), bytes.size());
      // The sink reports failure as soon as the stream holds an error.
      return out.error() == 0;
    });
  } catch (const std::bad_alloc&) {
    return allocError(in.oldSize + in.newSize);
  }
  return {};
}

int applyBps(const ApplyInput& in) {
  auto fail = [&in](const std::string& message) {
    in.report(message);
    return 1;
  };
  ByteVector patch, source;
  if (std::string error = readPatch(in.beginPass(), in.patchName, patch); !error.empty()) {
    return fail(error);
  }
  SystemFile target;
  if (std::string error = openTarget(in, target); !error.empty()) return fail(error);
  std::int64_t size = 0;
  if (int error = target.size(size); error != 0)
    return fail(fileError("can't read from file", in.targetName, error));
  if (std::string error = readWhole(target, in.targetName, size, source); !error.empty())
    return fail(error);

  // The target is made in a temporary file beside the file, a check's too
  // (which then removes it), so the memory stays bounded whatever size the
  // patch claims; a size that the disk cannot hold is refused first.
  Replacement result(in.targetName);
  std::string refusal;
  // Called only after the patch and source pass their checks. It keeps its reason in `refusal` so
  // that a refused verdict can be reported with that message.
  const BpsTargetOpener open = [&](std::uint64_t targetSize) -> FileAccess* {
    refusal = roomFor(in.targetName, targetSize);
    if (refusal.empty()) refusal = result.create();
    return refusal.empty() ? &result.file() : nullptr;
  };
  BpsResult r;
  try {
    r = applyBpsPatch(patch, source, in.settings.verify, open);
  } catch (const std::bad_alloc&) {
    // The window is the one allocation applyBpsPatch documents as throwing, so its size is the one
    // named.
    return fail(allocError(static_cast<std::int64_t>(kBpsWindow)));
  }
  if (r.verdict == BpsVerdict::refused) return fail(refusal);
  if (r.verdict != BpsVerdict::applied) return fail(bpsFailureMessage(r, in.patchName, in.targetName));
  // A check-only run returns here without committing the result.
  if (in.settings.checkOnly) {
    in.output(std::string("ok: BPS patch, ") +
              (in.settings.verify ? "source matches" : "source not checked") + ", target " +
              std::to_string(r.targetSize) + " bytes\n");
    return 0;
  }
  // The file is closed before the commit puts the result in its place.
  target.close();
  if (std::string error = result.commit(); !error.empty()) return fail(error);
  return 0;
}

}  // namespace mendbin
