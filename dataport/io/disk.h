#pragma once
// The Disk: the only place where dataport opens, reads, writes and closes
// files. Every helper of file_helpers.h goes through it.
//
// The modes work step by step: each step opens its files, moves some bytes
// and closes them again. Opening and closing a file for every element costs
// several system calls per element, so the Disk keeps regular files open
// across steps (a small cache keyed by the file's identity, not its name) and
// gathers consecutive writes in a buffer. The files always read as the
// step-by-step design would leave them:
//   - a read of a file first writes out what is buffered for it;
//   - "wb" empties the file at the moment it is opened;
//   - "ab" writes go to the current end of the file, buffered bytes counted;
//   - fileSize() counts buffered bytes;
//   - closeAll() (end of run, also after an error) writes everything out.
// Files that are not regular (devices, pipes) are opened and closed per
// operation and written through at once.
//
// A write that fails when its buffer is written out later is reported by the
// operation that wrote it out, or by closeAll().
//
// The Disk takes itself for the only writer of the files it keeps open:
// changes another program (or another Disk) makes to such a file during the
// run may go unseen until closeAll(). closeAll() reports every write failure
// of the run, also one an operation already reported by a short count.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dataport/io/file_status.h"

namespace dataport::io {

/// How an operation opens a file, as the C open modes name them.
enum class OpenMode {
  Read,    ///< "rb": must exist; read only
  Write,   ///< "wb": created or emptied when opened
  Append,  ///< "ab": created when missing; every write goes to the end
  Update,  ///< "rb+": must exist; writes at the given position, nothing truncated
};

/// Parses "rb", "wb", "ab", "rb+" (also "r+b"). REQUIRES: one of these.
OpenMode parseOpenMode(const char* mode);

/// A failed open, read, write or close: the file's name, whether the file
/// was being written, and the system's error number.
struct IoError {
  std::string name;
  bool write = false;
  int code = 0;
};

class Disk {
 public:
  Disk();
  ~Disk();  ///< Writes out and closes everything; failures are lost (use closeAll first).
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  /// Handle of an open file for the duration of one operation; -1 = not open.
  using Handle = int;

  /// Opens `name` in `mode`. Returns -1 when the file cannot be opened
  /// (missing for Read/Update, a directory, no permission).
  Handle open(const std::string& name, OpenMode mode);
  /// Ends one operation's use of a handle. The file may stay open in the
  /// cache. Returns false when a write to it is known to have failed.
  bool release(Handle h);

  /// Begins another operation on a handle that its caller holds across
  /// operations (a file a mode keeps open while it works through the
  /// elements): the last failure is forgotten, as open() forgets it.
  /// Returns false when h is not open.
  bool resume(Handle h);
  /// Ends one operation on a held handle, which stays open: returns what
  /// release() would return.
  bool check(Handle h);

  /// Reads up to n bytes at offset off. Returns the bytes read (fewer at the
  /// end of the file, 0 at or past it), or -1 on a read error.
  std::int64_t read(Handle h, std::uint8_t* dst, std::int64_t n, std::int64_t off);
  /// Writes n bytes at offset off (for an Append handle: at the end of the
  /// file, off ignored). Returns the bytes accepted; fewer on failure.
  std::int64_t write(Handle h, const std::uint8_t* src, std::int64_t n, std::int64_t off);
  /// Copies up to n bytes from `in` at inOff to `out` at outOff (for an
  /// Append handle: at the end), as a read and a write would, without a
  /// work area of the caller's. Returns the bytes copied (fewer at the end
  /// of `in`, or when a read or write failed), or -1 when these two handles
  /// cannot be copied between directly (the same file, a file that is not
  /// regular): the caller then copies through a work area. A source that
  /// another program cuts during the copy ends it where its end now is, as
  /// a read would: the count is then short and no write failure is made.
  /// A source whose own buffered writes fail to go out copies nothing (0):
  /// lastError() is then that write failure, kept for closeAll.
  std::int64_t copy(Handle in, std::int64_t inOff, Handle out, std::int64_t outOff,
                    std::int64_t n);
  /// A run of a gathered copy: n bytes of the source at off.
  struct Piece {
    std::int64_t off = 0;
    std::int64_t n = 0;
  };
  /// Appends to `out` (an Append handle), back to back, each piece's bytes
  /// of `in` followed by the `tail` bytes, written from views of `in` with
  /// many pieces per system call, and writes them out before it returns;
  /// then asks `in`'s size. Returns true when every byte went out as reads
  /// and writes would have put it. Otherwise (a source cut meanwhile, a
  /// failed write, a piece past the source's known end, a source that gives
  /// no views: a small file, a file or platform without them) returns false
  /// with `out` as it was and no failure kept: the caller then copies the
  /// pieces one by one, and they fail as they would have. REQUIRES: `tail`
  /// lasts until the call returns.
  /// A source whose own buffered writes fail to go out gives false too,
  /// with that failure kept (closeAll names the source).
  bool copyPieces(Handle in, Handle out, std::span<const Piece> pieces,
                  std::span<const std::uint8_t> tail);
  /// A run of a gathered write from several sources: n bytes of the file
  /// held by `in` at off, or (`in` -1) the n bytes at `bytes`.
  struct Part {
    Handle in = -1;
    std::int64_t off = 0;
    std::int64_t n = 0;
    const std::uint8_t* bytes = nullptr;
  };
  /// copyPieces for parts of any of the files the caller holds open (and
  /// bytes of its own): appends them to `out` back to back, from views of
  /// their files, writes them out before it returns and then asks each
  /// source's size. Returns true, and false as copyPieces does (for every
  /// source: a cut, a part past its known end, no views). REQUIRES: the
  /// `bytes` of a part last until the call returns.
  bool copyParts(Handle out, std::span<const Part> parts);
  /// Current size of the open file, buffered bytes counted.
  std::int64_t size(Handle h);

  /// Size of a regular file by name (buffered bytes counted), or -1 when the
  /// name is missing or not a regular file.
  std::int64_t fileSize(const std::string& name);

  /// Opens the regular file `name` for reading ahead of its use and gives
  /// its status: the first open(name, Read) then takes it without asking
  /// the system again (a scan that checks many inputs before any is read
  /// saves a status query and an access check on each). Returns nothing,
  /// and keeps nothing open, when `name` cannot be opened for reading, is
  /// not a regular file, or as many files are held ahead as the system
  /// lets the program keep open: the caller then asks by name.
  std::optional<FileStatus> openAhead(const std::string& name);

  /// Writes out and closes the file `name` leads to, if the Disk holds it
  /// open, before another program or a removal changes what the name means.
  void forget(const std::string& name);

  /// When the run creates `name` (it does not exist now), closeAll() gives
  /// it the permission bits of `model`, less the umask, as cp does: a
  /// rebuilt program stays executable.
  void createLike(const std::string& name, const std::string& model);

  /// The last failure since the last open() call began, if any: every
  /// operation opens its files first, so this is the failure of the
  /// operation just done (a deferred write that failed meanwhile included).
  const std::optional<IoError>& lastError() const;

  /// Writes out and closes every file. Returns true when all went well;
  /// otherwise false, with the name of the first file that failed.
  bool closeAll(std::string* failedName);
  /// The same, giving every file whose writes failed during the run, each
  /// once, in the order the run first wrote to them.
  bool closeAll(std::vector<IoError>& failed);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dataport::io
