#include "dataport/table/hex_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <tuple>

#include "dataport/digit_value.h"
#include "dataport/io/console.h"
#include "dataport/io/file_helpers.h"

namespace dataport::table {

namespace {

/// Spare bytes behind every value and every output buffer: values of up to
/// kPad bytes are copied with one fixed-size move.
constexpr std::int64_t kPad = 16;
/// Bytes of converted ranges that prepare() keeps for the copies; beyond it
/// the copies convert again.
constexpr std::int64_t kPreparedBudget = std::int64_t{256} << 20;
/// Bytes of an unmatched text that an error shows.
constexpr std::int64_t kShown = 20;

constexpr char kUpperHex[] = "0123456789ABCDEF";

/// An even, non-zero number of hex digits, most significant byte first.
bool parseHex(std::string_view s, std::vector<std::uint8_t>& out) {
  out.clear();
  if (s.empty() || s.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = digitValue(s[i], 16);
    const int lo = digitValue(s[i + 1], 16);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

/// The text as export writes it: each \n a CR LF.
std::vector<std::uint8_t> exportText(std::string_view t) {
  std::vector<std::uint8_t> v;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
      v.push_back('\r');
      v.push_back('\n');
      ++i;
    } else {
      v.push_back(static_cast<std::uint8_t>(t[i]));
    }
  }
  return v;
}

/// The text as import matches it: line breaks left out, as import drops
/// every line end of its input.
std::vector<std::uint8_t> importKey(std::string_view t) {
  std::vector<std::uint8_t> v;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
      ++i;
    } else {
      v.push_back(static_cast<std::uint8_t>(t[i]));
    }
  }
  return v;
}

/// "<$XX>" for byte b, upper-case digits.
void byteToken(std::uint8_t b, std::uint8_t* dst) {
  dst[0] = '<';
  dst[1] = '$';
  dst[2] = static_cast<std::uint8_t>(kUpperHex[b >> 4]);
  dst[3] = static_cast<std::uint8_t>(kUpperHex[b & 15]);
  dst[4] = '>';
}

}  // namespace

std::size_t utf8Prefix(const std::uint8_t* text, std::size_t n, std::size_t max) {
  if (n <= max) return n;
  // text[max] is the first byte left out; when it continues a character,
  // that character (at most 4 bytes long) is left out whole.
  std::size_t k = max;
  while (k > 0 && k + 3 > max && (text[k] & 0xC0) == 0x80) --k;
  return (text[k] & 0xC0) == 0x80 ? max : k;
}

std::int64_t dropLineEnds(const std::uint8_t* src, std::int64_t n, std::uint8_t* dst,
                          bool holdCr, bool& heldCr) {
  heldCr = holdCr && n > 0 && src[n - 1] == '\r';
  if (heldCr) --n;
  std::int64_t o = 0;
  std::int64_t i = 0;
  while (i < n) {
    const void* lf = std::memchr(src + i, '\n', static_cast<std::size_t>(n - i));
    const std::int64_t stop = lf ? static_cast<const std::uint8_t*>(lf) - src : n;
    std::int64_t keep = stop - i;
    if (lf && keep > 0 && src[stop - 1] == '\r') --keep;
    if (keep > 0) std::memmove(dst + o, src + i, static_cast<std::size_t>(keep));
    o += keep;
    i = lf ? stop + 1 : n;
  }
  return o;
}

/// A growing output buffer that is never zero-filled: a conversion
/// overwrites what it uses.
struct HexTable::Out {
  std::unique_ptr<std::uint8_t[]> data;
  std::int64_t cap = 0;

  /// Room for `need` bytes keeping the first `keep`; false when the memory
  /// cannot be had.
  bool reserve(std::int64_t need, std::int64_t keep) {
    if (need <= cap) return true;
    const std::int64_t size = std::max(need, cap + cap / 2);
    std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[size]);
    if (!bigger) return false;
    if (keep > 0) std::memcpy(bigger.get(), data.get(), static_cast<std::size_t>(keep));
    data = std::move(bigger);
    cap = size;
    return true;
  }
};

void HexTable::addEntry(int d, std::span<const std::uint8_t> key,
                        std::span<const std::uint8_t> value, std::uint32_t params,
                        std::vector<std::vector<std::uint8_t>>& keys) {
  Direction& dr = dirs_[d];
  const std::size_t off = dr.pool.size();
  const auto len = static_cast<std::uint32_t>(value.size());
  const bool header = len >= 15 || params > 0;
  dr.tags.push_back(static_cast<std::int32_t>(off / 4 * 16 + (header ? 15 : len)));
  if (header) {
    const std::uint32_t head[2] = {len, params};
    const auto* p = reinterpret_cast<const std::uint8_t*>(head);
    dr.pool.insert(dr.pool.end(), p, p + sizeof head);
  }
  dr.pool.insert(dr.pool.end(), value.begin(), value.end());
  dr.pool.resize((dr.pool.size() + 3) / 4 * 4, 0);
  keys.emplace_back(key.begin(), key.end());
}

// Entries go into both directions in file order, so that the index lets the
// first of equal keys win. Behind them come the entries that every table
// has: in direction 0 each byte alone turns into <$XX> (only where the table
// has no one-byte key, since the table's key comes first), in direction 1
// each <$XX>, in every mix of letter case, turns into its byte.
bool HexTable::parse(const std::string& name, std::span<const std::uint8_t> text,
                     std::string& error) {
  for (Direction& dr : dirs_) dr = Direction{};
  endTokens_.clear();
  prepared_.clear();
  preparedBytes_ = 0;
  entries_ = 0;
  maxParams_ = 0;
  std::vector<std::vector<std::uint8_t>> keys[2];

  std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);

  auto notice = [&](std::int64_t line, const char* what, std::string_view s) {
    io::err("%s: line %lld: notice: %s: %.*s\n", name.c_str(), static_cast<long long>(line),
            what, static_cast<int>(s.size()), s.data());
  };

  std::vector<std::uint8_t> hex;
  std::int64_t lineNo = 0;
  while (!all.empty()) {
    ++lineNo;
    const std::size_t lf = all.find('\n');
    std::string_view line = all.substr(0, lf);
    all.remove_prefix(lf == std::string_view::npos ? all.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;

    const std::size_t eq = line.find('=');
    const char kind = line[0];
    bool ok = false;
    if (kind == '@') {
      notice(lineNo, "table name ignored", line);
      continue;
    }
    if (kind == '!') {
      ok = eq != std::string_view::npos && parseHex(line.substr(1, eq - 1), hex);
      if (ok) {
        notice(lineNo, "table switch ignored", line);
        continue;
      }
    } else if (kind == '$') {
      const std::size_t comma = line.rfind(',');
      if (eq != std::string_view::npos && comma != std::string_view::npos && comma > eq &&
          parseHex(line.substr(1, eq - 1), hex)) {
        const std::string_view digits = line.substr(comma + 1);
        std::uint32_t n = 0;
        ok = !digits.empty() && digits.size() <= 4;
        for (char c : digits) {
          if (c < '0' || c > '9') ok = false;
          n = n * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (ok) {
          const std::string_view label = line.substr(eq + 1, comma - eq - 1);
          addEntry(0, hex, exportText(label), n, keys[0]);
          const std::vector<std::uint8_t> key = importKey(label);
          addEntry(1, key, hex, 0, keys[1]);
          maxParams_ = std::max(maxParams_, n);
          if (key.empty()) notice(lineNo, "no text that import could match", line);
        }
      }
    } else {
      // HEX=text, /HEX=text, or /text alone (a text that stands for no bytes).
      const std::size_t start = kind == '/' ? 1 : 0;
      if (eq != std::string_view::npos && parseHex(line.substr(start, eq - start), hex)) {
        const std::string_view t = line.substr(eq + 1);
        addEntry(0, hex, exportText(t), 0, keys[0]);
        const std::vector<std::uint8_t> key = importKey(t);
        addEntry(1, key, hex, 0, keys[1]);
        if (key.empty()) notice(lineNo, "no text that import could match", line);
        if (kind == '/' && !key.empty()) endTokens_.push_back({hex, {key.begin(), key.end()}});
        ok = true;
      } else if (kind == '/') {
        // No bytes: nothing for direction 0 to find.
        const std::vector<std::uint8_t> key = importKey(line.substr(1));
        addEntry(1, key, {}, 0, keys[1]);
        if (!key.empty()) endTokens_.push_back({{}, {key.begin(), key.end()}});
        if (key.empty()) notice(lineNo, "no text that import could match", line);
        ok = true;
      }
    }
    if (!ok) {
      error = name + ": line " + std::to_string(lineNo) + ": " + std::string(line) + "\n";
      for (Direction& dr : dirs_) dr = Direction{};
      return false;
    }
    ++entries_;
  }

  std::uint8_t token[5];
  for (int b = 0; b < 256; ++b) {
    byteToken(static_cast<std::uint8_t>(b), token);
    const std::uint8_t one = static_cast<std::uint8_t>(b);
    addEntry(0, std::span<const std::uint8_t>(&one, 1), token, 0, keys[0]);
    // Each letter digit in either case: up to four spellings.
    for (int mix = 0; mix < 4; ++mix) {
      std::uint8_t spelled[5];
      std::memcpy(spelled, token, 5);
      bool distinct = true;
      for (int k = 0; k < 2; ++k) {
        if (mix & (1 << k)) {
          if (spelled[2 + k] < 'A') distinct = false;
          spelled[2 + k] = static_cast<std::uint8_t>(std::tolower(spelled[2 + k]));
        }
      }
      if (distinct) addEntry(1, spelled, std::span<const std::uint8_t>(&one, 1), 0, keys[1]);
    }
  }

  for (int d = 0; d < 2; ++d) {
    Direction& dr = dirs_[d];
    dr.pool.resize(dr.pool.size() + kPad, 0);
    std::vector<std::span<const std::uint8_t>> spans(keys[d].begin(), keys[d].end());
    dr.index.build(spans, dr.tags);
    const KeyIndex::View view = dr.index.view();
    for (int b = 0; b < 256; ++b) {
      const std::int32_t slot = view.rootSlot(static_cast<std::uint8_t>(b));
      dr.rows[b] = slot >= 0 ? view.denseRow(slot) : KeyIndex::kNoChildRow;
    }
  }
  // A control code's parameters follow its value: no cell stands for it.
  dirs_[0].blocks.build(dirs_[0].index.view(),
                        [&](std::int32_t tag) -> std::optional<std::span<const std::uint8_t>> {
                          std::uint32_t params = 0;
                          const std::span<const std::uint8_t> v = valueOf(dirs_[0], tag, params);
                          if (params > 0) return std::nullopt;
                          return v;
                        });
  return true;
}

std::span<const std::uint8_t> HexTable::valueOf(const Direction& dr, std::int32_t tag,
                                                std::uint32_t& params) const {
  const std::uint8_t* val = dr.pool.data() + static_cast<std::size_t>(tag >> 4) * 4;
  std::uint32_t head[2] = {static_cast<std::uint32_t>(tag & 15), 0};
  if (head[0] == 15) {
    std::memcpy(head, val, sizeof head);
    val += sizeof head;
  }
  params = head[1];
  return {val, head[0]};
}

bool HexTable::load(io::Disk& disk, const std::string& name, std::string& error) {
  std::optional<std::vector<std::uint8_t>> text = io::loadFile(disk, name);
  if (!text) {
    error = name + ":tbs table file error initialization\n";
    return false;
  }
  return parse(name, *text, error);
}

// At each position the index gives the longest key; its tag is the number
// of the value. A walk that ran into the end of the input with a longer key
// still possible, and a control code whose parameters are not all there,
// wait for more input unless this is the final piece.
//
// Bytes to text goes a block at a time through ShortKeys where it can, and
// walks byte by byte for a stretch where a block stopped, as the TBL
// converter does. On the walk most characters end at depth one or two: a
// byte that maps alone, or a lead byte whose node has a dense array and a
// leaf for the second byte; both slots are read and the right one chosen by
// a mask, as the choice follows the text and would be mispredicted.
//
// Before blocks the buffer has room for every remaining input byte, kGrowth
// and kPad; a value is checked for room.
std::int64_t HexTable::run(int direction, const std::uint8_t* in, std::int64_t n, bool final,
                           Out& out, std::int64_t& produced, bool& unmatched) const {
  unmatched = false;
  produced = 0;
  const Direction& dr = dirs_[direction == 0 ? 0 : 1];
  const KeyIndex::View idx = dr.index.view();
  const std::uint8_t* pool = dr.pool.data();
  const std::int32_t* rows = dr.rows.data();
  constexpr std::int64_t kGrowth = ShortKeys::kGrowth;
  if (!out.reserve(n + kPad + kGrowth, 0)) return -1;
  const std::uint8_t* ip = in;
  const std::uint8_t* const end = in + n;
  std::uint8_t* op = out.data.get();
  std::uint8_t* limit = op + out.cap;
  // Makes room for `more` bytes beyond the remaining input and kPad.
  auto grow = [&](std::int64_t more) {
    const std::int64_t w = op - out.data.get();
    if (!out.reserve(w + (end - ip) + more + kPad, w)) return false;
    op = out.data.get() + w;
    limit = out.data.get() + out.cap;
    return true;
  };
  const std::uint8_t* retry = direction == 0 ? in : end;  // where blocks are tried next
  std::int64_t stretch = ShortKeys::kBlock;
  while (ip < end) {
    if (ip >= retry) {
      if (end - ip <= ShortKeys::kBlock) {
        retry = end;
      } else {
        if ((limit - op) - kPad - (end - ip) < kGrowth && !grow(kGrowth)) return -1;
        const std::uint8_t* from = ip;
        std::uint8_t* to = op;
        std::int64_t passed = 0;
        ip = dr.blocks.convert<false>(ip, end, to, limit - kPad, passed);
        op = to;
        if ((limit - op) - kPad - (end - ip) < kGrowth) continue;
        stretch = ShortKeys::nextStretch(ip - from, stretch);
        retry = ip + stretch;
      }
    }
    std::int32_t len;
    std::int32_t tag;
    const std::int32_t slot = idx.rootSlot(*ip);
    const std::int32_t node = -(slot >= 0);  // all ones when slot is a node
    const std::int32_t second = end - ip > 1 ? idx.rowSlot(rows[*ip], ip[1]) : -1;
    const std::int32_t leaf = (second & node) | (slot & ~node);
    if (leaf < -1) {
      tag = -2 - leaf;
      len = 1 + (node & 1);
    } else {
      bool open = false;
      tag = idx.longest(ip, end - ip, len, open);
      if (open && !final) break;
      if (tag < 0) {
        unmatched = true;
        break;
      }
    }
    const std::uint8_t* val = pool + static_cast<std::size_t>(tag >> 4) * 4;
    std::int64_t vlen = tag & 15;
    std::int64_t params = 0;
    if (vlen == 15) {
      std::uint32_t head[2];
      std::memcpy(head, val, sizeof head);
      val += sizeof head;
      vlen = head[0];
      if (head[1] > 0) {
        params = std::min<std::int64_t>(head[1], (end - ip) - len);
        if (params < head[1] && !final) break;
      }
    }
    const std::int64_t need = vlen + params * 5;
    if (limit - op < need + kPad && !grow(need)) return -1;
    if (vlen <= kPad) {
      std::memcpy(op, val, kPad);
    } else {
      std::memcpy(op, val, static_cast<std::size_t>(vlen));
    }
    op += vlen;
    ip += len;
    for (std::int64_t k = 0; k < params; ++k, op += 5) byteToken(*ip++, op);
  }
  produced = op - out.data.get();
  return ip - in;
}

std::int64_t HexTable::convert(int direction, std::span<const std::uint8_t> input, bool final,
                               std::vector<std::uint8_t>& out, bool& unmatched) const {
  Out buf;
  std::int64_t produced = 0;
  const std::int64_t used = run(direction, input.data(), static_cast<std::int64_t>(input.size()),
                                final, buf, produced, unmatched);
  if (used < 0) return -1;
  out.insert(out.end(), buf.data.get(), buf.data.get() + produced);
  return used;
}

bool HexTable::toBytes(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out,
                       std::string& rest) const {
  std::vector<std::uint8_t> plain(text.size());
  bool held = false;
  plain.resize(static_cast<std::size_t>(
      dropLineEnds(text.data(), static_cast<std::int64_t>(text.size()), plain.data(), false, held)));
  bool unmatched = false;
  const std::int64_t used = convert(1, plain, true, out, unmatched);
  if (!unmatched) return used == static_cast<std::int64_t>(plain.size());
  const std::size_t shown = utf8Prefix(plain.data() + used, plain.size() - used, kShown);
  rest.assign(reinterpret_cast<const char*>(plain.data()) + used, shown);
  return false;
}

// Direction 1 drops the line ends of each read block before converting; a CR
// that ends a block waits for the next one, where an LF may make it a line
// end. What a block leaves unconverted moves to the front of the work area
// and goes first into the next conversion.
std::int64_t HexTable::streamRange(
    io::Disk& disk, const io::FileRef& inName, std::int64_t inOff, std::int64_t count,
    int direction, const std::function<bool(const std::uint8_t*, std::int64_t)>& sink,
    std::string& unmatched) const {
  unmatched.clear();
  if (count <= 0) return 0;
  io::Stream in(disk, inName, "rb");
  if (!in.isOpen() || !in.seek(inOff)) return 0;
  const bool text = direction != 0;
  const Direction& dr = dirs_[text ? 1 : 0];
  const std::int64_t area = std::min(count, io::kWorkArea);
  const std::int64_t carryRoom = dr.index.maxKeyLength() + (text ? 0 : maxParams_) + 1;
  std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[area + carryRoom + 1]);
  if (!work) return 0;
  Out out;
  std::int64_t carry = 0;
  std::int64_t remaining = count;
  bool heldCr = false;
  bool more = true;
  while (more) {
    const std::int64_t want = std::min(area, remaining);
    std::uint8_t* raw = work.get() + carry + 1;
    std::int64_t got = io::readItems(raw, 1, want, in);
    if (got <= 0) break;
    remaining -= got;
    more = remaining > 0 && got == want;
    if (text && inOff == 0 && remaining + got == count) dropByteOrderMark(inName.name, raw, got);
    std::int64_t avail = carry + got;
    if (text) {
      std::uint8_t* dst = work.get() + carry;
      if (heldCr) {
        if (raw[0] == '\n') {
          ++raw;
          --got;
        } else {
          *dst++ = '\r';
        }
      }
      avail = (dst - work.get()) + dropLineEnds(raw, got, dst, more, heldCr);
    } else {
      std::memmove(work.get() + carry, raw, static_cast<std::size_t>(got));
    }
    std::int64_t produced = 0;
    bool stuck = false;
    const std::int64_t used = run(direction, work.get(), avail, !more, out, produced, stuck);
    if (used < 0) return 0;
    if (produced > 0 && !sink(out.data.get(), produced)) return 0;
    if (stuck) {
      unmatched.assign(reinterpret_cast<const char*>(work.get()) + used,
                       utf8Prefix(work.get() + used, static_cast<std::size_t>(avail - used),
                                  kShown));
      return 0;
    }
    carry = avail - used;
    if (carry > 0) std::memmove(work.get(), work.get() + used, static_cast<std::size_t>(carry));
  }
  // Input that ended early: what was taken, less what still waited.
  if (remaining > 0) return std::max<std::int64_t>(0, count - remaining - carry);
  return count;
}

void HexTable::dropByteOrderMark(const std::string& name, std::uint8_t*& raw,
                                 std::int64_t& got) const {
  if (got < 3 || std::memcmp(raw, "\xEF\xBB\xBF", 3) != 0) return;
  raw += 3;
  got -= 3;
  if (std::find(bomDropped_.begin(), bomDropped_.end(), name) != bomDropped_.end()) return;
  bomDropped_.push_back(name);
  io::err("%s: byte order mark dropped\n", name.c_str());
}

// The export ends with an end token when the element's bytes end with the
// token's bytes and the converted text, line ends dropped, with its text (a
// longer key may have taken the bytes). The tail of the bytes is looked at
// first: most elements end with no token at all.
std::string HexTable::exportEndToken(io::Disk& disk, const std::string& name, std::int64_t off,
                                     std::int64_t count) const {
  if (count <= 0) return {};
  std::size_t longest = 0;
  for (const EndToken& t : endTokens_) longest = std::max(longest, t.bytes.size());
  const auto tailLen = static_cast<std::int64_t>(std::min<std::size_t>(longest, count));
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailLen));
  if (tailLen == 0 || io::readAt(disk, name, tail.data(), off + count - tailLen, tailLen) != tailLen) {
    return {};
  }
  const auto endsWith = [](std::span<const std::uint8_t> all, std::span<const std::uint8_t> end) {
    return !end.empty() && end.size() <= all.size() &&
           std::equal(end.begin(), end.end(), all.end() - static_cast<std::ptrdiff_t>(end.size()));
  };
  std::size_t textLen = 0;
  for (const EndToken& t : endTokens_) {
    if (endsWith(tail, t.bytes)) textLen = std::max(textLen, t.text.size());
  }
  if (textLen == 0) return {};

  // Only the end of the text is kept: enough for the token with its line
  // breaks, as export writes them (CR LF each).
  const std::size_t keep = 4 * textLen + 64;
  std::vector<std::uint8_t> text;
  std::string unmatched;
  auto sink = [&](const std::uint8_t* p, std::int64_t n) {
    text.insert(text.end(), p, p + n);
    if (text.size() > 2 * keep) text.erase(text.begin(), text.end() - static_cast<std::ptrdiff_t>(keep));
    return true;
  };
  if (streamRange(disk, name, off, count, 0, sink, unmatched) != count) return {};
  bool held = false;
  text.resize(static_cast<std::size_t>(
      dropLineEnds(text.data(), static_cast<std::int64_t>(text.size()), text.data(), false, held)));
  const EndToken* found = nullptr;
  for (const EndToken& t : endTokens_) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(t.text.data());
    if (endsWith(tail, t.bytes) && endsWith(text, {p, t.text.size()}) &&
        (found == nullptr || t.text.size() > found->text.size())) {
      found = &t;
    }
  }
  return found != nullptr ? found->text : std::string();
}

bool HexTable::hasEndTokens() const {
  return std::any_of(endTokens_.begin(), endTokens_.end(),
                     [](const EndToken& t) { return !t.bytes.empty(); });
}

bool HexTable::endsWithEndToken(io::Disk& disk, const std::string& name, std::int64_t off,
                                std::int64_t count) const {
  if (!hasEndTokens() || count <= 0) return false;
  std::size_t longest = 0;
  for (const EndToken& t : endTokens_) longest = std::max(longest, t.text.size());
  // The tail that is read grows until, line ends dropped, it holds the
  // longest token text or the whole text.
  for (std::int64_t want = static_cast<std::int64_t>(2 * longest + 64);; want *= 4) {
    const std::int64_t len = std::min(want, count);
    std::vector<std::uint8_t> text(static_cast<std::size_t>(len));
    if (io::readAt(disk, name, text.data(), off + count - len, len) != len) return false;
    bool held = false;
    text.resize(static_cast<std::size_t>(dropLineEnds(text.data(), len, text.data(), false, held)));
    if (text.size() >= longest || len == count) {
      return std::any_of(endTokens_.begin(), endTokens_.end(), [&](const EndToken& t) {
        return t.text.size() <= text.size() &&
               std::equal(t.text.begin(), t.text.end(),
                          text.end() - static_cast<std::ptrdiff_t>(t.text.size()),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
      });
    }
  }
}

bool HexTable::prepare(io::Disk& disk, const io::FileRef& inName, std::int64_t inOff,
                       std::int64_t count, int direction, std::string& unmatched) {
  std::vector<std::uint8_t> bytes;
  const bool keep = preparedBytes_ < kPreparedBudget;
  // Text turns into fewer bytes than it has, as a rule: one allocation.
  if (keep) bytes.reserve(static_cast<std::size_t>(std::min(count, kPreparedBudget)));
  auto sink = [&](const std::uint8_t* p, std::int64_t n) {
    if (keep) bytes.insert(bytes.end(), p, p + n);
    return true;
  };
  if (streamRange(disk, inName, inOff, count, direction, sink, unmatched) != count) return false;
  if (keep && preparedBytes_ + static_cast<std::int64_t>(bytes.size()) <= kPreparedBudget) {
    preparedBytes_ += static_cast<std::int64_t>(bytes.size());
    prepared_[{inName.name, inOff, count, direction == 0 ? 0 : 1}] = std::move(bytes);
  }
  return true;
}

std::optional<std::int64_t> HexTable::preparedLength(const std::string& name, std::int64_t inOff,
                                                     std::int64_t count, int direction) const {
  const auto found =
      prepared_.find(std::forward_as_tuple(name, inOff, count, direction == 0 ? 0 : 1));
  if (found == prepared_.end()) return std::nullopt;
  return std::ssize(found->second);
}

std::int64_t HexTable::convertRange(io::Disk& disk, const io::FileRef& inName,
                                    const io::FileRef& outName, std::int64_t inOff,
                                    std::int64_t outOff, std::int64_t count, const char* mode,
                                    int direction, std::int64_t& written) {
  written = 0;
  io::Stream out(disk, outName, mode);
  if (!out.isOpen()) return 0;
  if (!out.seek(outOff) || count <= 0) {
    out.close();
    return 0;
  }
  auto sink = [&](const std::uint8_t* p, std::int64_t n) {
    const std::int64_t put = io::writeItems(p, 1, n, out);
    if (put > 0) written += put;
    return put == n;
  };
  std::int64_t taken = 0;
  const auto found =
      prepared_.empty()
          ? prepared_.end()
          : prepared_.find(std::forward_as_tuple(inName.name, inOff, count, direction == 0 ? 0 : 1));
  if (found != prepared_.end()) {
    const std::vector<std::uint8_t>& bytes = found->second;
    taken = bytes.empty() || sink(bytes.data(), static_cast<std::int64_t>(bytes.size())) ? count : 0;
    preparedBytes_ -= static_cast<std::int64_t>(bytes.size());
    prepared_.erase(found);
  } else {
    std::string unmatched;
    taken = streamRange(disk, inName, inOff, count, direction, sink, unmatched);
  }
  if (!out.close()) return 0;
  return taken;
}

}  // namespace dataport::table
