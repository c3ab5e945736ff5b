/*
 * Tests for turning dataport's command line into a Job. ParseTest::parse puts the program name in
 * front of the words, builds an argv and constructs a Job from it inside failureOf, keeping the
 * failure text in `error`; failure() also expects the Job to be absent. The tests pin down which
 * message wins when several words are wrong, the defaults and conversions of values, how separator
 * and append settings are derived, quiet output, and that a loaded tbs table lives exactly as long
 * as its Job.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataport/io/console.h"
#include "dataport/job.h"
#include "dataport/option_store.h"
#include "dataport/table/tbs_table.h"
#include "dataport/test_support.h"

namespace dataport {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

/// Each test parses inside a fresh working folder holding "in.bin" (5000
/// bytes), so that default names such as "output.out" land there.
class ParseTest : public ::testing::Test {
 protected:
  // The 5000 bytes matter: with no -max, pmax takes the input's size, as
  // DefaultsAfterTheTwoRequiredWords checks.
  void SetUp() override { writeFile("in.bin", std::string(5000, 'd')); }

  /// Parses dataport's command line made of `words`; null when it failed,
  /// with the message in `error`.
  std::unique_ptr<Job> parse(std::vector<std::string> words) {
    // The program name becomes argv[0], so the first word of every test is the first argument the
    // Job sees.
    words.insert(words.begin(), "dataport");
    // The pointers point into the strings of `words`, which stay alive for the whole Job
    // construction below; data() gives a writable char* as argv needs.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    std::unique_ptr<Job> job;
    // The lambda assigns `job` only once the constructor has returned, so a failing construction
    // leaves it null and the message lands in `error`.
    error =
        failureOf([&] { job = std::make_unique<Job>(static_cast<int>(argv.size()), argv.data()); });
    return job;
  }

  /// The message of a command line that must fail.
  std::string failure(const std::vector<std::string>& words) {
    auto job = parse(words);
    // A command line that parses still returns `error`, so the test fails here and again on the
    // message comparison.
    EXPECT_EQ(job, nullptr) << "parsed without error";
    return error;
  }

  // Constructed with the fixture, before SetUp runs, so "in.bin" and every later file land in the
  // folder it provides.
  WorkDir dir;
  // Overwritten by every parse() call, so a check must read it before the next parse.
  std::string error;
};

// For each option that takes a value, the same message is expected whether the value is missing or
// cannot be converted.
TEST_F(ParseTest, EveryValueOptionReportsAMissingOrBadValue) {
  struct Row {
    const char* word;
    const char* message;
    const char* bad;  // a value its getter refuses; nullptr for text values
  };
  // "-i", "-t", "-h", "-d" and "-df" take any word as their value, so they fail only when nothing
  // follows them. Bad values cover hex, octal and sign edge cases: "08" fails because a leading 0
  // reads as octal ("010" gives 8 further below).
  const Row rows[] = {
      {"-i", "-i:error parse(input file)\n", nullptr},
      {"-t", "-t:error parse\n", nullptr},
      {"-h", "-h:error parse\n", nullptr},
      {"-p", "-p:error parse\n", "1x"},
      {"-e", "-e:error parse\n", "zz"},
      {"-em", "-em:error parse\n", "08"},
      {"-eba", "-eba:error parse\n", "0x"},
      {"-eb", "-eb:error parse\n", "12 "},
      {"-ebm", "-ebm:error parse\n", "1.0"},
      {"-cbl", "-cbl:error parse\n", "-"},
      {"-cl", "-cl:error parse\n", "0b1"},
      {"-ef", "-ef:error parse\n", "ab"},
      {"-min", "-min:error parse\n", "1e3"},
      {"-max", "-max:error parse\n", "x"},
      {"-b", "-b:error parse\n", "ten"},
      {"-hb", "-hb:error parse\n", "9a"},
      {"-hmax", "-hmax:error parse\n", "--1"},
      {"-hc", "-hc:error parse\n", "+-1"},
      {"-sa", "-sa:error parse\n", " "},
      {"-d", "-d:error parse\n", nullptr},
      {"-df", "-df:error parse\n", nullptr},
      {"-ds", "-ds:error parse\n", "4k"},
  };
  for (const Row& r : rows) {
    // As the last word the option has no value to take.
    EXPECT_EQ(failure({"440", "in.bin", r.word}), r.message) << r.word << " as last word";
    if (r.bad != nullptr) {
      // The bad value goes before "440" and "in.bin" so that those two stay positional words.
      EXPECT_EQ(failure({r.word, r.bad, "440", "in.bin"}), r.message) << r.word << " " << r.bad;
    }
  }
}

TEST_F(ParseTest, FirstFailingRowInTableOrderWinsOverLineOrder) {
  // "-b" stands first on the line, but "-t" comes earlier in the table.
  EXPECT_EQ(failure({"-b", "zz", "440", "in.bin", "-t"}), "-t:error parse\n");
  // "-ds" stands first on the line but "-ef" is reported, so "-ef" comes before "-ds" in the
  // option table.
  EXPECT_EQ(failure({"-ds", "q", "-ef", "qq", "440", "in.bin"}), "-ef:error parse\n");
  // "-x" here is the value of "-h", not a stray word; "-i" with nothing after it is the first
  // failing row.
  EXPECT_EQ(failure({"-b", "zz", "-t", "x.tbl", "-h", "-x", "-i"}),
            "-i:error parse(input file)\n");
}

TEST_F(ParseTest, ChecksComeInTheirOrder) {
  // Option values before the separator file before the positional words.
  EXPECT_EQ(failure({"-df", "nosep", "-ds", "z"}), "dfile: error checking size of dfile\n");
  EXPECT_EQ(failure({"-df", "nosep"}), "dfile: error checking size of dfile\n");
  EXPECT_EQ(failure({"-ds", "z"}), "-ds:error parse\n");
  // With no words at all the htype word is the first missing piece.
  EXPECT_EQ(failure({}), "htype:error parse\n");
  // A valid-looking htype word with no input name fails on the input.
  EXPECT_EQ(failure({"0"}), "input:error parse\n");
  // The htype word before the input check, the input check before the table.
  const std::string form =
      ": an htype word is 1 to 6, 8, 12 or 16 base-36 characters (see dataport --help)\n";
  // "0" is not a usable htype word, and that error comes before the missing input and table files.
  EXPECT_EQ(failure({"0", "missing.bin", "-t", "missing.tbl"}), "error reading htype\n0" + form);
  // Seven characters is none of the allowed lengths, which gives the "not knowen type" variant.
  EXPECT_EQ(failure({"1234567", "missing.bin"}),
            "error reading htype(not knowen type)\n1234567" + form);
  // The htype word is good, so the missing input is reported before the missing table.
  EXPECT_EQ(failure({"440", "missing.bin", "-t", "missing.tbl"}),
            "missing.bin:input file not found\n");
  EXPECT_EQ(failure({"440", "in.bin", "-t", "missing.tbl"}),
            "missing.tbl:tbs table file error initialization\n");
}

TEST_F(ParseTest, InputThatIsAFolderCannotBeRead) {
  fs::create_directory("sub");
  // The message carries the system's error text for reading a folder.
  EXPECT_EQ(failure({"440", "sub"}), "sub:cannot read file: Is a directory\n");
}

TEST_F(ParseTest, InputCheckSkippedForDFileJoinAndNumberedFiles) {
  // "parts" does not exist, yet -jd parses; with no input to measure, pmax stays kNoUpperBound.
  auto jd = parse({"-jd", "440", "parts"});
  ASSERT_NE(jd, nullptr) << error;
  EXPECT_EQ(jd->mode, kJoinDFile);
  EXPECT_EQ(jd->pmax, kNoUpperBound);
  // "-f" together with "-j" also skips the input check.
  auto f = parse({"-f", "-j", "440", "parts"});
  ASSERT_NE(f, nullptr) << error;
  EXPECT_TRUE(f->perfile);
  EXPECT_EQ(f->pmax, kNoUpperBound);
}

TEST_F(ParseTest, DefaultsAfterTheTwoRequiredWords) {
  auto job = parse({"440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->mode, kSplit);
  EXPECT_EQ(job->iname, "in.bin");
  EXPECT_EQ(job->oname, "output.out");
  EXPECT_EQ(job->hdrname, "output.hdr");
  EXPECT_EQ(job->pmax, 5000);  // the input's size
  EXPECT_EQ(job->pmin, 0);
  EXPECT_EQ(job->omode, "wb");
  EXPECT_EQ(job->ostart, 0);
  EXPECT_FALSE(job->tblname);
  // The default separator is the first 21 bytes of kDefaultSeparator.
  EXPECT_EQ(job->sep, std::vector<std::uint8_t>(kDefaultSeparator, kDefaultSeparator + 21));
  EXPECT_EQ(job->seplen, 21u);
  EXPECT_EQ(job->htype.psize, 4);
  EXPECT_EQ(job->htype.ssize, 4);
  EXPECT_EQ(job->htype.esize, 8);
}

TEST_F(ParseTest, PositionalWordsInOrder) {
  // The third and fourth positional words name the output and header files.
  auto job = parse({"-s", "440", "in.bin", "out.dat", "hdr.dat"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->oname, "out.dat");
  EXPECT_EQ(job->hdrname, "hdr.dat");
}

TEST_F(ParseTest, LaterModeRowWinsWhereverTheWordsStand) {
  struct Case {
    std::vector<std::string> words;
    std::uint32_t mode;
  };
  // The expected mode is that of the row that comes later in the option table: -j over -s, -sd
  // over -s, -jd over -j, -i over -jd, whatever the order of the words.
  const Case cases[] = {
      {{"-j", "-s", "440", "in.bin"}, kJoin},
      {{"-s", "-sd", "440", "in.bin"}, kSplitDFile},
      {{"-jd", "-j", "440", "in.bin"}, kJoinDFile},
      {{"-i", "old.bin", "-jd", "440", "in.bin"}, kImport},
      {{"440", "in.bin", "-sd"}, kSplitDFile},
  };
  for (const auto& c : cases) {
    auto job = parse(c.words);
    ASSERT_NE(job, nullptr) << error;
    EXPECT_EQ(job->mode, c.mode) << c.words[0];
  }
}

TEST_F(ParseTest, ImportFileIsTheWordAfterDashIEvenAnotherOption) {
  // "-s" is consumed as the import file name, so the mode stays kImport and no split switch is
  // seen.
  auto job = parse({"-i", "-s", "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->mode, kImport);
  EXPECT_EQ(job->ifile, "-s");
}

TEST_F(ParseTest, ImportKeepsTheUpperBoundOpenForTheImportFile) {
  // Import does not measure in.bin, so pmax stays open unless -max gives it.
  auto job = parse({"-i", "old.bin", "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->pmax, kNoUpperBound);
  auto capped = parse({"-i", "old.bin", "-max", "64", "440", "in.bin"});
  ASSERT_NE(capped, nullptr) << error;
  EXPECT_EQ(capped->pmax, 64);
}

TEST_F(ParseTest, NumberValuesFollowTheirConversion) {
  // "0x10" reads as hex (16) and "010" as octal (8). "-hc -1" is stored in an unsigned 32-bit
  // field and so reads back as 4294967295.
  auto job = parse({"-b", "0x10", "-hb", "010", "-min", "-1", "-max", "4294967295", "-hmax",
                    "7", "-hc", "-1", "-sa", "-1", "-eba", "0xFFFFFFFF", "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->pbase, 16);
  EXPECT_EQ(job->hbase, 8);
  EXPECT_EQ(job->pmin, -1);
  EXPECT_EQ(job->pmax, 4294967295);
  EXPECT_EQ(job->hmax, 7);
  EXPECT_EQ(job->hcount, 4294967295u);
  EXPECT_EQ(job->shift, -1);  // the low 32 bits of -1
  EXPECT_EQ(job->blockadd, 0xFFFFFFFFu);
}

TEST_F(ParseTest, PositionsTakeEvery64BitValue) {
  struct Row {
    const char* word;
    // A pointer to an int64 member lets one loop check seven options; -e and -em both write
    // exsize.
    std::int64_t Job::*field;
  };
  const Row rows[] = {{"-b", &Job::pbase},  {"-hb", &Job::hbase},   {"-min", &Job::pmin},
                      {"-max", &Job::pmax}, {"-hmax", &Job::hmax},  {"-e", &Job::exsize},
                      {"-em", &Job::exsize}};
  for (const Row& r : rows) {
    for (const char* value : {"0x80000000", "-2147483649", "9223372036854775806",
                              "-9223372036854775808", "-1"}) {
      auto job = parse({r.word, value, "440", "in.bin"});
      ASSERT_NE(job, nullptr) << r.word << " " << value << ": " << error;
      std::int64_t want = 0;
      // The expected value comes from parseNumber itself, so the test checks that each option
      // stores what the shared conversion gives.
      ASSERT_TRUE(parseNumber(value, want));
      EXPECT_EQ((*job).*r.field, want) << r.word << " " << value;
    }
    // One past the largest int64 value must be refused.
    EXPECT_EQ(failure({r.word, "9223372036854775808", "440", "in.bin"}),
              std::string(r.word) + ":error parse\n");
  }
}

TEST_F(ParseTest, ThirtyTwoBitFieldsRefuseValuesBeyondTheirRange) {
  // Each 32-bit option accepts values from -2147483648 up to 4294967295 and refuses anything past
  // either end.
  for (const char* word : {"-p", "-eba", "-eb", "-ebm", "-cbl", "-cl", "-hc", "-sa", "-ds"}) {
    const std::string message = std::string(word) + ":error parse\n";
    for (const char* value : {"4294967296", "-2147483649", "99999999999", "0x100000000"}) {
      EXPECT_EQ(failure({word, value, "440", "in.bin"}), message) << value;
    }
    for (const char* value : {"4294967295", "-2147483648", "0xFFFFFFFF", "-1"}) {
      EXPECT_NE(parse({word, value, "440", "in.bin"}), nullptr) << word << " " << value;
    }
  }
  // Values keep their 32 bits: 4294967295 into the signed shift reads as -1, and -2147483648 into
  // block reads as 0x80000000.
  auto job = parse({"-sa", "4294967295", "-ds", "-1", "-ebm", "-2147483648", "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->shift, -1);
  // -1 read as a length asks for all the separator has, which is clamped to the 21 default bytes.
  EXPECT_EQ(job->seplen, 21u) << "-1 as a length: all there is, clamped to the separator";
  EXPECT_EQ(job->block, 0x80000000u);
}

TEST_F(ParseTest, SwitchesSetTheirFields) {
  // "-ind" clears useindex, "-c" and "-cb" set their kinds to 16, and "-ef" keeps the first byte
  // of its value.
  auto job = parse({"-a", "-rd", "-f", "-tr", "-ind", "-c", "-cb", "-dd", "-ef", "x", "-p", "5",
                    "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_TRUE(job->append);
  EXPECT_TRUE(job->nodups);
  EXPECT_TRUE(job->perfile);
  EXPECT_EQ(job->tblreverse, 1u);
  EXPECT_FALSE(job->useindex);
  EXPECT_EQ(job->cutkind, 16u);
  EXPECT_EQ(job->blockkind, 16u);
  EXPECT_TRUE(job->sepindata);
  EXPECT_EQ(job->fill, 'x');
}

TEST_F(ParseTest, QuietSilencesStandardOutputUntilTheNextParse) {
  // The second round, without -q, shows that a later parse brings standard output back.
  for (bool quiet : {true, false}) {
    Trace trace;
    // "-q" stands between the two positional words, so options may appear anywhere on the line.
    auto job = quiet ? parse({"440", "-q", "in.bin"}) : parse({"440", "in.bin"});
    ASSERT_NE(job, nullptr) << error;
    EXPECT_EQ(job->quiet, quiet);
    io::out("a trace line\n");
    io::outText("a text\n");
    EXPECT_EQ(trace.text(), quiet ? "" : "a trace line\na text\n");
  }
}

TEST_F(ParseTest, LaterSizeRowsWin) {
  // "-em" wins over "-e" and sets exkind 2; "-e" alone gives kind 1.
  auto e = parse({"-em", "16", "-e", "100", "440", "in.bin"});
  ASSERT_NE(e, nullptr) << error;
  EXPECT_EQ(e->exkind, 2u);
  EXPECT_EQ(e->exsize, 16);
  auto e1 = parse({"-e", "100", "440", "in.bin"});
  ASSERT_NE(e1, nullptr) << error;
  EXPECT_EQ(e1->exkind, 1u);
  EXPECT_EQ(e1->exsize, 100);
  // Both orders give kind 32 with -cbl's value, so the -cbl row wins over -eb.
  for (auto words : {std::vector<std::string>{"-eb", "512", "-cbl", "4", "440", "in.bin"},
                     std::vector<std::string>{"-cbl", "4", "-eb", "512", "440", "in.bin"}}) {
    auto b = parse(words);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(b->blockkind, 32u);
    EXPECT_EQ(b->block, 4u);
  }
  // With "-eb 7" present, "-cb" leaves blockkind at 1 and block at 7, not the 16 that "-cb" sets
  // alone.
  auto cb = parse({"-eb", "7", "-cb", "440", "in.bin"});
  ASSERT_NE(cb, nullptr) << error;
  EXPECT_EQ(cb->blockkind, 1u);
  EXPECT_EQ(cb->block, 7u);
  // "-cl" sets cutkind 32 even though "-c" alone would give 16.
  auto cl = parse({"-cl", "9", "-c", "440", "in.bin"});
  ASSERT_NE(cl, nullptr) << error;
  EXPECT_EQ(cl->cutkind, 32u);
  EXPECT_EQ(cl->cutlimit, 9u);
}

TEST_F(ParseTest, StrayWordsAreRefusedFirstOnTheLineFirst) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  // Unknown words, repeated options and a fifth positional word are refused, and the first stray
  // word on the line is named before any value, htype or input check.
  const Case cases[] = {
      {{"440", "in.bin", "-x"}, "-x:unknown option\n"},
      {{"-x", "440", "in.bin"}, "-x:unknown option\n"},
      {{"440", "in.bin", "--verbose"}, "--verbose:unknown option\n"},
      {{"440", "in.bin", "-hbase", "4"}, "-hbase:unknown option\n"},
      {{"440", "in.bin", "--"}, "--:unknown option\n"},
      {{"440", "in.bin", "-a", "-a"}, "-a:option given twice\n"},
      {{"-t", "a.tbl", "440", "in.bin", "-t", "b.tbl"}, "-t:option given twice\n"},
      {{"440", "in.bin", "o", "h", "five"}, "five:too many file names\n"},
      // The first stray word on the line is named.
      {{"440", "in.bin", "-y", "-x"}, "-y:unknown option\n"},
      {{"440", "in.bin", "-a", "-z", "-a"}, "-z:unknown option\n"},
      {{"440", "in.bin", "o", "h", "five", "-x"}, "five:too many file names\n"},
      // Before every other check: bad values, the htype, the input file.
      {{"-b", "zz", "440", "in.bin", "-x"}, "-x:unknown option\n"},
      {{"0", "missing.bin", "-x"}, "-x:unknown option\n"},
      {{"-x"}, "-x:unknown option\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.words), c.message) << c.words.back();
  }
}

TEST_F(ParseTest, ValuesAreTakenAsTheyStand) {
  // A file literally named "-x" lets "./-x" serve as an existing input.
  writeFile("-x", "");
  // Values that look like options are still taken as values: "-1" for the bases, "-x-" as
  // separator bytes and "-x" as the import name.
  auto job = parse({"-hb", "-1", "-b", "-1", "-d", "-x-", "-i", "-x", "440", "./-x", "-1"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->hbase, -1);
  EXPECT_EQ(job->pbase, -1);
  EXPECT_EQ(job->sep, std::vector<std::uint8_t>({'-', 'x', '-'}));
  EXPECT_EQ(job->ifile, "-x");
  EXPECT_EQ(job->iname, "./-x");
  EXPECT_EQ(job->oname, "-1") << "a negative number is no option word";
  // A value that does not convert is a bad value of its option, not a stray word.
  EXPECT_EQ(failure({"-b", "-x", "440", "in.bin"}), "-b:error parse\n");
}

TEST_F(ParseTest, AppendStartsAtTheOutputsSize) {
  // With -a the output opens in "ab" mode and ostart is the output's current size, here 300.
  writeFile("out.dat", std::string(300, 'o'));
  auto named = parse({"-a", "440", "in.bin", "out.dat"});
  ASSERT_NE(named, nullptr) << error;
  EXPECT_EQ(named->omode, "ab");
  EXPECT_EQ(named->ostart, 300);

  // A missing output file measures as 0.
  auto missing = parse({"-a", "440", "in.bin"});  // measures output.out, absent
  ASSERT_NE(missing, nullptr) << error;
  EXPECT_EQ(missing->omode, "ab");
  EXPECT_EQ(missing->ostart, 0);

  // With no output word, -a measures the default output.out.
  writeFile("output.out", std::string(12, 'o'));
  auto dflt = parse({"-a", "440", "in.bin"});
  ASSERT_NE(dflt, nullptr) << error;
  EXPECT_EQ(dflt->ostart, 12);
}

TEST_F(ParseTest, SeparatorFromWordKeepsSeplenClampedToItsBytes) {
  // -d gives the separator bytes, and seplen defaults to their count.
  auto job = parse({"-d", "XYZ", "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->sep, (std::vector<std::uint8_t>{'X', 'Y', 'Z'}));
  EXPECT_EQ(job->seplen, 3u);
  auto shorter = parse({"-d", "XYZ", "-ds", "2", "440", "in.bin"});
  ASSERT_NE(shorter, nullptr) << error;
  EXPECT_EQ(shorter->seplen, 2u);
  // Without -d, a larger -ds is clamped to the 21 default bytes.
  auto big = parse({"-ds", "100", "440", "in.bin"});
  ASSERT_NE(big, nullptr) << error;
  EXPECT_EQ(big->seplen, 21u);
  // An empty -d word gives an empty separator.
  auto empty = parse({"-d", "", "440", "in.bin"});
  ASSERT_NE(empty, nullptr) << error;
  EXPECT_EQ(empty->seplen, 0u);
}

TEST_F(ParseTest, SeparatorFileGivesItsBytesAndSize) {
  // The separator file is read as raw bytes, NUL included.
  writeFile("sep.txt", std::string("<>\0|", 4));
  auto job = parse({"-df", "sep.txt", "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->sepfile, "sep.txt");
  EXPECT_EQ(job->sep, (std::vector<std::uint8_t>{'<', '>', 0, '|'}));
  EXPECT_EQ(job->seplen, 4u);

  // "-ds" can shorten the file's bytes.
  auto two = parse({"-df", "sep.txt", "-ds", "2", "440", "in.bin"});
  ASSERT_NE(two, nullptr) << error;
  EXPECT_EQ(two->seplen, 2u);

  auto beyond = parse({"-ds", "9", "-df", "sep.txt", "440", "in.bin"});
  ASSERT_NE(beyond, nullptr) << error;
  EXPECT_EQ(beyond->seplen, 4u);  // the whole file

  // "-df" replaces the bytes given by an earlier "-d".
  auto overD = parse({"-d", "XYZ", "-df", "sep.txt", "440", "in.bin"});
  ASSERT_NE(overD, nullptr) << error;
  EXPECT_EQ(overD->sep, (std::vector<std::uint8_t>{'<', '>', 0, '|'}));
}

TEST_F(ParseTest, EmptySeparatorFileMakesTheSeparatorEmpty) {
  writeFile("empty.txt", "");
  // An empty file sets seplen to 0 but leaves the earlier "-d" bytes in sep.
  auto job = parse({"-d", "XYZ", "-df", "empty.txt", "440", "in.bin"});
  ASSERT_NE(job, nullptr) << error;
  EXPECT_EQ(job->seplen, 0u);
  EXPECT_EQ(job->sep, (std::vector<std::uint8_t>{'X', 'Y', 'Z'}));
  auto sized = parse({"-df", "empty.txt", "-ds", "3", "440", "in.bin"});
  ASSERT_NE(sized, nullptr) << error;
  EXPECT_EQ(sized->seplen, 3u);  // "-ds" after the file: the default bytes again
}

TEST_F(ParseTest, SeparatorFileThatIsAFolderCannotBeRead) {
  // A folder named by -df fails with the system's read error, as an input folder does.
  fs::create_directory("sepdir");
  EXPECT_EQ(failure({"-df", "sepdir", "440", "in.bin"}),
            "sepdir:cannot read file: Is a directory\n");
}

TEST_F(ParseTest, SeparatorFileShorterThanItsMeasuredSizeIsRefused) {
  // Kernel attribute files measure 4096 bytes and read far fewer.
  const char* name = "/sys/kernel/uevent_seqnum";
  std::error_code ec;
  // The test runs only where the kernel file exists and measures 4096 bytes.
  if (!fs::is_regular_file(name, ec) || fs::file_size(name, ec) != 4096) {
    GTEST_SKIP() << "no kernel attribute file";
  }
  // Reading back fewer bytes than the measured size fails with the read error.
  EXPECT_EQ(failure({"-df", name, "440", "in.bin"}), "dfile: error reading dfile\n");
}

TEST_F(ParseTest, TableIsLoadedWhileParsingAndReleasedWithTheJob) {
  // Two entry lines with CR LF ends give two entries.
  writeFile("a.tbl", "41=B\r\nC=D\r\n");
  {
    auto job = parse({"-t", "a.tbl", "440", "in.bin"});
    ASSERT_NE(job, nullptr) << error;
    EXPECT_EQ(job->tblname, "a.tbl");
    // The table is the shared table::tbsTable(), filled while the Job is being built.
    EXPECT_TRUE(table::tbsTable().loaded());
    EXPECT_EQ(table::tbsTable().entryCount(), 2);
  }
  // Leaving the scope destroys the Job, which unloads the shared table.
  EXPECT_FALSE(table::tbsTable().loaded());
}

}  // namespace
}  // namespace dataport
