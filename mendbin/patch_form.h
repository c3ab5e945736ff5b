#pragma once
// The forms of patch that mendbin makes and applies beside the fc /B
// listing. Each form is one row of a table: the extension of OUT that asks
// "-m" for it, the first bytes by which a patch file shows it, and its
// making and applying. Any other OUT gets a listing, and any other patch
// file is read as a listing.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "mendbin/io/output_stream.h"
#include "mendbin/listing/patcher.h"
#include "mendbin/io/system_file.h"

namespace mendbin {

/// What "-m OLD NEW" compares: both files open for reading at their start,
/// their names as typed and their sizes.
struct MakeInput {
  SystemFile& oldFile;
  SystemFile& newFile;
  std::string oldName;
  std::string newName;
  std::int64_t oldSize = 0;
  std::int64_t newSize = 0;
};

/// Writes the patch that turns OLD into NEW to `out` (whose failures the
/// caller reports). Returns "" or the error message; a refusal comes before
/// the first byte is put.
using MakeFn = std::string (*)(MakeInput& in, OutputStream& out);

/// What applying a patch is given.
struct ApplyInput {
  /// A source that reads the patch from its start, once per call.
  std::function<ByteSource()> beginPass;
  std::string patchName;   ///< as typed
  std::string targetName;  ///< the file to patch, as typed
  Settings settings;
  Report report;  ///< error lines (standard error)
  Report output;  ///< the line of a check (standard output)
};

/// Applies the patch whole or not at all. Returns the exit code. "-r" never
/// comes here: only a listing has a way back.
using ApplyFn = int (*)(const ApplyInput& in);

/// Opens the file to patch: for reading only on a check ("-c"), else for
/// reading and writing, and then only a regular file (which a new file can
/// take the place of). Returns "" or the error message.
std::string openTarget(const ApplyInput& in, SystemFile& target);

struct PatchForm {
  const char* name;        ///< "IPS"
  const char* extension;   ///< of OUT, lower case, with its dot: ".ips"
  std::string_view magic;  ///< the first bytes of every patch of the form
  MakeFn make;
  ApplyFn apply;
};

/// Every form but the listing.
std::span<const PatchForm> patchForms();

/// The form that an OUT of "-m" asks for by its extension (of any case);
/// nullptr for a listing.
const PatchForm* formForOutput(const std::string& outPath);

/// The form of a patch file that starts with `head` (its first bytes, as
/// many as there are up to kLongestMagic); nullptr for a listing.
const PatchForm* formOfPatch(std::string_view head);

/// The most bytes that formOfPatch() looks at.
inline constexpr std::size_t kLongestMagic = 16;

}  // namespace mendbin
