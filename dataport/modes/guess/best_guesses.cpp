#include "dataport/modes/guess/best_guesses.h"

#include <algorithm>
#include <utility>

#include "dataport/modes/guess/evidence.h"
#include "dataport/modes/guess/read_by_command.h"
#include "dataport/modes/guess/table_search.h"

namespace dataport::guess {
namespace {

/// Candidates the reader is asked to confirm, best first.
constexpr std::size_t kConfirmed = 40;
/// The records the reader reads for them all: a candidate of more records
/// than are left is passed over, so that a few large tables cannot make the
/// confirming take longer than the search.
constexpr std::int64_t kConfirmedRecords = 1 << 20;

/// What the elements of a guess are, in a few bytes whatever their number:
/// their count and two hashes of their positions and sizes. Two guesses of
/// one digest give the same elements (the odds of a false match are
/// those of two 128-bit values meeting).
struct Digest {
  std::uint64_t count = 0, a = 0, b = 0;
  friend bool operator==(const Digest&, const Digest&) = default;
};

Digest digestOf(const ElementList& elements) {
  Digest d{elements.size(), 0xcbf29ce484222325ull, 0x9e3779b97f4a7c15ull};
  const auto mix = [&](std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    d.a = (d.a ^ u) * 0x100000001b3ull;
    d.b = (d.b + u) * 0xff51afd7ed558ccdull;
    d.b ^= d.b >> 29;
  };
  for (const Element& e : elements) {
    mix(e.pos);
    mix(e.size);
  }
  return d;
}

std::size_t lengthOf(const std::vector<std::string>& words) {
  std::size_t n = 0;
  for (const std::string& w : words) n += w.size() + 1;
  return n;
}

/// Fewer words, then fewer characters.
bool simpler(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() != b.size() ? a.size() < b.size() : lengthOf(a) < lengthOf(b);
}

/// How the elements of a table of positions alone end: the last bytes of up
/// to 64 of them, spread over the list.
Ends endsOf(const FileSample& file, const Layout& l, const ElementList& elements) {
  Ends ends;
  if (l.hasSize()) return ends;
  std::vector<const Element*> in;
  for (const Element& e : elements) {
    if (e.size > 0 && e.pos >= 0 && e.pos < file.size() && e.size <= file.size() - e.pos) in.push_back(&e);
  }
  std::int64_t counts[256] = {};
  const std::size_t step = std::max<std::size_t>(1, in.size() / 64);
  for (std::size_t k = 0; k < in.size(); k += step) {
    const std::vector<std::uint8_t> last = file.read(in[k]->pos + in[k]->size - 1, 1);
    if (last.empty()) continue;
    ++counts[last[0]];
    ++ends.looked;
  }
  const auto most = std::max_element(counts, counts + 256);
  ends.usual = *most;
  ends.byte = static_cast<int>(most - counts);
  return ends;
}

}  // namespace

std::vector<Guess> bestGuesses(const FileSample& file, const KnownWord& known) {
  struct Kept {
    Guess guess;
    Digest elements;
  };
  std::vector<Kept> kept;
  std::int64_t left = kConfirmedRecords;
  for (const Candidate& c : searchTables(file, kShowFloor - 10, kConfirmed)) {
    if (c.layout.records > left) continue;
    left -= c.layout.records;
    const std::optional<std::vector<std::string>> words = commandWords(c.layout, file.name(), known);
    if (!words) continue;
    const std::optional<ElementList> elements = readByCommand(*words);
    if (!elements) continue;
    Evidence ev = weigh(c.layout, *elements, file.size(), endsOf(file, c.layout, *elements));
    if (ev.score < kShowFloor) continue;
    const Digest digest = digestOf(*elements);
    auto same = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.elements == digest; });
    Guess g{c.layout, *words, ev.score, std::move(ev.lines)};
    if (same == kept.end()) {
      kept.push_back({std::move(g), digest});
    } else if (simpler(g.words, same->guess.words)) {
      g.score = std::max(g.score, same->guess.score);
      same->guess = std::move(g);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.guess.score != b.guess.score ? a.guess.score > b.guess.score : simpler(a.guess.words, b.guess.words);
  });
  std::vector<Guess> out;
  for (Kept& k : kept) {
    if (out.size() == kMaxGuesses) break;
    out.push_back(std::move(k.guess));
  }
  return out;
}

}  // namespace dataport::guess
