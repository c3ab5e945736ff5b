/*
 * Connects files to the BPS maker and applier. makeBps reads both files whole into memory and
 * streams the patch to an OutputStream. applyBps reads the patch from a ByteSource to its end and
 * reads the file it patches whole as the source. It then either only checks the patch or writes
 * the result into a Replacement and commits it. A failed allocation becomes an error message, not
 * an exception.
 */
#include "mendbin/bps_form.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "mendbin/bps_apply.h"
#include "mendbin/bps_make.h"
#include "mendbin/listing_maker.h"
#include "mendbin/messages.h"
#include "mendbin/replacement.h"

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
    // An allocation failure of std::bad_alloc, while the vector grows, turns into the message for
    // `size` bytes.
    return readStart(file, name, bytes, size);
  } catch (const std::bad_alloc&) {
    return allocError(size);
  }
}

// Reads a source to its end into `bytes`; 0 or the error number.
int readAll(const ByteSource& source, ByteVector& bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (;;) {
    const std::size_t had = bytes.size();
    // The vector grows by a piece before each read and is cut back to what arrived. Example: a
    // read of 300 bytes leaves had + 300.
    bytes.resize(had + kPiece);
    const IoResult r = source(bytes.data() + had, kPiece);
    // An interrupted read keeps nothing and is tried again.
    if (r.count < 0 && r.error == EINTR) {
      bytes.resize(had);
      continue;
    }
    // After an error the bytes already read stay, and the error number is returned; a read of zero
    // bytes ends the input.
    bytes.resize(had + static_cast<std::size_t>(std::max<std::int64_t>(r.count, 0)));
    if (r.count < 0) return r.error;
    if (r.count == 0) return 0;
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
      // The maker is told of a refusal as soon as the stream reports an error, so it stops sending
      // pieces.
      return out.error() == 0;
    });
  } catch (const std::bad_alloc&) {
    // The size reported is the sum of the two files held in memory.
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
  if (int error = readAll(in.beginPass(), patch); error != 0) {
    return fail(listingReadError(in.patchName, error));
  }
  SystemFile target;
  if (std::string error = openTarget(in, target); !error.empty()) return fail(error);
  std::int64_t size = 0;
  if (int error = target.size(size); error != 0)
    return fail(fileError("can't read from file", in.targetName, error));
  if (std::string error = readWhole(target, in.targetName, size, source); !error.empty())
    return fail(error);

  try {
    if (in.settings.checkOnly) {
      // A null output makes the applier only check the patch, so no file is created and the target
      // is left as it is.
      const BpsResult r = applyBpsPatch(patch, source, in.settings.verify, nullptr);
      if (r.verdict != BpsVerdict::applied)
        return fail(bpsFailureMessage(r, in.patchName, in.targetName));
      in.output(std::string("ok: BPS patch, ") +
                (in.settings.verify ? "source matches" : "source not checked") + ", target " +
                std::to_string(r.targetSize) + " bytes\n");
      return 0;
    }
    Replacement result(in.targetName);
    if (std::string error = result.create(); !error.empty()) return fail(error);
    const BpsResult r = applyBpsPatch(patch, source, in.settings.verify, &result.file());
    if (r.verdict != BpsVerdict::applied)
      return fail(bpsFailureMessage(r, in.patchName, in.targetName));
    // The target is closed before the replacement is committed over it.
    target.close();
    if (std::string error = result.commit(); !error.empty()) return fail(error);
    return 0;
  } catch (const std::bad_alloc&) {
    // The size reported is the patch and source held in memory.
    return fail(allocError(static_cast<std::int64_t>(patch.size() + source.size())));
  }
}

}  // namespace mendbin
