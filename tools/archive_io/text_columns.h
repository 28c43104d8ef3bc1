// Listing lines put together field by field, each field in its columns as
// the C library's formatted printing would place it ("%8u", "%-8s", "%02u",
// "%3d", "%04X"), without going through a format string: a listing of a
// thousand members is a thousand lines of eight fields each, and parsing
// formats was most of what the listing cost.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace archive_io {

// `value` in decimal, right-aligned in `width` columns, `fill` before it
// (' ' as "%8u" does, '0' as "%02u" does); a longer number takes more.
inline void put_number(std::string* out, uint64_t value, size_t width, char fill = ' ') {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (width > n) out->append(width - n, fill);
  while (n > 0) out->push_back(digits[--n]);
}

// A signed value right-aligned in `width` columns with blanks, its minus
// sign, if any, right before its digits ("%3d").
inline void put_signed(std::string* out, long long value, size_t width) {
  const bool negative = value < 0;
  // The magnitude, taken without overflow for the most negative value.
  uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  size_t n = 0;
  for (uint64_t v = magnitude; v != 0 || n == 0; v /= 10) ++n;
  const size_t used = n + (negative ? 1 : 0);
  if (width > used) out->append(width - used, ' ');
  if (negative) out->push_back('-');
  put_number(out, magnitude, 0);
}

// `text` left-aligned in `width` columns, blanks after it ("%-8s"); a
// longer text takes more.
inline void put_text(std::string* out, const char* text, size_t width) {
  const size_t n = std::strlen(text);
  out->append(text, n);
  if (width > n) out->append(width - n, ' ');
}

// `value` in `digits` hexadecimal digits, leading zeros kept ("%04X" with
// `upper`, "%08x" without); the digits asked for must hold the value.
inline void put_hex(std::string* out, uint32_t value, int digits, bool upper) {
  const char* const symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(symbols[(value >> shift) & 0xF]);
  }
}

}  // namespace archive_io
