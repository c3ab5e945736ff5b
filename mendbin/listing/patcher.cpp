/*
 * Applies listing entries to a file one byte at a time through a BlockCache, and builds the run's
 * error lines. apply() positions, reads, compares, notes the old byte in the undo journal and
 * writes; for a file that does not hold its data it also flushes and reads back at once. Every
 * fatal path goes through stop(), which first writes back what is pending unless changes are held.
 * failureText() marks a failed write so that takeBack() can restore the journaled bytes.
 */
#include "mendbin/listing/patcher.h"

#include "mendbin/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mendbin {
namespace {

// " : pos <decimal> (0x<HEX>) : " as the entry messages print an offset.
std::string posText(std::int64_t pos) {
  char text[64];
  std::snprintf(text, sizeof text, " : pos %ld (0x%lX) : ", static_cast<long>(pos),
                static_cast<unsigned long>(pos));
  return text;
}

}  // namespace

std::string unknownDataMessage(const std::string& path, std::int64_t offset) {
  return "ERROR: unknown data, not patching" + posText(offset) + path + "\n";
}

std::string listingReadError(const std::string& path, int error) {
  return "ERROR: error reading file: " + path + " : " + std::strerror(error) + "\n";
}

// 8192 blocks of 4096 bytes is 33554432 bytes. holdChanges() uses the same product as its
// file-size limit. The write-back reads back only in verified mode.
BlockCache::Config Patcher::cachedConfig(bool verify) {
  BlockCache::Config c;
  c.blockSize = 4096;
  c.capacity = 8192;  // 32 MiB of blocks
  c.verifyWriteBack = verify;
  return c;
}

// A single block and no read-back at write-back: apply() does its own flush and read-back for such
// files.
BlockCache::Config Patcher::directConfig() {
  BlockCache::Config c;
  c.blockSize = 4096;
  c.capacity = 1;
  c.verifyWriteBack = false;
  return c;
}

// cache_ is declared last, so report_ and path_, which the verify-fail callback uses, are already
// built when the cache is.
Patcher::Patcher(FileAccess& file, std::string path, Settings settings, bool holdsData,
                 Report report)
    : file_(file),
      path_(std::move(path)),
      settings_(settings),
      holdsData_(holdsData),
      report_(std::move(report)),
      cache_(file, holdsData ? cachedConfig(settings.verify) : directConfig(),
             [this](std::int64_t pos) { reportVerifyFail(pos); }) {}

void Patcher::reportVerifyFail(std::int64_t pos) {
  verifyFailed_ = true;
  report_("ERROR: verify fail, data not written" + posText(pos) + "file " + path_ + "\n");
}

bool Patcher::apply(const PatchEntry& entry) {
  // With revert the roles swap: an entry with org 'b' and patch 'B' then expects 'B' and writes
  // 'b'.
  const std::uint8_t expected = settings_.revert ? entry.patchByte : entry.orgByte;
  const std::uint8_t wanted = settings_.revert ? entry.orgByte : entry.patchByte;
  const std::uint32_t offset = entry.offset;

  if (!position(offset)) return false;
  if (!settings_.verify) return store(offset, wanted);

  std::uint8_t found = 0;
  if (!fetch(offset, found)) return false;
  if (found != expected) {
    // A byte that already holds the new value is left unwritten. When expected equals wanted, a
    // match falls through and the equal byte is still stored.
    if (found == wanted) return true;  // patched already
    return stop(unknownDataMessage(path_, offset));
  }
  // Only entries that change a byte are journaled; a failed growth reports the size the journal
  // tried to reach.
  if (expected != wanted && !journal_.record(offset, expected)) {
    return stop(allocMessage(journal_.nextGrowth(), ENOMEM));
  }
  // A cached file's bytes are read back when their block is written back.
  if (holdsData_) return store(offset, wanted);
  // position() writes back and drops the cache, so the second fetch reads the device itself. A
  // mismatch is reported but the run goes on.
  if (!position(offset) || !store(offset, wanted) || !flush()) return false;
  if (!position(offset) || !fetch(offset, found)) return false;
  if (found != wanted) reportVerifyFail(offset);
  return true;
}

bool Patcher::finish() {
  CacheResult r = cache_.writeBack();
  if (r.ok()) return true;
  report_(failureText(r));
  return false;
}

// Unlike apply(), failures go into `error` rather than through report_ and stop(), and the offset
// limit is checked before any write-back.
bool Patcher::peek(std::uint32_t offset, std::uint8_t& value, std::string& error) {
  if (offset > kMaxPosition) {
    error = fileError("can't seek in file", EINVAL);
    return false;
  }
  if (!holdsData_) {
    // A device is read at each entry, as the stream would read it.
    CacheResult r = cache_.writeBack();
    if (!r.ok()) {
      error = failureText(r);
      return false;
    }
    cache_.drop();
    if (int e = file_.seekTo(offset); e != 0) {
      error = fileError("can't seek in file", e);
      return false;
    }
  }
  CacheResult r = cache_.read(offset, value);
  if (r.ok()) return true;
  error = failureText(r);
  return false;
}

bool Patcher::stop(const std::string& message) {
  // Held changes are never written on a fatal error, so the file stays as it was.
  if (held_) {
    report_(message);
    return false;
  }
  CacheResult r = cache_.writeBack();
  // A failed write-back of earlier entries replaces the message, since that failure came first.
  report_(r.ok() ? message : failureText(r));
  return false;
}

bool Patcher::holdChanges() {
  const BlockCache::Config config = cachedConfig(settings_.verify);
  std::int64_t size = 0;
  // Holding fails for a device, for an unreadable size, or for a file larger than 33554432 bytes.
  if (!holdsData_ || file_.size(size) != 0 || size > config.capacity * config.blockSize) {
    return false;
  }
  held_ = true;
  cache_.keepChanges(true);
  return true;
}

void Patcher::releaseHeld() {
  // Pending changes are discarded before holding is turned off, so none of them reach the file.
  cache_.discard();
  cache_.keepChanges(false);
  held_ = false;
  overflowed_ = false;
  journal_ = UndoJournal();
}

bool Patcher::reserveUndo(std::int64_t entries) {
  // An unverified run keeps no journal, so it always succeeds.
  if (!settings_.verify || journal_.reserve(entries)) return true;
  report_(allocMessage(UndoJournal::bytesFor(entries), ENOMEM));
  return false;
}

void Patcher::takeBack() {
  if (!settings_.verify || !writeFailed_) return;
  // Pending bytes are discarded first, so that none of them land after the journal restores the
  // old ones.
  cache_.discard();
  const UndoJournal::Outcome r = journal_.undo(file_);
  if (r.undone) {
    report_("ERROR: nothing applied : " + path_ + "\n");
  } else {
    report_("ERROR: " + path_ + " is half patched, " + std::to_string(r.written) + " of " +
            std::to_string(r.changed) + " entries written : " + path_ + "\n");
  }
}

// A positioning of a stream writes out what it buffered. Files that hold
// their data keep their blocks instead; others write out and forget them.
bool Patcher::position(std::uint32_t offset) {
  if (!holdsData_) {
    CacheResult r = cache_.writeBack();
    if (!r.ok()) return stop(failureText(r));
    cache_.drop();
    // Pending bytes are written back even for an offset that is then refused, so earlier entries
    // stay applied.
    if (offset <= kMaxPosition) {
      if (int error = file_.seekTo(offset); error != 0) {
        return stop(fileError("can't seek in file", error));
      }
    }
  }
  if (offset > kMaxPosition) return stop(fileError("can't seek in file", EINVAL));
  return true;
}

bool Patcher::fetch(std::uint32_t offset, std::uint8_t& value) {
  CacheResult r = cache_.read(offset, value);
  return r.ok() || failed(r);
}

bool Patcher::store(std::uint32_t offset, std::uint8_t value) {
  CacheResult r = cache_.write(offset, value);
  return r.ok() || failed(r);
}

bool Patcher::failed(const CacheResult& r) {
  // Only a full cache, possible while changes are held, ends the entry without a report;
  // overflowed() tells the caller.
  if (r.status != CacheStatus::full) return stop(failureText(r));
  overflowed_ = true;
  return false;
}

bool Patcher::flush() {
  if (holdsData_) return true;
  CacheResult r = cache_.writeBack();
  return r.ok() || stop(failureText(r));
}

std::string Patcher::allocMessage(std::int64_t bytes, int error) const {
  return "ERROR: can't alloc " + std::to_string(bytes) + " bytes : " + std::strerror(error) + "\n";
}

std::string Patcher::failureText(const CacheResult& r) {
  switch (r.status) {
    case CacheStatus::writeFailed:
      // Setting writeFailed_ here is what lets takeBack() act after any failed write.
      writeFailed_ = true;
      return fileError("failed flush file", r.error);
    case CacheStatus::allocFailed:
      // The size reported is one block, what the cache failed to allocate.
      return allocMessage(cache_.blockSize(), r.error);
    default:
      // No error number: the read found the end of the file, at the offset
      // itself or, reading back, before the bytes just written.
      if (r.error == 0) {
        return "ERROR: can't read from file : " + path_ + " : offset beyond end of file\n";
      }
      return fileError("can't read from file", r.error);
  }
}

std::string Patcher::fileError(const char* what, int error) const {
  return mendbin::fileError(what, path_, error);
}

}  // namespace mendbin
