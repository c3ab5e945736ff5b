#include "dataport/modes/plan_writer.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dataport/copy/copy_element.h"
#include "dataport/copy/gathered_copy.h"
#include "dataport/header/arith.h"
#include "dataport/io/console.h"
#include "dataport/job.h"
#include "dataport/modes/import_plan.h"

namespace dataport {

namespace {

long long ll(std::int64_t v) { return static_cast<long long>(v); }

/// The bytes kept in front of the first element, as the trace names them.
void printLead(Job& job, const ImportPlan& plan) {
  if (job.hname) {
    if (plan.firstOld > 0) io::out(" space between file start and data %lld\n", ll(plan.firstOld));
    return;
  }
  if (!plan.header || plan.pieces.from(*plan.header) >= plan.firstOld) return;
  const std::int64_t lead =
      plan.firstOld - arith::add(job.hbase, job.htype.headerSize(job.headerRecords()));
  if (lead > 0) io::out(" space between header and data %lld\n", ll(lead));
}

/// Writes one piece at the end of the output, at `at`; returns its length.
/// Kept bytes come from `data`, the import file held open.
std::int64_t writePiece(Job& job, const ImportPlan& plan, const Piece& p, std::int64_t plannedHeaderAt,
                        const Job::PutFiles& files, const io::FileRef& data) {
  const io::FileRef out = files.out.ref();
  switch (p.kind) {
    case PieceKind::Kept:
      job.mustCopyRange(data, out, p.from, 0, p.length, "ab");
      return p.length;
    case PieceKind::Header:
      job.mustWriteAt(out, plan.headerBytes.data(), 0, p.length, "ab");
      return p.length;
    case PieceKind::Field:
      if (plannedHeaderAt == job.hbase) {
        job.mustCopyRange(data, out, p.from, 0, p.length, "ab");
      } else {
        const std::vector<std::uint8_t> field = headerOffsetField(job, plannedHeaderAt);
        job.mustWriteAt(out, field.data(), 0, p.length, "ab");
      }
      return p.length;
    case PieceKind::Fill: {
      const std::int64_t count = arith::sub(job.fields.alignPosition(p.at, job.pbase), p.at);
      if (count > 0) job.mustFillAt(out, job.fill, 0, count, "ab");
      return count;
    }
    case PieceKind::Element: {
      const std::int32_t element = plan.elementOf(p);
      Element e{p.at, plan.textLength(element), element};
      std::int64_t readPos = job.perfile ? 0 : plan.textAt[static_cast<std::size_t>(element)];
      const bool translation = job.textform != exchange::TextForm::kDFile;
      job.putElement(e, element, plan.idOf(element, translation), readPos, files);
      return e.size;
    }
  }
  return 0;
}

/// Pieces that one gathered write takes at most.
constexpr std::size_t kGathered = 8192;

/// Whether runs of pieces can go out as one gathered write: the elements'
/// bytes go as they are, from the DFile, and every file is held open.
bool gathers(const Job& job, const Job::PutFiles& files, const io::FileRef& data) {
  return elementsGoAsTheyAre(job) && !job.perfile &&
         job.textform == exchange::TextForm::kDFile && files.dfile &&
         files.dfile->ref().held >= 0 && files.out.ref().held >= 0 && data.held >= 0;
}

/// The run of pieces from `from` on that one gathered write takes, landing
/// from `at`: kept bytes, the header, and elements that land where they
/// stand and need no fill. Sets `parts` to their bytes and returns the end
/// of the run (`from` when the piece there goes on its own).
std::size_t gatheredPieces(const Job& job, const ImportPlan& plan, std::size_t from,
                           std::int64_t at, const Job::PutFiles& files, const io::FileRef& data,
                           std::vector<io::Disk::Part>& parts) {
  parts.clear();
  const io::Disk::Handle dfile = files.dfile->ref().held;
  std::size_t end = from;
  for (; end < plan.pieces.size() && end - from < kGathered; ++end) {
    const Piece p = plan.pieces[end];
    std::int64_t length = p.length;
    if (p.kind == PieceKind::Kept) {
      parts.push_back({data.held, p.from, length, nullptr});
    } else if (p.kind == PieceKind::Header && std::ssize(plan.headerBytes) >= length) {
      parts.push_back({-1, 0, length, plan.headerBytes.data()});
    } else if (p.kind == PieceKind::Element) {
      const std::int32_t element = plan.elementOf(p);
      length = plan.textLength(element);
      if (job.fields.alignPosition(at, job.pbase) != at ||
          job.fields.padSize(length, job.shift) != length) {
        break;
      }
      parts.push_back({dfile, plan.textAt[static_cast<std::size_t>(element)], length, nullptr});
    } else {
      break;
    }
    at = arith::add(at, length);
  }
  return end;
}

}  // namespace

// What the copies wrote can differ from the plan's lengths (trimming,
// block fill, a table): each piece then lands behind what really came
// before it, and the header and the field are set again at the end.
void writePlan(Job& job, ImportPlan& plan) {
  const std::int64_t plannedHeaderAt = headerLanding(job, plan);
  job.mustWriteAt(job.oname, nullptr, 0, 0, job.omode.c_str());
  printLead(job, plan);
  std::int64_t at = 0;
  bool asPlanned = true;  // every piece so far landed where the plan put it
  PieceList planned;  // the pieces as planned, once one landed elsewhere
  // Piece i lands at `at`; then `written` says what it took.
  const auto land = [&](std::size_t i) {
    if (plan.pieces.at(i) == at) return;
    if (asPlanned) planned = plan.pieces;
    asPlanned = false;
    plan.pieces.setAt(i, at);
  };
  const auto took = [&](std::size_t i, std::int64_t plannedLength, std::int64_t written) {
    if (written != plannedLength) {
      plan.pieces.setLength(i, written);
      if (asPlanned) {
        planned = plan.pieces;
        planned.setLength(i, plannedLength);
      }
      asPlanned = false;
    }
    at = arith::add(at, written);
  };
  {
    // Runs of pieces go out many at a time (their element lines traced
    // once they are out); any other piece, and a run that could not go at
    // once, one by one.
    const Job::PutFiles files(job);
    const io::HeldFile data(job.disk, *job.ifile, "rb");
    const bool gather = gathers(job, files, data.ref());
    std::vector<io::Disk::Part> parts;
    for (std::size_t i = 0; i < plan.pieces.size();) {
      const std::size_t end =
          gather ? gatheredPieces(job, plan, i, at, files, data.ref(), parts) : i;
      if (end > i && job.disk.copyParts(files.out.ref().held, parts)) {
        const bool traced = !io::isQuiet();
        for (std::size_t j = i; j < end; ++j) {
          land(j);
          // Each piece wrote what its part holds.
          const std::int64_t written = parts[j - i].n;
          if (plan.pieces.kind(j) == PieceKind::Element) {
            enterElementOutput(job, files.out.ref());
            job.copyNumber = plan.number[plan.pieces.record(j)];
            if (traced) traceCopyStart(job, job.blockkind, job.block);
          }
          took(j, plan.pieces.length(j), written);
        }
        i = end;
        continue;
      }
      for (const std::size_t stop = std::max(end, i + 1); i < stop; ++i) {
        // What writePiece reads of it.
        Piece p;
        p.kind = plan.pieces.kind(i);
        p.length = plan.pieces.length(i);
        if (p.kind == PieceKind::Element) {
          p.record = plan.pieces.record(i);
        } else {
          p.from = plan.pieces.from(i);
        }
        land(i);
        p.at = at;
        took(i, p.length, writePiece(job, plan, p, plannedHeaderAt, files, data.ref()));
      }
    }
  }

  // The records' values follow from the pieces' places alone: as planned,
  // when every piece is.
  const std::int64_t headerAt = headerLanding(job, plan);
  const bool moved = !asPlanned && [&] {
    for (std::size_t k = 0; k < job.headerList.size(); ++k) {
      const std::optional<RecordMove> m = recordMove(job, plan, k);
      if (!m) continue;
      const RecordUpdate was = recordValue(planned, *m);
      const RecordUpdate is = recordValue(plan.pieces, *m);
      if (is.pos != was.pos || is.size != was.size) return true;
    }
    return false;
  }();
  if (job.tblname || moved || headerAt != plannedHeaderAt) {
    std::vector<std::uint8_t> header = headerImage(job, plan);
    showElementValues(job, plan);
    job.printElements(plan.edited);
    if (plan.header) {
      job.mustWriteAt(job.oname, header.data(), arith::add(job.ostart, headerAt),
                      std::ssize(header), "rb+");
    }
    plan.headerBytes = std::move(header);
  }
  if (job.hname) job.writeHeaderFile(plan.headerBytes);

  // The "-hp" field was written for the planned place: when the header
  // landed elsewhere (also back where it was), it says where.
  if (job.hpfield && plan.field && headerAt != plannedHeaderAt) {
    const std::vector<std::uint8_t> field = headerOffsetField(job, headerAt);
    job.mustWriteAt(job.oname, field.data(), arith::add(job.ostart, fieldLanding(plan)),
                    std::ssize(field), "rb+");
  }
  if (headerAt != job.hbase) {
    io::out("header moved to offset %lld\n", ll(headerAt));
    if (job.hpfield) {
      io::out("header offset field at %lld set to %lld\n", ll(fieldLanding(plan)), ll(headerAt));
    }
  }

  for (const HeldElement& h : plan.held) {
    if (h.offset != 0 && plan.pieces.length(h.piece) != plan.pieces.oldLength(h.piece)) {
      io::err("element %d lies inside element %d, which changed length: check its position\n",
              h.inner, h.outer);
    }
  }
}

}  // namespace dataport
