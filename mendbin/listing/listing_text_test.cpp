/*
 * Checks listingText on plain text, a too-short input, an empty input, a UTF-8 mark and UTF-16
 * input (ASCII, beyond ASCII, broken pairs, an odd last byte, a mark alone), and that read errors
 * pass through. Every case is read at several piece and ask sizes, so the result must not depend
 * on how reads split the input.
 */
#include "mendbin/listing/listing_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "mendbin/io/memory_file_for_tests.h"

namespace mendbin {
namespace {

// Reads until a count of zero or below. The error number is kept only for a negative count, so a
// clean end leaves *error as the caller set it.
std::string readAll(ByteSource source, std::size_t ask, int* error = nullptr) {
  std::string out;
  std::uint8_t buffer[64];
  for (;;) {
    IoResult r = source(buffer, static_cast<std::int64_t>(ask));
    if (r.count < 0 && error != nullptr) *error = r.error;
    if (r.count <= 0) return out;
    out.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(r.count));
  }
}

TEST(ListingText, Utf16BecomesUtf8AndOtherTextPassesUnchanged) {
  struct Case {
    const char* name;
    std::string raw;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "0: 1 2\r\n", "0: 1 2\r\n"},
      {"shorter than a mark", "\xFF", "\xFF"},
      {"empty", "", ""},
      {"UTF-8 mark", "\xEF\xBB\xBF" "0: 1 2", "0: 1 2"},
      {"UTF-16", std::string("\xFF\xFE" "0\0:\0\r\0\n\0", 10), "0:\r\n"},
      {"UTF-16 beyond ASCII", std::string("\xFF\xFE\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 10),
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"unpaired surrogates and an odd byte", std::string("\xFF\xFE\x00\xDEx\0\x3D\xD8", 8) + "y",
       "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"UTF-16 mark only", "\xFF\xFE", ""},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {1, 3, 64}) {
      for (std::size_t ask : {1, 2, 64}) {
        EXPECT_EQ(readAll(listingText(textSource(c.raw, piece)), ask), c.text)
            << c.name << " piece " << piece << " ask " << ask;
      }
    }
  }
}

TEST(ListingText, ReadErrorPassesThrough) {
  // The first input starts with FF FE and takes the decoding path; the second takes the
  // pass-through path.
  for (const std::string& raw : {std::string("\xFF\xFE" "a\0", 4), std::string("abc")}) {
    int error = 0;
    readAll(listingText(textSource(raw, 2, EIO)), 8, &error);
    EXPECT_EQ(error, EIO) << raw.size();
  }
}

}  // namespace
}  // namespace mendbin
