#include "dataport/copy/copy_element.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "dataport/copy/data_end.h"
#include "dataport/failure.h"
#include "dataport/io/console.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"
#include "dataport/job.h"
#include "dataport/table/hex_table.h"
#include "dataport/table/tbs_table.h"

namespace dataport {
namespace {

long long ll(std::int64_t v) { return static_cast<long long>(v); }

/// Block values show in the trace as signed 32-bit numbers; a padded length
/// that has grown beyond 32 bits (an element beyond 4 GiB) shows in full.
long long signed32(std::int64_t v) {
  if (v >= 0 && v <= 0xFFFFFFFFLL) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return v;
}

// Shortens `size` to the element's data and the fill the kind keeps. Returns
// false when the element is all fill (or empty): `size` is then unchanged.
bool dataSize(Job& job, const io::FileRef& inName, std::int64_t inOff, std::int64_t& size,
              std::uint32_t blockKind, std::uint32_t block, std::uint8_t fill) {
  const std::int64_t end = findDataEnd(job.disk, inName, inOff, size, fill);
  if (end < 0) return false;
  size = blockKind == 16 ? end : std::min<std::int64_t>(size, end + block);
  return true;
}

// An all-fill element: kind 32 still keeps up to `block` fill bytes. Returns
// false when nothing of the element is to be written at all.
bool keptFill(std::int64_t& size, std::uint32_t blockKind, std::uint32_t block) {
  if (blockKind != 32 || static_cast<std::int32_t>(block) <= 0) return false;
  size = std::min<std::int64_t>(size, block);
  return true;
}

bool keptSize(Job& job, const io::FileRef& inName, std::int64_t inOff, std::int64_t& size,
              std::uint32_t blockKind, std::uint32_t block, std::uint8_t fill) {
  return dataSize(job, inName, inOff, size, blockKind, block, fill) ||
         keptFill(size, blockKind, block);
}

// keptSize with its trace; "new size" shows the size before an all-fill
// element's clamp.
bool trimElement(Job& job, const io::FileRef& inName, std::int64_t inOff, std::int64_t& size,
                 std::uint32_t blockKind, std::uint32_t block, std::uint8_t fill) {
  io::out("old size %lld\n", ll(size));
  const bool data = dataSize(job, inName, inOff, size, blockKind, block, fill);
  io::out("new size %lld\n", ll(size));
  return data || keptFill(size, blockKind, block);
}

// Pads the element at the end of outName to exactly `block` bytes (kind 1)
// or to the next multiple of `block` (kind 2); returns the padded length.
std::int64_t padElement(Job& job, const io::FileRef& outName, std::int64_t size,
                        std::int64_t& written, std::uint32_t blockKind, std::uint32_t block,
                        std::uint8_t fill, bool hasTable) {
  const std::int64_t b = block;
  const std::int64_t rem = size % b;
  io::out("block %d size %lld (block - size%%block)%lld", static_cast<std::int32_t>(block),
          ll(size), ll(b - rem));
  std::int64_t target = b;
  if (blockKind == 2) target = rem != 0 ? size + b - rem : size;
  // A kind 1 element longer than its block shows the difference as the
  // unsigned 32-bit number it wraps to, just before the run ends.
  io::out("res block %lld res size %lld block-size %u\n", signed32(target), ll(size),
          static_cast<std::uint32_t>(target - size));
  if (target > size) {
    job.mustFillAt(outName, fill, 0, target - size, "ab");
  } else if (target < size) {
    throw Failure("Error: block is bigger than max(exact) block size\n");
  }
  io::out("res block %lld res written %lld", signed32(target), ll(written));
  if (hasTable) written += target - size;
  io::out(" writenReal %lld\n", ll(written));
  return target;
}

/// The lines in front of "Error: coping data\n" that name the file that
/// made a copy of `size` bytes fall short after `copied`: the input when its
/// read failed or it ended early, the output (with every other incomplete
/// one, each followed by "Error: coping data\n") when its write failed. The
/// returned text ends with "Error: coping data\n" in every case.
std::string copyFailureText(Job& job, const std::string& inName, const std::string& outName,
                            std::int64_t copied, std::int64_t size) {
  constexpr char kCopying[] = "Error: coping data\n";
  const std::optional<io::IoError>& last = job.disk.lastError();
  if (last && last->write) {
    return last->name == outName ? job.incompleteOutputs(outName, last->code) : kCopying;
  }
  std::string problem = last ? io::readProblem(job.disk, inName) : std::string();
  if (problem.empty() && copied >= 0 && copied < size) {
    problem = inName + ": ended after " + std::to_string(copied) + " bytes, " +
              std::to_string(size) + " were expected\n";
  }
  return problem + kCopying;
}

/// After the first conversion that passed a byte without a table entry:
/// finds that byte in the `size` bytes of inName at inOff, a piece at a
/// time, and keeps where it lies. A read that fails leaves it unknown.
void locateNoEntry(Job& job, const std::string& inName, std::int64_t inOff, std::int64_t size,
                   int reverse) {
  constexpr std::int64_t kPiece = 1 << 16;
  std::vector<std::uint8_t> held;  // the element's bytes from `at` on
  std::int64_t at = 0;
  while (at + std::ssize(held) < size) {
    const std::int64_t more = std::min(kPiece, size - at - std::ssize(held));
    const std::size_t had = held.size();
    held.resize(had + static_cast<std::size_t>(more));
    const auto from = inOff + at + static_cast<std::int64_t>(had);
    if (io::readAt(job.disk, inName, held.data() + had, from, more) != more) return;
    std::int64_t consumed = 0;
    const std::int64_t found = table::tbsTable().firstNoEntry(
        reverse, held, at + std::ssize(held) == size, consumed);
    if (found >= 0) {
      job.noEntry.element = job.copyNumber;
      job.noEntry.offset = at + found;
      return;
    }
    held.erase(held.begin(), held.begin() + consumed);
    at += consumed;
  }
}

/// Adds blockadd and pads to the block as copyElement does, without the
/// trace and the fill; a kind 1 element longer than its block is refused.
std::int64_t extendedLength(const Job& job, std::int64_t size, std::uint32_t blockKind,
                            std::uint32_t block) {
  if (static_cast<std::int32_t>(job.blockadd) > 0) size += job.blockadd;
  if ((blockKind == 1 || blockKind == 2) && block != 0) {
    const std::int64_t b = block;
    const std::int64_t rem = size % b;
    const std::int64_t target = blockKind == 1 ? b : (rem != 0 ? size + b - rem : size);
    if (target < size) throw Failure("Error: block is bigger than max(exact) block size\n");
    size = target;
  }
  return size;
}

/// The converted length of a hex-key text that prepareElement converted and
/// kept: the kept bytes stay for the copy, which so converts nothing again.
/// None when nothing was kept for the range (the budget was spent, the text
/// is empty or all fill, or its read failed).
std::optional<std::int64_t> preparedLength(Job& job, const io::FileRef& inName, std::int64_t inOff,
                                           std::int64_t size, std::uint32_t blockKind,
                                           std::uint32_t block, std::uint8_t fill) {
  const int reverse = 1 - static_cast<int>(job.tblreverse);
  if (!job.hextable || reverse == 0) return std::nullopt;
  if ((blockKind == 16 || blockKind == 32) &&
      !keptSize(job, inName, inOff, size, blockKind, block, fill)) {
    return std::nullopt;
  }
  if (size <= 0) return std::nullopt;
  const std::optional<std::int64_t> converted =
      job.hextable->preparedLength(inName.name, inOff, size, reverse);
  if (!converted) return std::nullopt;
  return extendedLength(job, *converted, blockKind, block);
}

}  // namespace

void enterElementOutput(Job& job, const io::FileRef& out) {
  if (out.copied != nullptr && *out.copied) return;
  job.elementOutputs.insert(out.name);
  if (out.copied != nullptr) *out.copied = true;
}

void traceCopyStart(const Job& job, std::uint32_t blockKind, std::uint32_t block) {
  io::out("%d block %d blockadd %d\n", static_cast<std::int32_t>(blockKind),
          static_cast<std::int32_t>(block), static_cast<std::int32_t>(job.blockadd));
}

// The element's length changes on the way in this order: trimmed of its
// trailing fill (kinds 16, 32), converted (lengths then count output bytes),
// extended by blockadd fill bytes, padded to its block (kinds 1, 2). Fill and
// padding always go to the end of the output, whatever its open mode.
//
// Kinds 1 and 2 with block 0 have no block to pad to: the padding step is
// left out, as for kind 0 (no trace lines, no division).
std::int64_t copyElement(Job& job, const io::FileRef& inName, const io::FileRef& outName,
                         std::int64_t inOff, std::int64_t outOff, std::int64_t size,
                         const char* mode, bool convert, int reverse, std::int64_t& written,
                         std::uint32_t blockKind, std::uint32_t block, std::uint8_t fill) {
  const bool hasTable = job.tblname.has_value();
  enterElementOutput(job, outName);
  traceCopyStart(job, blockKind, block);

  if (blockKind == 16 || blockKind == 32) {
    if (!trimElement(job, inName, inOff, size, blockKind, block, fill)) {
      if (hasTable) written = 0;
      return 0;
    }
  }

  // A negative size (a size field gone wrong) cannot be copied: it takes the
  // path of any other copy that fell short. A copy of no bytes counts 0
  // whether or not its output could be opened, so an empty element only opens
  // its output, checked.
  std::int64_t copied = 0;
  if (size == 0) {
    job.mustWriteAt(outName, nullptr, outOff, 0, mode);
    if (convert) written = 0;
  } else if (size > 0) {
    if (!convert) {
      copied = io::copyRange(job.disk, inName, outName, inOff, outOff, size, mode);
    } else if (job.hextable) {
      // A hex-key table has no unmatched text here: it was refused ahead.
      copied = job.hextable->convertRange(job.disk, inName, outName, inOff, outOff, size, mode,
                                          reverse, written);
    } else {
      // Text converted back into data counts the bytes no entry matched.
      const std::int64_t before = job.noEntry.bytes;
      copied = table::tbsTable().convertRange(job.disk, inName, outName, inOff, outOff, size,
                                              mode, reverse, written,
                                              reverse != 0 ? &job.noEntry.bytes : nullptr);
      if (job.noEntry.bytes > before && before == 0) locateNoEntry(job, inName.name, inOff, size, reverse);
    }
  }
  if (copied != size) {
    io::out("ipos %lld, opos %lld ,writen real %lld\n", ll(inOff), ll(outOff), ll(written));
    io::out("iname %s, oname %s,copied %lld  ,copy size %lld ,tbstable %s\n",
            inName.name.c_str(), outName.name.c_str(), ll(copied), ll(size), convert ? "yes" : "no");
    throw Failure(copyFailureText(job, inName.name, outName.name, copied, size));
  }
  if (hasTable) size = written;

  if (static_cast<std::int32_t>(job.blockadd) > 0) {
    job.mustFillAt(outName, fill, 0, job.blockadd, "ab");
    size += job.blockadd;
    if (hasTable) written += job.blockadd;
  }

  if ((blockKind == 1 || blockKind == 2) && block != 0) {
    size = padElement(job, outName, size, written, blockKind, block, fill, hasTable);
  }
  return size;
}

// The same steps as copyElement's, without the copy. A kind 1 element
// longer than its block keeps its length: the copy refuses it. Through a
// table only the conversion tells the length: it is run, quietly, into the
// scratch file, and the bytes it finds without an entry are left to the
// real copy to count.
std::int64_t plannedLength(Job& job, const io::FileRef& inName, std::int64_t inOff,
                           std::int64_t size, std::uint32_t blockKind, std::uint32_t block,
                           std::uint8_t fill) {
  if (job.tblname) {
    const io::Hush hush;  // a measuring copy: its trace would mislead
    if (const auto kept = preparedLength(job, inName, inOff, size, blockKind, block, fill)) {
      return *kept;
    }
    const Job::NoEntryCount counted = job.noEntry;
    std::int64_t written = 0;
    const std::int64_t length =
        copyElement(job, inName, job.scratchName(job.copyScratch), inOff, 0, size, "wb", true,
                    1 - static_cast<int>(job.tblreverse), written, blockKind, block, fill);
    job.noEntry = counted;
    return length;
  }
  if ((blockKind == 16 || blockKind == 32) &&
      !keptSize(job, inName, inOff, size, blockKind, block, fill)) {
    return 0;
  }
  if (static_cast<std::int32_t>(job.blockadd) > 0) size += job.blockadd;
  if ((blockKind == 1 || blockKind == 2) && block != 0) {
    const std::int64_t b = block;
    const std::int64_t rem = size % b;
    if (blockKind == 2 && rem != 0) size += b - rem;
    if (blockKind == 1 && size < b) size = b;
  }
  return size;
}

// The range the copy will convert is the element after trimming; a text
// that no entry matches is reported with the element's number. A range that
// cannot be read is left to the copy, which reports it.
void prepareElement(Job& job, const io::FileRef& inName, std::int64_t inOff, std::int64_t size,
                    int reverse, std::int32_t number, std::uint32_t blockKind,
                    std::uint32_t block, std::uint8_t fill) {
  if (!job.hextable || reverse == 0) return;
  if ((blockKind == 16 || blockKind == 32) &&
      !keptSize(job, inName, inOff, size, blockKind, block, fill)) {
    return;
  }
  if (size <= 0) return;
  std::string unmatched;
  if (!job.hextable->prepare(job.disk, inName, inOff, size, reverse, unmatched) &&
      !unmatched.empty()) {
    throw Failure("element " + std::to_string(number) + ": no table entry for: " + unmatched +
                  "\n");
  }
}

}  // namespace dataport
