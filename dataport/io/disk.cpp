#include "dataport/io/disk.h"

// How the cache works. Each regular file the run touches has one Entry,
// found by its identity (device and inode; volume and file index on
// Windows) so that two names of one file (a hard link, "./a" and "a") share
// it; a map from names gives the common case without a system call. An
// Entry holds the open file, what is known of the size on disk, a write
// buffer that gathers consecutive writes, and a read-ahead for reads that go
// forward. The design keeps one invariant: the read-ahead only exists while
// nothing has been written since it was read, and a read always writes the
// buffer out first, so the two never disagree.
//
// The files themselves are the platform's (native_file.h); their error
// numbers are errno values on every platform.
//
// Every write failure is kept in `failures` (closeAll reports the first),
// and the handle that caused it, or the next writing handle of that file,
// returns false from release.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataport/io/native_file.h"

namespace dataport::io {

namespace {

/// Regular files kept open at most; the least recently used one is closed
/// (after its buffer is written out) to make room.
constexpr std::size_t kMaxOpenFiles = 48;
/// Write-combining buffer of one open file.
constexpr std::int64_t kBufferCap = 256 * 1024;
/// Read-ahead of one open file, used when reads go forward through it.
constexpr std::int64_t kAheadCap = 256 * 1024;
/// Reads of this many bytes and more go straight into the caller's bytes:
/// through the read-ahead they would only be copied once more.
constexpr std::int64_t kDirectMin = 64 * 1024;
/// Copies of this many bytes and more, from files of kViewMin bytes and
/// more, are written from views of them; smaller ones are read.
constexpr std::int64_t kViewMin = 1 << 20;
constexpr std::int64_t kViewCopyMin = 256 * 1024;
/// Bytes of one view, and views held at most (what they keep in memory).
constexpr std::int64_t kViewCap = std::int64_t{4} << 20;
constexpr std::size_t kMaxViews = 4;
constexpr std::int64_t kMaxOff = std::numeric_limits<std::int64_t>::max();
/// Files held open ahead of their use at most (each costs the system a
/// little memory), and descriptors left free for everything else.
constexpr std::size_t kMaxAhead = std::size_t{1} << 16;
constexpr std::size_t kAheadReserve = 256;

bool needsWrite(OpenMode m) { return m != OpenMode::Read; }
bool canRead(OpenMode m) { return m == OpenMode::Read || m == OpenMode::Update; }

using native::File;
using native::kNoFile;

/// The bytes waiting to be written to one file, back to back: runs of bytes
/// held here (kBufferCap of them at most, allocated at the first write) and
/// runs that lie in a view of another file (copies). Room taken with grow()
/// is not zero-filled, as a read fills it.
class WriteBuffer {
 public:
  bool empty() const { return size_ == 0; }
  std::int64_t size() const { return size_; }
  /// Bytes that can still be held here.
  std::int64_t room() const { return kBufferCap - held_; }
  /// No run can be added: write the buffer out first.
  bool full() const { return runs_.size() >= kMaxRuns; }
  bool hasViews() const { return views_; }
  const native::Run* runs() const { return runs_.data(); }
  std::size_t runCount() const { return runs_.size(); }
  void clear() {
    runs_.clear();
    size_ = 0;
    held_ = 0;
    views_ = false;
  }
  /// n more bytes held here, at the end. REQUIRES: n <= room(), !full().
  std::uint8_t* grow(std::int64_t n) {
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferCap);
    std::uint8_t* tail = bytes_.get() + held_;
    if (runs_.empty() || runs_.back().bytes + runs_.back().size != tail) runs_.push_back({tail, 0});
    runs_.back().size += n;
    held_ += n;
    size_ += n;
    return tail;
  }
  /// Gives back the last n bytes of grow().
  void shrink(std::int64_t n) {
    runs_.back().size -= n;
    if (runs_.back().size == 0) runs_.pop_back();
    held_ -= n;
    size_ -= n;
  }
  void append(const std::uint8_t* src, std::int64_t n) {
    std::memcpy(grow(n), src, static_cast<std::size_t>(n));
  }
  /// n bytes of a view, written from there. REQUIRES: !full(); the view
  /// lasts until the buffer is written out.
  void appendView(const std::uint8_t* view, std::int64_t n) {
    if (!runs_.empty() && runs_.back().bytes + runs_.back().size == view) {
      runs_.back().size += n;
    } else {
      runs_.push_back({view, n});
    }
    size_ += n;
    views_ = true;
  }

 private:
  /// Runs written by one system call at most.
  static constexpr std::size_t kMaxRuns = 1024;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::vector<native::Run> runs_;
  std::int64_t size_ = 0;
  std::int64_t held_ = 0;
  bool views_ = false;
};

}  // namespace

OpenMode parseOpenMode(const char* mode) {
  if (mode == nullptr || mode[0] == '\0') return OpenMode::Read;
  if (mode[0] == 'w') return OpenMode::Write;
  if (mode[0] == 'a') return OpenMode::Append;
  if (mode[0] == 'r' && std::strchr(mode, '+') != nullptr) return OpenMode::Update;
  return OpenMode::Read;
}

// One cached regular file. The bytes of the file as the program sees them
// are the file on disk overlaid with `buf` at `bufOff`; `diskSize` is the
// size of the file on disk. `ahead` holds bytes read ahead from the disk;
// it is only kept while nothing is written to the file, so it never needs
// to be merged with `buf`.
struct Entry {
  File fd = kNoFile;
  bool readable = false;
  bool writable = false;
  FileId id;
  std::string name;  ///< the name it was last opened by (for failure reports)
  std::vector<std::string> aliases;
  std::int64_t diskSize = 0;
  WriteBuffer buf;
  std::int64_t bufOff = 0;
  std::unique_ptr<std::uint8_t[]> ahead;
  std::int64_t aheadOff = 0;
  std::int64_t aheadLen = 0;
  bool aheadToEnd = false;        ///< the read-ahead reached the end of the file
  std::int64_t lastReadEnd = -1;  ///< where the last read stopped
  int users = 0;
  std::size_t place = 0;    ///< where it is in Impl::entries
  Entry* older = nullptr;   ///< the entry used last before it
  Entry* newer = nullptr;   ///< the entry used next after it
  bool unreported = false;  ///< a write failed and no write handle has reported it yet
  bool viewless = false;    ///< the platform gives no view of it: copies read it

  std::int64_t bufEnd() const { return bufOff + buf.size(); }
  std::int64_t logicalSize() const {
    return buf.empty() ? diskSize : std::max(diskSize, bufEnd());
  }
};

// A view of bytes [off, off + len) of a cached file.
struct View {
  Entry* file = nullptr;
  const std::uint8_t* bytes = nullptr;
  std::int64_t off = 0;
  std::int64_t len = 0;
  std::uint64_t lastUse = 0;

  bool holds(const Entry& e, std::int64_t at) const {
    return file == &e && at >= off && at - off < len;
  }
};

// One operation's use of a file: a cached entry, or a file that is not
// regular and owns its descriptor until release.
struct Slot {
  bool inUse = false;
  OpenMode mode = OpenMode::Read;
  Entry* entry = nullptr;
  File fd = kNoFile;      ///< uncached file
  std::int64_t pos = 0;   ///< uncached file: current position
  std::string name;       ///< uncached file
  bool failed = false;    ///< a write through this handle (or one it caused) failed
};

struct Disk::Impl {
  std::vector<std::unique_ptr<Entry>> entries;
  /// The entries in the order they were last used, oldest first.
  Entry* oldest = nullptr;
  Entry* newest = nullptr;
  std::unordered_map<std::string, Entry*> byName;
  /// ids[i] is entries[i]'s identity: the few cached files are searched by
  /// identity in one small array.
  std::vector<FileId> ids;
  std::vector<Slot> slots;
  std::vector<int> freeSlots;
  std::uint64_t clock = 0;
  std::vector<IoError> failures;  ///< files whose writes failed, in the order they failed
  /// When the run first opened each name for writing: failures are reported
  /// in this order.
  std::unordered_map<std::string, std::uint64_t> writeOrder;
  std::optional<IoError> last;  ///< the last failure since open() began
  /// Files the run creates and the permission bits closeAll gives them.
  std::vector<std::pair<std::string, int>> createdBits;
  /// Files opened ahead of their use (openAhead), in the order they were
  /// opened: a scan takes them in that order, so the next one is looked at
  /// first. `aheadAt` finds one taken out of turn (made at the first such
  /// take). A taken file's descriptor is kNoFile.
  std::vector<std::pair<std::string, File>> opened;
  std::size_t openedNext = 0;  ///< opened[i] for i < openedNext are taken
  std::unordered_map<std::string, std::size_t> aheadAt;
  std::size_t aheadHeld = 0;  ///< descriptors held in `opened`
  std::optional<std::size_t> aheadRoom;  ///< how many may be (found at the first call)
  /// Views of large copy sources, and the one file whose write buffer holds
  /// runs of them. A view changes or ends only after that buffer is written
  /// out, so that it writes the bytes that were copied.
  std::vector<View> views;
  Entry* viewUser = nullptr;

  ~Impl() { shutdown(); }

  /// A write to `name` failed: its content is incomplete.
  void recordFailure(const std::string& name, int code) {
    failures.push_back(IoError{name, true, code});
    last = failures.back();
  }
  /// An open or read failed; the file's content is not touched.
  void recordError(const std::string& name, bool write, int code) {
    last = IoError{name, write, code};
  }

  /// Writes the buffer of e out. False (recorded, buffer dropped) on failure.
  bool flush(Entry& e) {
    if (e.buf.empty()) return true;
    forgetBytes(e);
    const std::int64_t n = e.buf.size();
    int error = 0;
    const std::int64_t w = native::writeRuns(e.fd, e.buf.runs(), e.buf.runCount(), e.bufOff, error);
    if (w > 0) e.diskSize = std::max(e.diskSize, e.bufOff + w);
    const bool fromViews = e.buf.hasViews();
    e.buf.clear();
    if (viewUser == &e) viewUser = nullptr;
    if (w == n) return true;
    if (fromViews && viewSourceShrank()) {
      // The write ran into pages a shorter source no longer has: the copy
      // that took them reports its input, as a read would have ended.
      refreshSize(e);
      return false;
    }
    e.unreported = true;
    recordFailure(e.name, error);
    refreshSize(e);
    return false;
  }

  /// The bytes of e on disk are about to change, or another program changed
  /// them: what was read ahead goes, and a view of e ends, after the buffer
  /// that holds runs of it is written out.
  void forgetBytes(Entry& e) {
    e.aheadLen = 0;
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (views[i].file != &e) continue;
      if (viewUser != nullptr && viewUser != &e) flush(*viewUser);
      endView(i);
      return;
    }
  }

  /// Whether the file of a view has become shorter than the view (another
  /// program cut it): the view's pages past its end read as zeros, or not
  /// at all. The views' files' sizes are asked of the system anew.
  bool viewSourceShrank() {
    bool shrank = false;
    for (const View& v : views) {
      refreshSize(*v.file);
      shrank = shrank || v.file->diskSize < v.off + v.len;
    }
    return shrank;
  }

  /// After a copy of `done` bytes of src at inOff went out through views of
  /// src: when src is now shorter than that, the bytes behind its end came
  /// from pages it no longer has. The copy then ends where src ends, as a
  /// read would have, and its views go. True when it did.
  bool shrankUnder(Entry& src, std::int64_t inOff, std::int64_t& done) {
    refreshSize(src);
    if (src.diskSize >= inOff + done) return false;
    forgetBytes(src);
    done = std::clamp<std::int64_t>(src.diskSize - inOff, 0, done);
    return true;
  }

  /// REQUIRES: no write buffer holds runs of views[i].
  void endView(std::size_t i) {
    native::unmapView(views[i].bytes, views[i].len);
    views[i] = views.back();
    views.pop_back();
  }

  /// Copies from src at `at` go through a view: a large file, where the
  /// platform gives views.
  static bool viewable(const Entry& src, std::int64_t at) {
    return !src.viewless && src.diskSize >= kViewMin && at < src.diskSize;
  }

  const View* findView(const Entry& src, std::int64_t at) {
    for (View& v : views) {
      if (v.holds(src, at)) {
        v.lastUse = ++clock;
        return &v;
      }
    }
    return nullptr;
  }

  /// A view of src from `at` on, in place of src's view or, when there are
  /// kMaxViews, the least recently used one; nullptr when the platform gives
  /// none. REQUIRES: viewable(src, at); no write buffer holds runs of views.
  const View* makeView(Entry& src, std::int64_t at) {
    std::optional<std::size_t> ends;
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (views[i].file == &src) ends = i;
    }
    if (!ends && views.size() >= kMaxViews) {
      ends = 0;
      for (std::size_t i = 1; i < views.size(); ++i) {
        if (views[i].lastUse < views[*ends].lastUse) ends = i;
      }
    }
    if (ends) endView(*ends);
    const std::int64_t off = at / native::kViewAlign * native::kViewAlign;
    const std::int64_t len = std::min(kViewCap, src.diskSize - off);
    const std::uint8_t* bytes = native::mapView(src.fd, off, len);
    if (bytes == nullptr) {
      src.viewless = true;
      return nullptr;
    }
    views.push_back(View{&src, bytes, off, len, ++clock});
    return &views.back();
  }

  void refreshSize(Entry& e) {
    FileStatus st;
    if (native::status(e.fd, &st)) e.diskSize = st.size;
  }

  void forgetNames(Entry* e) {
    for (const std::string& a : e->aliases) {
      auto it = byName.find(a);
      if (it != byName.end() && it->second == e) byName.erase(it);
    }
    e->aliases.clear();
  }

  /// Writes out and closes e and drops it from the cache.
  void drop(Entry* e) {
    flush(*e);
    forgetBytes(*e);
    if (!native::close(e->fd)) recordFailure(e->name, native::lastError());
    forgetNames(e);
    unlink(e);
    const std::size_t at = e->place;
    entries[at] = std::move(entries.back());  // e ends here
    entries[at]->place = at;
    entries.pop_back();
    ids[at] = ids.back();
    ids.pop_back();
  }

  Entry* cached(const FileId& id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? nullptr : entries[static_cast<std::size_t>(it - ids.begin())].get();
  }

  void unlink(Entry* e) {
    (e->older != nullptr ? e->older->newer : oldest) = e->newer;
    (e->newer != nullptr ? e->newer->older : newest) = e->older;
    e->older = e->newer = nullptr;
  }

  /// Makes e the entry used last. REQUIRES: e is in the list, or new and alone.
  void touch(Entry* e) {
    if (newest == e) return;
    if (e->older != nullptr || oldest == e) unlink(e);
    e->older = newest;
    (newest != nullptr ? newest->newer : oldest) = e;
    newest = e;
  }

  void makeRoom() {
    while (entries.size() >= kMaxOpenFiles) {
      Entry* victim = oldest;
      while (victim != nullptr && victim->users > 0) victim = victim->newer;
      if (victim == nullptr) return;  // all in use: go over the limit for now
      drop(victim);
    }
  }

  int newSlot() {
    if (!freeSlots.empty()) {
      int h = freeSlots.back();
      freeSlots.pop_back();
      return h;
    }
    slots.emplace_back();
    return static_cast<int>(slots.size() - 1);
  }

  Slot* slot(Disk::Handle h) {
    if (h < 0 || static_cast<std::size_t>(h) >= slots.size() || !slots[h].inUse) return nullptr;
    return &slots[h];
  }

  void addAlias(Entry* e, const std::string& name) {
    auto [it, inserted] = byName.emplace(name, e);
    if (!inserted) {
      if (it->second == e) return;
      // The name now leads to another file: the old entry loses it.
      auto& old = it->second->aliases;
      old.erase(std::remove(old.begin(), old.end(), name), old.end());
      it->second = e;
    }
    e->aliases.push_back(name);
  }

  std::optional<FileStatus> openAhead(const std::string& name) {
    if (!aheadRoom) {
      const std::size_t limit = native::openFileLimit(kMaxAhead + kAheadReserve);
      aheadRoom = limit > kAheadReserve ? limit - kAheadReserve : 0;
    }
    if (aheadHeld >= *aheadRoom || byName.contains(name)) return std::nullopt;
    const File fd = native::open(name, native::Access::ReadNoWait);
    if (fd == kNoFile) return std::nullopt;
    FileStatus st;
    if (!native::status(fd, &st) || st.kind != FileKind::Regular) {
      native::close(fd);
      return std::nullopt;
    }
    if (!aheadAt.empty()) aheadAt.try_emplace(name, opened.size());
    opened.emplace_back(name, fd);
    ++aheadHeld;
    return st;
  }

  /// The file opened ahead under `name`, now the caller's; kNoFile if none.
  File takeAhead(const std::string& name) {
    while (openedNext < opened.size() && opened[openedNext].second == kNoFile) ++openedNext;
    if (openedNext == opened.size()) {
      forgetOpened();
      return kNoFile;
    }
    std::size_t at = openedNext;
    if (opened[at].first != name) {
      if (aheadAt.empty()) {
        for (std::size_t i = openedNext; i < opened.size(); ++i) aheadAt.try_emplace(opened[i].first, i);
      }
      auto it = aheadAt.find(name);
      if (it == aheadAt.end() || opened[it->second].second == kNoFile) return kNoFile;
      at = it->second;
    }
    --aheadHeld;
    return std::exchange(opened[at].second, kNoFile);
  }

  void closeAhead(const std::string& name) { native::close(takeAhead(name)); }

  /// Closes every file still held ahead and forgets them all.
  void forgetOpened() {
    for (const auto& [name, fd] : opened) native::close(fd);
    opened.clear();
    openedNext = 0;
    aheadAt.clear();
    aheadHeld = 0;
  }

  /// Opens the name afresh and finds or makes its entry; -1 on failure.
  Disk::Handle openSlow(const std::string& name, OpenMode mode) {
    bool readable = true;
    bool writable = needsWrite(mode);
    const native::Access access = mode == OpenMode::Read     ? native::Access::Read
                                  : mode == OpenMode::Update ? native::Access::Update
                                                             : native::Access::ReadWriteNew;
    // A file opened ahead serves its first read. A write opens afresh; the
    // file it opens is found by its identity when read later.
    File fd = mode == OpenMode::Read ? takeAhead(name) : kNoFile;
    if (fd == kNoFile) fd = native::open(name, access, &readable);
    if (fd == kNoFile) {
      recordError(name, writable, native::lastError());
      return -1;
    }
    FileStatus st;
    if (!native::status(fd, &st) || st.kind == FileKind::Directory) {
      recordError(name, writable, st.kind == FileKind::Directory ? EISDIR : native::lastError());
      native::close(fd);
      return -1;
    }
    if (writable) writeOrder.emplace(name, ++clock);
    if (st.kind != FileKind::Regular) {
      // Devices and pipes: one descriptor per operation, written through.
      int h = newSlot();
      Slot& s = slots[h];
      s = Slot{};
      s.inUse = true;
      s.mode = mode;
      s.fd = fd;
      s.name = name;
      return h;
    }
    Entry* e = nullptr;
    if (Entry* known = cached(st.id)) {
      e = known;
      if (e->diskSize != st.size) {  // changed by another program
        forgetBytes(*e);
        e->diskSize = st.size;
      }
      if ((writable && !e->writable) || (readable && !e->readable && canRead(mode))) {
        // The cached descriptor lacks the access asked for: take the new one.
        flush(*e);
        native::close(e->fd);
        e->fd = fd;
        e->readable = readable;
        e->writable = writable;
      } else {
        native::close(fd);
      }
    } else {
      makeRoom();
      auto owned = std::make_unique<Entry>();
      e = owned.get();
      e->fd = fd;
      e->readable = readable;
      e->writable = writable;
      e->id = st.id;
      e->diskSize = st.size;
      e->place = entries.size();
      entries.push_back(std::move(owned));
      ids.push_back(e->id);
      touch(e);
    }
    addAlias(e, name);
    return attach(e, name, mode, st.size == 0);
  }

  /// `emptyOnDisk`: the file was just seen empty (a new output file): no
  /// truncation call needed.
  Disk::Handle attach(Entry* e, const std::string& name, OpenMode mode, bool emptyOnDisk) {
    e->name = name;
    if (mode == OpenMode::Write) {
      // "wb" empties the file now; what was buffered for it is moot.
      forgetBytes(*e);
      if (!emptyOnDisk && !native::truncate(e->fd)) {
        recordError(name, true, native::lastError());
        return -1;
      }
      e->buf.clear();
      if (viewUser == e) viewUser = nullptr;
      e->diskSize = 0;
    }
    int h = newSlot();
    Slot& s = slots[h];
    s = Slot{};
    s.inUse = true;
    s.mode = mode;
    s.entry = e;
    e->users++;
    touch(e);
    return h;
  }

  Disk::Handle open(const std::string& name, OpenMode mode) {
    last.reset();
    auto it = byName.find(name);
    if (it != byName.end()) {
      Entry* e = it->second;
      bool accessOk = needsWrite(mode) ? e->writable : e->readable;
      if (mode == OpenMode::Update) accessOk = e->readable && e->writable;
      // The Disk is the only writer of its files during a run: what it
      // knows of an open file stays true until the file is opened anew.
      if (accessOk) return attach(e, name, mode, false);
    }
    return openSlow(name, mode);
  }

  /// Whether the operation just done on s went well; a failure is
  /// reported once.
  bool checked(Slot& s) {
    bool ok = !std::exchange(s.failed, false);
    if (s.entry != nullptr && s.entry->unreported) {
      ok = false;
      if (needsWrite(s.mode)) s.entry->unreported = false;
    }
    return ok;
  }

  bool release(Disk::Handle h) {
    Slot* s = slot(h);
    if (s == nullptr) return false;
    bool ok = checked(*s);
    if (s->entry != nullptr) {
      Entry* e = s->entry;
      e->users--;
      touch(e);
    } else if (s->fd != kNoFile) {
      if (!native::close(s->fd)) {
        if (needsWrite(s->mode)) recordFailure(s->name, native::lastError());
        ok = false;
      }
    }
    *s = Slot{};
    freeSlots.push_back(h);
    return ok;
  }

  std::int64_t read(Disk::Handle h, std::uint8_t* dst, std::int64_t n, std::int64_t off) {
    Slot* s = slot(h);
    if (s == nullptr || !canRead(s->mode) || off < 0 || n < 0) return -1;
    if (n == 0) return 0;
    if (s->entry != nullptr) {
      Entry& e = *s->entry;
      if (!e.readable) return -1;
      if (!e.buf.empty()) flush(e);
      std::int64_t r = readCached(e, dst, n, off);
      if (r < 0) recordError(e.name, false, native::lastError());
      return r;
    }
    if (s->fd == kNoFile) return -1;
    if (off != s->pos) {
      if (!native::seek(s->fd, off)) {
        recordError(s->name, false, native::lastError());
        return -1;
      }
      s->pos = off;
    }
    std::int64_t r = native::read(s->fd, dst, n, -1);
    if (r < 0) recordError(s->name, false, native::lastError());
    if (r > 0) s->pos += r;
    return r;
  }

  // Reads that go forward through a file (element after element, or an
  // element and then the gap behind it) are served from a read-ahead of
  // kAheadCap bytes: one system call for many small reads. Other reads go
  // straight to the disk.
  std::int64_t readCached(Entry& e, std::uint8_t* dst, std::int64_t n, std::int64_t off) {
    if (e.aheadLen > 0 && off >= e.aheadOff) {
      const std::int64_t aheadEnd = e.aheadOff + e.aheadLen;
      if (off + n <= aheadEnd || e.aheadToEnd) {
        std::int64_t got = std::max<std::int64_t>(0, std::min(n, aheadEnd - off));
        if (got > 0) std::memcpy(dst, e.ahead.get() + (off - e.aheadOff), static_cast<std::size_t>(got));
        e.lastReadEnd = off + got;
        return got;
      }
    }
    const bool forward = e.lastReadEnd >= 0 && off >= e.lastReadEnd && off - e.lastReadEnd < kAheadCap;
    if (n >= kDirectMin || !forward) {
      std::int64_t r = native::read(e.fd, dst, n, off);
      if (r >= 0) e.lastReadEnd = off + r;
      return r;
    }
    if (!e.ahead) e.ahead = std::make_unique<std::uint8_t[]>(kAheadCap);
    std::int64_t r = native::read(e.fd, e.ahead.get(), kAheadCap, off);
    if (r < 0) {
      e.aheadLen = 0;
      return -1;
    }
    e.aheadOff = off;
    e.aheadLen = r;
    e.aheadToEnd = r < kAheadCap;
    std::int64_t got = std::min(n, r);
    std::memcpy(dst, e.ahead.get(), static_cast<std::size_t>(got));
    e.lastReadEnd = off + got;
    return got;
  }

  std::int64_t write(Disk::Handle h, const std::uint8_t* src, std::int64_t n, std::int64_t off) {
    Slot* s = slot(h);
    if (s == nullptr || !needsWrite(s->mode) || n <= 0) return 0;
    if (s->entry == nullptr) return writeThrough(*s, src, n, off);
    Entry& e = *s->entry;
    if (!e.writable) return 0;
    forgetBytes(e);
    std::int64_t target = s->mode == OpenMode::Append ? e.logicalSize() : off;
    if (target < 0 || n > kMaxOff - target) return 0;
    if (!e.buf.empty() && (target != e.bufEnd() || n > e.buf.room() || e.buf.full())) {
      if (!flush(e)) {
        s->failed = true;
        return 0;
      }
      if (s->mode == OpenMode::Append) target = e.logicalSize();
    }
    if (n >= kBufferCap) {
      int error = 0;
      std::int64_t w = native::write(e.fd, src, n, target, error);
      if (w > 0) e.diskSize = std::max(e.diskSize, target + w);
      if (w < n) {
        s->failed = true;
        recordFailure(e.name, error);
      }
      return w;
    }
    if (e.buf.empty()) e.bufOff = target;
    e.buf.append(src, n);
    return n;
  }

  // The bytes go from the source's read-ahead (or, for a large piece, from
  // the disk) straight into the destination's write buffer: an unconverted
  // copy moves each byte once in memory, and a run of small copies (element
  // after element) still makes one system call per buffer. A large copy from
  // a large file goes out from views of it, and is written out before the
  // copy returns: a source cut meanwhile then shows as a copy that ended
  // early (its size is asked once the bytes are out), never as bytes the
  // views no longer hold.
  std::int64_t copy(Disk::Handle hin, std::int64_t inOff, Disk::Handle hout, std::int64_t outOff,
                    std::int64_t n) {
    Slot* si = slot(hin);
    Slot* so = slot(hout);
    if (si == nullptr || so == nullptr || si->entry == nullptr || so->entry == nullptr ||
        si->entry == so->entry || !canRead(si->mode) || !needsWrite(so->mode)) {
      return -1;
    }
    Entry& src = *si->entry;
    Entry& dst = *so->entry;
    std::int64_t target = so->mode == OpenMode::Append ? dst.logicalSize() : outOff;
    if (!src.readable || !dst.writable || inOff < 0 || n < 0 || target < 0 ||
        n > kMaxOff - target || n > kMaxOff - inOff) {
      return -1;
    }
    if (n == 0) return 0;
    // Bytes of src that cannot go out are not there to copy: the failure
    // (kept, and named at the end of the run) ends the copy.
    if (!src.buf.empty() && !flush(src)) return 0;
    forgetBytes(dst);
    if (!dst.buf.empty() && target != dst.bufEnd()) {
      if (!flush(dst)) {
        so->failed = true;
        return 0;
      }
      if (so->mode == OpenMode::Append) target = dst.logicalSize();
    }
    const std::int64_t sizeBefore = dst.logicalSize();
    std::int64_t done = 0;
    bool throughViews = false;
    bool failed = false;
    while (done < n) {
      // Only one write buffer holds runs of views, and a view changes only
      // after that buffer is written out.
      const std::int64_t at = inOff + done;
      const bool viewed = n >= kViewCopyMin && viewable(src, at);
      const View* v = viewed ? findView(src, at) : nullptr;
      bool ok = true;
      if (viewed && viewUser != nullptr && (v == nullptr || viewUser != &dst)) {
        const bool ownBuffer = viewUser == &dst;
        ok = flush(*viewUser) || !ownBuffer;
      }
      if (ok && viewed && v == nullptr) v = makeView(src, at);
      if (ok && (dst.buf.full() || dst.buf.room() == 0)) ok = flush(dst);
      if (!ok) {
        failed = true;
        break;
      }
      if (dst.buf.empty()) dst.bufOff = target + done;
      if (v != nullptr) {
        const std::int64_t got = std::min(n - done, v->off + v->len - at);
        dst.buf.appendView(v->bytes + (at - v->off), got);
        viewUser = &dst;
        throughViews = true;
        done += got;
        continue;
      }
      const std::int64_t want = std::min(n - done, dst.buf.room());
      std::uint8_t* tail = dst.buf.grow(want);
      const std::int64_t r = readCached(src, tail, want, at);
      if (r < 0) {
        dst.buf.shrink(want);
        recordError(src.name, false, native::lastError());
        break;
      }
      dst.buf.shrink(want - r);
      done += r;
      if (r < want) break;  // the end of the source
    }
    if (throughViews && !failed && dst.buf.hasViews() && !flush(dst)) failed = true;
    if (throughViews && shrankUnder(src, inOff, done)) {
      // What went out past the source's end (a page's zeros) goes again,
      // where it lengthened the output.
      const std::int64_t keep = std::max(sizeBefore, target + done);
      if (dst.diskSize > keep && native::truncate(dst.fd, keep)) dst.diskSize = keep;
      return done;
    }
    if (failed) so->failed = true;
    return done;
  }

  // A run of small copies (elements one after another) goes out from views
  // of the source like a large copy, each piece a run of the write buffer:
  // the bytes are copied once in memory, by the system.
  bool copyPieces(Disk::Handle hin, Disk::Handle hout, std::span<const Disk::Piece> pieces,
                  std::span<const std::uint8_t> tail) {
    std::vector<Disk::Part> parts;
    parts.reserve(pieces.size() * (tail.empty() ? 1 : 2));
    for (const Disk::Piece& p : pieces) {
      parts.push_back({hin, p.off, p.n, nullptr});
      if (!tail.empty()) parts.push_back({-1, 0, std::ssize(tail), tail.data()});
    }
    // No piece still asks what a piece would of its source.
    if (pieces.empty()) parts.push_back({hin, 0, 0, nullptr});
    return copyParts(hout, parts);
  }

  /// A file that parts of a gathered write come from, and the end of the
  /// bytes they take of it.
  struct Source {
    Entry* file = nullptr;
    std::int64_t end = 0;
  };

  /// The entry of a part's source, when a gathered write can take it: a
  /// file held for reading, other than `dst`, large enough for views.
  Entry* partSource(const Disk::Part& p, const Entry& dst) {
    Slot* si = slot(p.in);
    if (si == nullptr || si->entry == nullptr || si->entry == &dst || !canRead(si->mode)) {
      return nullptr;
    }
    Entry* src = si->entry;
    if (!src->readable || src->viewless || src->diskSize < kViewMin) return nullptr;
    return src;
  }

  // The parts go out from views of their sources, each a run of the write
  // buffer. Whether a source was cut under the views is asked once, after
  // all of them are written out; when one was (or a write failed) the
  // output goes back to where it was and the caller copies the parts again
  // one by one, by reads, so that each ends as it would have without the
  // views.
  bool copyParts(Disk::Handle hout, std::span<const Disk::Part> parts) {
    Slot* so = slot(hout);
    if (so == nullptr || so->entry == nullptr || so->mode != OpenMode::Append) return false;
    Entry& dst = *so->entry;
    if (!dst.writable) return false;
    std::vector<Source> sources;
    Disk::Handle lastIn = -1;  // the handle of the part before, and its source
    Source* current = nullptr;
    for (const Disk::Part& p : parts) {
      if (p.in < 0) continue;
      if (p.in != lastIn) {
        Entry* src = partSource(p, dst);
        if (src == nullptr) return false;
        const auto known = std::find_if(sources.begin(), sources.end(),
                                        [&](const Source& s) { return s.file == src; });
        const std::size_t at = static_cast<std::size_t>(known - sources.begin());
        if (known == sources.end()) sources.push_back(Source{src, 0});
        lastIn = p.in;
        current = &sources[at];
      }
      current->end = std::max(current->end, p.off + p.n);
    }
    // A source's own buffered bytes go out first: a failure of theirs is
    // kept, as the source no longer holds what the parts would copy.
    for (const Source& s : sources) {
      if (!s.file->buf.empty() && !flush(*s.file)) return false;
    }
    forgetBytes(dst);
    // What is buffered before is written out first; a failure of it is left
    // to the copies that follow to report.
    if (viewUser != nullptr && viewUser != &dst && !flush(*viewUser)) return false;
    if (!dst.buf.empty() && !flush(dst)) return false;
    const std::int64_t mark = dst.diskSize;
    const std::size_t failuresBefore = failures.size();
    const bool unreportedBefore = dst.unreported;
    bool ok = true;
    // The view the last part's bytes came from: the next part of the same
    // file mostly lies in it too. Only makeView changes the views, and it
    // gives the one to hold on to.
    const View* v = nullptr;
    for (const Disk::Part& p : parts) {
      if (p.in < 0) {
        ok = p.n <= 0 || addRun(dst, p.bytes, p.n);
        if (!ok) break;
        continue;
      }
      Entry& src = *slots[static_cast<std::size_t>(p.in)].entry;
      if (p.off < 0 || p.n < 0 || p.n > src.diskSize - p.off) {
        ok = false;
        break;
      }
      for (std::int64_t done = 0; ok && done < p.n;) {
        const std::int64_t at = p.off + done;
        if (v == nullptr || !v->holds(src, at)) {
          v = findView(src, at);
          // A view changes only after the buffer that holds runs of views is out.
          if (v == nullptr && (viewUser == nullptr || flush(*viewUser))) v = makeView(src, at);
        }
        const std::int64_t got = v != nullptr ? std::min(p.n - done, v->off + v->len - at) : 0;
        ok = v != nullptr && addRun(dst, v->bytes + (at - v->off), got);
        done += got;
      }
      if (!ok) break;
    }
    if (ok) ok = flush(dst);
    for (const Source& s : sources) {
      refreshSize(*s.file);
      ok = ok && s.file->diskSize >= s.end;
    }
    if (ok) return true;
    // Back to where the output was, as if none of it had been tried.
    for (const Source& s : sources) forgetBytes(*s.file);
    dst.buf.clear();
    if (viewUser == &dst) viewUser = nullptr;
    failures.resize(failuresBefore);
    dst.unreported = unreportedBefore;
    last.reset();
    if (native::truncate(dst.fd, mark)) {
      dst.diskSize = mark;
    } else {
      refreshSize(dst);
    }
    return false;
  }

  /// Adds n bytes at p (a view, or bytes that last until dst is written
  /// out) to dst's write buffer, at its end. False when a write-out that
  /// made room failed.
  bool addRun(Entry& dst, const std::uint8_t* p, std::int64_t n) {
    if (dst.buf.full() && !flush(dst)) return false;
    if (dst.buf.empty()) dst.bufOff = dst.logicalSize();
    dst.buf.appendView(p, n);
    viewUser = &dst;
    return true;
  }

  std::int64_t writeThrough(Slot& s, const std::uint8_t* src, std::int64_t n, std::int64_t off) {
    if (s.fd == kNoFile) return 0;
    if (s.mode != OpenMode::Append && off != s.pos) {
      if (off < 0 || !native::seek(s.fd, off)) {
        recordError(s.name, true, off < 0 ? EINVAL : native::lastError());
        return 0;
      }
      s.pos = off;
    }
    int error = 0;
    std::int64_t w = native::write(s.fd, src, n, -1, error);
    s.pos += w;
    if (w < n) {
      if (!s.failed) recordFailure(s.name, error);
      s.failed = true;
    }
    return w;
  }

  std::int64_t size(Disk::Handle h) {
    Slot* s = slot(h);
    if (s == nullptr) return -1;
    if (s->entry != nullptr) return s->entry->logicalSize();
    FileStatus st;
    if (s->fd == kNoFile || !native::status(s->fd, &st)) return -1;
    return st.size;
  }

  std::int64_t fileSize(const std::string& name) {
    const FileStatus st = fileStatus(name);
    if (st.kind != FileKind::Regular) return -1;
    auto named = byName.find(name);
    if (named != byName.end() && named->second->id != st.id) {
      // Another program replaced the file behind this name.
      auto& a = named->second->aliases;
      a.erase(std::remove(a.begin(), a.end(), name), a.end());
      byName.erase(named);
    }
    Entry* e = cached(st.id);
    if (e == nullptr) return st.size;
    if (e->diskSize != st.size) e->aheadLen = 0;  // changed by another program
    e->diskSize = st.size;
    return e->logicalSize();
  }

  /// Writes out and closes everything; handles still in use go dead.
  void shutdown() {
    for (Slot& s : slots) {
      if (!s.inUse) continue;
      if (s.fd != kNoFile && !native::close(s.fd) && needsWrite(s.mode)) {
        recordFailure(s.name, native::lastError());
      }
      s.fd = kNoFile;
      s.entry = nullptr;
    }
    while (!entries.empty()) drop(entries.back().get());
    forgetOpened();
  }

  void forget(const std::string& name) {
    closeAhead(name);
    auto it = byName.find(name);
    if (it != byName.end() && it->second->users == 0) drop(it->second);
  }

  // Each failed file once, in the order the run first wrote to it (a
  // deferred write fails later than the files written after it).
  bool closeAll(std::vector<IoError>* failed) {
    shutdown();
    for (const auto& [name, bits] : createdBits) {
      if (fileStatus(name).kind == FileKind::Regular) setCreatedBits(name, bits);
    }
    createdBits.clear();
    if (failures.empty()) return true;
    std::vector<IoError> each;
    for (const IoError& f : failures) {
      const bool seen = std::any_of(each.begin(), each.end(),
                                    [&](const IoError& g) { return g.name == f.name; });
      if (!seen) each.push_back(f);
    }
    auto order = [&](const IoError& f) {
      auto it = writeOrder.find(f.name);
      return it == writeOrder.end() ? std::uint64_t{0} : it->second;
    };
    std::stable_sort(each.begin(), each.end(),
                     [&](const IoError& a, const IoError& b) { return order(a) < order(b); });
    failures.clear();
    if (failed != nullptr) *failed = std::move(each);
    return false;
  }
};

Disk::Disk() : impl_(std::make_unique<Impl>()) {}
Disk::~Disk() = default;

Disk::Handle Disk::open(const std::string& name, OpenMode mode) { return impl_->open(name, mode); }
bool Disk::release(Handle h) { return impl_->release(h); }
bool Disk::resume(Handle h) {
  impl_->last.reset();
  return impl_->slot(h) != nullptr;
}
bool Disk::check(Handle h) {
  Slot* s = impl_->slot(h);
  return s != nullptr && impl_->checked(*s);
}
std::int64_t Disk::read(Handle h, std::uint8_t* dst, std::int64_t n, std::int64_t off) {
  return impl_->read(h, dst, n, off);
}
std::int64_t Disk::write(Handle h, const std::uint8_t* src, std::int64_t n, std::int64_t off) {
  return impl_->write(h, src, n, off);
}
std::int64_t Disk::copy(Handle in, std::int64_t inOff, Handle out, std::int64_t outOff,
                        std::int64_t n) {
  return impl_->copy(in, inOff, out, outOff, n);
}
bool Disk::copyPieces(Handle in, Handle out, std::span<const Piece> pieces,
                      std::span<const std::uint8_t> tail) {
  return impl_->copyPieces(in, out, pieces, tail);
}
bool Disk::copyParts(Handle out, std::span<const Part> parts) {
  return impl_->copyParts(out, parts);
}
std::int64_t Disk::size(Handle h) { return impl_->size(h); }
std::int64_t Disk::fileSize(const std::string& name) { return impl_->fileSize(name); }
std::optional<FileStatus> Disk::openAhead(const std::string& name) {
  return impl_->openAhead(name);
}
void Disk::forget(const std::string& name) { impl_->forget(name); }
const std::optional<IoError>& Disk::lastError() const { return impl_->last; }
void Disk::createLike(const std::string& name, const std::string& model) {
  const int bits = permissionBits(model);
  if (bits >= 0 && fileStatus(name).kind == FileKind::Missing) {
    impl_->createdBits.emplace_back(name, bits);
  }
}

bool Disk::closeAll(std::vector<IoError>& failed) { return impl_->closeAll(&failed); }
bool Disk::closeAll(std::string* failedName) {
  std::vector<IoError> failed;
  if (impl_->closeAll(&failed)) return true;
  if (failedName != nullptr) *failedName = failed.front().name;
  return false;
}

}  // namespace dataport::io
