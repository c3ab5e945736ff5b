#pragma once
// "-m OLD NEW [OUT]": compares OLD and NEW and writes the patch between
// them in the form that OUT's extension asks for (an fc /B listing unless a
// patch form claims it), to standard output when there is no OUT. OUT is
// written whole or not at all: it is built in a temporary file beside it
// (see replacement.h; a device or a pipe is written into). An OUT that leads
// to OLD or NEW is refused before anything is read or written.

#include "mendbin/command_line.h"
#include "mendbin/listing/patcher.h"

namespace mendbin {

/// Makes the patch. Errors go to `report`. Returns the exit code.
int runMake(const MakeWords& words, const Report& report);

}  // namespace mendbin
