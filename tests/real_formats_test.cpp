// The record layouts on files of this machine, each checked against an
// independent reader of its format: installed programs' ELF section tables
// (-nb), a gettext catalogue made by msgfmt (-sp, read back by msgunfmt), a
// TrueType font of a Debian font package (-rl -be, fontTools) and a MinGW
// program's PE section table (-rl -sp, objdump). Each test skips, saying
// why, where its tool or file is missing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
namespace fs = std::filesystem;

std::uint64_t leAt(const Bytes& b, std::size_t off, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + i]);
  return v;
}

std::string numbered(const std::string& base, std::size_t k) {
  std::string n = std::to_string(k);
  return base + "." + std::string(n.size() < 3 ? 3 - n.size() : 0, '0') + n;
}

/// A span of a file as an outside reader names it.
struct Span {
  std::string name;
  std::uint64_t off, size;
};

/// Every numbered file `base`.NNN holds the bytes of the spans in file order.
void expectSpans(const Scratch& s, const Bytes& file, std::vector<Span> spans,
                 const std::string& base) {
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.off < b.off; });
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const Bytes got = s.read(numbered(base, k));
    EXPECT_TRUE(got == file.substr(spans[k].off, spans[k].size))
        << spans[k].name << ": " << got.size() << " bytes, " << spans[k].size << " expected at "
        << spans[k].off;
  }
  EXPECT_FALSE(s.exists(numbered(base, spans.size())));
}

/// dataport with `words`, then the layout's words.
e2e::RunResult dataport(const Scratch& s, std::vector<std::string> words,
                        const std::vector<std::string>& layout) {
  words.insert(words.end(), layout.begin(), layout.end());
  return s.dataport(words);
}

/// Splits `file` by `htype` and `layout` into the numbered files `base`.NNN,
/// then imports them unedited: the file must come back byte for byte.
/// Returns the split's result.
e2e::RunResult splitAndImportBack(const Scratch& s, const std::string& htype, const std::string& file,
                                  const std::string& base, const std::vector<std::string>& layout) {
  const e2e::RunResult split = dataport(s, {htype, file, base, "-f"}, layout);
  EXPECT_EQ(split.status, 0) << split.err;
  const e2e::RunResult back = dataport(s, {htype, base, "-f", "-i", file, "back.bin"}, layout);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(s.read("back.bin") == e2e::slurp(file)) << file << ": not given back byte for byte";
  return split;
}

bool isElf64(const Bytes& b) {
  return b.size() > 64 && b.compare(0, 4, "\x7F" "ELF") == 0 && b[4] == 2 && b[5] == 1;
}

TEST(InstalledPrograms, SectionTablesRoundTripWithRecordsOfNoBytes) {
  const std::vector<std::string> recipe = {"-hp", "0x28:8", "-hcp", "0x3C:2", "-nb", "-q"};
  std::vector<std::string> programs;
  // Programs whose .bss starts at or inside the end of the file and runs
  // past it. (In some others, cat and cp among them, .bss ends inside the
  // file, across the bytes of other sections: no layout tells it apart
  // from a section that holds those bytes.)
  for (const char* name : {"ls", "gzip", "sed", "bash", "grep", "tar", "find", "diff", "make",
                           "readelf", "tr"}) {
    const std::string path = std::string("/usr/bin/") + name;
    if (programs.size() < 10 && fs::is_regular_file(path) && isElf64(e2e::slurp(path))) {
      programs.push_back(path);
    }
  }
  if (programs.size() < 10) GTEST_SKIP() << "fewer than ten 64-bit ELF programs in /usr/bin";
  int leftOut = 0;
  for (const std::string& prog : programs) {
    SCOPED_TRACE(prog);
    Scratch s;
    const auto r = splitAndImportBack(s, "000O0800081C", prog, "sec", recipe);
    // One notice per record left out: the sections written are the others.
    const auto notices = std::count(r.err.begin(), r.err.end(), '\n');
    leftOut += static_cast<int>(notices);
    const auto sections = static_cast<std::size_t>(leAt(e2e::slurp(prog), 0x3C, 2)) - notices;
    EXPECT_TRUE(s.exists(numbered("sec", sections - 1)));
    EXPECT_FALSE(s.exists(numbered("sec", sections)));
  }
  EXPECT_GT(leftOut, 0) << "no program had a section of no bytes past its end";
}

TEST(GettextCatalogue, TwoTranslationsEditedThroughPo) {
  if (!fs::exists(MSGFMT) || !fs::exists(MSGUNFMT)) GTEST_SKIP() << "gettext is not installed";
  Scratch s;
  s.write("src.po",
          "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
          "msgid \"Open\"\nmsgstr \"\xC3\x96" "ffnen\"\n\n"
          "msgid \"Close\"\nmsgstr \"Schlie\xC3\x9F" "en\"\n\n"
          "msgid \"Save as\"\nmsgstr \"Speichern unter\"\n\n"
          "msgid \"Quit\"\nmsgstr \"Beenden\"\n\n"
          "msgid \"Help\"\nmsgstr \"Hilfe\"\n");
  ASSERT_EQ(s.run(MSGFMT, {"-o", "messages.mo", "src.po"}).status, 0);
  const Bytes mo = s.read("messages.mo");
  const std::vector<std::string> layout = {"-sp", "-hp", "16:4", "-hcp", "8:4", "-fmt", "po"};
  ASSERT_EQ(dataport(s, {"440", "messages.mo", "tr.po"}, layout).status, 0);
  auto same = dataport(s, {"440", "tr.po", "-i", "messages.mo", "same.mo"}, layout);
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_TRUE(s.read("same.mo") == mo);

  // One translation longer, one shorter.
  Bytes po = s.read("tr.po");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                     "msgid \"Speichern unter\"\nmsgstr \"\"",
                                     "msgid \"Speichern unter\"\nmsgstr \"Speichern unter neuem Namen\""},
                                 {"msgid \"Beenden\"\nmsgstr \"\"", "msgid \"Beenden\"\nmsgstr \"Ende\""}}) {
    const std::size_t at = po.find(from);
    ASSERT_NE(at, Bytes::npos) << from;
    po.replace(at, from.size(), to);
  }
  s.write("tr.po", po);
  auto imp = dataport(s, {"440", "tr.po", "-i", "messages.mo", "new.mo"}, layout);
  ASSERT_EQ(imp.status, 0) << imp.err;

  auto before = s.run(MSGUNFMT, {"messages.mo"});
  auto after = s.run(MSGUNFMT, {"new.mo"});
  ASSERT_EQ(after.status, 0) << after.err;
  std::string want = before.out;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                     "msgstr \"Speichern unter\"", "msgstr \"Speichern unter neuem Namen\""},
                                 {"msgstr \"Beenden\"", "msgstr \"Ende\""}}) {
    ASSERT_NE(want.find(from), std::string::npos);
    want.replace(want.find(from), from.size(), to);
  }
  EXPECT_EQ(after.out, want);
}

TEST(TrueTypeFont, TablesAreWhatTheFontsDirectorySays) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  Scratch s;
  auto listing = s.run("/usr/bin/python3",
                       {"-c",
                        "import sys\nfrom fontTools.ttLib import TTFont\n"
                        "r = TTFont(sys.argv[1], lazy=True).reader\n"
                        "for t in r.tables: print(t, r.tables[t].offset, r.tables[t].length)\n",
                        font});
  if (listing.status != 0) GTEST_SKIP() << "fontTools (python3-fonttools) is not installed";
  std::vector<Span> tables;
  std::istringstream lines(listing.out);
  for (Span t; lines >> t.name >> t.off >> t.size;) tables.push_back(t);
  ASSERT_GT(tables.size(), 10u);

  splitAndImportBack(s, "440", font, "tables", {"-rl", "8", "-be", "-hb", "12", "-hcp", "4:2", "-q"});
  expectSpans(s, e2e::slurp(font), tables, "tables");
}

// The Windows build of dataport when it is there, else a small program the
// MinGW compiler makes.
TEST(MingwProgram, SectionTableAsObjdumpShowsIt) {
  if (!fs::exists(MINGW_OBJDUMP)) GTEST_SKIP() << "MinGW-w64 binutils are not installed";
  Scratch s;
  std::string exe = DATAPORT_EXE;
  if (!fs::exists(exe)) {
    if (!fs::exists(MINGW_GCC)) GTEST_SKIP() << "no dataport.exe and no MinGW-w64 compiler";
    s.write("p.c", "#include <stdio.h>\nint main(void) { puts(\"still running\"); return 0; }\n");
    auto cc = s.run(MINGW_GCC, {"-O1", "p.c", "-o", "p.exe"});
    ASSERT_EQ(cc.status, 0) << cc.err;
    exe = s.path("p.exe");
  }
  const Bytes pe = e2e::slurp(exe);
  ASSERT_EQ(pe.substr(0, 2), "MZ");
  const std::uint64_t at = leAt(pe, 0x3C, 4);
  ASSERT_EQ(pe.substr(at, 4), Bytes("PE\0\0", 4));
  const std::uint64_t table = at + 24 + leAt(pe, at + 20, 2);

  // objdump shows a section's size as the linker made it; its raw data
  // in the file runs on to the next multiple of the file alignment.
  auto dump = s.run(MINGW_OBJDUMP, {"-h", "-p", exe});
  ASSERT_EQ(dump.status, 0) << dump.err;
  std::smatch fa;
  ASSERT_TRUE(std::regex_search(dump.out, fa, std::regex(R"(FileAlignment\s+([0-9a-f]+))")));
  const std::uint64_t align = std::stoull(fa[1], nullptr, 16);
  std::vector<Span> sections;
  const std::regex row(R"(^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)\s+2\*\*)");
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    const std::uint64_t off = std::stoull(m[3], nullptr, 16);
    // A section of no file bytes (.bss) has no file offset: its record
    // holds position 0 and size 0.
    const std::uint64_t size = std::stoull(m[2], nullptr, 16);
    sections.push_back({m[1], off, off == 0 ? 0 : (size + align - 1) / align * align});
  }
  ASSERT_EQ(sections.size(), leAt(pe, at + 6, 2));

  const std::string count = std::to_string(at + 6) + ":2";
  splitAndImportBack(s, "004G40", exe, "sec",
                     {"-rl", "16", "-sp", "-hb", std::to_string(table), "-hcp", count, "-q"});
  expectSpans(s, pe, sections, "sec");
}

}  // namespace
