// -guess on files built from their formats' published layouts and on files
// of this machine: the first guess's command, run as printed, must split
// the file into exactly the elements of a true table of it; files without a
// table get no guess of 50 or more; the command line is refused whole.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"

namespace {

using e2e::Bytes;
using e2e::le;
using e2e::Scratch;

/// One table record: where its element lies.
struct Span {
  std::uint64_t pos;
  std::uint64_t size;
};
using Table = std::vector<Span>;

Bytes pad(Bytes s, std::size_t n) { return s.append(n - s.size(), '\0'); }

/// Element bytes of varied lengths, none empty.
std::vector<Bytes> elements(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> out;
  for (int i = 0; i < count; ++i) {
    Bytes b(1 + rng() % 300, '\0');
    for (char& c : b) c = static_cast<char>(rng());
    out.push_back(b);
  }
  return out;
}

/// A WAD: "PWAD", lump count, directory offset; lumps; 16-byte records
/// (position, size, name), with marker lumps of no bytes among them.
Bytes wadFile(Table& table) {
  Bytes data;
  Bytes dir;
  const std::vector<Bytes> lumps = elements(40, 1);
  for (std::size_t i = 0; i < lumps.size(); ++i) {
    if (i % 10 == 0) {
      table.push_back({0, 0});
      dir += le(0, 4) + le(0, 4) + pad("M_START", 8);
    }
    table.push_back({12 + data.size(), lumps[i].size()});
    dir += le(12 + data.size(), 4) + le(lumps[i].size(), 4) + pad("LUMP" + std::to_string(i), 8);
    data += lumps[i];
  }
  return "PWAD" + le(table.size(), 4) + le(12 + data.size(), 4) + data + dir;
}

/// A PAK: "PACK", directory offset, directory length in bytes; files; 64-byte
/// records (56-byte name, position, size).
Bytes pakFile(Table& table) {
  Bytes data, dir;
  for (const Bytes& f : elements(30, 2)) {
    table.push_back({12 + data.size(), f.size()});
    dir += pad("maps/e1m" + std::to_string(table.size()) + ".bsp", 56) + le(12 + data.size(), 4) + le(f.size(), 4);
    data += f;
  }
  return "PACK" + le(12 + data.size(), 4) + le(dir.size(), 4) + data + dir;
}

/// A PAK whose directory stands in front of its files, right behind the
/// header, the files lists of rising numbers: the directory's records must
/// not be read as header fields naming tables in the files.
Bytes pakDirFirst(Table& table) {
  Bytes data, dir;
  std::vector<Bytes> files;
  for (std::uint64_t i = 0, v = 7; i < 40; ++i) {
    Bytes f;
    for (std::uint64_t k = 0; k < 40 + i * 37 % 900; ++k) f += le(v += 1 + (k * 13 + i) % 290, 4);
    files.push_back(f);
  }
  const std::uint64_t start = 12 + 64 * files.size();
  for (const Bytes& f : files) {
    table.push_back({start + data.size(), f.size()});
    dir += pad("maps/e2m" + std::to_string(table.size()) + ".bsp", 56) + le(start + data.size(), 4) + le(f.size(), 4);
    data += f;
  }
  return "PACK" + le(12, 4) + le(dir.size(), 4) + dir + data;
}

/// A PAK of `count` files of `length` bytes, their directory at the end:
/// of many files, it lies further from the start than anything else the
/// header names; of 40,000 it is larger than a window the search reads.
template <int count, int length>
Bytes manyFilesPak(Table& table) {
  Bytes data, dir;
  const Bytes file(length, 'x');
  for (int i = 0; i < count; ++i) {
    table.push_back({12 + data.size(), file.size()});
    dir += pad("sound/s" + std::to_string(i) + ".wav", 56) + le(12 + data.size(), 4) + le(file.size(), 4);
    data += file;
    data.back() = static_cast<char>(i);
  }
  return "PACK" + le(12 + data.size(), 4) + le(dir.size(), 4) + data + dir;
}

/// A 64-bit ELF file of eight sections at the end: a null one, six of data
/// aligned to 16, and one of no bytes in the file that reaches past its end.
Bytes elfFile(Table& table) {
  Bytes data;
  Bytes sections = Bytes(64, '\0');
  table.push_back({0, 0});
  for (const Bytes& b : elements(6, 4)) {
    data = pad(data, (data.size() + 15) / 16 * 16);
    table.push_back({64 + data.size(), b.size()});
    data += b;
  }
  table.push_back({64 + data.size(), 100000});
  for (std::size_t k = 1; k < table.size(); ++k) {
    sections += le(k, 4) + le(k == 7 ? 8 : 1, 4) + le(2, 8) + le(0, 8) + le(table[k].pos, 8) + le(table[k].size, 8) + Bytes(24, '\0');
  }
  const Bytes head = Bytes("\x7f" "ELF\x02\x01\x01", 7) + Bytes(9, '\0') + le(1, 2) + le(62, 2) + le(1, 4) + le(0, 8) +
                     le(0, 8) + le(64 + data.size(), 8) + le(0, 4) + le(64, 2) + le(56, 2) + le(0, 2) + le(64, 2) + le(8, 2) + le(0, 2);
  return head + data + sections;
}

/// A 64-bit ELF file of fourteen sections, two of no file bytes starting
/// where the next one does. Far: the table's offset holds the section count
/// in its bytes 2 and 3 (the count field to take is still the one at 60).
/// Near: the bytes at 56 read big-endian point to a record of the table.
template <bool far>
Bytes elfSharedStarts(Table& table) {
  std::mt19937 rng(9);
  std::vector<std::uint64_t> sizes(10, far ? 92000 : 1600);
  if (!far) sizes.back() = 1792;
  sizes.insert(sizes.begin() + 1, {8, 2});
  Bytes data;
  table.push_back({0, 0});
  for (const std::uint64_t n : sizes) {
    table.push_back({64 + data.size(), n});
    if (n < 16) continue;
    for (std::uint64_t k = 0; k < n; ++k) data += static_cast<char>(rng());
  }
  table.push_back({64 + data.size(), 4096});
  Bytes sections = Bytes(64, '\0');
  for (std::size_t k = 1; k < table.size(); ++k) {
    const bool noBits = table[k].size < 16 || k + 1 == table.size();
    sections += le(k, 4) + le(noBits ? 8 : 1, 4) + le(2, 8) + le(0, 8) + le(table[k].pos, 8) + le(table[k].size, 8) + Bytes(24, '\0');
  }
  const Bytes head = Bytes("\x7f" "ELF\x02\x01\x01", 7) + Bytes(9, '\0') + le(1, 2) + le(62, 2) + le(1, 4) + le(0, 8) +
                     le(0, 8) + le(64 + data.size(), 8) + le(0, 4) + le(64, 2) + le(0, 2) + le(0, 2) + le(64, 2) + le(table.size(), 2) + le(6, 2);
  return head + data + sections;
}

/// A header of 512 bytes, a title in its first ones, the directory's record
/// count and offset at 256; 16-byte records (position, size, name) at the end.
Bytes deepHeaderFile(Table& table) {
  Bytes data, dir;
  for (const Bytes& b : elements(30, 5)) {
    table.push_back({512 + data.size(), b.size()});
    dir += le(512 + data.size(), 4) + le(b.size(), 4) + pad(std::string("E").append(std::to_string(table.size())), 8);
    data += b;
  }
  const Bytes head = pad("GAMEDATA The title of the game, its maker and its year", 256) + le(table.size(), 4) + le(512 + data.size(), 4);
  return pad(head, 512) + data + dir;
}

/// A GRP: "KenSilverman", file count, 16-byte records (12-byte name, size),
/// then the files back to back.
Bytes grpFile(Table& table) {
  Bytes dir, data;
  const std::vector<Bytes> files = elements(25, 3);
  const std::uint64_t start = 16 + 16 * files.size();
  for (const Bytes& f : files) {
    table.push_back({start + data.size(), f.size()});
    dir += pad(std::string("F").append(std::to_string(table.size())).append(".ART"), 12) + le(f.size(), 4);
    data += f;
  }
  return "KenSilverman" + le(files.size(), 4) + dir + data;
}

/// An archive whose directory at the end counts positions from the start of
/// its data, which a header field names: "ARC1", file count, directory
/// offset, data offset; 8-byte records (position from the data, size).
Bytes relativeFile(Table& table) {
  Bytes data, dir;
  const std::uint64_t start = 16;
  for (const Bytes& f : elements(20, 5)) {
    table.push_back({start + data.size(), f.size()});
    dir += le(data.size(), 4) + le(f.size(), 4);
    data += f;
  }
  return "ARC1" + le(20, 4) + le(start + data.size(), 4) + le(start, 4) + data + dir;
}

/// A script's texts behind a table of their positions, some of which point
/// to one text: "TXT0", record count, positions; NUL-terminated texts.
Bytes textsFile(Table& table) {
  Bytes texts;
  std::vector<std::uint64_t> at;
  const int count = 48;
  const std::uint64_t start = 8 + 4 * count;
  for (int i = 0; i < 40; ++i) {
    at.push_back(start + texts.size());
    texts += "Line " + std::to_string(i) + Bytes(static_cast<std::size_t>(3 + (i * 7) % 30), 'a' + i % 26) + '\0';
  }
  for (int i = 0; i < count - 40; ++i) at.push_back(at[static_cast<std::size_t>(i * 5)]);
  std::sort(at.begin(), at.end());
  Bytes head = "TXT0" + le(count, 4);
  for (std::size_t k = 0; k < at.size(); ++k) {
    head += le(at[k], 4);
    // Each text once, up to the next one (the last to the end).
    if (k + 1 == at.size() || at[k + 1] != at[k]) table.push_back({at[k], (k + 1 == at.size() ? start + texts.size() : at[k + 1]) - at[k]});
  }
  return head + texts;
}

/// A gettext catalogue of `n` strings: magic, revision, count, the two
/// tables' offsets, an empty hash table; records of (length, offset);
/// NUL-terminated strings. With `headerEntry` the first string is the empty
/// one that the catalogue's header translates, as msgfmt writes it.
Bytes moFile(int n, bool headerEntry, Table& originals, Table& translations) {
  Bytes strings;
  const std::uint64_t start = 28 + 16 * static_cast<std::uint64_t>(n);
  for (Table* t : {&originals, &translations}) {
    for (int i = 0; i < n; ++i) {
      Bytes s = t == &originals ? "message" : "Nachricht";
      for (int k = 0; k < 1 + (i * 7) % 5; ++k) s.append(" ").append(std::to_string(i * 37 + k));
      if (headerEntry && i == 0) s = t == &originals ? "" : "Content-Type: text/plain; charset=UTF-8\n";
      t->push_back({start + strings.size(), s.size()});
      strings += s + '\0';
    }
  }
  Bytes head = le(0x950412de, 4) + le(0, 4) + le(static_cast<std::uint64_t>(n), 4) + le(28, 4) + le(28 + 8 * static_cast<std::uint64_t>(n), 4) + le(0, 4) + le(start, 4);
  for (const Table* t : {&originals, &translations}) {
    for (const Span& s : *t) head += le(s.size, 4) + le(s.pos, 4);
  }
  return head + strings;
}

std::uint64_t field(const Bytes& b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

/// The section table of a 64-bit little-endian ELF file, by its header.
Table elfSections(const Bytes& f) {
  Table t;
  const std::uint64_t off = field(f, 0x28, 8), count = field(f, 0x3C, 2);
  for (std::uint64_t k = 0; k < count; ++k) {
    t.push_back({field(f, off + 64 * k + 24, 8), field(f, off + 64 * k + 32, 8)});
  }
  return t;
}

/// The two tables of a little-endian catalogue, by its header.
std::vector<Table> moTables(const Bytes& f) {
  std::vector<Table> out;
  const std::uint64_t n = field(f, 8, 4);
  for (std::size_t at : {12u, 16u}) {
    Table t;
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint64_t rec = field(f, at, 4) + 8 * k;
      t.push_back({field(f, rec + 4, 4), field(f, rec, 4)});
    }
    out.push_back(t);
  }
  return out;
}

/// The DFile that a split by `table` writes: the records in file order (the
/// table's order among equals), those whose bytes are not all in the file
/// left out, each element followed by the separator.
Bytes dfileOf(const Bytes& file, Table table) {
  std::stable_sort(table.begin(), table.end(), [](const Span& a, const Span& b) { return a.pos < b.pos; });
  Bytes out;
  for (const Span& s : table) {
    if (s.pos >= file.size() || s.size > file.size() - s.pos) continue;
    out += file.substr(s.pos, s.size) + e2e::defaultSeparator();
  }
  return out;
}

struct Guess {
  int score = 0;
  std::vector<std::string> words;  ///< the command, "dataport" left out
};

/// The guess lines of -guess's output.
std::vector<Guess> guessesIn(const std::string& out) {
  std::vector<Guess> guesses;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("guess ", 0) != 0) continue;
    Guess g;
    const std::size_t score = line.find("score ");
    const std::size_t colon = line.find(": ", score);
    g.score = std::stoi(line.substr(score + 6, colon - score - 6));
    std::istringstream words(line.substr(colon + 2));
    for (std::string w; words >> w;) g.words.push_back(w);
    EXPECT_EQ(g.words.at(0), "dataport") << line;
    g.words.erase(g.words.begin());
    guesses.push_back(g);
  }
  return guesses;
}

/// Runs -guess on `name` in s, then the first guess's command; the DFile it
/// wrote must be that of one of `truths`. Also a true table is among the
/// first three guesses.
void expectFirstGuessTrue(const Scratch& s, const std::string& name, const std::vector<Table>& truths) {
  SCOPED_TRACE(name);
  const e2e::RunResult r = s.dataport({"-guess", name});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Guess> guesses = guessesIn(r.out);
  ASSERT_FALSE(guesses.empty()) << r.out;
  EXPECT_LE(guesses.size(), 5u);
  const Bytes file = s.read(name);
  std::vector<Bytes> wanted;
  for (const Table& t : truths) wanted.push_back(dfileOf(file, t));
  bool trueInThree = false;
  for (std::size_t k = 0; k < guesses.size() && k < 3; ++k) {
    const e2e::RunResult split = s.dataport(guesses[k].words);
    ASSERT_EQ(split.status, 0) << split.err;
    const bool isTrue = std::find(wanted.begin(), wanted.end(), s.read(name + ".txt")) != wanted.end();
    if (k == 0) {
      EXPECT_TRUE(isTrue) << r.out;
    }
    trueInThree = trueInThree || isTrue;
  }
  EXPECT_TRUE(trueInThree) << r.out;
}

TEST(Guess, FirstGuessSplitsFilesBuiltFromTheirLayouts) {
  struct Case {
    const char* name;
    Bytes (*build)(Table&);
  };
  const Case cases[] = {{"doom.wad", wadFile},
                        {"quake.pak", pakFile},
                        {"sounds.pak", manyFilesPak<2048, 512>},
                        {"many.pak", manyFilesPak<40000, 24>},
                        {"front.pak", pakDirFirst},
                        {"duke.grp", grpFile},
                        {"prog.o", elfFile},
                        {"far.o", elfSharedStarts<true>},
                        {"near.o", elfSharedStarts<false>},
                        {"game.dat", deepHeaderFile},
                        {"data.arc", relativeFile},
                        {"script.bin", textsFile}};
  for (const Case& c : cases) {
    Scratch s;
    Table truth;
    s.write(c.name, c.build(truth));
    expectFirstGuessTrue(s, c.name, {truth});
    // Fields read in the other byte order point nowhere for this table.
    if (c.name == std::string("near.o")) {
      EXPECT_EQ(s.dataport({"-guess", c.name}).out.find("runs over"), std::string::npos);
    }
  }
  // Catalogues of a few strings: a table of one or two records is found
  // where the header names and counts it.
  const std::tuple<const char*, int, bool> catalogues[] = {{"app.mo", 12, false}, {"one.mo", 1, true}, {"two.mo", 2, true}};
  for (const auto& [name, n, headerEntry] : catalogues) {
    Scratch s;
    Table originals, translations;
    s.write(name, moFile(n, headerEntry, originals, translations));
    expectFirstGuessTrue(s, name, {originals, translations});
  }
}

TEST(Guess, FirstGuessSplitsFilesOfThisMachine) {
  std::vector<std::filesystem::path> elf, mo;
  // A few of each: under the sanitizers a guess on a program takes seconds.
  // The C library's header holds its section count in three other fields;
  // the small start-up object lists two sections out of file order in the
  // middle of its table.
  for (const char* p : {"/usr/bin/ls", "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/bin/sed",
                        "/usr/lib/x86_64-linux-gnu/grcrt1.o"}) {
    if (std::filesystem::is_regular_file(p)) elf.emplace_back(p);
  }
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/locale", ec);
       !ec && it != std::filesystem::recursive_directory_iterator() && mo.size() < 3; it.increment(ec)) {
    if (it->path().extension() == ".mo" && it->file_size(ec) > 4096) mo.push_back(it->path());
  }
  if (elf.empty() && mo.empty()) GTEST_SKIP() << "no ELF programs in /usr/bin and no catalogues in /usr/share/locale";
  for (const auto& p : elf) {
    Scratch s;
    const Bytes file = e2e::slurp(p);
    if (file.size() < 64 || file.compare(0, 4, "\x7f" "ELF") != 0 || file[4] != 2 || file[5] != 1) continue;
    s.write("prog", file);
    expectFirstGuessTrue(s, "prog", {elfSections(file)});
  }
  for (const auto& p : mo) {
    Scratch s;
    const Bytes file = e2e::slurp(p);
    if (field(file, 0, 4) != 0x950412de) continue;
    s.write("cat.mo", file);
    expectFirstGuessTrue(s, "cat.mo", moTables(file));
  }
  // A WAD of the freedoom package: its directory holds marker lumps of no
  // bytes at position 0 and twins.
  const std::filesystem::path wad = "/usr/share/games/doom/freedoom1.wad";
  if (!std::filesystem::is_regular_file(wad)) GTEST_SKIP() << wad << " missing (Debian package freedoom)";
  Scratch s;
  const Bytes file = e2e::slurp(wad);
  Table lumps;
  for (std::uint64_t k = 0; k < field(file, 4, 4); ++k) {
    const std::uint64_t at = field(file, 8, 4) + 16 * k;
    lumps.push_back({field(file, at, 4), field(file, at + 4, 4)});
  }
  s.write("game.wad", file);
  expectFirstGuessTrue(s, "game.wad", {lumps});
}

TEST(Guess, FilesWithoutATableGetNoSureGuess) {
  std::mt19937 rng(7);
  Bytes random(300000, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  Bytes text;
  while (text.size() < 200000) text += "It was a dark and stormy night; the rain fell in torrents, except at occasional intervals.\n";
  // A tar header: a name, octal fields in ASCII, the "ustar" magic.
  Bytes tar = pad("notes.txt", 100) + pad("0000644", 8) + pad("0001750", 8) + pad("0001750", 8) +
              pad("00000031000", 12) + pad("14723434651", 12) + "        0" + pad("", 100) + pad("ustar  ", 8);
  tar = pad(tar, 512) + text.substr(0, 12800);
  tar = pad(tar, tar.size() + 1024);
  // A gzip member header, then bytes as deflate leaves them.
  const Bytes gzip = Bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + random.substr(0, 60000);
  const std::pair<const char*, Bytes> cases[] = {{"random.bin", random}, {"notes.txt", text}, {"notes.tar", tar}, {"notes.gz", gzip}, {"empty.bin", ""}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Scratch s;
    s.write(name, bytes);
    const e2e::RunResult r = s.dataport({"-guess", name});
    if (r.status == 1) {
      EXPECT_EQ(r.err, std::string(name) + ": no header table found\n");
      EXPECT_EQ(r.out, "");
    } else {
      ASSERT_EQ(r.status, 0) << r.err;
      for (const Guess& g : guessesIn(r.out)) EXPECT_LT(g.score, 50) << r.out;
    }
  }
}

TEST(Guess, CommandLinesAreRefusedWhole) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-guess", "data.bin", "-q"}, "-guess:cannot be used with -q\n"},
      {{"4440", "-guess", "data.bin"}, "-guess:cannot be used with 4440\n"},
      {{"-guess", "data.bin", "out.txt"}, "-guess:cannot be used with out.txt\n"},
      {{"-guess", "data.bin", "-guess", "x"}, "-guess:cannot be used with -guess\n"},
      {{"-x", "-guess", "data.bin"}, "-guess:cannot be used with -x\n"},
      {{"-guess"}, "-guess:error parse\n"},
      {{"-guess", ""}, "-guess:error parse\n"},
      {{"-guess", "gone.bin"}, "gone.bin:input file not found\n"},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.write("data.bin", "PWAD");
    e2e::expectRefused(s, c.args, c.err);
  }
}

}  // namespace
