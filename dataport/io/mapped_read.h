#pragma once
// Reading a file in place, through a mapping of it, for a scan that goes
// forward over every byte of a large file: the bytes are looked at where the
// system caches them instead of being copied out first. One implementation
// per platform (mapped_read_posix.cpp, mapped_read_win32.cpp); where the
// platform gives no mapping, the caller reads.
//
// Another program may make the file shorter while it is mapped; touching a
// byte it no longer holds would stop the program. Every touch of a mapped
// byte therefore happens inside readGuarded, which turns that into a result.

#include <cstdint>

#include "dataport/io/native_file.h"

namespace dataport::io::native {

/// A read-only mapping of bytes [0, n) of f, its pages read in as they are
/// touched; nullptr where the platform or the file gives none.
const std::uint8_t* mapFile(File f, std::int64_t n);
/// Ends a mapping of mapFile.
void unmapFile(const std::uint8_t* map, std::int64_t n);
/// The pages wholly inside bytes [from, to) of a mapping leave the program's
/// memory (the file keeps them); a later touch reads them in again.
void release(const std::uint8_t* map, std::int64_t from, std::int64_t to);

/// Runs fn(arg), which reads mapped bytes. Returns true when it ran to its
/// end; false when it touched a byte that the file no longer holds (or that
/// the system could not read): fn was stopped at that byte.
/// REQUIRES: fn holds nothing that needs releasing when it is stopped (no
/// allocation, no lock, no object with a destructor).
bool readGuarded(void (*fn)(void*), void* arg);

}  // namespace dataport::io::native
