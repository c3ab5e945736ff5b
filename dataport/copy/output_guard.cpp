/*
 * Keeps a run's inputs both by name and by file identity, and refuses outputs that lead to any of
 * them. add() records names and ids and marks the id lists unsorted; the first query after that
 * sorts them and removes duplicates so lookups can binary-search. refuse() also throws when a data
 * output and a header output are the same destination.
 */
#include "dataport/copy/output_guard.h"

#include <algorithm>

#include "dataport/failure.h"

namespace dataport {

void InputFiles::add(const std::string& name) {
  if (name.empty()) return;
  names_.push_back(name);
  const io::FileStatus st = io::fileStatus(name);
  // A missing file keeps its name for isInputEntry but gets no identity, so a file created there
  // later is not guarded.
  if (st.kind != io::FileKind::Missing) add(st.id);
}

void InputFiles::add(const io::FileId& id) {
  // The first identity added fixes dev_. Later ids on that device keep only their file number.
  if (!dev_) dev_ = id.dev;
  if (id.dev == *dev_) {
    inos_.push_back(id.ino);
  } else {
    ids_.push_back(id);
  }
  sorted_ = false;
}

namespace {

template <typename T>
void sortUnique(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

bool InputFiles::leadsToInput(const std::string& name) const {
  if (!dev_) return false;
  const io::FileStatus st = io::fileStatus(name);
  if (st.kind == io::FileKind::Missing) return false;
  // Sorting happens inside a const query through the mutable lists, once per batch of additions.
  if (!sorted_) {
    sortUnique(inos_);
    sortUnique(ids_);
    sorted_ = true;
  }
  if (st.id.dev == *dev_) return std::binary_search(inos_.begin(), inos_.end(), st.id.ino);
  return std::binary_search(ids_.begin(), ids_.end(), st.id);
}

bool InputFiles::isInputEntry(const std::string& entry) const {
  return std::any_of(names_.begin(), names_.end(),
                     [&](const std::string& n) { return io::sameEntry(n, entry); });
}

void InputFiles::refuse(const std::string& out) const {
  if (leadsToInput(out)) throw Failure(out + ":output file is also an input file\n");
}

void InputFiles::refuse(const std::string& out, const std::string& headerOut) const {
  refuse(out);
  refuse(headerOut);
  // Checked after both outputs pass the input check, so a clash with an input is reported first.
  if (io::sameDestination(out, headerOut)) {
    throw Failure(out + ":output file is also the header output\n");
  }
}

}  // namespace dataport
