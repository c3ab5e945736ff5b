#pragma once
// The element copy engine: moves one element between files, trimming its
// trailing fill, converting it through the table, appending blockadd fill and
// padding it to a block size, with a trace of the arithmetic on stdout.

#include <cstdint>
#include <optional>
#include <string>

#include "dataport/io/file_helpers.h"

namespace dataport {

class Job;

/// Copies `size` bytes of inName at inOff into outName (opened with `mode`,
/// positioned at outOff). `convert` copies through the table in direction
/// `reverse`; then `written` receives the output bytes. Returns the element's
/// length in the output. Files held open (io::HeldFile) are used through
/// their handles. Throws Failure ("Error: coping data\n", the trimming
/// and block messages).
std::int64_t copyElement(Job& job, const io::FileRef& inName, const io::FileRef& outName,
                         std::int64_t inOff, std::int64_t outOff, std::int64_t size,
                         const char* mode, bool convert, int reverse, std::int64_t& written,
                         std::uint32_t blockKind, std::uint32_t block, std::uint8_t fill);

/// Enters `out` in the list of files that element copies write (their
/// failed writes end with "Error: coping data\n"), once for a held file.
void enterElementOutput(Job& job, const io::FileRef& out);

/// The trace line that begins every element copy (its block settings).
void traceCopyStart(const Job& job, std::uint32_t blockKind, std::uint32_t block);

/// The length copyElement returns for an element of `size` bytes of inName
/// at inOff, copied as import and join copy it, worked out before anything
/// is written: the element trimmed (which reads it), converted through the
/// table (by converting it into the scratch file), extended by blockadd and
/// padded to its block. Throws as copyElement. REQUIRES: a hex-key text was
/// prepared (prepareElement).
std::int64_t plannedLength(Job& job, const io::FileRef& inName, std::int64_t inOff,
                           std::int64_t size, std::uint32_t blockKind, std::uint32_t block,
                           std::uint8_t fill);

/// Before any output is written: with a hex-key table and a text-to-bytes
/// direction (`reverse` not 0), converts what copyElement with the same
/// arguments will convert, and keeps the result for it. Throws "element
/// <number>: no table entry for: <text>\n" when a text matches no entry.
/// Does nothing otherwise.
void prepareElement(Job& job, const io::FileRef& inName, std::int64_t inOff, std::int64_t size,
                    int reverse, std::int32_t number, std::uint32_t blockKind,
                    std::uint32_t block, std::uint8_t fill);

}  // namespace dataport
