// The README's examples against the built programs, so that none can drift
// from what the tools print. Only blocks marked as checked examples run; an
// HTML comment on the line before a fenced block marks it:
//
//   <!-- checked example: run in DIR -->   the block's commands run with sh
//       in DIR (a folder of the checkout: samples/dataport, or . for the
//       checkout itself, where build/dataport/dataport and
//       build/mendbin/mendbin are the built programs). A `console` block
//       holds "$ COMMAND" lines, each followed by the exact standard output
//       it prints; in any other block every line is a command whose output
//       is not shown. Every command must succeed.
//   <!-- checked example: file PATH -->    the block is the content of the
//       file PATH (relative to the checkout) after the runs above it.
//
// The runs happen, in README order, in a scratch copy of samples/ with the
// built programs first on the PATH and TMPDIR in the scratch folder. Texts
// are compared line by line: CR LF reads as LF, a byte order mark at the
// start of a file is dropped, blank lines at the end do not count, and a
// line "..." in a file block stands for any lines.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::Scratch;

constexpr char kMarker[] = "<!-- checked example: ";

/// One marked block of the README.
struct Example {
  int line = 0;       // the README line of the marker
  std::string kind;   // "run in" or "file"
  std::string where;  // DIR or PATH
  std::string fence;  // the fence's language word
  std::vector<std::string> body;
};

std::vector<std::string> linesOf(std::string text) {
  std::vector<std::string> lines;
  std::size_t crlf;
  while ((crlf = text.find("\r\n")) != std::string::npos) text.erase(crlf, 1);
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

/// The marked blocks, in order. A marker that names no known kind or is not
/// followed by a fenced block fails the test.
std::vector<Example> markedExamples(const std::vector<std::string>& readme) {
  std::vector<Example> examples;
  for (std::size_t k = 0; k < readme.size(); ++k) {
    const std::string& l = readme[k];
    if (l.rfind(kMarker, 0) != 0) continue;
    Example e;
    e.line = static_cast<int>(k + 1);
    const std::string what = l.substr(sizeof kMarker - 1, l.rfind(" -->") - (sizeof kMarker - 1));
    for (const char* kind : {"run in ", "file "}) {
      if (what.rfind(kind, 0) == 0) {
        e.kind = std::string(kind, std::string(kind).size() - 1);
        e.where = what.substr(std::string(kind).size());
      }
    }
    EXPECT_FALSE(e.kind.empty()) << "README.md:" << e.line << ": unknown marker";
    std::size_t open = k + 1;
    while (open < readme.size() && readme[open].empty()) ++open;
    if (open == readme.size() || readme[open].rfind("```", 0) != 0) {
      ADD_FAILURE() << "README.md:" << e.line << ": no fenced block follows the marker";
      continue;
    }
    e.fence = readme[open].substr(3);
    for (k = open + 1; k < readme.size() && readme[k].rfind("```", 0) != 0; ++k) {
      e.body.push_back(readme[k]);
    }
    examples.push_back(std::move(e));
  }
  return examples;
}

/// Whether `got` is `want`, where a line "..." of `want` stands for any lines.
bool matches(const std::vector<std::string>& want, std::size_t w,
             const std::vector<std::string>& got, std::size_t g) {
  if (w == want.size()) return g == got.size();
  if (want[w] == "...") {
    for (std::size_t skip = g; skip <= got.size(); ++skip) {
      if (matches(want, w + 1, got, skip)) return true;
    }
    return false;
  }
  return g < got.size() && want[w] == got[g] && matches(want, w + 1, got, g + 1);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

/// The checkout's samples and programs, as a reader of the README has them.
class ReadmeExamples : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(SOURCE_DIR) / "samples", s_.dir() / "samples", fs::copy_options::recursive);
    fs::create_directories(s_.dir() / "bin");
    fs::create_directories(s_.dir() / "tmp");
    for (const char* program : {"dataport", "mendbin"}) {
      const fs::path built = program == std::string("dataport")
                                 ? e2e::builtProgram(DATAPORT_PROGRAM)
                                 : e2e::builtProgram(MENDBIN_PROGRAM);
      fs::create_directories(s_.dir() / "build" / program);
      fs::create_symlink(built, s_.dir() / "build" / program / program);
      fs::create_symlink(built, s_.dir() / "bin" / program);
    }
  }

  /// Runs the commands of a "run in" block; a console block's outputs must
  /// be the ones it shows.
  void run(const Example& e) {
    struct Command {
      std::string text;
      std::vector<std::string> output;
    };
    std::vector<Command> commands;
    for (const std::string& l : e.body) {
      if (e.fence != "console") {
        if (!l.empty()) commands.push_back({l, {}});
      } else if (l.rfind("$ ", 0) == 0) {
        commands.push_back({l.substr(2), {}});
      } else {
        ASSERT_FALSE(commands.empty()) << "output before the first command";
        commands.back().output.push_back(l);
      }
    }
    // After each command, a line of its own: \036, its number and status.
    std::string script = "PATH='" + s_.path("bin") + "':\"$PATH\" TMPDIR='" + s_.path("tmp") +
                         "'; export PATH TMPDIR; cd '" + s_.path(e.where) + "' || exit 1\n";
    for (std::size_t k = 0; k < commands.size(); ++k) {
      script += commands[k].text + "\nprintf '\\n\\036%d %d\\n' " + std::to_string(k) + " $?\n";
    }
    const e2e::RunResult r = s_.run("/bin/sh", {"-c", script});
    std::size_t at = 0;
    for (std::size_t k = 0; k < commands.size(); ++k) {
      SCOPED_TRACE("$ " + commands[k].text);
      const std::string tag = "\n\036" + std::to_string(k) + " ";
      const std::size_t mark = r.out.find(tag, at);
      ASSERT_NE(mark, std::string::npos) << r.err;
      const std::size_t end = r.out.find('\n', mark + tag.size());
      EXPECT_EQ(r.out.substr(mark + tag.size(), end - mark - tag.size()), "0") << r.err;
      if (e.fence == "console") {
        EXPECT_EQ(joined(linesOf(r.out.substr(at, mark - at))), joined(linesOf(joined(commands[k].output))));
      }
      at = end + 1;
    }
  }

  /// Compares a "file" block with the file.
  void compare(const Example& e) {
    std::ifstream f(s_.dir() / e.where, std::ios::binary);
    ASSERT_TRUE(f.good()) << "no file " << e.where;
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    const std::vector<std::string> got = linesOf(text);
    const std::vector<std::string> want = linesOf(joined(e.body));
    EXPECT_TRUE(matches(want, 0, got, 0)) << "README shows:\n" << joined(want) << "the file holds:\n"
                                          << joined(got);
  }

  Scratch s_;
};

TEST_F(ReadmeExamples, PrintWhatTheToolsPrint) {
  std::ifstream f(fs::path(SOURCE_DIR) / "README.md", std::ios::binary);
  ASSERT_TRUE(f.good());
  const std::vector<Example> examples =
      markedExamples(linesOf(std::string(std::istreambuf_iterator<char>(f), {})));
  int runs = 0, files = 0;
  for (const Example& e : examples) {
    SCOPED_TRACE("README.md:" + std::to_string(e.line));
    if (e.kind == "run in") {
      run(e);
      ++runs;
    } else if (e.kind == "file") {
      compare(e);
      ++files;
    }
  }
  // The marked examples of both tools are there.
  EXPECT_GE(runs, 2);
  EXPECT_GE(files, 2);
}

// The matching rules themselves: where "..." may stand for lines and where
// a difference shows.
TEST(ReadmeMatch, EllipsisStandsForAnyLinesAndNothingElseDiffers) {
  using L = std::vector<std::string>;
  const struct {
    L want, got;
    bool same;
  } cases[] = {
      {{"a", "b"}, {"a", "b"}, true},
      {{"a", "b"}, {"a", "b", "c"}, false},
      {{"a", "...", "d"}, {"a", "d"}, true},
      {{"a", "...", "d"}, {"a", "b", "c", "d"}, true},
      {{"a", "...", "d"}, {"a", "b", "c"}, false},
      {{"...", "c"}, {"a", "b", "x"}, false},
      {{"a", "..."}, {"a", "b"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.want, 0, c.got, 0), c.same) << joined(c.want);
  EXPECT_EQ(linesOf("x\r\ny\n\n\n"), (L{"x", "y"}));
}

}  // namespace
