#pragma once
// The Job: every setting of one run of dataport, the run's two element lists
// and the decoded htype. main builds it from the command line, runs the one
// mode the options chose, and destroys it.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "dataport/copy/output_guard.h"
#include "dataport/exchange/carry_over.h"
#include "dataport/exchange/entry.h"
#include "dataport/exchange/text_form.h"
#include "dataport/file_field.h"
#include "dataport/header/element.h"
#include "dataport/header/packed_elements.h"
#include "dataport/header/header_type.h"
#include "dataport/io/disk.h"
#include "dataport/io/file_helpers.h"
#include "dataport/io/scratch_file.h"
#include "dataport/io/le_field.h"

namespace dataport {

namespace table {
class HexTable;
}

/// The default DFile separator: CR LF, six asterisks, "xEnDx", six asterisks, CR LF.
inline constexpr char kDefaultSeparator[] = "\r\n******xEnDx******\r\n";
inline constexpr std::uint32_t kDefaultSeplen = 21;
inline constexpr std::int64_t kNoUpperBound = std::numeric_limits<std::int64_t>::max();
/// Where split, import and DFile split keep an input cut of its trailing fill.
inline constexpr char kCutFile[] = "tmpqzpm.qwe";

/// One element handed to a translation file: where its bytes lie, its id
/// and the reference the file shows for it (empty: none).
struct TextPiece {
  std::string file;
  std::int64_t pos = 0;
  std::int64_t size = 0;
  std::int32_t id = 0;
  std::string place;
};

enum Mode : std::uint32_t {
  kSplit = 1,
  kJoin = 2,
  kImport = 3,
  kSplitDFile = 4,
  kJoinDFile = 5,
  kGuess = 6,
};

class Job {
 public:
  // ---- settings (defaults as reset() sets them) ----
  std::int64_t pbase = 0;                 ///< "-b": added to positions read from a header
  std::int64_t hbase = 0;                 ///< "-hb": offset of the header in its file
  std::int64_t pmin = 0;                  ///< "-min": inclusive lower position bound
  std::int64_t pmax = kNoUpperBound;      ///< "-max": exclusive upper bound (default: input size)
  std::int64_t hmax = 0;                  ///< "-hmax": HFILE offset limit of record reading; 0 = none
  std::uint32_t hcount = 0;               ///< "-hc": records to read; 0 = from the header
  ElementList elements;                   ///< the elements of the run
  PackedElements headerList;              ///< the header records an import updates
  HeaderType htype;                       ///< first positional word
  std::string iname;                      ///< second positional word (required)
  std::string oname = "output.out";       ///< third positional word
  std::optional<std::string> tblname;     ///< "-t", or the "-tx" file once loaded
  std::optional<std::string> txname;      ///< "-tx"
  /// The hex-key table of "-tx" (tblname then names its file); none with "-t".
  std::unique_ptr<table::HexTable> hextable;
  std::optional<std::string> hname;       ///< "-h"
  std::string hdrname = "output.hdr";     ///< fourth positional word
  std::optional<std::string> ifile;       ///< "-i"
  std::uint32_t mode = kSplit;            ///< "-s" "-sd" "-j" "-jd" "-i"
  bool perfile = false;                   ///< "-f"
  std::vector<std::uint8_t> sep;          ///< separator bytes ("-d", "-df"); default kDefaultSeparator
  std::uint32_t seplen = kDefaultSeplen;  ///< "-ds", "-df"; never more than sep.size() after parse
  std::optional<std::string> sepfile;     ///< "-df"
  bool sepindata = false;                 ///< "-dd"
  std::uint32_t exkind = 0;               ///< "-e" 1, "-em" 2
  std::uint32_t cutkind = 0;              ///< "-c" 16, "-cl" 32
  std::int64_t exsize = 0;                ///< "-e", "-em"
  std::uint32_t cutlimit = 0;             ///< "-cl"
  std::uint8_t fill = 0;                  ///< "-ef"
  std::uint32_t tblreverse = 0;           ///< "-tr"
  std::uint32_t blockkind = 0;            ///< "-cb" 16, "-eb" 1, "-ebm" 2, "-cbl" 32
  std::uint32_t block = 0;                ///< "-eb", "-ebm", "-cbl"
  std::uint32_t blockadd = 0;             ///< "-eba"
  bool useindex = true;                   ///< "-ind" switches it off
  bool append = false;                    ///< "-a"
  std::string omode = "wb";               ///< "-a" sets "ab"
  std::int64_t ostart = 0;                ///< "-a": size of oname before the run
  std::int32_t shift = 0;                 ///< "-sa"
  bool nodups = false;                    ///< "-rd"
  std::optional<FileField> hpfield;       ///< "-hp": the data file's field that holds hbase
  std::optional<FileField> hcpfield;      ///< "-hcp": the data file's field that holds the count
  io::FieldFormat fields;                 ///< "-be", "-pu", "-su": how header fields are stored
  bool quiet = false;                     ///< "-q": nothing on standard output
  /// "-fmt": the text file of the run is a DFile, or a PO or CSV file.
  exchange::TextForm textform = exchange::TextForm::kDFile;
  bool fit = false;                       ///< "-fit": no element may grow
  bool nobytes = false;                   ///< "-nb": records past the end hold no bytes
  /// The size of the data file whose header was read (-1: unknown).
  std::int64_t dataBytes = -1;
  /// "-from": the earlier translation file whose translations a split to
  /// "-fmt" carries over.
  std::optional<std::string> fromname;

  /// All file access of the run.
  io::Disk disk;
  /// The files the run reads; no output may lead to one of them.
  InputFiles inputs;
  /// Bytes that a conversion from right to left passed unchanged, as no
  /// table entry matched them, and that are no plain text
  /// (table::countsAsNoEntry).
  struct NoEntryCount {
    std::int64_t bytes = 0;
    /// The element of the first: its number in the text file, or its id in
    /// a translation file; -1 while unknown.
    std::int32_t element = -1;
    std::int64_t offset = 0;  ///< the first's offset in the element's text
  };
  NoEntryCount noEntry;
  /// The number, as NoEntryCount::element counts, of the element being
  /// copied.
  std::int32_t copyNumber = -1;
  /// The texts read from a translation file, back to back, and the text of
  /// one element on its way out; each made when needed.
  std::unique_ptr<io::ScratchFile> textScratch;
  std::unique_ptr<io::ScratchFile> copyScratch;
  /// Printed after a successful run that read a translation file.
  std::string textsummary;
  /// The translation file the run read, as named on the command line, once
  /// iname names the scratch file of its texts; empty before.
  std::string textfile;
  /// Outputs whose write error a thrown text already names.
  std::vector<std::string> reportedWrites;
  /// Outputs that element copies wrote to: a write error of one of them,
  /// however late it shows, means an element may not have reached it.
  std::set<std::string> elementOutputs;

  /// The separator: the first seplen bytes of sep (never more than sep
  /// holds); none when the text file is a translation file.
  std::span<const std::uint8_t> separator() const;

  /// Resets, then parses the command line. Throws Failure.
  Job(int argc, char** argv);
  /// A Job with defaults and no command line (for tests).
  Job();
  /// Releases the table when one was loaded.
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  /// Every field back to its default; `elements` emptied.
  void reset();
  /// Fills the settings from the command line (option table, positional
  /// words, htype, upper bound, input check, append, table). Throws Failure.
  void parse(int argc, char** argv);
  /// Runs the operation of `mode`.
  void run();
  /// Writes out and closes every file of the run; throws the write errors
  /// of every file whose content is incomplete and that no earlier text
  /// named, one line each, in the order the run wrote them.
  void finishFiles();

  // ---- inputs and outputs ----
  /// Registers with `inputs` the files named on the command line that the
  /// mode reads (numbered inputs are added as they are found); an import's
  /// new output is to take the import file's permission bits.
  void watchInputs();
  /// Throws "<name>:input file not found\n" for a missing file, or
  /// "<name>:cannot read file: REASON\n" when it is a directory or cannot
  /// be opened for reading.
  void requireInput(const std::string& name);
  /// The same for a file whose status `st` was just asked.
  void requireInput(const std::string& name, const io::FileStatus& st);
  /// The file import and join read edited element `number` from: its
  /// numbered file with "-f", else the DFile iname.
  std::string sourceOf(std::int32_t number) const;
  /// Throws "<name>:error writing file: REASON\n" with the reason the disk
  /// last gave for `name`, together with the same line for every other
  /// output left incomplete (all files are written out and closed first).
  [[noreturn]] void failWrite(const std::string& name);
  /// Writes out and closes every file and returns a write error line for
  /// each output whose content is incomplete, in the order the run first
  /// wrote them, skipping those an earlier text named. `failing` (with the
  /// error number `code`) is named too, also when its open failed. The line
  /// of an output in elementOutputs is followed by "Error: coping data\n".
  std::string incompleteOutputs(const std::string& failing = {}, int code = 0);

  // ---- checked writes: each throws "<name>:error writing file: REASON\n"
  // ---- unless the whole count reached the file ----
  void mustWriteAt(const io::FileRef& name, const std::uint8_t* src, std::int64_t off,
                   std::int64_t count, const char* mode);
  void mustCopyRange(const io::FileRef& inName, const io::FileRef& outName, std::int64_t inOff,
                     std::int64_t outOff, std::int64_t count, const char* mode);
  void mustFillAt(const io::FileRef& name, std::uint8_t fill, std::int64_t off,
                  std::int64_t count, const char* mode);

  // ---- header and element list ----
  /// With "-hp"/"-hcp": reads hbase and the record count from their fields
  /// in `dataFile`. Returns false when the count field holds 0 (a header
  /// of no records). Throws Failure when a field cannot be read or its value
  /// cannot be used.
  bool locateHeader(const std::string& dataFile);
  void readHeader(bool importing);
  /// Throws "error reading elements(block)\n" and a line that names `name`
  /// and the bytes asked of it when a header of `records` records at hbase
  /// does not fit in that file, or its records would start in front of it.
  void requireHeaderBytes(const std::string& name, std::int64_t records);
  /// Reads the fields of the header record at `record` (in htype's layout)
  /// into `e`: its position plus pbase and its size plus shift (with end
  /// positions: the end less the position); a field the layout lacks leaves
  /// its value. Throws "error reading elements(block)\n" and a line naming
  /// the record and `name` when its end lies before its position.
  void decodeRecord(const std::uint8_t* record, const std::string& name, Element& e) const;
  /// With "-nb": whether `e` starts inside the data file (or at its end)
  /// and runs past the end, holding no bytes of it.
  bool holdsNoBytes(const Element& e) const;
  /// The line added to a refusal of `e` for running past the end of `name`
  /// when "-nb" would take it; "" otherwise.
  std::string noBytesHint(const Element& e, const std::string& name, std::int64_t fileBytes) const;
  bool posInRange(std::int64_t pos) const;
  /// Elements of `elements` whose position is in range.
  std::int32_t countInRange() const;
  std::size_t firstInRange(const ElementList& list, std::size_t start) const;
  std::size_t firstInRange(const PackedElements& list, std::size_t start) const;
  /// Last index in range, or -1.
  std::int64_t lastInRange(const ElementList& list) const;
  void fillSizes(ElementList& list) const;
  static void shiftPositions(ElementList& list, std::int64_t delta);
  void addToSizes(std::int64_t delta);
  static void positionsFromSizes(ElementList& list);
  void printElements() const;
  void printElements(const PackedElements& list) const;
  /// Number of records the header really has: the highest record `index` in
  /// headerList plus one (records left out with "-rd" still count), or
  /// headerList's length when that is larger.
  std::int64_t headerRecords() const;

  /// With "-c"/"-cl" (cutkind not 0), cuts the input `name` of its trailing
  /// fill into kCutFile; when something was kept, `name` becomes kCutFile and
  /// a pmax beyond the kept length is lowered to it. Throws Failure.
  void cutInputIfAsked(std::string& name);

  // ---- element lists from data files ----
  void loadElements();
  /// Reads the DFile iname. Throws "<iname>:cannot read file: REASON\n"
  /// when a read fails.
  void scanDFile();
  /// Collects iname.000, iname.001, ... up to the first missing number.
  /// Throws "<iname>.000:input file not found\n" when there is none, and
  /// "<name>:cannot read file: REASON\n" for a numbered file that exists
  /// but cannot be read (a folder, no permission).
  void scanNumberedFiles();
  /// Join and DFile split: throws "Error: no element found in <name>\n"
  /// (and the separator hint) when the DFile held no element.
  void requireElements(const std::string& name);
  /// The hint after "no element found" in the DFile iname (named `name`
  /// on the command line): "<name> looks like a PO file: add -fmt po\n"
  /// (or CSV) when it reads like one and no -fmt was given; else, when the
  /// separator is the default one and the file holds its LF form, "<name>:
  /// its separators end in LF, not CR LF; give the separator with -d or
  /// -df\n"; else "".
  std::string noElementHint(const std::string& name);

  // ---- header writing ----
  // A field holds pos - pbase and size - shift in the run's units; a value
  // it cannot hold is refused before anything is written. Elements are
  // named by `number`, their number among the elements in range.
  /// Throws "Error: element N: its position P does not fit the W-byte
  /// position field\n": the field would not read back as pos (a position
  /// below pbase only an 8-byte field without units reads back).
  void checkPosition(std::int64_t number, std::int64_t pos) const;
  /// Throws "Error: element N: its size S minus the -sa shift is
  /// negative\n" or "... its size S does not fit the W-byte size field\n".
  void checkSize(std::int64_t number, std::int64_t size) const;
  /// checkPosition and checkSize; with "-pe": "Error: element N: its end
  /// E does not fit the W-byte size field\n".
  void checkRecord(std::int64_t number, const Element& e) const;
  /// Throws "Error: the element count N does not fit the W-byte count
  /// field\n" (N the byte length of the records with "-hcl").
  void checkCount(std::int64_t records) const;
  /// Checks `e`, then writes its fields into the record at `record`.
  void encodeRecord(std::uint8_t* record, std::int64_t number, const Element& e) const;
  // Fill `buf` (resized as needed) and return it; throw the checks' texts.
  std::vector<std::uint8_t>& buildHeader(std::vector<std::uint8_t>& buf);
  /// The old header up to its last record's last field (headerExtent bytes,
  /// read from the HFILE or the import file) with the records that
  /// `updates` name rewritten. Throws "Error reading import header\n" when
  /// those bytes cannot be read.
  std::vector<std::uint8_t>& patchImportHeader(std::vector<std::uint8_t>& buf,
                                               std::span<const RecordUpdate> updates);
  /// Rewrites the records that `updates` name in `buf`, the header of
  /// `records` (headerRecords()) records as patchImportHeader read it, with
  /// their trace lines.
  void patchRecords(std::vector<std::uint8_t>& buf, std::span<const RecordUpdate> updates,
                    std::int64_t records);
  /// Import with an HFILE: hdrname becomes the HFILE with `header` at hbase.
  /// Throws when hdrname is the HFILE itself or cannot be written.
  void writeHeaderFile(std::span<const std::uint8_t> header);

  // ---- modes ----
  /// Split: leaves out, with a notice, the records that start at or behind
  /// the end of iname; throws "Error: element N (position P, S bytes) runs
  /// past the end of NAME (L bytes)\n" for one in range that starts inside
  /// and runs past it.
  void checkBounds();
  void splitElements();
  /// Split into the DFile `out` (created or emptied already): each element
  /// in range, then the separator. Throws Failure.
  void writeDFile(const std::string& out);
  /// After `count` numbered files base.000, base.001, ... were written:
  /// when the next number's file exists, prints the notice that it and the
  /// files after it are left from an earlier run.
  void noticeLeftovers(const std::string& base, std::int32_t count);
  /// The files import and join put their elements with, held open while
  /// they work through them: the output oname (opened "ab": after it was
  /// created or emptied) and, without "-f", the DFile iname. Numbered
  /// files are opened each once, by their copy.
  struct PutFiles {
    explicit PutFiles(Job& job);
    io::HeldFile out;
    std::optional<io::HeldFile> dfile;
  };
  /// Import and join: copies the element `e` to the end of oname from the
  /// DFile iname at `readPos` (which then moves past the element and its
  /// separator) or, with "-f", from the numbered file `number`, and sets
  /// e.size to the length written; its messages name the element `id`.
  /// Throws Failure.
  void putElement(Element& e, std::int32_t number, std::int32_t id, std::int64_t& readPos,
                  const PutFiles& files);
  /// Before import or join writes anything: with a hex-key table converting
  /// text to bytes, converts every element ahead (numbered as putElement
  /// numbers them: by list order, or by `index` when `byIndex`), so that a
  /// text without a table entry ends the run with nothing written.
  void prepareElements(bool byIndex);
  void importElements();
  void joinElements();
  void splitDFile();
  void joinDFile();
  /// Prints the header tables that iname seems to hold, as split commands.
  void guessLayouts();

  // ---- translation files ("-fmt") ----
  /// Whether the texts are a hex-key table's ("-tx" converting bytes to
  /// text on the way out and text to bytes on the way back).
  bool hexText() const;
  /// The name of `scratch`, made on first use. Throws Failure when it
  /// cannot be.
  const std::string& scratchName(std::unique_ptr<io::ScratchFile>& scratch);
  /// Copies each piece into copyScratch, back to back, as copyElement writes
  /// it into a DFile (trimmed, converted, padded); returns their lengths.
  /// Throws Failure.
  std::vector<std::int64_t> copyTexts(const std::vector<TextPiece>& pieces);
  /// The bytes the DFile would hold for `size` bytes of `file` at `pos`
  /// (copyTexts of one piece; exportedText leaves trimming and fill out).
  /// Throws Failure.
  std::vector<std::uint8_t> elementText(const std::string& file, std::int64_t pos,
                                        std::int64_t size);
  /// Writes the translation file oname: its head naming `project` (unless
  /// "-a" appends to a file that has content), then one entry per piece;
  /// with "-from" carrying the earlier translations over.
  void writeTexts(const std::vector<TextPiece>& pieces, const std::string& project);
  /// The untranslated entry of each piece, its text as the DFile would
  /// hold it (copyTexts), escaped.
  std::vector<exchange::Entry> exportedEntries(const std::vector<TextPiece>& pieces);
  /// Appends `text` to the output `name`, checked.
  void appendText(const std::string& name, const std::string& text);
  /// The whole content of the input `name`. Throws "<name>:cannot read
  /// file: REASON\n" when it cannot be read in full.
  std::string wholeText(const std::string& name);
  /// Reads the translation file iname: its entries, refused as a whole when
  /// one does not parse or an id is given twice.
  std::vector<exchange::Entry> readTexts();
  /// "-from": carries the translations of the earlier translation file
  /// (PO or CSV by its content) into `entries` and sets textsummary; what is
  /// left over goes to keepLeftOver. Throws "<name>: not a PO or CSV
  /// file\n", the readers' texts, and a refusal of the orphans file's name,
  /// all before anything is written.
  exchange::Carried carryEarlier(std::vector<exchange::Entry>& entries);
  /// The earlier translations that no entry took: obsolete entries at the
  /// end of a PO (with the earlier obsolete entries that read as no entry,
  /// as they were); for a CSV the file orphansName(), named in a notice.
  void keepLeftOver(const exchange::Carried& carried);
  /// FILE.orphans.csv beside oname (FILE: the "-from" file's name without
  /// its folder and its ".csv").
  std::string orphansName() const;
  /// Each entry's chosen text becomes an element whose `index` is the
  /// entry's id. Join and DFile split need every id from 0 to the highest
  /// (in that order); import takes them in the order of the records they
  /// replace (matchEntries). The texts stand back to back in textScratch,
  /// which iname names from then on, and the elements are placed as
  /// scanDFile places them. Sets textsummary.
  void loadTexts();
  /// Import: puts the entries in the order of the header records their ids
  /// name. Throws "NAME:LINE: no element ID in range\n" for an id that no
  /// record in range has, and "NAME:LINE: the source text of ID differs
  /// from the data file\n" for an entry made for another text. Returns how
  /// many records in range got no entry.
  std::size_t matchEntries(std::vector<exchange::Entry>& entries);
  /// After an entry whose source differs from record `r`'s text: the line
  /// naming the likely cause when it can be told cheaply (the entry agrees
  /// with the text copied without the run's table: "NAME: its source texts
  /// agree with the data file without the table: exported without -t
  /// TABLE?\n"), else "".
  std::string mismatchCause(const exchange::Entry& entry, const Element& r);
  /// The text file of the run as named on the command line: the DFile (or
  /// the numbered files' base) or the translation file.
  const std::string& textName() const { return textfile.empty() ? iname : textfile; }
  /// scanDFile, or loadTexts for a translation file.
  void scanTextFile();
  /// Moves the positions of the elements a scan found behind the header of
  /// the file being built.
  void placeScanned();
};

}  // namespace dataport
