#include "dataport/exchange/po_file.h"

#include <algorithm>
#include <cstdio>

#include "dataport/digit_value.h"
#include "dataport/exchange/line_error.h"
#include "dataport/failure.h"

namespace dataport::exchange {
namespace {

/// Takes the next line off TEXT and returns it, a CR before its LF dropped.
std::string_view takeLine(std::string_view& text) {
  const std::size_t lf = text.find('\n');
  std::string_view line = text.substr(0, lf);
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

/// The text as one PO string literal, quotes included.
std::string quoted(std::string_view s) {
  std::string q = "\"";
  for (const char c : s) {
    switch (c) {
      case '\\': q += "\\\\"; break;
      case '"': q += "\\\""; break;
      case '\n': q += "\\n"; break;
      case '\t': q += "\\t"; break;
      case '\r': q += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char oct[5];
          std::snprintf(oct, sizeof oct, "\\%03o", static_cast<unsigned char>(c));
          q += oct;
        } else {
          q += c;
        }
    }
  }
  return q + "\"";
}

/// `keyword` and its string; a text with a line break inside is written as
/// gettext writes it: an empty first string, then one string per line.
std::string field(std::string_view keyword, std::string_view text) {
  const std::size_t lf = text.find('\n');
  std::string f(keyword);
  if (lf == std::string_view::npos || lf + 1 == text.size()) return f + " " + quoted(text) + "\n";
  f += " \"\"\n";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t n = end == std::string_view::npos ? text.size() : end + 1;
    f += quoted(text.substr(0, n)) + "\n";
    text.remove_prefix(n);
  }
  return f;
}

/// Parses the string literals that make up `s` (blanks around them
/// allowed, nothing else) and appends their value. False when they do not
/// parse.
bool appendString(std::string_view s, std::string& out) {
  std::size_t i = s.find_first_not_of(" \t");
  if (i == std::string_view::npos || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      // The end, or another string on the same line.
      const std::size_t next = s.find_first_not_of(" \t", i + 1);
      if (next == std::string_view::npos) return true;
      if (s[next] != '"') return false;
      i = next;
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == s.size()) return false;
    c = s[i];
    switch (c) {
      case 'n': out += '\n'; continue;
      case 't': out += '\t'; continue;
      case 'r': out += '\r'; continue;
      case 'a': out += '\a'; continue;
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      case 'v': out += '\v'; continue;
      case '\\': case '"': case '\'': case '?': out += c; continue;
      default: break;
    }
    // Octal: up to three digits; \x: every hex digit that follows. As the
    // gettext tools read them, a value beyond a byte keeps its low byte
    // ("\x141" is "A", "\777" is 0xFF).
    const bool hex = c == 'x';
    const int base = hex ? 16 : 8;
    std::size_t k = hex ? i + 1 : i;
    unsigned value = 0;
    int digits = 0;
    while (k < s.size() && (hex || digits < 3) && digitValue(s[k], base) >= 0) {
      value = (value * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(s[k], base))) & 0xFF;
      ++k;
      ++digits;
    }
    if (digits == 0) return false;
    out += static_cast<char>(value);
    i = k - 1;
  }
  return false;  // no closing quote
}

/// Each line of `text` behind `prefix` (an empty line gets the prefix
/// without its trailing blank).
std::string prefixed(std::string_view prefix, std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    out += line.empty() ? prefix.substr(0, prefix.find_last_not_of(' ') + 1) : prefix;
    out += line;
    out += '\n';
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

/// The translator's comment as "# " lines. A CR is a line break too: other
/// tools would read it so, and the rest of its line as no comment.
std::string commentLines(std::string_view comment) {
  std::string text;
  for (std::size_t i = 0; i < comment.size(); ++i) {
    if (comment[i] != '\r') text += comment[i];
    else if (i + 1 == comment.size() || comment[i + 1] != '\n') text += '\n';
  }
  return prefixed("# ", text);
}

/// Whether `line` begins with `word` followed by a blank or a quote.
bool startsWord(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word && line.size() > word.size() &&
         (line[word.size()] == ' ' || line[word.size()] == '\t' || line[word.size()] == '"');
}

/// The entry being read and what of it has been seen.
struct Pending {
  Entry e;
  std::string ctxt;
  bool started = false;  // a comment or keyword of it was seen
  bool hasComment = false;  // a translator comment line was seen
  bool hasCtxt = false, hasId = false, hasStr = false;
  std::string* last = nullptr;  // the string a quoted line continues
  std::string* lastPrevious = nullptr;  // the same for "#|" lines
  std::string ignored;  // a "#|" string other than the msgid
  bool keywords() const { return hasCtxt || hasId || hasStr; }
};

class PoReader {
 public:
  explicit PoReader(const std::string& name) : name_(name) {}

  std::vector<Entry> read(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::int64_t number = 0;
    while (!text.empty()) {
      std::string_view line = takeLine(text);
      const std::size_t lead = line.find_first_not_of(" \t");
      line.remove_prefix(lead == std::string_view::npos ? line.size() : lead);
      take(line, ++number);
    }
    finish();
    return std::move(entries_);
  }

 private:
  void take(std::string_view line, std::int64_t number) {
    if (line.empty()) {
      finish();
    } else if (line.substr(0, 2) == "#~") {
      // An obsolete entry: it and the comments in front of it are ignored.
      finish();
      p_ = Pending{};
    } else if (line[0] == '#') {
      if (p_.keywords()) finish();
      begin(number);
      if (line.substr(0, 2) == "#,") p_.e.fuzzy = p_.e.fuzzy || hasFuzzyFlag(line.substr(2));
      if (line.substr(0, 2) == "#|") previous(line.substr(2));
      if (line.size() == 1 || line[1] == ' ' || line[1] == '\t') comment(line.substr(std::min<std::size_t>(line.size(), 2)));
    } else if (startsWord(line, "msgctxt")) {
      if (p_.keywords()) finish();
      begin(number);
      p_.hasCtxt = true;
      string(line.substr(7), p_.ctxt, number);
    } else if (startsWord(line, "msgid_plural") ||
               line.substr(0, 7) == "msgstr[") {
      throw lineError(name_, p_.started ? p_.e.line : number, "plural entries are not supported");
    } else if (startsWord(line, "msgid")) {
      if (p_.hasId) finish();
      begin(number);
      p_.hasId = true;
      string(line.substr(5), p_.e.source, number);
    } else if (startsWord(line, "msgstr") && p_.hasId && !p_.hasStr) {
      p_.hasStr = true;
      string(line.substr(6), p_.e.target, number);
    } else if (line[0] == '"' && p_.last != nullptr) {
      string(line, *p_.last, number);
    } else {
      throw lineError(name_, number, "cannot read this line");
    }
  }

  void begin(std::int64_t number) {
    if (p_.started) return;
    p_.started = true;
    p_.e.line = number;
  }

  void string(std::string_view rest, std::string& into, std::int64_t number) {
    if (!appendString(rest, into)) throw lineError(name_, number, "cannot read this line");
    p_.last = &into;
  }

  // A translator comment ("# TEXT", "#"): one more line of the comment.
  void comment(std::string_view text) {
    if (p_.hasComment) p_.e.comment += '\n';
    p_.hasComment = true;
    p_.e.comment += text;
  }

  // "#| msgid" (with its "#|" continuation lines) is the previous source;
  // the other "#|" strings, and one that does not parse, are let go.
  void previous(std::string_view rest) {
    const std::size_t lead = rest.find_first_not_of(" \t");
    rest.remove_prefix(lead == std::string_view::npos ? rest.size() : lead);
    std::string* into = nullptr;
    if (startsWord(rest, "msgid")) {
      into = &p_.e.previous;
      into->clear();
      rest.remove_prefix(5);
    } else if (startsWord(rest, "msgctxt") || startsWord(rest, "msgid_plural")) {
      into = &p_.ignored;
      rest.remove_prefix(rest.find_first_of(" \t\""));
    } else if (!rest.empty() && rest[0] == '"') {
      into = p_.lastPrevious;
    }
    p_.lastPrevious = into;
    if (into != nullptr && !appendString(rest, *into)) {
      into->clear();
      p_.lastPrevious = nullptr;
    }
  }

  static bool hasFuzzyFlag(std::string_view flags) {
    while (!flags.empty()) {
      const std::size_t comma = flags.find(',');
      std::string_view flag = flags.substr(0, comma);
      flags.remove_prefix(comma == std::string_view::npos ? flags.size() : comma + 1);
      const std::size_t a = flag.find_first_not_of(" \t");
      const std::size_t b = flag.find_last_not_of(" \t");
      if (a != std::string_view::npos && flag.substr(a, b - a + 1) == "fuzzy") return true;
    }
    return false;
  }

  // An entry ends at a blank line, at the next entry's first line and at
  // the end of the file. Comments without an entry are dropped.
  void finish() {
    Pending p = std::move(p_);
    p_ = Pending{};
    if (!p.keywords()) return;
    if (!p.hasId || !p.hasStr) throw lineError(name_, p.e.line, "cannot read this line");
    if (!p.hasCtxt && p.e.source.empty()) return;  // the header entry
    if (!p.hasCtxt) throw lineError(name_, p.e.line, "this entry has no msgctxt with its element id");
    p.e.id = parseId(p.ctxt);
    if (p.e.id < 0) {
      throw lineError(name_, p.e.line,
                      "the msgctxt " + quoted(p.ctxt) + " is no element id (a decimal number up to 2147483647)");
    }
    entries_.push_back(std::move(p.e));
  }

  const std::string& name_;
  Pending p_;
  std::vector<Entry> entries_;
};

}  // namespace

std::string poHead(std::string_view project) {
  std::string h = "msgid \"\"\nmsgstr \"\"\n";
  h += quoted("Project-Id-Version: " + std::string(project) + "\n") + "\n";
  for (const char* f : {"PO-Revision-Date: \n", "Last-Translator: \n", "Language-Team: \n",
                        "Language: \n", "MIME-Version: 1.0\n",
                        "Content-Type: text/plain; charset=UTF-8\n",
                        "Content-Transfer-Encoding: 8bit\n"}) {
    h += quoted(f) + "\n";
  }
  return h + "\n";
}

std::string poEntry(const Entry& e) {
  std::string s = commentLines(e.comment);
  if (e.bytes >= 0) s += "#. " + std::to_string(e.bytes) + " bytes\n";
  if (!e.place.empty()) s += "#: " + e.place + "\n";
  if (e.fuzzy) s += "#, fuzzy\n";
  if (!e.previous.empty()) s += prefixed("#| ", field("msgid", e.previous));
  s += "msgctxt " + quoted(std::to_string(e.id)) + "\n";
  s += field("msgid", e.source);
  s += field("msgstr", e.target);
  return s + "\n";
}

std::string poObsolete(const Entry& e) {
  std::string s = commentLines(e.comment);
  if (e.fuzzy) s += "#, fuzzy\n";
  s += prefixed("#~ ", "msgctxt " + quoted(std::to_string(e.id)) + "\n" + field("msgid", e.source) +
                           field("msgstr", e.target));
  return s + "\n";
}

std::string poQuoted(std::string_view text) { return quoted(text); }

bool looksLikePo(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return false;
  text.remove_prefix(at);
  return text[0] == '#' || startsWord(text, "msgctxt") || startsWord(text, "msgid");
}

std::vector<Entry> readPo(const std::string& name, std::string_view text) {
  return PoReader(name).read(text);
}

// Blocks of lines between blank lines; a block with a "#~" line is an
// obsolete entry. Its "#~" lines with the mark taken off ("#~|" becomes the
// "#|" it was), together with its comment lines, read as a live entry would;
// the lines of a live entry in the same block are no part of it.
Obsolete readPoObsolete(const std::string& name, std::string_view text) {
  Obsolete found;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string raw, inner;
  bool obsolete = false;
  const auto endBlock = [&] {
    if (obsolete) {
      try {
        std::vector<Entry> e = readPo(name, inner);
        if (e.size() != 1) throw Failure("");
        found.entries.push_back(std::move(e[0]));
      } catch (const Failure&) {
        found.unread.push_back(raw + "\n");
      }
    }
    raw.clear();
    inner.clear();
    obsolete = false;
  };
  while (!text.empty()) {
    std::string_view line = takeLine(text);
    const std::size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos) {
      endBlock();
      continue;
    }
    const std::string_view written = line;
    line.remove_prefix(lead);
    if (line[0] != '#') continue;  // a live entry's line
    raw.append(written).append("\n");
    if (line.substr(0, 2) == "#~") {
      obsolete = true;
      line.remove_prefix(2);
      if (!line.empty() && line[0] == '|') inner += '#';
    }
    inner.append(line).append("\n");
  }
  endBlock();
  return found;
}

}  // namespace dataport::exchange
