/*
 * Gives each end-to-end test a scratch folder under the system's temp folder, byte-exact reading
 * and writing of its files by UTF-8 name, and little-endian byte helpers. The dataport,
 * dataportVia and mendbin runners take the program's path from an environment variable when set,
 * else from the built one, and pass it to Scratch::run; collectRun turns the two output files of a
 * finished run into a RunResult. expectRefused snapshots the folder through files() before and
 * after a run to prove the run changed nothing.
 */
#include "tests/e2e_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace e2e {
namespace fs = std::filesystem;

Scratch::Scratch() {
  std::random_device rd;
  // create_directory returns false when the name is taken, so a clash with an existing folder just
  // draws a new random number.
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("dp_e2e_" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      dir_ = p;
      return;
    }
  }
}

Scratch::~Scratch() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

fs::path utf8Path(const std::string& text) {
  // Going through u8string makes the bytes count as UTF-8 rather than the system's narrow
  // encoding.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

std::string Scratch::path(const std::string& name) const { return utf8Text(dir_ / utf8Path(name)); }

void Scratch::write(const std::string& name, const Bytes& bytes) const {
  std::ofstream f(dir_ / utf8Path(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT here returns only from this helper, not from the calling test, though the test is still
  // marked failed.
  ASSERT_TRUE(f.good()) << "cannot write " << name;
}

Bytes Scratch::read(const std::string& name) const {
  std::ifstream f(dir_ / utf8Path(name), std::ios::binary);
  EXPECT_TRUE(f.good()) << "cannot read " << name;
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Scratch::exists(const std::string& name) const { return fs::exists(dir_ / utf8Path(name)); }

std::map<std::string, Bytes> Scratch::files() const {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = utf8Text(entry.path().filename());
    files[name] = read(name);
  }
  return files;
}

RunResult expectRefused(const Scratch& s, const std::vector<std::string>& args,
                        const std::string& err) {
  const std::map<std::string, Bytes> before = s.files();
  RunResult r = s.dataport(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, err);
  // Names and contents are both compared, so an added, removed or changed file each fails the
  // check.
  EXPECT_EQ(s.files(), before);
  return r;
}

std::string toolPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // PATH entries are split on a colon where paths use a forward slash, else on a semicolon.
  const char list = fs::path::preferred_separator == '/' ? ':' : ';';
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t end = rest.find(list);
    const fs::path candidate = fs::path(rest.substr(0, end)) / name;
    std::error_code ec;
    // The first regular file of that name, in PATH order, is the one returned.
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  return {};
}

Bytes slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

RunResult collectRun(int status, const fs::path& outFile, const fs::path& errFile) {
  RunResult r;
  r.status = status;
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  std::error_code ec;
  fs::remove(outFile, ec);
  fs::remove(errFile, ec);
  return r;
}

static std::string binary(const char* var, const char* builtIn) {
  const char* p = std::getenv(var);
  // An empty variable counts as unset.
  return (p != nullptr && *p != '\0') ? p : builtProgram(builtIn);
}

RunResult Scratch::dataport(const std::vector<std::string>& args) const {
  return run(binary("DATAPORT_BIN", DATAPORT_PATH), args);
}

RunResult Scratch::dataportVia(const std::vector<std::string>& wrapper,
                               const std::vector<std::string>& args) const {
  // The wrapper's first word is the program started; its other words lead the argument list, then
  // dataport's path, then args.
  std::vector<std::string> words(wrapper.begin() + 1, wrapper.end());
  words.push_back(binary("DATAPORT_BIN", DATAPORT_PATH));
  words.insert(words.end(), args.begin(), args.end());
  return run(wrapper.front(), words);
}

RunResult Scratch::mendbin(const std::vector<std::string>& args) const {
  return run(binary("MENDBIN_BIN", MENDBIN_PATH), args);
}

Bytes le(std::uint64_t v, int width) {
  Bytes b;
  // Byte i holds bits 8i to 8i+7, so le(16, 4) gives the bytes 0x10, 0, 0, 0.
  for (int i = 0; i < width; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return b;
}

Bytes fillBytes(std::size_t n, char b) { return Bytes(n, b); }

Bytes defaultSeparator() { return Bytes("\r\n******xEnDx******\r\n", 21); }

}  // namespace e2e
