// dataport's command line as a user meets it: messages on standard error,
// exit status, and that a failed run keeps what it wrote.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tools_version.h"

namespace {

using e2e::Bytes;
using e2e::le;
using e2e::Scratch;

/// A data file with a 440 header of two records: "ABCD" at 16 and "xyz" at 20.
Bytes twoElementFile() { return le(16, 4) + le(4, 4) + le(20, 4) + le(3, 4) + "ABCDxyz!"; }

// Counts every entry of the scratch folder, whatever its kind; the help and version tests use it
// to show that a run created nothing beside the files the test wrote.
std::size_t filesIn(const Scratch& s) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(s.dir())) ++n;
  return n;
}

TEST(Cli, EmptyCommandLineHelpAndQuestionMarkPrintTheUsageAndTouchNoFile) {
  Scratch s;
  s.write("in.bin", twoElementFile());
  // The usage printed for an empty command line is the reference: every other help request below
  // must print exactly the same text, with nothing on standard error and status 0.
  const std::string usage = s.dataport({}).out;
  EXPECT_EQ(usage.rfind("dataport - ", 0), 0u) << usage;
  EXPECT_NE(usage.find("Usage: dataport [options] HTYPE INPUT"), std::string::npos);
  // The help word wins wherever it stands: after a full command it still prints the usage instead
  // of running, and a -q before it changes nothing.
  const std::vector<std::string> lines[] = {
      {}, {"--help"}, {"-?"}, {"440", "in.bin", "--help"}, {"-q", "-?"}};
  for (const auto& args : lines) {
    auto r = s.dataport(args);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // Only in.bin is left, so not even the run with an htype word and an input created output.out.
  EXPECT_EQ(filesIn(s), 1u);
}

TEST(Cli, VersionPrintsNameAndProjectVersion) {
  Scratch s;
  // The version word also wins after an htype word and before -q, and the scratch folder stays
  // empty through both runs.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                               {"440", "--version", "-q"}}) {
    auto r = s.dataport(args);
    EXPECT_EQ(r.out, std::string("dataport ") + TOOLS_VERSION + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(filesIn(s), 0u);
}

TEST(Cli, HelpWordAsAnOptionValueIsTheValue) {
  Scratch s;
  s.write("in.bin", twoElementFile());
  // After -d the word --help is taken as the separator's value, so the run splits in.bin and puts
  // those six bytes after each element.
  auto r = s.dataport({"440", "in.bin", "-q", "-d", "--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(s.read("output.out"), "ABCD--help" "xyz--help");
}

TEST(Cli, RefusedRunsEndWithTheirMessageAndStatus1) {
  Scratch s;
  s.write("in.bin", twoElementFile());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string kHtypeForm =
      ": an htype word is 1 to 6, 8, 12 or 16 base-36 characters (see dataport --help)\n";
  // All cases share one folder, so the check after the loop that output.out does not exist covers
  // every one of them.
  const Case cases[] = {
      {{"440"}, "input:error parse\n"},
      {{"440", "in.bin", "-i"}, "-i:error parse(input file)\n"},
      {{"-b", "ten", "440", "in.bin"}, "-b:error parse\n"},
      {{"-ef", "ab", "440", "in.bin"}, "-ef:error parse\n"},
      {{"0", "in.bin"}, "error reading htype\n0" + kHtypeForm},
      {{"4-0", "in.bin"}, "error reading htype\n4-0" + kHtypeForm},
      {{"1234567", "in.bin"}, "error reading htype(not knowen type)\n1234567" + kHtypeForm},
      // A file and a good htype word in each other's places; a bad second
      // word, or a first that names no file, gets no hint.
      {{"in.bin", "440"},
       "error reading htype\nin.bin" + kHtypeForm + "in.bin and 440 look swapped: the htype word comes first\n"},
      {{"in.bin", "4-0"}, "error reading htype\nin.bin" + kHtypeForm},
      {{"in.bon", "440"}, "error reading htype\nin.bon" + kHtypeForm},
      {{"-fmt", "pot", "440", "in.bin"}, "-fmt:error parse\n-fmt: po or csv\n"},
      {{"-df", "nosep.txt", "440", "in.bin"}, "dfile: error checking size of dfile\n"},
      {{"-h"}, "-h:error parse\n"},  // the HFILE option, no help
      {{"440", "none.bin"}, "none.bin:input file not found\n"},
      // A missing table: the load line, then the table's message.
      {{"440", "in.bin", "-t", "none.tbl"},
       "File none.tbl dont exist\nnone.tbl:tbs table file error initialization\n"},
  };
  for (const Case& c : cases) {
    auto r = s.dataport(c.args);
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.status, 1) << c.args[0];
  }
  EXPECT_FALSE(s.exists("output.out"));
}

TEST(Cli, SplitIsTheDefaultModeAndSucceedsWithStatus0) {
  Scratch s;
  s.write("in.bin", twoElementFile());
  // With only an htype word and an input, dataport splits into output.out with the default
  // separator after each element; standard output carries a trace, of which one expected line is
  // checked.
  auto r = s.dataport({"440", "in.bin"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const Bytes sep = e2e::defaultSeparator();
  EXPECT_EQ(s.read("output.out"), "ABCD" + sep + "xyz" + sep);
  EXPECT_NE(r.out.find("004040\n0 0 4 0 4 0 0 0 (0 0 4 0 4 0 0 0)\n"), std::string::npos);
}

TEST(Cli, SeparatorWordShorterThanTheDefaultLengthSeparatesWithItsBytes) {
  Scratch s;
  s.write("in.bin", twoElementFile());
  // A third plain word names the output file, and -d XYZ puts those three bytes after each element
  // in place of the default separator.
  auto r = s.dataport({"440", "in.bin", "split.txt", "-d", "XYZ"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("split.txt"), "ABCDXYZxyzXYZ");
}

TEST(Cli, FailedRunKeepsWhatItWroteAndExits1) {
  Scratch s;
  // The second element is longer than the block of 4 bytes.
  s.write("in.bin", le(16, 4) + le(2, 4) + le(18, 4) + le(6, 4) + "ABCDxyz!");
  // The first element, 2 bytes at 16, is written padded with zero bytes to the 4-byte block of -eb
  // 4; the second, 6 bytes at 18, exceeds the block, so the run stops with status 1 while
  // output.out keeps the first element and its separator.
  auto r = s.dataport({"440", "in.bin", "-eb", "4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: block is bigger than max(exact) block size\n");
  const Bytes sep = e2e::defaultSeparator();
  EXPECT_EQ(s.read("output.out").substr(0, 4 + sep.size()), Bytes("AB\0\0", 4) + sep);
}

TEST(Cli, OutputThatCannotBeCreatedIsAWriteError) {
  Scratch s;
  s.write("in.bin", twoElementFile());
  // nodir does not exist in the scratch folder, so the output cannot be created, and the message
  // ends with the system's text for that error.
  auto r = s.dataport({"440", "in.bin", "nodir/out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nodir/out.txt:error writing file: No such file or directory\n");
}

}  // namespace
