// mendbin/bps: BPS patches: the format and its numbers, the CRC-32, the
// writer and the maker of a patch, the applier.
#pragma once
// BPS as a form of patch of mendbin's command line: "-m OLD NEW patch.bps"
// makes one (bps_make.h), and a patch file that starts with "BPS1" is
// applied (bps_apply.h) whole or not at all.

#include <string>

#include "mendbin/patch_form.h"

namespace mendbin {

/// Writes the BPS patch of OLD and NEW (see MakeFn). Both files are read
/// into memory.
std::string makeBps(MakeInput& in, OutputStream& out);

/// Applies a BPS patch (see ApplyFn): the patch and the file are read into
/// memory and checked; a target larger than the free space of the file's
/// file system is refused; the result is built in a temporary file beside
/// the file, which takes the file's place when the result's size and CRC-32
/// are the patch's. "-n" skips the check of the file against the patch,
/// never that of the result; "-c" builds and checks the result the same way
/// and then removes it.
int applyBps(const ApplyInput& in);

}  // namespace mendbin
