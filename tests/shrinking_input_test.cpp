// Inputs that another program cuts while dataport reads them through a
// mapping: a preloaded helper (shrink_on_map.cpp) cuts the file the first
// time it is mapped, before or right after the mapping is made. Every mode
// must end as a read would: the input named with the bytes it still had,
// the copy's error, exit 1; never bytes the file no longer holds.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"

namespace {

using e2e::Bytes;
using e2e::le;
using e2e::Scratch;

constexpr std::int64_t kAt = std::int64_t{4} << 20;  // where the elements start
constexpr std::int64_t kSize = 600 * 1024;           // each element's size
const std::string kSizeText = std::to_string(kSize);

/// Sets the helper's variables for one run and takes them away again.
class ShrinkOnMap {
 public:
  ShrinkOnMap(const Scratch& s, const std::string& file, std::int64_t to, const char* when) {
    set("LD_PRELOAD", SHRINK_SHIM);
    set("SHRINK_PATH", s.path(file));
    set("SHRINK_TO", std::to_string(to));
    set("SHRINK_WHEN", when);
    // A sanitizer's runtime wants to be loaded first; the helper comes first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  }
  ~ShrinkOnMap() {
    for (const char* name : {"LD_PRELOAD", "SHRINK_PATH", "SHRINK_TO", "SHRINK_WHEN"}) {
      ::unsetenv(name);
    }
  }
  ShrinkOnMap(const ShrinkOnMap&) = delete;
  ShrinkOnMap& operator=(const ShrinkOnMap&) = delete;

 private:
  static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
};

struct Case {
  const char* name;
  std::vector<std::string> args;
  const char* file;  // the input cut
  std::int64_t to;   // its size afterwards
  std::string err;
  /// Not empty: the run may read the elements instead of mapping them (the
  /// file is then not cut) and succeed, writing o.txt as this.
  Bytes whole = {};
};

std::string ended(const std::string& name, std::int64_t got, std::int64_t expected) {
  return name + ": ended after " + std::to_string(got) + " bytes, " + std::to_string(expected) +
         " were expected\nError: coping data\n";
}

class ShrinkingInput : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Bytes data = le(2, 4) + le(kAt, 4) + le(kSize, 4) + le(kAt + kSize, 4) + le(kSize, 4);
    data += Bytes(kAt - data.size(), 'h') + Bytes(kSize, 'a') + Bytes(kSize, 'b');
    s.write("d.bin", data);
    // The same with elements of 300 bytes: a cut inside the mapped page of
    // the second left zeros where its bytes were.
    data = le(2, 4) + le(kAt, 4) + le(300, 4) + le(kAt + 300, 4) + le(300, 4);
    s.write("small.bin", data + Bytes(kAt - data.size(), 'h') + Bytes(600, 's'));
    s.write("e.txt", Bytes(kSize, 'A') + e2e::defaultSeparator() + Bytes(kSize, 'B') +
                         e2e::defaultSeparator());
    s.write("p.000", Bytes(kAt / 2, 'x'));
    s.write("p.001", Bytes(kAt / 2, 'y'));
  }
  Scratch s;
};

TEST_P(ShrinkingInput, EveryModeNamesTheInputThatEndedEarly) {
  const std::int64_t sep = std::ssize(e2e::defaultSeparator());
  const Case cases[] = {
      {"split", {"4440", "d.bin", "o.txt"}, "d.bin", kAt + kSize + 100,
       ended("d.bin", 100, kSize)},
      {"split, small elements", {"4440", "small.bin", "o.txt"}, "small.bin", kAt + 400,
       ended("small.bin", 100, 300),
       Bytes(300, 's') + e2e::defaultSeparator() + Bytes(300, 's') + e2e::defaultSeparator()},
      {"split -q, small elements, many at a time", {"4440", "small.bin", "o.txt", "-q"},
       "small.bin", kAt + 400, ended("small.bin", 100, 300),
       Bytes(300, 's') + e2e::defaultSeparator() + Bytes(300, 's') + e2e::defaultSeparator()},
      {"split -f", {"4440", "d.bin", "o", "-f"}, "d.bin", kAt + kSize + 100,
       ended("d.bin", 100, kSize)},
      {"import, its text", {"4440", "e.txt", "-i", "d.bin", "n.bin"}, "e.txt",
       kSize + sep + 100, ended("e.txt", 100, kSize)},
      {"import, its data file", {"4440", "e.txt", "-i", "d.bin", "n.bin"}, "d.bin", 1000,
       "d.bin:cannot read file: unexpected end of file\n"},
      {"join", {"4440", "e.txt", "-j", "j.bin"}, "e.txt", kSize + sep + 100,
       ended("e.txt", 100, kSize)},
      {"DFile split", {"4", "e.txt", "-sd", "q"}, "e.txt", kSize + sep + 100,
       ended("e.txt", 100, kSize)},
      {"DFile join", {"4", "p", "-jd", "pj.txt"}, "p.001", 100, ended("p.001", 100, kAt / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    e2e::RunResult r;
    {
      const ShrinkOnMap cut(s, c.file, c.to, GetParam());
      r = s.dataport(c.args);
    }
    if (!c.whole.empty() && r.status == 0) {
      EXPECT_EQ(s.read("o.txt"), c.whole);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Cut, ShrinkingInput, testing::Values("before", "after"));

}  // namespace
