#include "dataport/modes/guess/table_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace dataport::guess {
namespace {

namespace fs = std::filesystem;

std::string le(std::uint64_t v, int width) {
  std::string s;
  for (int i = 0; i < width; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

/// A file whose table of `records` 12-byte records (position, size, a name)
/// of 1-byte elements stands at the end, with `trailer` bytes behind it; the
/// table's offset and its byte length are in the header at `named` and
/// `named` + 4, the header `head` bytes long.
std::string fileOf(std::int64_t records, std::int64_t head, std::int64_t named, std::int64_t trailer) {
  std::mt19937 rng(1);
  std::string data(static_cast<std::size_t>(records), '\0'), table;
  for (char& c : data) c = static_cast<char>(rng());
  table.reserve(static_cast<std::size_t>(records * 12));
  for (std::int64_t k = 0; k < records; ++k) table += le(head + k, 4) + le(1, 4) + le(k * 2654435761u, 4);
  std::string header(static_cast<std::size_t>(head), ' ');
  header.replace(0, 8, "SOMEDATA");
  header.replace(static_cast<std::size_t>(named), 8, le(head + records, 4) + le(table.size(), 4));
  return header + data + table + std::string(static_cast<std::size_t>(trailer), '\0');
}

// Tables beyond a window are weighed whole up to 262,144 records; a field
// past the first 64 bytes names a table only where the table ends at a place
// the file marks (here its end).
TEST(TableSearch, LargeTablesAndFieldsDeepInTheHeader) {
  struct Case {
    const char* what;
    std::int64_t records, head, named, trailer;
    bool found;
  };
  const Case cases[] = {
      {"a table of 3 MiB", 262144, 16, 4, 0, true},
      {"one record more than the search reads", 262145, 16, 4, 0, false},
      {"named at 256", 300, 512, 256, 0, true},
      {"named at 256, ending short of the file's end", 300, 512, 256, 7, false},
      {"named by the last fields of the header", 300, 512, 504, 0, true},
  };
  const fs::path path = fs::temp_directory_path() / ("table_search_test." + std::to_string(std::random_device{}()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = fileOf(c.records, c.head, c.named, c.trailer);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    io::Disk disk;
    const FileSample file(disk, path.string(), static_cast<std::int64_t>(bytes.size()));
    const std::vector<Candidate> found = searchTables(file, 30, 40);
    const bool hit = std::any_of(found.begin(), found.end(), [&](const Candidate& k) {
      return k.layout.tableAt == c.head + c.records && k.layout.records == c.records && k.layout.posAt == 0 &&
             k.layout.sizeAt == 4;
    });
    EXPECT_EQ(hit, c.found);
    disk.closeAll(nullptr);
  }
  fs::remove(path);
}

}  // namespace
}  // namespace dataport::guess
