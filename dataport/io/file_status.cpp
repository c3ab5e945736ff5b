#include "dataport/io/file_status.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dataport::io {

// The folder part is resolved (links and ".." included), the last part is
// taken as written: that is the entry a removal would take away. Names are
// UTF-8 (on Windows the narrow path would use the system's code page).
bool sameEntry(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  auto entry = [](const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(std::u8string(name.begin(), name.end())), ec);
    if (ec) return fs::path();
    fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return fs::path();
    return folder / p.filename();
  };
  const fs::path ea = entry(a);
  return !ea.empty() && ea == entry(b);
}

namespace {

/// The name a write to `name` creates: symbolic links followed (a link may
/// lead to a file not yet made); the name itself when it is no link.
std::string writtenName(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p(std::u8string(name.begin(), name.end()));
  for (int hops = 0; hops < 40; ++hops) {  // the system's own limit on a chain
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace

bool sameDestination(const std::string& a, const std::string& b) {
  const FileStatus sa = fileStatus(a);
  const FileStatus sb = fileStatus(b);
  if (sa.kind != FileKind::Missing && sb.kind != FileKind::Missing) return sa.id == sb.id;
  return sameEntry(writtenName(a), writtenName(b));
}

std::string lastPart(const std::string& name) {
  namespace fs = std::filesystem;
  const std::u8string u = fs::path(std::u8string(name.begin(), name.end())).filename().u8string();
  return std::string(u.begin(), u.end());
}

// The folder part stays as the user wrote it, separators included.
std::string nameBeside(const std::string& beside, const std::string& leaf) {
  const std::string last = lastPart(beside);
  const std::size_t keep = beside.ends_with(last) ? beside.size() - last.size() : beside.size();
  return beside.substr(0, keep) + leaf;
}

std::string errorText(int code) { return std::strerror(code); }

int isDirectoryError() { return EISDIR; }

int missingError() { return ENOENT; }

}  // namespace dataport::io
