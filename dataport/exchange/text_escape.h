#pragma once
// An element's text as a translation file holds it: valid UTF-8 in which
// every byte that a text tool could not keep stands as <$XX>, and back.
//
// Written as <$XX> (two upper-case hex digits): a byte that is not part of
// valid UTF-8, every control character but TAB and LF (DEL and the C1
// controls included), and a "<" that would otherwise begin such a sequence
// ("<$3C>"). Everything else stays as it is, so the text reads as the text.
//
// A hex-key table's text ("-tx") already writes bytes without an entry as
// <$XX>: those stay as they are and are never decoded here, a "<" is never
// escaped, and its line breaks (CR LF) are written as one LF, which the
// table drops again on the way back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dataport::exchange {

/// The file's text of an element's bytes; `hexText` for the text of a
/// hex-key table.
std::string escapeText(std::span<const std::uint8_t> bytes, bool hexText);

/// The bytes of a file's text: each <$XX> (either case) becomes byte XX,
/// the rest stays; with `hexText` the text is taken as it is.
std::vector<std::uint8_t> unescapeText(std::string_view text, bool hexText);

}  // namespace dataport::exchange
