#include "dataport/job.h"

#include <algorithm>
#include <cerrno>

#include "dataport/failure.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"
#include "dataport/io/file_status.h"
#include "dataport/table/hex_table.h"
#include "dataport/table/tbs_table.h"

namespace dataport {

namespace {

/// Opens `name` the way `mode` opens it and lets it go again: a write of no
/// bytes still creates or empties its file, and must fail when it cannot.
void mustOpen(Job& job, const io::FileRef& file, const char* mode) {
  io::Stream s(job.disk, file, mode);
  if (!s.isOpen() || !s.close()) job.failWrite(file.name);
}

/// The check of every write the run cannot do without: `store` writes
/// `count` bytes to `name` and returns how many it stored; fewer is a write
/// error. No bytes to store still opens the file, checked.
template <typename Store>
void mustStore(Job& job, const io::FileRef& file, std::int64_t count, const char* mode,
               Store store) {
  if (count <= 0) {
    mustOpen(job, file, mode);
    return;
  }
  if (store() != count) job.failWrite(file.name);
}

}  // namespace

Job::Job() { reset(); }

Job::Job(int argc, char** argv) {
  reset();
  parse(argc, argv);
}

Job::~Job() {
  if (tblname) table::tbsTable().releaseTable();
}

std::span<const std::uint8_t> Job::separator() const {
  if (textform != exchange::TextForm::kDFile) return {};
  return std::span<const std::uint8_t>(sep).first(std::min<std::size_t>(seplen, sep.size()));
}

void Job::reset() {
  // A table that this Job loaded belongs to it; defaults mean none.
  if (tblname) table::tbsTable().releaseTable();
  pbase = 0;
  hbase = 0;
  pmin = 0;
  pmax = kNoUpperBound;
  hmax = 0;
  hcount = 0;
  elements.clear();
  headerList.clear();
  htype = HeaderType{};
  iname.clear();
  oname = "output.out";
  tblname.reset();
  txname.reset();
  fields = io::FieldFormat{};
  hpfield.reset();
  hcpfield.reset();
  hextable.reset();
  hname.reset();
  hdrname = "output.hdr";
  ifile.reset();
  mode = kSplit;
  perfile = false;
  sep.assign(kDefaultSeparator, kDefaultSeparator + kDefaultSeplen);
  seplen = kDefaultSeplen;
  sepfile.reset();
  sepindata = false;
  exkind = 0;
  cutkind = 0;
  exsize = 0;
  cutlimit = 0;
  fill = 0;
  tblreverse = 0;
  blockkind = 0;
  block = 0;
  blockadd = 0;
  useindex = true;
  append = false;
  omode = "wb";
  ostart = 0;
  shift = 0;
  nodups = false;
  quiet = false;
  textform = exchange::TextForm::kDFile;
  fit = false;
  nobytes = false;
  dataBytes = -1;
  fromname.reset();
  textsummary.clear();
  textfile.clear();
}

void Job::finishFiles() {
  const std::string text = incompleteOutputs();
  if (!text.empty()) throw Failure(text);
}

std::string Job::incompleteOutputs(const std::string& failing, int code) {
  std::vector<io::IoError> failed;
  disk.closeAll(failed);
  const auto named = [&](const std::string& n) {
    return std::any_of(failed.begin(), failed.end(), [&](const io::IoError& f) { return f.name == n; });
  };
  if (!failing.empty() && !named(failing)) failed.push_back(io::IoError{failing, true, code});
  // A scratch file holds the output's text on its way (translation files):
  // its failure is the output's, named once.
  const auto isScratch = [&](const std::string& n) {
    return (copyScratch && n == copyScratch->name()) || (textScratch && n == textScratch->name());
  };
  std::string text;
  std::vector<std::string> shown;
  for (const io::IoError& f : failed) {
    const std::string& name = isScratch(f.name) ? oname : f.name;
    if (std::find(shown.begin(), shown.end(), name) != shown.end()) continue;
    shown.push_back(name);
    const bool reported =
        std::find(reportedWrites.begin(), reportedWrites.end(), name) != reportedWrites.end();
    if (reported && f.name != failing) continue;
    if (!reported) reportedWrites.push_back(name);
    text += io::writeErrorText(name, f.code != 0 ? f.code : EIO);
    if (elementOutputs.count(f.name) != 0 || isScratch(f.name)) text += "Error: coping data\n";
  }
  return text;
}

// The reason is the disk's last failure when it concerns `name`, else why
// the name cannot be looked up (an output that vanished); a write that
// stored fewer bytes without the system naming a reason counts as an I/O
// error.
void Job::failWrite(const std::string& name) {
  const std::optional<io::IoError>& last = disk.lastError();
  int code = last && last->name == name ? last->code : io::fileStatus(name).error;
  if (code == 0) code = EIO;
  throw Failure(incompleteOutputs(name, code));
}

void Job::requireInput(const std::string& name) { requireInput(name, io::fileStatus(name)); }

std::string Job::sourceOf(std::int32_t number) const {
  return perfile ? iname + numberSuffix(number) : iname;
}

void Job::requireInput(const std::string& name, const io::FileStatus& st) {
  if (st.kind == io::FileKind::Missing || st.kind == io::FileKind::Other) {
    throw Failure(name + ":input file not found\n");
  }
  if (st.kind == io::FileKind::Directory) throw Failure(io::folderProblem(name));
  if (const int code = io::readAccess(name); code != 0) {
    throw Failure(io::cannotReadText(name, code));
  }
}

// The files each mode reads besides its numbered inputs. An HFILE is read by
// split and import only; join and the DFile modes name it for its layout.
void Job::watchInputs() {
  if (tblname) inputs.add(*tblname);
  if (sepfile) inputs.add(*sepfile);
  if (mode == kSplit || mode == kImport) {
    if (hname) inputs.add(*hname);
  }
  if (ifile) inputs.add(*ifile);
  if (fromname) inputs.add(*fromname);
  // The rebuilt data file is a copy of the import file: it gets its bits.
  if (mode == kImport) disk.createLike(oname, *ifile);
  // The data file of split and the DFile of the DFile split, or the DFile of
  // join and import without "-f".
  if (mode == kSplit || mode == kSplitDFile || !perfile) inputs.add(iname);
}

void Job::mustWriteAt(const io::FileRef& name, const std::uint8_t* src, std::int64_t off,
                      std::int64_t count, const char* mode) {
  mustStore(*this, name, count, mode,
            [&] { return io::writeAt(disk, name, src, off, count, mode); });
}

// A copy that fell short because its input failed names the input: the
// reason the system gave, or the end of a file that is shorter than it was.
void Job::mustCopyRange(const io::FileRef& inName, const io::FileRef& outName,
                        std::int64_t inOff, std::int64_t outOff, std::int64_t count,
                        const char* mode) {
  mustStore(*this, outName, count, mode, [&] {
    const std::int64_t copied = io::copyRange(disk, inName, outName, inOff, outOff, count, mode);
    if (copied == count) return copied;
    const std::optional<io::IoError>& last = disk.lastError();
    if (last && !last->write && last->name == inName.name) {
      throw Failure(io::cannotReadText(inName.name, last->code));
    }
    // The input's own bytes, written earlier in the run, did not go out.
    if (last && last->write && last->name == inName.name) {
      throw Failure(incompleteOutputs(inName.name, last->code));
    }
    if (!last) throw Failure(inName.name + ":cannot read file: unexpected end of file\n");
    return copied;
  });
}

void Job::mustFillAt(const io::FileRef& name, std::uint8_t fillByte, std::int64_t off,
                     std::int64_t count, const char* mode) {
  mustStore(*this, name, count, mode,
            [&] { return io::fillAt(disk, name, fillByte, off, count, mode); });
}

}  // namespace dataport
