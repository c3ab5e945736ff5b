#pragma once
// The platform's open files, as the Disk needs them: open by a UTF-8 name,
// positioned reads and writes with 64-bit offsets, truncation and status.
// One implementation per platform (native_file_posix.cpp,
// native_file_win32.cpp), chosen by the build; the Disk is its only user.
//
// Names are UTF-8 everywhere; the Windows implementation converts them to
// the wide names of the system's file functions. Files are always binary.
// Error numbers are errno values on every platform (Windows' own codes are
// mapped), so that errorText() of file_status.h names them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dataport/io/file_status.h"

namespace dataport::io::native {

/// An open file: a descriptor on POSIX, a HANDLE on Windows.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

/// How open() opens a name.
enum class Access {
  Read,          ///< must exist
  Update,        ///< must exist; read and write
  ReadWriteNew,  ///< created when missing; read and write, or write only
                 ///< where reading is not permitted (see `readable`)
  ReadNoWait,    ///< must exist; read only, without waiting for the other end
                 ///< of a pipe or taking a terminal
};

/// Opens `name`. Returns kNoFile when it cannot be opened (why: lastError()).
/// For ReadWriteNew, *readable (when given) tells whether the file could be
/// opened for reading too.
File open(const std::string& name, Access access, bool* readable = nullptr);
/// Closes f. False when the system reports a failure (why: lastError()).
bool close(File f);

/// Reads up to n bytes at off, or at the current position when off < 0,
/// until n bytes arrived or the end of the file. Returns the bytes read, or
/// -1 on a read error (why: lastError()).
std::int64_t read(File f, std::uint8_t* dst, std::int64_t n, std::int64_t off);
/// Writes n bytes at off, or at the current position when off < 0. Returns
/// the bytes that reached the file; when fewer than n, `error` holds why.
std::int64_t write(File f, const std::uint8_t* src, std::int64_t n, std::int64_t off, int& error);
/// A run of bytes for writeRuns.
struct Run {
  const std::uint8_t* bytes = nullptr;
  std::int64_t size = 0;
};
/// Writes the runs back to back at off, many per system call where the
/// platform can. Returns the bytes that reached the file; when fewer than
/// the runs hold, `error` holds why.
std::int64_t writeRuns(File f, const Run* runs, std::size_t count, std::int64_t off, int& error);

/// Views of a file's bytes in memory, for writes straight from the file's
/// cached pages (one copy in memory, as a copy inside the system makes).
/// A view starts at a multiple of kViewAlign.
inline constexpr std::int64_t kViewAlign = 1 << 16;
/// A read-only view of n bytes of f at off, its pages read in; nullptr
/// where the platform or the file gives none (the caller then reads). Only
/// the system may touch its bytes (writeRuns): bytes a shorter file no
/// longer holds make that write fail, where touching them would stop the
/// program.
const std::uint8_t* mapView(File f, std::int64_t off, std::int64_t n);
/// Ends a view of mapView.
void unmapView(const std::uint8_t* view, std::int64_t n);

/// Sets the current position (of a file read or written in order).
bool seek(File f, std::int64_t off);
/// Cuts the file to `size` bytes.
bool truncate(File f, std::int64_t size = 0);

/// How many files the program may hold open at once, after raising the
/// system's limit towards `wanted` as far as it lets; 0 where files are not
/// to be held open ahead of their use (Windows: a file held open cannot be
/// removed or renamed by other programs).
std::size_t openFileLimit(std::size_t wanted);

/// Kind, identity and size of an open file. False when it cannot be had.
bool status(File f, FileStatus* st);

/// The errno value of the last failed operation of this thread.
int lastError();

}  // namespace dataport::io::native
