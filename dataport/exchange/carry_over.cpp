/*
 * Gives each new translation-file entry a translation, taken from an earlier file's entry or from
 * one of its obsolete entries, then gathers the translations that no new entry took. A Carrier
 * indexes the three lists once in its constructor. carry() then walks the rules for one new entry,
 * and run() calls it for every new entry before collecting what is left over. As a result, the
 * used_ and back_ marks set while carrying decide what is left over.
 */
#include "dataport/exchange/carry_over.h"

#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "dataport/exchange/po_file.h"

namespace dataport::exchange {
namespace {

// Holds references only, so it must not outlive the call to carryOver that builds and runs it.
class Carrier {
 public:
  Carrier(std::vector<Entry>& fresh, const std::vector<Entry>& earlier,
          const std::vector<Entry>& obsolete)
      : fresh_(fresh), earlier_(earlier), obsolete_(obsolete), used_(earlier.size(), false),
        back_(obsolete.size(), false) {
    for (std::size_t k = 0; k < earlier.size(); ++k) {
      const Entry& e = earlier[k];
      // emplace keeps the first earlier entry of an id. Only translated, non-fuzzy entries can be
      // found by source, each list in file order.
      byId_.emplace(e.id, k);
      if (!e.target.empty() && !e.fuzzy) bySource_[e.source].push_back(k);
    }
    // A multimap, because the obsolete entries may repeat an id with other sources.
    for (std::size_t k = 0; k < obsolete.size(); ++k) obsoleteById_.emplace(obsolete[k].id, k);
    for (const Entry& e : fresh) newSources_.insert(e.source);
  }

  Carried run() {
    Carried c;
    for (Entry& e : fresh_) carry(e, c.counts);
    std::unordered_set<std::string> taken;  // "ID SOURCE" of the new and left-over entries
    const auto key = [](const Entry& e) { return std::to_string(e.id) + " " + e.source; };
    for (const Entry& e : fresh_) taken.insert(key(e));
    for (std::size_t k = 0; k < earlier_.size(); ++k) {
      if (used_[k] || earlier_[k].target.empty()) continue;
      c.leftOver.push_back(earlier_[k]);
      taken.insert(key(earlier_[k]));
    }
    for (std::size_t k = 0; k < obsolete_.size(); ++k) {
      // insert fails for a key already taken, so an obsolete entry that repeats a new entry, a
      // left-over earlier entry, or an obsolete entry already kept is dropped. For example,
      // obsolete 0 "x" is dropped when earlier 0 "x" is left over.
      if (back_[k] || obsolete_[k].target.empty() || !taken.insert(key(obsolete_[k])).second) continue;
      c.leftOver.push_back(obsolete_[k]);
    }
    c.counts.obsolete = std::ssize(c.leftOver);
    return c;
  }

 private:
  void carry(Entry& e, CarryCounts& counts) {
    const auto same = byId_.find(e.id);
    const Entry* old = same != byId_.end() ? &earlier_[same->second] : nullptr;
    const Entry* back = nullptr;
    // Rule 1 takes an earlier fuzzy translation too; only the search by text skips fuzzy ones.
    if (old != nullptr && old->source == e.source && !old->target.empty()) {
      take(e, *old, same->second);
      e.previous = old->previous;
      e.comment = old->comment;
      ++(e.fuzzy ? counts.fuzzy : counts.byId);
    } else if ((back = cameBack(e)) != nullptr) {
      e.target = back->target;
      e.fuzzy = back->fuzzy;
      e.previous = back->previous;
      e.comment = back->comment;
      ++(e.fuzzy ? counts.fuzzy : counts.byId);
    } else if (const auto found = bySource_.find(e.source); found != bySource_.end()) {
      byText(e, found->second);
      ++(e.fuzzy ? counts.fuzzy : counts.byText);
    } else if (old != nullptr && !old->target.empty() && !newSources_.contains(old->source)) {
      take(e, *old, same->second);
      e.fuzzy = true;
      e.previous = old->source;
      ++counts.fuzzy;
    } else {
      ++counts.untranslated;
    }
  }

  const Entry* cameBack(const Entry& e) {
    const auto [first, last] = obsoleteById_.equal_range(e.id);
    for (auto at = first; at != last; ++at) {
      const Entry& o = obsolete_[at->second];
      if (o.source != e.source || o.target.empty()) continue;
      // Marked so that run() does not also leave it over; the first translated obsolete entry with
      // the same id and source wins.
      back_[at->second] = true;
      return &o;
    }
    return nullptr;
  }

  void take(Entry& e, const Entry& old, std::size_t k) {
    e.target = old.target;
    e.fuzzy = old.fuzzy;
    used_[k] = true;
  }

  // The candidates are in the earlier file's order; the ids they stand for
  // are compared as numbers.
  void byText(Entry& e, const std::vector<std::size_t>& candidates) {
    std::size_t chosen = candidates[0];
    // Ids are widened to 64 bits before subtracting. For new id 3 and candidates 1, 4, 6 and 7,
    // the distances are 2, 1, 3 and 4, so id 4 is chosen.
    const auto distance = [&](std::size_t k) { return std::llabs(std::int64_t{earlier_[k].id} - e.id); };
    for (const std::size_t k : candidates) {
      const std::int64_t d = distance(k), best = distance(chosen);
      if (d < best || (d == best && earlier_[k].id < earlier_[chosen].id)) chosen = k;
    }
    take(e, earlier_[chosen], chosen);
    // Each other translation, once, with the ids that have it.
    std::vector<std::string> others;
    std::unordered_map<std::string_view, std::size_t> lineOf;
    std::vector<std::vector<std::int32_t>> ids;
    for (const std::size_t k : candidates) {
      const Entry& c = earlier_[k];
      // Candidates agreeing with the chosen translation, the chosen one among them, count as used;
      // the others stay unused and are left over.
      if (c.target == e.target) {
        used_[k] = true;
        continue;
      }
      // The keys view targets inside earlier_, which outlives the map. Each distinct translation
      // gets one line, in the order first met, listing all its ids.
      const auto [at, added] = lineOf.emplace(c.target, others.size());
      if (added) {
        others.push_back(c.target);
        ids.emplace_back();
      }
      ids[at->second].push_back(c.id);
    }
    // When all candidates agree, the entry stays not fuzzy, since bySource_ holds no fuzzy
    // translations.
    if (others.empty()) return;
    e.fuzzy = true;
    for (std::size_t n = 0; n < others.size(); ++n) {
      std::string line = "also translated as ";
      line.append(poQuoted(others[n])).append(ids[n].size() > 1 ? " (ids " : " (id ");
      for (std::size_t i = 0; i < ids[n].size(); ++i) line += (i > 0 ? ", " : "") + std::to_string(ids[n][i]);
      e.comment += (n > 0 ? "\n" : "") + line + ")";
    }
  }

  std::vector<Entry>& fresh_;
  const std::vector<Entry>& earlier_;
  const std::vector<Entry>& obsolete_;
  std::vector<bool> used_;  ///< per earlier entry: its translation went into a new entry
  std::vector<bool> back_;  ///< per obsolete entry: the same
  std::unordered_map<std::int32_t, std::size_t> byId_;
  std::unordered_multimap<std::int32_t, std::size_t> obsoleteById_;
  std::unordered_map<std::string, std::vector<std::size_t>> bySource_;
  std::unordered_set<std::string> newSources_;
};

}  // namespace

Carried carryOver(std::vector<Entry>& fresh, const std::vector<Entry>& earlier,
                  const std::vector<Entry>& obsolete) {
  return Carrier(fresh, earlier, obsolete).run();
}

std::string carrySummary(const CarryCounts& c) {
  return std::to_string(c.byId) + " carried over, " + std::to_string(c.byText) +
         " carried over by text (ids moved), " + std::to_string(c.fuzzy) + " marked fuzzy, " +
         std::to_string(c.untranslated) + " untranslated, " + std::to_string(c.obsolete) +
         " obsolete\n";
}

}  // namespace dataport::exchange
