// End-to-end runs of what may go wrong: outputs named like inputs, links in
// the place of the cut file, inputs that cannot be read, runs with nothing
// to do, full disks and read-only folders. Every run checks its exit code,
// its standard error and the bytes of every input afterwards.

#include <unistd.h>

#include <filesystem>
#include <array>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

namespace fs = std::filesystem;
using e2e::Bytes;
using e2e::RunResult;
using e2e::Scratch;
using rebuild::dataFile;
using rebuild::dfile;
using rebuild::Piece;
using rebuild::with;
using Args = std::vector<std::string>;

// Three elements used by data.bin, hdr.bin and q.000, so their texts line up with the DFile
// edit.txt (Hello, Sword, Dragon).
const std::vector<Piece> kPieces = {{"Hello", ""}, {"Sword", "\0\0"}, {"Dragon", ""}};

/// Every input a run may read: a data file, its DFile, numbered files, a
/// table, a separator file and an HFILE.
void writeInputs(const Scratch& s) {
  s.write("data.bin", dataFile("", "", kPieces));
  s.write("edit.txt", dfile({"Hello", "Sword", "Dragon"}));
  // p.000 and p.001 form the numbered set "p" that the join modes read in order.
  s.write("p.000", "Hello");
  s.write("p.001", "Sword");
  s.write("t.tbl", "a=a\r\n");
  s.write("sep.txt", "\r\n******xEnDx******\r\n");
  s.write("hdr.bin", rebuild::header4440(28, kPieces));
  // q.000 holds a whole data file under a numbered name, so an output of "-f q" would write over
  // it.
  s.write("q.000", dataFile("", "", kPieces));
  // d.txt.000 is the name a DFile split into "d.txt" would write first.
  s.write("d.txt.000", dfile({"A", "B"}));
}

// Reads every regular file in the scratch folder by name. Comparing two snapshots catches changed
// bytes and also any file a run added, such as a half-written output.
std::map<std::string, Bytes> snapshot(const Scratch& s) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(s.dir())) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = s.read(entry.path().filename().string());
  }
  return files;
}

TEST(NoInputDestroyed, EveryModeRefusesAnOutputNamedLikeOneOfItsInputs) {
  struct Case {
    Args args;
    std::string refused;
  };
  // The refused name is always the output as it was given, whether it is a positional argument or
  // the value of -t, -df, -h or -f.
  const std::vector<Case> cases = {
      {{"4440", "data.bin", "data.bin", "-a"}, "data.bin"},
      {{"4440", "data.bin", "t.tbl", "-t", "t.tbl"}, "t.tbl"},
      {{"4440", "data.bin", "sep.txt", "-df", "sep.txt"}, "sep.txt"},
      {{"4440", "data.bin", "hdr.bin", "-h", "hdr.bin", "-hb", "0"}, "hdr.bin"},
      {{"4440", "q.000", "-f", "q"}, "q.000"},
      {{"4440", "data.bin", "-f", "q", "-df", "q.000"}, "q.000"},
      {{"4", "d.txt.000", "-sd", "d.txt"}, "d.txt.000"},
      {{"4", "p", "-jd", "p.001"}, "p.001"},
      {{"4", "p", "-jd", "t.tbl", "-t", "t.tbl"}, "t.tbl"},
      {{"440", "p", "-j", "-f", "p.000"}, "p.000"},
      {{"440", "p", "-j", "-f", "out.bin", "p.001", "-h", "x"}, "p.001"},
      {{"440", "edit.txt", "-j", "sep.txt", "-df", "sep.txt"}, "sep.txt"},
      {{"4440", "p", "-i", "data.bin", "-f", "p.001"}, "p.001"},
      {{"4440", "edit.txt", "-i", "data.bin", "t.tbl", "-t", "t.tbl"}, "t.tbl"},
      {{"4440", "edit.txt", "-i", "data.bin", "new.bin", "hdr.bin", "-h", "hdr.bin"}, "hdr.bin"},
      {{"4440", "edit.txt", "-i", "data.bin", "edit.txt", "-a"}, "edit.txt"},
  };
  // A fresh Scratch for each case, so files left by one refused run cannot hide a write by the
  // next.
  for (const Case& c : cases) {
    Scratch s;
    writeInputs(s);
    const auto before = snapshot(s);
    RunResult r = s.dataport(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1] << " " << c.args[2];
    EXPECT_EQ(r.err, c.refused + ":output file is also an input file\n");
    // The map comparison fails on a new key as well as on a changed value, so the refusal must
    // come before any output is opened.
    EXPECT_EQ(snapshot(s), before) << "a file was written or changed: " << c.args[2];
  }
}

// The header output written over the data file (or the other way round)
// would leave one of them only: refused by any name of the file.
TEST(NoInputDestroyed, RebuildsRefuseAHeaderOutputThatIsTheOutput) {
  const std::string edit = "edit.txt";
  const struct {
    Args args;
    std::string refused;
  } cases[] = {
      {{"4440", edit, "-i", "data.bin", "new.bin", "new.bin", "-h", "hdr.bin"}, "new.bin"},
      {{"4440", edit, "-i", "data.bin", "./new.bin", "new.bin", "-h", "hdr.bin"}, "./new.bin"},
      {{"4440", edit, "-i", "data.bin", "old.bin", "link.bin", "-h", "hdr.bin"}, "old.bin"},
      {{"4440", edit, "-i", "data.bin", "hard.bin", "old.bin", "-h", "hdr.bin"}, "hard.bin"},
      {{"440", "p", "-j", "-f", "-h", "x", "out.bin", "out.bin"}, "out.bin"},
      {{"440", "p", "-j", "-f", "-h", "x", "link.bin", "./old.bin"}, "link.bin"},
      {{"440", edit, "-j", "-h", "x", "old.bin", "hard.bin"}, "old.bin"},
  };
  for (const auto& c : cases) {
    Scratch s;
    writeInputs(s);
    // old.bin can be reached under three names (itself, the symlink link.bin and the hard link
    // hard.bin), so names that differ as strings still refuse when they are the same file.
    s.write("old.bin", "kept");
    fs::create_symlink("old.bin", s.path("link.bin"));
    fs::create_hard_link(s.path("old.bin"), s.path("hard.bin"));
    // The name in the message is the first of the two outputs as given, without normalisation
    // (e.g. "./new.bin" and not "new.bin").
    e2e::expectRefused(s, c.args, c.refused + ":output file is also the header output\n");
  }
}

TEST(NoInputDestroyed, CutFileLinkIsNeverWrittenThrough) {
  Scratch s;
  writeInputs(s);
  s.write("victim", "precious");
  // A symlink sits where -c writes its cut file; following it would overwrite victim.
  fs::create_symlink("victim", s.path("tmpqzpm.qwe"));
  RunResult r = s.dataport({"4440", "data.bin", "-c", "o"});
  EXPECT_EQ(r.status, 1);
  // The run is refused before anything is written: victim keeps its bytes and the output o is
  // never created.
  EXPECT_EQ(r.err, "tmpqzpm.qwe:not a regular file\n");
  EXPECT_EQ(s.read("victim"), "precious");
  EXPECT_FALSE(s.exists("o"));

  // A hard link is removed and the cut file made anew.
  fs::remove(s.path("tmpqzpm.qwe"));
  // Unlike the symlink, a hard link is a regular file. The run replaces it, so victim still reads
  // "precious" while tmpqzpm.qwe now holds the bytes of data.bin.
  fs::create_hard_link(s.path("victim"), s.path("tmpqzpm.qwe"));
  r = s.dataport({"4440", "data.bin", "-c", "o"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("victim"), "precious");
  EXPECT_EQ(s.read("tmpqzpm.qwe"), s.read("data.bin"));
  EXPECT_EQ(s.read("o"), dfile({"Hello", "Sword", "Dragon"}));

  // A table named like the cut file is an input, not a place to cut to.
  s.write("tmpqzpm.qwe", "a=a\r\n");
  // Given with -t, the same name is an input, so the input/output check wins and the table's bytes
  // stay as they were.
  r = s.dataport({"4440", "data.bin", "-c", "o", "-t", "tmpqzpm.qwe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tmpqzpm.qwe:output file is also an input file\n");
  EXPECT_EQ(s.read("tmpqzpm.qwe"), "a=a\r\n");
}

TEST(UnreadableInput, FolderAmongTheInputsIsNamed) {
  Scratch s;
  writeInputs(s);
  fs::create_directory(s.path("dir"));
  // A folder inside the numbered set: a join of p reads p.000 and p.001, then meets p.002 and
  // names it. p.003 exists beyond it, so the error is not a missing file.
  fs::create_directory(s.path("p.002"));
  s.write("p.003", "late");
  // The table and header cases add a second line from their own loader after the read error.
  const std::vector<std::pair<Args, Bytes>> cases = {
      {{"440", "dir", "-j", "out.bin"}, "dir:cannot read file: Is a directory\n"},
      {{"4", "dir", "-sd", "out"}, "dir:cannot read file: Is a directory\n"},
      {{"440", "p", "-j", "-f", "out.bin"}, "p.002:cannot read file: Is a directory\n"},
      {{"4", "p", "-jd", "out.bin"}, "p.002:cannot read file: Is a directory\n"},
      {{"4440", "data.bin", "out.bin", "-t", "dir"},
       "dir:cannot read file: Is a directory\ndir:tbs table file error initialization\n"},
      {{"4440", "edit.txt", "-i", "dir", "out.bin"}, "dir:cannot read file: Is a directory\n"},
      {{"440", "data.bin", "out.bin", "-h", "dir"},
       "dir:cannot read file: Is a directory\nerror opening header file\n"},
  };
  for (const auto& [args, err] : cases) {
    RunResult r = s.dataport(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.err, err);
    // No case gets as far as creating its output.
    EXPECT_FALSE(s.exists("out.bin"));
  }
}

/// Runs dataport as a user without privileges (root reads every file and
/// writes into every folder); the scratch folder is then read-only for it.
RunResult asNobody(const Scratch& s, const Args& args) {
  // When not root, env is only a pass-through and the run keeps the current user. As root, setpriv
  // drops to nobody/nogroup with no supplementary groups, so file permissions apply again.
  if (::geteuid() != 0) return s.dataportVia({"/usr/bin/env"}, args);
  return s.dataportVia({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"},
                       args);
}

// The permission tests are skipped only when root has no setpriv to drop privileges with.
bool canChangeUser() { return ::geteuid() != 0 || fs::exists("/usr/bin/setpriv"); }

TEST(UnreadableInput, FileWithoutReadPermissionIsNamedWithTheReason) {
  if (!canChangeUser()) GTEST_SKIP() << "running as root without setpriv to drop privileges";
  Scratch s;
  writeInputs(s);
  // perms::all makes the folder 0777, so the unprivileged user can still create outputs and the
  // failure can only come from reading.
  fs::permissions(s.dir(), fs::perms::all);  // the outputs may be written
  // Six inputs lose all permissions. p.000 and q.000 stay readable, so a join of p fails at p.001
  // and q.000 can still be split.
  for (const char* name : {"edit.txt", "data.bin", "p.001", "t.tbl", "sep.txt", "hdr.bin"}) {
    fs::permissions(s.path(name), fs::perms::none);
  }
  // The table case prints three lines (read failure, read error, table init failure), and the
  // separator and header cases print their loader's line after the reason.
  const std::vector<std::pair<Args, Bytes>> cases = {
      {{"440", "edit.txt", "-j", "out.bin"}, "edit.txt:cannot read file: Permission denied\n"},
      {{"4", "edit.txt", "-sd", "out.bin"}, "edit.txt:cannot read file: Permission denied\n"},
      {{"4440", "p", "-i", "data.bin", "-f", "-h", "hdr.bin", "out.bin", "o.hdr"},
       "data.bin:cannot read file: Permission denied\n"},
      {{"440", "p", "-j", "-f", "out.bin"}, "p.001:cannot read file: Permission denied\n"},
      {{"4440", "q.000", "out.bin", "-t", "t.tbl"},
       "t.tbl:cannot read file: Permission denied\nRead error from file t.tbl \n"
       "t.tbl:tbs table file error initialization\n"},
      {{"4440", "q.000", "out.bin", "-df", "sep.txt"},
       "sep.txt:cannot read file: Permission denied\ndfile: error reading dfile\n"},
      {{"440", "q.000", "out.bin", "-h", "hdr.bin", "-hc", "3"},
       "hdr.bin:cannot read file: Permission denied\nerror reading elements(block)\n"},
  };
  for (const auto& [args, err] : cases) {
    RunResult r = asNobody(s, args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.err, err);
    EXPECT_FALSE(s.exists("out.bin"));
  }
}

TEST(NothingToDo, MissingOrEmptyInputIsAnError) {
  Scratch s;
  s.write("empty.txt", "");
  // With -f or -jd the first numbered name nosuch.000 is looked for and named. A plain -j names
  // the file itself. An empty file exists but yields no element.
  const std::vector<std::pair<Args, Bytes>> cases = {
      {{"440", "nosuch", "-f", "-j", "out.bin"}, "nosuch.000:input file not found\n"},
      {{"440", "nosuch", "-jd", "out.bin"}, "nosuch.000:input file not found\n"},
      {{"440", "nosuch", "-j", "out.bin"}, "nosuch:input file not found\n"},
      {{"440", "empty.txt", "-j", "out.bin"}, "Error: no element found in empty.txt\n"},
      {{"440", "empty.txt", "-sd", "out.bin"}, "Error: no element found in empty.txt\n"},
  };
  for (const auto& [args, err] : cases) {
    RunResult r = s.dataport(args);
    EXPECT_EQ(r.status, 1) << args[1] << " " << args[2];
    EXPECT_EQ(r.err, err);
    EXPECT_FALSE(s.exists("out.bin"));
    // Neither a single output nor a first numbered output may be left behind.
    EXPECT_FALSE(s.exists("out.bin.000"));
  }
}

TEST(NothingToDo, DFileSplitWithNoElementInRangeSaysSo) {
  Scratch s;
  s.write("in.txt", dfile({"A", "BB"}));
  // -min 100 excludes both elements (1 and 2 bytes). This is a notice with exit status 0, not an
  // error, and no part file is written.
  RunResult r = s.dataport({"4", "in.txt", "-sd", "part", "-min", "100"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "no element lies in range\n");
  EXPECT_FALSE(s.exists("part.000"));
}

TEST(SeparatorHint, LfSeparatorsAreNamedByEveryModeThatScansADFile) {
  Scratch s;
  writeInputs(s);
  // Separators end in a bare LF, so the default CR LF separator finds no element.
  s.write("lf.txt", "Hello\n******xEnDx******\nSword\n******xEnDx******\n");
  const Bytes hint = "lf.txt: its separators end in LF, not CR LF; give the separator with -d or -df\n";
  // Each mode that scans a DFile adds the same hint after its own "no element" line; import says
  // "edited element".
  const std::vector<std::pair<Args, Bytes>> cases = {
      {{"440", "lf.txt", "-j", "out.bin"}, "Error: no element found in lf.txt\n" + hint},
      {{"4", "lf.txt", "-sd", "out.bin"}, "Error: no element found in lf.txt\n" + hint},
      {{"4440", "lf.txt", "-i", "data.bin", "out.bin"},
       "Error: no edited element found in lf.txt\n" + hint},
  };
  for (const auto& [args, err] : cases) {
    RunResult r = s.dataport(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, err);
  }
  // Given as the separator, the LF form splits the file.
  RunResult r = s.dataport({"4", "lf.txt", "-sd", "part", "-d", "\n******xEnDx******\n", "-ds", "19"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("part.001"), "Sword");
}

TEST(TableNotice, BytesWithoutEntryAreCountedRightToLeftOnly) {
  Scratch s;
  // The table maps A to <a> and B to <b>, and only these two.
  s.write("t.tbl", "A=<a>\r\nB=<b>\r\n");
  s.write("in.txt", dfile({"<a>x<b>", "y\x01\x7F"}));
  RunResult r = s.dataport({"440", "in.txt", "-j", "out.bin", "-t", "t.tbl"});
  EXPECT_EQ(r.status, 0);
  // Join converts text to bytes. The ASCII x and y are not counted, only \x01 and \x7F: 2 bytes,
  // the first at element 1, offset 1.
  EXPECT_EQ(r.err, "2 bytes had no table entry (first: element 1, offset 1)\n");
  // After the first 16 bytes, <a> and <b> became A and B and the unmatched bytes passed through
  // unchanged.
  EXPECT_EQ(s.read("out.bin").substr(16), "AxBy\x01\x7F");
  // Split converts left to right: no notice.
  r = s.dataport({"440", "out.bin", "back.txt", "-t", "t.tbl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(s.read("back.txt"), s.read("in.txt"));
  // "-tr" turns DFile join right to left as well.
  s.write("p.000", "<a>\x80q");
  // <a> converts and \x80 at offset 3 is counted, while q is not: 1 byte.
  r = s.dataport({"4", "p", "-jd", "j.txt", "-t", "t.tbl", "-tr"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "1 bytes had no table entry (first: element 0, offset 3)\n");
}

/// Runs dataport with every file it writes limited to 4096 bytes; a write
/// beyond fails with "File too large" (the signal of that limit ignored).
RunResult withFileLimit(const Scratch& s, const Args& args) {
  // ulimit -f counts 512-byte blocks, so 8 gives 4096 bytes. Ignoring SIGXFSZ turns an oversize
  // write into an error instead of killing the process. exec makes the shell's exit status
  // dataport's own, with dataport passed as $0.
  return s.dataportVia({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\""}, args);
}

/// A data file of htype 4440 with elements of 100, 5000 and 6000 bytes.
Bytes bigElements() {
  // Only the first element fits under the 4096-byte limit; the second and third both pass it.
  return dataFile("", "", {{Bytes(100, 'a'), ""}, {Bytes(5000, 'b'), ""}, {Bytes(6000, 'c'), ""}});
}

TEST(FailedWrites, SplitIntoNumberedFilesNamesEveryIncompleteFileOnce) {
  Scratch s;
  s.write("data.bin", bigElements());
  RunResult r = withFileLimit(s, {"4440", "data.bin", "-f", "part"});
  EXPECT_EQ(r.status, 1);
  // The failures show only when the files are closed: each file's line is
  // still followed by the copy's error.
  EXPECT_EQ(r.err,
            "part.001:error writing file: File too large\nError: coping data\n"
            "part.002:error writing file: File too large\nError: coping data\n");
  // The first element, 100 bytes, is written whole before the limit matters.
  EXPECT_EQ(s.read("part.000"), Bytes(100, 'a'));
}

TEST(FailedWrites, SplitIntoOneFileNamesItWithTheReason) {
  Scratch s;
  s.write("data.bin", bigElements());
  RunResult r = withFileLimit(s, {"4440", "data.bin", "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "out.txt:error writing file: File too large\nError: coping data\n");
  // /dev/full fails every write with ENOSPC, which needs no limit.
  r = s.dataport({"4440", "data.bin", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/dev/full:error writing file: No space left on device\nError: coping data\n");
}

// A translation file's texts pass through a scratch file of dataport's own;
// a failed write, there or in the output, is the output's, named in the
// order a DFile's copies name it.
TEST(FailedWrites, TranslationFileNamesTheOutputNeverTheScratchFile) {
  const struct {
    Args args;
    bool limited;
    const char* err;
  } cases[] = {
      {{"4440", "data.bin", "out.po", "-fmt", "po"}, true,
       "out.po:error writing file: File too large\nError: coping data\n"},
      {{"4440", "data.bin", "out.po", "-fmt", "po", "-t", "t.tbl"}, true,
       "out.po:error writing file: File too large\nError: coping data\n"},
      {{"4440", "data.bin", "/dev/full", "-fmt", "csv"}, false,
       "/dev/full:error writing file: No space left on device\nError: coping data\n"},
      {{"4440", "big.po", "-i", "data.bin", "new.bin", "-fmt", "po"}, true,
       "new.bin:error writing file: File too large\nError: coping data\n"},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.write("data.bin", bigElements());
    // The table entry \x80=<80> is used only by the case that passes -t.
    s.write("t.tbl", "\\x80=<80>\r\n");
    // big.po is made without a limit first: the last case imports it, and only new.bin passes 4096
    // bytes.
    ASSERT_EQ(s.dataport({"4440", "data.bin", "big.po", "-fmt", "po", "-q"}).status, 0);
    const RunResult r = c.limited ? withFileLimit(s, with(c.args, {"-q"})) : s.dataport(with(c.args, {"-q"}));
    EXPECT_EQ(r.status, 1) << c.args[2];
    EXPECT_EQ(r.err, c.err) << c.args[2];
  }
}

TEST(FailedWrites, ReadOnlyFolderNamesTheFirstOutput) {
  if (!canChangeUser()) GTEST_SKIP() << "running as root without setpriv to drop privileges";
  Scratch s;
  s.write("data.bin", bigElements());
  // Read-only for its owner too, when the tests do not run as root.
  fs::permissions(s.dir(), fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  RunResult r = asNobody(s, {"4440", "data.bin", "out.txt"});
  EXPECT_EQ(r.status, 1);
  // A single output fails when it is opened, so no "coping data" line follows.
  EXPECT_EQ(r.err, "out.txt:error writing file: Permission denied\n");
  r = asNobody(s, {"4440", "data.bin", "-f", "part"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "part.000:error writing file: Permission denied\nError: coping data\n");
  // A numbered split names its first file, adds the copy error, and creates nothing.
  EXPECT_FALSE(s.exists("part.000"));
  // Gives the owner write access back once the runs are done.
  fs::permissions(s.dir(), fs::perms::owner_all, fs::perm_options::add);
}

TEST(Permissions, ImportCreatesItsOutputWithTheImportFilesBitsAsCpDoes) {
  // The import file's bits, the output's before the run (0: none), the bits after.
  const std::array<std::array<int, 3>, 3> rows = {
      {{0777, 0, 0755}, {0640, 0, 0640}, {0777, 0600, 0600}}};
  for (const auto& [data, before, want] : rows) {
    Scratch s;
    writeInputs(s);
    fs::permissions(s.path("data.bin"), static_cast<fs::perms>(data));
    if (before != 0) s.write("new.bin", "old");
    if (before != 0) fs::permissions(s.path("new.bin"), static_cast<fs::perms>(before));
    // The umask is set in a shell that then execs dataport, so the new file is created under it.
    const RunResult r = s.dataportVia({"/bin/sh", "-c", "umask 022; exec \"$0\" \"$@\""},
                                      {"-i", "data.bin", "4440", "edit.txt", "new.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An unedited import gives data.bin back.
    EXPECT_EQ(s.read("new.bin"), s.read("data.bin"));
    EXPECT_EQ(fs::status(s.path("new.bin")).permissions(), static_cast<fs::perms>(want)) << data;
  }
}

}  // namespace
