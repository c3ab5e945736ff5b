#pragma once
// Carries out an import plan (import_plan.h): one pass over its pieces into
// the output, then the header and the "-hp" field patched where they
// landed when what was written moved them from where the plan put them.

namespace dataport {

class Job;
struct ImportPlan;

/// Writes the plan's pieces into oname (created or emptied, or appended to
/// with "-a"), each where the one before it ended. An Element piece's
/// length becomes what its copy wrote; when that moves a record from the
/// plan's values, the header (or, with an HFILE, hdrname) and the "-hp"
/// field are written again with the final ones. Prints the trace lines and
/// the notices for held elements whose holder changed length. Throws
/// Failure (copy and write errors; an offset that the "-hp" field cannot
/// hold).
void writePlan(Job& job, ImportPlan& plan);

}  // namespace dataport
