/*
 * Tests padToExact and checkExactTarget through a fixture that writes an output of a given size,
 * pads it with '+' bytes, and keeps the return value, the failure text, the trace and the file as
 * it ends up. The cases cover padding to an exact size, rounding up to a multiple, arguments that
 * ask for nothing, an output that cannot be measured, and the 64-bit range check.
 */
#include "dataport/copy/pad_to_exact.h"

#include <climits>
#include <string>

#include "dataport/job.h"
#include "dataport/test_support.h"

namespace dataport {
namespace {

using namespace testsupport;

class PadToExactTest : public ::testing::Test {
 protected:
  // Pads an output of `size` bytes 'o' with '+' fill; returns the result.
  int pad(std::int64_t size, std::uint32_t kind, std::int64_t exsize) {
    writeFile("out.bin", std::string(size, 'o'));
    Trace t;
    // padToExact never returns -99, so a result of -99 means the call threw and `error` holds its
    // text.
    int r = -99;
    error = failureOf([&] { r = padToExact(job, "out.bin", kind, exsize, '+'); });
    job.finishFiles();
    trace = t.text();
    // An absent file reads as "<missing>", which no expected output equals.
    out = readFile("out.bin").value_or("<missing>");
    return r;
  }

  WorkDir dir;
  Job job;
  std::string trace, error, out;
};

TEST_F(PadToExactTest, Kind1PadsToExactSize) {
  EXPECT_EQ(pad(2000, 1, 2048), 1);
  EXPECT_EQ(out, std::string(2000, 'o') + std::string(48, '+'));
  EXPECT_EQ(trace, "exsize 2048 fsize 2000\n");
  EXPECT_EQ(pad(2048, 1, 2048), 1);
  EXPECT_EQ(out, std::string(2048, 'o'));
}

TEST_F(PadToExactTest, Kind1OutputLongerThanExactSizeFails) {
  EXPECT_EQ(pad(3000, 1, 2048), -99);
  EXPECT_EQ(error, "Error: joining file is bigger than exact size\n");
  EXPECT_EQ(out, std::string(3000, 'o'));
}

TEST_F(PadToExactTest, Kind2PadsToNextMultiple) {
  EXPECT_EQ(pad(2000, 2, 2048), 1);
  EXPECT_EQ(out.size(), 2048u);
  // 4097 bytes round up to 3 × 2048 = 6144, so 2047 fill bytes follow; the trace shows that target
  // size, not the 2048 asked for.
  EXPECT_EQ(pad(4097, 2, 2048), 1);
  EXPECT_EQ(out, std::string(4097, 'o') + std::string(2047, '+'));
  EXPECT_EQ(trace, "exsize 6144 fsize 4097\n");
  EXPECT_EQ(pad(4096, 2, 2048), 1);
  EXPECT_EQ(out, std::string(4096, 'o'));
}

TEST_F(PadToExactTest, NoSizeOrNoKindDoesNothing) {
  EXPECT_EQ(pad(10, 1, 0), 0);
  // Each call returns 0 and leaves the file alone: the first has a size of zero, the second a
  // negative size, the third kind 0.
  EXPECT_EQ(pad(10, 2, -16), 0);
  EXPECT_EQ(pad(10, 0, 16), 0);
  EXPECT_EQ(out, std::string(10, 'o'));
  EXPECT_EQ(trace, "");
}

TEST_F(PadToExactTest, OutputThatCannotBeMeasuredIsAWriteError) {
  Trace t;
  EXPECT_EQ(failureOf([&] { padToExact(job, "gone.bin", 1, 16, '+'); }),
            "gone.bin:error writing file: No such file or directory\n");
  // The missing file measures as -1, and the failure names it with the system's error text.
  EXPECT_EQ(t.text(), "exsize 16 fsize -1\n");
  EXPECT_FALSE(readFile("gone.bin").has_value());
}

// The next multiple is reached by adding to the size: a size plus N beyond
// the 64-bit range is refused before anything is appended.
TEST_F(PadToExactTest, Kind2BeyondThe64BitRangeIsRefused) {
  constexpr std::int64_t kMax = INT64_MAX;
  EXPECT_EQ(pad(20, 2, kMax), -99);
  EXPECT_EQ(error, "-em:error parse\n");
  EXPECT_EQ(out, std::string(20, 'o'));
  // 20 + (INT64_MAX − 19) is one past INT64_MAX, so it throws; 20 + (INT64_MAX − 20) lands on
  // INT64_MAX exactly; and kind 1 is not checked at all.
  EXPECT_THROW(checkExactTarget(2, kMax - 19, 20), Failure);
  EXPECT_NO_THROW(checkExactTarget(2, kMax - 20, 20));
  EXPECT_NO_THROW(checkExactTarget(2, kMax, 0));
  EXPECT_NO_THROW(checkExactTarget(1, kMax, 20));
}

}  // namespace
}  // namespace dataport
