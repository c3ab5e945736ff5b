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

using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;

Spans spansOf(const ElementList& elements) {
  Spans s;
  s.reserve(elements.size());
  for (const Element& e : elements) s.emplace_back(e.pos, e.size);
  return s;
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

}  // namespace

std::vector<Guess> bestGuesses(const FileSample& file, const KnownWord& known) {
  struct Kept {
    Guess guess;
    Spans spans;
  };
  std::vector<Kept> kept;
  for (const Candidate& c : searchTables(file, kShowFloor - 10, kConfirmed)) {
    const std::optional<std::vector<std::string>> words = commandWords(c.layout, file.name(), known);
    if (!words) continue;
    const std::optional<ElementList> elements = readByCommand(*words);
    if (!elements) continue;
    Evidence ev = weigh(c.layout, *elements, file.size());
    if (ev.score < kShowFloor) continue;
    Spans spans = spansOf(*elements);
    auto same = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.spans == spans; });
    Guess g{c.layout, *words, ev.score, std::move(ev.lines)};
    if (same == kept.end()) {
      kept.push_back({std::move(g), std::move(spans)});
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
