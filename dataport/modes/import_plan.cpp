#include "dataport/modes/import_plan.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "dataport/copy/copy_element.h"
#include "dataport/copy/element_text.h"
#include "dataport/failure.h"
#include "dataport/header/arith.h"
#include "dataport/io/console.h"
#include "dataport/io/file_helpers.h"
#include "dataport/job.h"
#include "dataport/modes/header_place.h"

namespace dataport {

namespace {

std::string text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

long long ll(std::int64_t v) { return static_cast<long long>(v); }

std::int64_t endOf(const Element& r) { return arith::add(r.pos, r.size); }

/// Where a piece's bytes land: what `landing` reads of it.
struct Landing {
  bool element = false;
  std::int64_t at = 0;
  std::int64_t length = 0;
  std::int64_t oldLength = 0;
};

Landing landingOf(const PieceList& pieces, std::size_t i) {
  Landing l;
  l.element = pieces.kind(i) == PieceKind::Element;
  l.at = pieces.at(i);
  if (l.element) {
    l.length = pieces.length(i);
    l.oldLength = pieces.oldLength(i);
  }
  return l;
}

/// Where a byte of the import file `offset` bytes after the piece's `from`
/// lands. In an element the first `oldLength` bytes keep their distance (a
/// start at 0 too); an end, or anything behind, counts from the new end.
std::int64_t landing(const Landing& p, std::int64_t offset, bool end) {
  if (!p.element) return arith::add(p.at, offset);
  if (offset < p.oldLength || (!end && offset == 0)) return arith::add(p.at, offset);
  return arith::add(arith::add(p.at, p.length), offset - p.oldLength);
}

/// Edited elements replace the records from the first in range on, in
/// order of position. An element replaced together with others (twins) or
/// inside another one (held) is a record of an element; the elements that
/// are written are the spans.
/// Its bytes are those of its first twin's record.
struct Span {
  /// Where its records start in the planner's lists (records only ever join
  /// the last span, so each span's are a run of them, up to where the next
  /// span's start): the twins, the lowest element number first, and the
  /// records of edited elements inside it.
  std::uint32_t twinsAt = 0;
  std::uint32_t heldAt = 0;
};


/// A kept run of the import file and the span it follows (none: in front).
struct Run {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::optional<std::size_t> after;
};

class Planner {
 public:
  explicit Planner(Job& job) : job_(job), list_(job.headerList) {}

  ImportPlan make();

 private:
  void pairRecords();
  void checkBounds();
  void groupSpans();
  void checkHolders();
  void chooseTexts();
  void placePieces();
  void addRun(const Run& run);
  /// Adds p behind the pieces so far, back to back from 0; a Fill piece
  /// reaches the next position unit (counted from pbase).
  void place(Piece p);
  void checkField();
  void moveRecords();
  void printGaps() const;
  /// Gives back the lists that grouped the records into spans once the
  /// pieces hold what follows from them: with millions of records they are
  /// large.
  void releaseWorkLists();

  /// The text of edited element j, as the DFile or its numbered file holds it.
  std::vector<std::uint8_t> editedText(std::int32_t j);
  bool paired(std::size_t k) const { return plan_.paired(k); }
  /// The number a message gives record k's element: its id in a
  /// translation file (the record's number), else its place in range.
  std::int64_t idOf(std::size_t k) const;
  /// Throws "element <inner> lies inside element <outer> but was edited"
  /// when the edited text of record k is not what split wrote for it.
  void requireUnedited(std::size_t k, std::int64_t outer);
  /// The span after s, if any.
  const Span* nextOf(const Span& s) const {
    return &s + 1 == spans_.data() + spans_.size() ? nullptr : &s + 1;
  }
  std::span<std::uint32_t> twins(const Span& s) {
    const Span* next = nextOf(s);
    return {twins_.data() + s.twinsAt, (next ? next->twinsAt : twins_.size()) - s.twinsAt};
  }
  std::span<const std::uint32_t> held(const Span& s) const {
    const Span* next = nextOf(s);
    return {held_.data() + s.heldAt, (next ? next->heldAt : held_.size()) - s.heldAt};
  }
  std::int64_t spanStart(const Span& s) const { return list_.pos(twins_[s.twinsAt]); }
  std::int64_t spanEnd(const Span& s) const {
    const std::uint32_t k = twins_[s.twinsAt];
    return arith::add(list_.pos(k), list_.size(k));
  }

  Job& job_;
  const PackedElements& list_;
  ImportPlan plan_;
  std::int64_t fileBytes_ = 0;
  std::size_t& first_ = plan_.first;
  std::int32_t& count_ = plan_.editedCount;
  PackedElements& edited_ = plan_.edited;
  std::vector<std::int32_t>& number_ = plan_.number;
  std::vector<std::int32_t> inRange_;       // its place among the elements in range; -1: none
  PackedInts& textAt_ = plan_.textAt;
  std::vector<Span> spans_;                 // in order of position
  std::vector<std::uint32_t> twins_;        // the spans' twins, span after span
  std::vector<std::uint32_t> held_;         // the records the spans hold, span after span
  std::vector<std::int32_t> owner_;         // by Element piece: its lowest element number
  std::optional<HeaderPlace> place_;
  std::optional<std::int64_t> alignAt_;     // fill before the first carried record
  std::int64_t end_ = 0;                    // where the pieces so far end in the output
};

void Planner::place(Piece p) {
  p.at = end_;
  if (p.kind == PieceKind::Fill) p.length = arith::sub(job_.fields.alignPosition(end_, job_.pbase), end_);
  end_ = arith::add(end_, p.length);
  plan_.pieces.push_back(p);
}

ImportPlan Planner::make() {
  fileBytes_ = io::fileSize(job_.disk, *job_.ifile);
  if (fileBytes_ < 0) throw Failure("Error accesing ifile(reading size)\n");
  edited_ = PackedElements(job_.elements);
  ElementList().swap(job_.elements);
  pairRecords();
  std::size_t lastPaired = first_;
  for (std::size_t k = first_; k < list_.size(); ++k) {
    if (paired(k)) lastPaired = k;
  }
  place_ = placeHeader(job_, first_, lastPaired + 1 - first_);
  checkBounds();
  groupSpans();
  checkHolders();
  chooseTexts();
  std::vector<std::int32_t>().swap(inRange_);
  placePieces();
  releaseWorkLists();
  moveRecords();
  std::vector<std::int32_t>().swap(owner_);
  if (job_.useindex) printGaps();
  plan_.headerBytes = headerImage(job_, plan_);
  return std::move(plan_);
}

void Planner::releaseWorkLists() {
  auto release = [](auto& list) { std::remove_reference_t<decltype(list)>().swap(list); };
  release(spans_);
  release(twins_);
  release(held_);
}

// -rd leaves a record at a position already taken out of the split; it has
// no edited element, but its bytes are another's. -nb leaves out a record
// that runs past the end: it holds no bytes.
void Planner::pairRecords() {
  first_ = job_.firstInRange(list_, 0);
  number_.assign(list_.size(), -1);
  std::int32_t n = 0;
  for (std::size_t k = first_; k < list_.size(); ++k) {
    const bool leftOut = (job_.nodups && k > first_ && list_.pos(k - 1) == list_.pos(k)) ||
                         (job_.nobytes && job_.holdsNoBytes(list_[k]));
    if (!leftOut) number_[k] = n++;
  }
  inRange_ = number_;
  // A translation file names the record of each edited element by its id
  // (the element's index); a record without an entry keeps its bytes.
  if (job_.textform != exchange::TextForm::kDFile) {
    std::unordered_map<std::int32_t, std::int32_t> elementOf;
    for (std::size_t j = 0; j < edited_.size(); ++j) {
      elementOf.emplace(edited_.index(j), static_cast<std::int32_t>(j));
    }
    for (std::size_t k = first_; k < list_.size(); ++k) {
      if (number_[k] < 0) continue;
      const auto found = elementOf.find(list_.index(k));
      number_[k] = found == elementOf.end() ? -1 : found->second;
    }
  }
  const auto edited = static_cast<std::int64_t>(edited_.size());
  if (edited > 0 && n == 0) {
    throw Failure("Error: edited elements found, but no header record lies in range\n");
  }
  if (edited == 0) {
    throw Failure("Error: no edited element found in " + job_.iname + "\n" +
                  job_.noElementHint(job_.iname));
  }
  if (edited > n) {
    throw Failure(text("Error: %lld edited elements, but only %lld header records from the "
                       "first in range on\n",
                       ll(edited), ll(n)));
  }
  if (!job_.useindex && edited < n) {
    throw Failure(text("Error: -ind needs one edited element for each of the %lld header "
                       "records from the first in range on, found %lld\n",
                       ll(n), ll(edited)));
  }
  count_ = static_cast<std::int32_t>(edited);
  // Where each edited text starts in the DFile.
  const std::int64_t sep = job_.sepindata ? 0 : std::ssize(job_.separator());
  plan_.separatorBytes = sep;
  textAt_.reserve(edited_.size() + 1);
  std::int64_t at = 0;
  textAt_.push_back(at);
  for (std::size_t j = 0; j < edited_.size(); ++j) {
    at += edited_.size(j) + sep;
    textAt_.push_back(at);
  }
}

// Every record an edited element replaces, and every other record in range,
// must lie in the import file: an element cut by its end would be written
// cut, half-way through the output.
void Planner::checkBounds() {
  const std::string& name = *job_.ifile;
  for (std::size_t k = first_; k < list_.size(); ++k) {
    if (number_[k] < 0 || !(paired(k) || job_.posInRange(list_.pos(k)))) continue;
    const Element r = list_[k];
    if (r.pos < 0) {
      throw Failure("Error: the first element in range lies before the start of " + name + "\n");
    }
    if (r.size < 0 || r.pos > fileBytes_ || r.size > fileBytes_ - r.pos) {
      throw Failure(text("Error: element %d (position %lld, %lld bytes) runs past the end of "
                         "%s (%lld bytes)\n",
                         number_[k], ll(r.pos), ll(r.size), name.c_str(), ll(fileBytes_)) +
                    job_.noBytesHint(r, name, fileBytes_));
    }
  }
}

// The replaced records, by position and the longest first: each either
// starts a span, is a twin of the span before it, lies inside it, or
// overlaps it. A header without positions has its elements back to back.
void Planner::groupSpans() {
  std::vector<std::uint32_t> order;
  order.reserve(static_cast<std::size_t>(count_));
  for (std::size_t k = first_; k < list_.size(); ++k) {
    if (paired(k)) order.push_back(static_cast<std::uint32_t>(k));
  }
  const bool shared = job_.htype.psize > 0;
  const auto before = [&](std::size_t a, std::size_t b) {
    const std::int64_t xpos = list_.pos(a);
    const std::int64_t ypos = list_.pos(b);
    if (xpos != ypos) return xpos < ypos;
    const std::int64_t xsize = list_.size(a);
    const std::int64_t ysize = list_.size(b);
    if (xsize != ysize) return xsize > ysize;
    return number_[a] < number_[b];
  };
  // headerList is sorted by position: mostly this order already.
  if (shared && !std::is_sorted(order.begin(), order.end(), before)) {
    std::stable_sort(order.begin(), order.end(), before);
  }
  spans_.reserve(order.size());
  twins_.reserve(order.size());
  std::int64_t start = 0;  // the last span's bytes
  std::int64_t end = 0;
  for (const std::uint32_t k : order) {
    const Element r = list_[k];
    if (shared && !spans_.empty()) {
      Span& s = spans_.back();
      const bool twin = r.pos == start && endOf(r) == end;
      const bool inside = r.pos >= start && endOf(r) <= end && (r.size > 0 || r.pos < end);
      if (twin) {
        twins_.push_back(k);
      } else if (inside) {
        held_.push_back(k);
      }
      if (twin || inside) continue;
      if (r.pos < end) {
        const std::int32_t a = number_[twins(s).front()];
        const std::int32_t b = number_[k];
        throw Failure(text("Error: elements %d and %d overlap\n", std::min(a, b), std::max(a, b)));
      }
    }
    spans_.push_back(Span{static_cast<std::uint32_t>(twins_.size()),
                          static_cast<std::uint32_t>(held_.size())});
    twins_.push_back(k);
    start = r.pos;
    end = endOf(r);
  }
  for (Span& s : spans_) {
    const std::span<std::uint32_t> t = twins(s);
    if (t.size() < 2) continue;
    std::sort(t.begin(), t.end(),
              [&](std::uint32_t a, std::uint32_t b) { return number_[a] < number_[b]; });
  }
}

// An element in range that holds an edited one (a translation file may leave
// it out: it has no entry) keeps its bytes: the edited one must come back
// as split wrote it. The spans are in order of position, and so are the
// records; the holder that reaches furthest is the one to look at.
void Planner::checkHolders() {
  // Sizes only: the elements stand back to back and hold none of each other.
  if (job_.htype.psize == 0) return;
  std::size_t next = first_;
  std::optional<std::size_t> widest;  // of the unedited elements seen so far
  for (const Span& s : spans_) {
    for (const std::int64_t start = spanStart(s); next < list_.size() && list_.pos(next) <= start; ++next) {
      if (paired(next) || inRange_[next] < 0) continue;
      const Element r = list_[next];
      if (!job_.posInRange(r.pos) || r.size <= 0) continue;
      const std::optional<Element> w = widest ? std::optional<Element>(list_[*widest]) : std::nullopt;
      if (!w || endOf(r) > endOf(*w) || (endOf(r) == endOf(*w) && r.pos < w->pos)) widest = next;
    }
    if (!widest) continue;
    const Element w = list_[*widest];
    const bool holds = endOf(w) >= spanEnd(s) && (w.pos < spanStart(s) || endOf(w) > spanEnd(s));
    if (!holds) continue;
    for (const std::uint32_t k : twins(s)) requireUnedited(k, idOf(*widest));
  }
}

std::int64_t Planner::idOf(std::size_t k) const {
  return job_.textform == exchange::TextForm::kDFile ? inRange_[k] : list_.index(k);
}

void Planner::requireUnedited(std::size_t k, std::int64_t outer) {
  const Element r = list_[k];
  if (editedText(number_[k]) != exportedText(job_, *job_.ifile, r.pos, r.size)) {
    throw Failure(text("Error: element %lld lies inside element %lld but was edited\n",
                       ll(idOf(k)), ll(outer)));
  }
}

std::vector<std::uint8_t> Planner::editedText(std::int32_t j) {
  return readBytes(job_, job_.sourceOf(j), job_.perfile ? 0 : textAt_[static_cast<std::size_t>(j)],
                   plan_.textLength(j));
}

// Twins are one element: the text of those that were edited (whose text is
// not what split wrote for the old bytes) must agree. An element held by
// another is carried inside it and must come back as split wrote it.
void Planner::chooseTexts() {
  for (Span& s : spans_) {
    const std::span<std::uint32_t> sharing = twins(s);
    std::vector<std::uint8_t> before;
    bool haveBefore = false;
    auto unedited = [&]() -> const std::vector<std::uint8_t>& {
      if (!haveBefore) before = exportedText(job_, *job_.ifile, spanStart(s), spanEnd(s) - spanStart(s));
      haveBefore = true;
      return before;
    };
    if (sharing.size() > 1) {
      std::vector<std::vector<std::uint8_t>> texts;
      for (const std::uint32_t k : sharing) texts.push_back(editedText(number_[k]));
      const bool allSame = std::all_of(texts.begin(), texts.end(),
                                       [&](const auto& t) { return t == texts.front(); });
      if (!allSame) {
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < texts.size(); ++i) {
          if (texts[i] == unedited()) continue;
          if (!chosen) {
            chosen = i;
          } else if (texts[i] != texts[*chosen]) {
            throw Failure(text("Error: elements %d and %d share their bytes but were edited "
                               "differently\n",
                               number_[sharing[*chosen]], number_[sharing[i]]));
          }
        }
        // The edited twin's text is the element's; the first twin stands
        // for all of them.
        if (chosen) {
          const auto at = sharing.begin() + static_cast<std::ptrdiff_t>(*chosen);
          std::rotate(sharing.begin(), at, at + 1);
        }
      }
    }
    for (const std::uint32_t k : held(s)) {
      std::int64_t outer = idOf(sharing.front());
      for (const std::uint32_t t : sharing) outer = std::min(outer, idOf(t));
      requireUnedited(k, outer);
    }
  }
}

// The output, in order: the bytes in front of the first element, then each
// element and the bytes that followed it up to the next one (with "-ind",
// only the header when it lies there). The header and the "-hp" field are
// pieces of their own inside the kept bytes, so that they are written
// where they land; with position units the first record carried over
// behind the last element starts on a unit boundary too.
void Planner::placePieces() {
  plan_.firstOld = spanStart(spans_.front());
  const bool inData = place_->inData;
  const std::int64_t hend = arith::add(place_->start, place_->length);

  if (job_.fields.posUnit > 1 && job_.useindex) {
    std::size_t lastPaired = 0;
    for (std::size_t k = first_; k < list_.size(); ++k) {
      if (paired(k)) lastPaired = k;
    }
    for (std::size_t k = lastPaired + 1; k < list_.size(); ++k) {
      if (list_.pos(k) < spanEnd(spans_.back())) continue;  // inside the last element
      if (list_.pos(k) <= fileBytes_) alignAt_ = list_.pos(k);
      break;
    }
  }

  // Pages of the list are taken only as it fills.
  owner_.reserve(3 * spans_.size() + 4);
  plan_.pieceOf.assign(list_.size(), 0);
  addRun(Run{0, plan_.firstOld, std::nullopt});
  std::int64_t start = spans_.empty() ? 0 : spanStart(spans_.front());
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    Span& s = spans_[i];
    const std::int64_t end = arith::add(start, list_.size(twins_[s.twinsAt]));
    if (job_.fields.posUnit > 1) {
      Piece f;
      f.kind = PieceKind::Fill;
      f.from = start;
      place(f);
    }
    Piece e;
    e.kind = PieceKind::Element;
    e.from = start;
    e.oldLength = end - start;
    e.record = twins(s).front();
    const std::int32_t element = number_[e.record];
    const std::string numbered = job_.perfile ? job_.sourceOf(element) : std::string();
    const std::int64_t textAt = textAt_[static_cast<std::size_t>(element)];
    const std::int64_t textLength =
        textAt_[static_cast<std::size_t>(element) + 1] - textAt - plan_.separatorBytes;
    e.length = job_.fields.padSize(
        plannedLength(job_, job_.perfile ? numbered : job_.iname, job_.perfile ? 0 : textAt,
                      textLength, job_.blockkind, job_.block, job_.fill),
        job_.shift);
    const auto piece = static_cast<std::uint32_t>(plan_.pieces.size());
    place(e);
    std::int32_t lowest = element;
    for (const std::uint32_t t : twins(s)) {
      lowest = std::min(lowest, number_[t]);
      plan_.pieceOf[t] = piece;
    }
    for (const std::uint32_t t : held(s)) plan_.pieceOf[t] = piece;
    owner_.resize(piece + 1, -1);
    owner_[piece] = lowest;

    const std::int64_t next = i + 1 < spans_.size() ? spanStart(spans_[i + 1]) : fileBytes_;
    if (job_.useindex) {
      addRun(Run{end, std::max(end, next), i});
    } else if (inData && place_->start >= end && hend <= next) {
      addRun(Run{place_->start, hend, i});
    }
    start = next;
  }
  checkField();
}

// One run of kept bytes, cut where the header, the "-hp" field or the fill
// before the first carried record lies in it.
void Planner::addRun(const Run& run) {
  struct Mark {
    std::int64_t start, end;
    PieceKind kind;
  };
  // The header, the field and the fill: at most one each.
  std::array<Mark, 3> room;
  std::size_t count = 0;
  const auto add = [&](const Mark& m) { room[count++] = m; };

  auto within = [&](std::int64_t a, std::int64_t b) { return run.from <= a && b <= run.to; };
  if (place_->inData) {
    const std::int64_t hend = arith::add(place_->start, place_->length);
    if (within(place_->start, hend) && place_->length > 0) {
      add({place_->start, hend, PieceKind::Header});
    }
  }
  if (job_.hpfield && !job_.hname) {
    const std::int64_t off = job_.hpfield->off;
    const std::int64_t fend = off + job_.hpfield->width;
    const bool inHeader = count > 0 && room[0].start <= off && fend <= room[0].end;
    if (within(off, fend) && !inHeader) add({off, fend, PieceKind::Field});
  }
  if (alignAt_ && run.after && *run.after + 1 == spans_.size() && within(*alignAt_, *alignAt_)) {
    add({*alignAt_, *alignAt_, PieceKind::Fill});
  }
  const std::span<Mark> marks(room.data(), count);
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
    return a.start != b.start ? a.start < b.start : a.kind == PieceKind::Fill;
  });
  std::int64_t at = run.from;
  auto kept = [&](std::int64_t to) {
    if (to > at) {
      Piece p;
      p.from = at;
      p.length = to - at;
      place(p);
    }
    at = std::max(at, to);
  };
  for (const Mark& m : marks) {
    if (m.start < at) {
      throw Failure(text("Error: the -hp field at %lld lies across the edge of the header\n",
                         ll(job_.hpfield->off)));
    }
    kept(m.start);
    if (m.kind == PieceKind::Header) plan_.header = plan_.pieces.size();
    if (m.kind == PieceKind::Field) plan_.field = plan_.pieces.size();
    Piece p;
    p.kind = m.kind;
    p.from = m.start;
    p.length = m.end - m.start;
    place(p);
    at = m.end;
  }
  kept(run.to);
}

// The "-hp" field is kept bytes like any other and is set where it lands;
// inside an element in range it would change that element.
void Planner::checkField() {
  if (!job_.hpfield || job_.hname) return;
  const std::int64_t off = job_.hpfield->off;
  const std::int64_t fend = off + job_.hpfield->width;
  std::optional<std::size_t> hit;
  for (std::size_t k = first_; k < list_.size(); ++k) {
    if (number_[k] < 0 || !(paired(k) || job_.posInRange(list_.pos(k)))) continue;
    const Element r = list_[k];
    const bool inside = r.size > 0 ? r.pos < fend && off < endOf(r) : off < r.pos && r.pos < fend;
    if (inside && (!hit || number_[k] < number_[*hit])) hit = k;
  }
  if (hit) {
    const Element r = list_[*hit];
    throw Failure(text("Error: the -hp field at %lld lies inside element %d (position %lld, %lld "
                       "bytes)\n",
                       ll(off), number_[*hit], ll(r.pos), ll(r.size)));
  }
  if (plan_.header) {
    const Piece h = plan_.pieces[*plan_.header];
    if (h.from <= off && fend <= h.from + h.length) plan_.fieldInHeader = off - h.from;
  }
  if (!plan_.field && !plan_.fieldInHeader) {
    throw Failure(text("Error: the -hp field at %lld lies in bytes that -ind drops\n", ll(off)));
  }
}

/// What the planning checks while it works out how each record moves: the
/// records that overlap an element, or lie in bytes that "-ind" drops, are
/// refused; the edited elements that lie inside others are noted.
struct MoveChecks {
  const std::vector<std::int32_t>& owner;  ///< by Element piece: its lowest element number
  std::vector<HeldElement>& held;
};

[[noreturn]] void overlap(const Job& job, const ImportPlan& plan, const MoveChecks& checks,
                          std::size_t k, std::size_t piece) {
  const std::int32_t other = checks.owner.at(piece);
  const std::int32_t number = plan.number[k];
  if (number >= 0) {
    throw Failure(text("Error: elements %d and %d overlap\n", std::min(number, other),
                       std::max(number, other)));
  }
  const Element r = job.headerList[k];
  throw Failure(text("Error: record %d (position %lld, %lld bytes) overlaps element %d\n",
                     r.index, ll(r.pos), ll(r.size), other));
}

[[noreturn]] void dropped(const Element& r) {
  throw Failure(text("Error: record %d (position %lld, %lld bytes) lies in bytes that -ind "
                     "drops\n",
                     r.index, ll(r.pos), ll(r.size)));
}

/// The piece whose old bytes hold x (as a start: from <= x < end; as an
/// end: from < x <= end); the last piece when x lies behind them all. The
/// pieces stand in the order of their old bytes; Fill pieces hold none.
std::optional<std::size_t> pieceAt(const PieceList& pieces, std::int64_t x, bool end) {
  const auto holds = [&](std::size_t i) { return pieces.kind(i) != PieceKind::Fill; };
  std::size_t last = pieces.size();
  while (last > 0 && !holds(last - 1)) --last;
  if (last == 0) return std::nullopt;
  --last;
  const auto to = [&](std::size_t i) { return pieces.from(i) + pieces.oldSpan(i); };
  // The first piece that starts at x or later (an end), or after x (a start).
  std::size_t lo = 0;
  std::size_t hi = pieces.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::int64_t from = pieces.from(mid);
    if (end ? from < x : from <= x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::size_t after = lo;
  while (after > 0 && !holds(after - 1)) --after;
  if (after > 0) {
    const std::size_t p = after - 1;
    if (end ? x <= to(p) : x < to(p)) return p;
  }
  if (x >= to(last)) return last;
  return std::nullopt;
}

/// The Element piece whose old bytes are [start, end), if any: of pieces
/// with the same bytes (elements of no bytes, back to back) the last.
std::optional<std::size_t> twinPiece(const PieceList& pieces, std::int64_t start,
                                     std::int64_t end) {
  // The first piece past those that start at `start`.
  std::size_t lo = 0;
  std::size_t hi = pieces.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (pieces.from(mid) <= start) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (std::size_t p = lo; p > 0 && pieces.from(p - 1) == start;) {
    --p;
    if (pieces.kind(p) == PieceKind::Element && pieces.from(p) + pieces.oldLength(p) == end) return p;
  }
  return std::nullopt;
}

// A replaced record follows its span; every other record follows the bytes
// that held it: a twin of an element takes its new place and length, one
// inside an element keeps its distance, one in kept bytes moves with them,
// and one that holds whole elements grows with them. With `checks` (while
// planning) the refusals are made and the held elements noted.
std::optional<RecordMove> moveFor(const Job& job, const ImportPlan& plan, std::size_t k,
                                  MoveChecks* checks) {
  const PieceList& pieces = plan.pieces;
  const Element r = job.headerList[k];
  const std::int32_t number = plan.number[k];
  RecordMove m;
  m.record = k;
  m.old = r;
  m.number = number >= 0 ? number
                         : static_cast<std::int64_t>(k) - static_cast<std::int64_t>(plan.first);
  if (plan.paired(k)) {
    const std::size_t piece = plan.pieceOf[k];
    const std::int64_t from = pieces.from(piece);
    const std::int64_t oldLength = pieces.oldLength(piece);
    m.element = number;
    m.piece = piece;
    m.offset = r.pos - from;
    if (r.pos == from && endOf(r) == from + oldLength) {
      m.endPiece = piece;
      m.endOffset = oldLength;
    } else if (checks) {
      checks->held.push_back(HeldElement{number, checks->owner.at(piece), piece, m.offset});
    }
    return m;
  }
  if (r.pos < 0 || r.size < 0) return std::nullopt;  // no bytes of the file: left as it stands
  if (job.holdsNoBytes(r)) {
    // It holds no bytes: its position moves with the byte at it (the end
    // of the file when it is the end), its size stays.
    const std::optional<std::size_t> p = pieceAt(pieces, r.pos, false);
    if (!p) {
      if (checks) dropped(r);
      return std::nullopt;
    }
    m.piece = *p;
    m.offset = r.pos - pieces.from(*p);
    return m;
  }
  if (const std::optional<std::size_t> twin = twinPiece(pieces, r.pos, endOf(r))) {
    m.piece = *twin;
    m.endPiece = *twin;
    m.endOffset = r.size;
    return m;
  }
  const std::optional<std::size_t> p = pieceAt(pieces, r.pos, false);
  if (!p) {
    if (checks) dropped(r);
    return std::nullopt;
  }
  const std::int64_t startFrom = pieces.from(*p);
  const bool startsElement = pieces.kind(*p) == PieceKind::Element;
  m.piece = *p;
  m.offset = r.pos - startFrom;
  const std::int64_t startEnd = startFrom + pieces.oldSpan(*p);
  if (r.pos < startEnd && endOf(r) > startEnd) {
    // It runs on behind the piece that holds its start: it must hold whole
    // elements, and its size follows theirs.
    if (checks && startsElement && r.pos > startFrom) overlap(job, plan, *checks, k, *p);
    const std::optional<std::size_t> e = pieceAt(pieces, endOf(r), true);
    if (!e) {
      if (checks) dropped(r);
      return std::nullopt;
    }
    const std::int64_t lastFrom = pieces.from(*e);
    if (checks && pieces.kind(*e) == PieceKind::Element &&
        endOf(r) < lastFrom + pieces.oldLength(*e)) {
      overlap(job, plan, *checks, k, *e);
    }
    m.endPiece = *e;
    m.endOffset = endOf(r) - lastFrom;
  } else if (checks && startsElement && r.pos < startEnd && number >= 0) {
    checks->held.push_back(HeldElement{number, checks->owner.at(*p), *p, m.offset});
  }
  return m;
}

void Planner::moveRecords() {
  MoveChecks checks{owner_, plan_.held};
  for (std::size_t k = 0; k < list_.size(); ++k) moveFor(job_, plan_, k, &checks);
}

// The bytes kept behind each element up to the next one.
void Planner::printGaps() const {
  std::int64_t last = -1;
  for (std::size_t k = first_; k < list_.size(); ++k) {
    if (paired(k)) last = static_cast<std::int64_t>(k);
  }
  io::out("%lld, %lld\n", ll(first_), ll(last));
  const PieceList& pieces = plan_.pieces;
  const auto nextElement = [&](std::size_t i) {
    while (i < pieces.size() && pieces.kind(i) != PieceKind::Element) ++i;
    return i;
  };
  std::size_t element = nextElement(0);
  while (element != pieces.size()) {
    const std::size_t next = nextElement(element + 1);
    std::int64_t gap = 0;
    for (std::size_t p = element + 1; p != next; ++p) gap += pieces.oldSpan(p);
    if (next != pieces.size()) {
      io::out("%lld pos %lld size %lld\n", ll(pieces.record(element)), ll(pieces.from(element)),
              ll(gap));
    } else {
      io::out("last size %lld\n", ll(gap));
    }
    element = next;
  }
}

}  // namespace

ImportPlan planImport(Job& job) { return Planner(job).make(); }

std::optional<RecordMove> recordMove(const Job& job, const ImportPlan& plan, std::size_t k) {
  return moveFor(job, plan, k, nullptr);
}

RecordUpdate recordValue(const PieceList& pieces, const RecordMove& m) {
  RecordUpdate u;
  u.record = m.old.index;
  u.paired = m.element >= 0;
  u.withSize = u.paired || m.endPiece.has_value();
  u.number = m.element >= 0 ? m.element : m.number;
  const Landing start = landingOf(pieces, m.piece);
  u.pos = landing(start, m.offset, false);
  if (m.endPiece) {
    const Landing end = *m.endPiece == m.piece ? start : landingOf(pieces, *m.endPiece);
    u.size = arith::sub(landing(end, m.endOffset, true), u.pos);
  } else {
    u.size = m.old.size;
  }
  return u;
}

std::vector<RecordUpdate> recordValues(const Job& job, const ImportPlan& plan) {
  std::vector<RecordUpdate> values;
  for (std::size_t k = 0; k < job.headerList.size(); ++k) {
    if (const std::optional<RecordMove> m = recordMove(job, plan, k)) {
      values.push_back(recordValue(plan.pieces, *m));
    }
  }
  return values;
}

bool headerTakes(const RecordMove& m, const RecordUpdate& u) {
  return u.paired || u.pos != m.old.pos || u.size != m.old.size;
}

std::int64_t planEnd(const ImportPlan& plan) {
  const PieceList& pieces = plan.pieces;
  if (pieces.empty()) return 0;
  return arith::add(pieces.at(pieces.size() - 1), pieces.length(pieces.size() - 1));
}

std::int64_t headerLanding(const Job& job, const ImportPlan& plan) {
  return plan.header ? plan.pieces.at(*plan.header) : job.hbase;
}

// The records are patched in batches as their values are worked out: the
// values of millions of records are never held at once.
std::vector<std::uint8_t> headerImage(Job& job, const ImportPlan& plan) {
  constexpr std::size_t kBatch = 4096;
  std::vector<std::uint8_t> bytes;
  job.patchImportHeader(bytes, {});
  const std::int64_t records = job.headerRecords();
  std::vector<RecordUpdate> batch;
  batch.reserve(kBatch);
  bool patched = false;
  const auto patch = [&] {
    if (batch.empty()) return;
    if (!patched) io::out("pbase:%d\n", arith::dec32(job.pbase));
    patched = true;
    job.patchRecords(bytes, batch, records);
    batch.clear();
  };
  for (std::size_t k = 0; k < job.headerList.size(); ++k) {
    const std::optional<RecordMove> m = recordMove(job, plan, k);
    if (!m) continue;
    const RecordUpdate u = recordValue(plan.pieces, *m);
    if (!headerTakes(*m, u)) continue;
    batch.push_back(u);
    if (batch.size() == kBatch) patch();
  }
  patch();
  const std::int64_t at = headerLanding(job, plan);
  if (job.hpfield && !job.hname && at != job.hbase) {
    const std::vector<std::uint8_t> field = headerOffsetField(job, at);
    if (plan.fieldInHeader) {
      std::copy(field.begin(), field.end(), bytes.begin() + *plan.fieldInHeader);
    }
  }
  return bytes;
}

std::vector<std::uint8_t> headerOffsetField(const Job& job, std::int64_t headerAt) {
  const int width = job.hpfield->width;
  if (width < 8 && static_cast<std::uint64_t>(headerAt) >> (8 * width) != 0) {
    throw Failure(text("Error: the header offset %lld does not fit the %d-byte -hp field\n",
                       ll(headerAt), width));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width));
  job.fields.encode(bytes.data(), static_cast<std::uint64_t>(headerAt), width);
  return bytes;
}

std::int64_t fieldLanding(const ImportPlan& plan) {
  if (plan.field) return plan.pieces.at(*plan.field);
  return arith::add(plan.pieces.at(*plan.header), *plan.fieldInHeader);
}

void showElementValues(const Job& job, ImportPlan& plan) {
  if (io::isQuiet()) return;  // nothing shows them
  for (std::size_t k = plan.first; k < job.headerList.size(); ++k) {
    if (!plan.paired(k)) continue;
    const std::optional<RecordMove> m = recordMove(job, plan, k);
    const RecordUpdate u = recordValue(plan.pieces, *m);
    plan.edited.setPlace(static_cast<std::size_t>(m->element), u.pos, u.size);
  }
}

}  // namespace dataport
