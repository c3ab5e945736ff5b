#pragma once
// "-fit": an import in which no element may grow beyond its old length.

namespace dataport {

class Job;
struct ImportPlan;

/// Throws one line "element ID: N bytes, M available\n" for each element of
/// the plan whose new length exceeds its old one (ID: the entry's id with a
/// translation file, else the edited element's number), then "INPUT: N
/// elements do not fit their old length; nothing was written to OUTPUT
/// (-fit)\n". The plan's lengths are those the copies will write.
void checkFit(Job& job, const ImportPlan& plan);

}  // namespace dataport
