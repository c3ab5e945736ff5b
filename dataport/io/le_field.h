#pragma once
// Integer fields of 1 to 8 bytes, as header records hold them: little-endian
// by default, big-endian with "-be"; positions and sizes counted in bytes by
// default, or in units of N bytes ("-pu", "-su"). The Job holds one
// FieldFormat, chosen once per run; every header reader and writer goes
// through it.

#include <cstdint>
#include <optional>

namespace dataport::io {

/// Reads a field of `width` bytes (REQUIRES: 0 <= width <= 8) into the low
/// bytes of a zeroed 64-bit value (zero-extended).
inline std::uint64_t decodeLE(const std::uint8_t* src, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | src[i];
  return v;
}

/// Writes the low `width` bytes of v (REQUIRES: 0 <= width <= 8), least
/// significant first.
inline void encodeLE(std::uint8_t* dst, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) {
    dst[i] = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

/// As decodeLE, most significant byte first.
inline std::uint64_t decodeBE(const std::uint8_t* src, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | src[i];
  return v;
}

/// As encodeLE, most significant byte first.
inline void encodeBE(std::uint8_t* dst, std::uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    dst[i] = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

/// The byte order and the units of a run's header fields.
struct FieldFormat {
  bool bigEndian = false;       ///< "-be"
  std::int64_t posUnit = 1;     ///< "-pu": bytes per stored position unit (>= 1)
  std::int64_t sizeUnit = 1;    ///< "-su": bytes per stored size unit (>= 1)

  /// A whole field of `width` bytes (REQUIRES: 0 <= width <= 8).
  std::uint64_t decode(const std::uint8_t* src, int width) const {
    return bigEndian ? decodeBE(src, width) : decodeLE(src, width);
  }
  /// Writes the low `width` bytes of v (REQUIRES: 0 <= width <= 8).
  void encode(std::uint8_t* dst, std::uint64_t v, int width) const {
    if (bigEndian) {
      encodeBE(dst, v, width);
    } else {
      encodeLE(dst, v, width);
    }
  }

  /// A stored position in bytes: the field times posUnit (wrapping).
  std::int64_t decodePosition(const std::uint8_t* src, int width) const {
    return static_cast<std::int64_t>(decode(src, width) * static_cast<std::uint64_t>(posUnit));
  }
  /// A stored size in bytes: the field times sizeUnit (wrapping).
  std::int64_t decodeSize(const std::uint8_t* src, int width) const {
    return static_cast<std::int64_t>(decode(src, width) * static_cast<std::uint64_t>(sizeUnit));
  }

  // Writing is the reverse of reading: a position field holds
  // (pos - pbase) / posUnit, a size field (size - shift) / sizeUnit, both
  // rounded up to whole units. A size below the shift is no length any field
  // can hold. A position below pbase is stored as the reader adds: modulo
  // 2^64, which only an 8-byte field without units gives back.

  /// The value a position field stores for the file position `pos`;
  /// nullopt when pos lies below pbase and positions count in units.
  std::optional<std::uint64_t> storedPosition(std::int64_t pos, std::int64_t pbase) const {
    if (pos < pbase && posUnit > 1) return std::nullopt;
    return inWholeUnits(static_cast<std::uint64_t>(pos) - static_cast<std::uint64_t>(pbase),
                        posUnit);
  }
  /// The value a size field stores for an element of `size` bytes; nullopt
  /// when size - shift is negative.
  std::optional<std::uint64_t> storedSize(std::int64_t size, std::int64_t shift) const {
    if (size < shift) return std::nullopt;
    return inWholeUnits(static_cast<std::uint64_t>(size) - static_cast<std::uint64_t>(shift),
                        sizeUnit);
  }
  /// The first position at or after `pos` that a position field names
  /// exactly (pbase plus whole units); pos itself when it lies below pbase.
  std::int64_t alignPosition(std::int64_t pos, std::int64_t pbase) const {
    return pos < pbase ? pos : wrappingAdd(pos, shortOfUnit(pos, pbase, posUnit));
  }
  /// The length to pad an element of `size` bytes to, so that its size
  /// field names it exactly (size - shift whole units); size itself when
  /// size - shift is negative.
  std::int64_t padSize(std::int64_t size, std::int64_t shift) const {
    return size < shift ? size : wrappingAdd(size, shortOfUnit(size, shift, sizeUnit));
  }

  /// Whether a field of `width` bytes (0 to 8) holds v.
  static bool fits(std::uint64_t v, int width) { return width >= 8 || v >> (8 * width) == 0; }

 private:
  static std::uint64_t inWholeUnits(std::uint64_t bytes, std::int64_t unit) {
    const auto u = static_cast<std::uint64_t>(unit);
    return u <= 1 ? bytes : bytes / u + (bytes % u != 0 ? 1 : 0);
  }
  /// The bytes missing from value - base (value >= base) to a whole unit.
  static std::int64_t shortOfUnit(std::int64_t value, std::int64_t base, std::int64_t unit) {
    if (unit <= 1) return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(base);
    const auto u = static_cast<std::uint64_t>(unit);
    return static_cast<std::int64_t>((u - d % u) % u);
  }
  static std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
  }
};

}  // namespace dataport::io
