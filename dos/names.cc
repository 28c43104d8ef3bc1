/*
 * Checks DOS 8.3 names, cuts longer ones to that form and compares names with wildcard patterns.
 * Checking and cutting share one character test, so they agree on what a name may hold. Matching
 * does not use it: pattern and name are spread into blank-padded fields and compared place by
 * place, whether or not they are valid. No state is kept between calls.
 */
#include "dos/names.h"

#include <cstring>

namespace dos {

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void upper_copy(const char* name, char* out, size_t cap) {
  if (cap == 0) return;
  size_t i = 0;
  for (; name[i] != '\0' && i + 1 < cap; ++i) out[i] = upper_char(name[i]);
  out[i] = '\0';
}

static bool is_name_char(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its list, so a zero byte has to be ruled out
  // separately.
  return std::strchr("$%'-_@~`!(){}^#&", c) != nullptr && c != '\0';
}

bool is_valid_name_n(const char* name, size_t len) {
  size_t base = 0, ext = 0;
  bool dot = false;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    if (!is_name_char(c)) return false;
    if (dot)
      ++ext;
    else
      ++base;
  }
  if (base < 1 || base > 8 || ext > 3) return false;
  // A closing point is refused here ("ABC."), though cut_component accepts and drops it.
  return !dot || ext >= 1;
}

bool is_valid_name(const char* name) {
  return is_valid_name_n(name, std::strlen(name));
}

// cut_name, and with `wildcards` "*" and "?" are kept as characters too.
static bool cut_component(const char* name, size_t len, bool wildcards, char* out) {
  const char* dot = static_cast<const char*>(std::memchr(name, '.', len));
  size_t base = dot != nullptr ? static_cast<size_t>(dot - name) : len;
  size_t ext_at = dot != nullptr ? base + 1 : len;
  if (base == 0) return false;
  // The whole component is checked before anything is cut. Only the first point, at index base, is
  // exempt; a second one fails is_name_char, so "a.b.c" is refused.
  for (size_t i = 0; i < len; ++i)
    if (i != base && !is_name_char(static_cast<unsigned char>(name[i])) &&
        !(wildcards && (name[i] == '*' || name[i] == '?')))
      return false;
  size_t n = 0;
  for (size_t i = 0; i < base && i < 8; ++i) out[n++] = upper_char(name[i]);
  // For "abc." ext_at equals len (4), so no point is written. The longest result is 8 + 1 + 3
  // characters and the terminator, the 13 bytes out must have.
  if (ext_at < len) {
    out[n++] = '.';
    for (size_t i = ext_at; i < len && i < ext_at + 3; ++i) out[n++] = upper_char(name[i]);
  }
  out[n] = '\0';
  return true;
}

bool cut_name(const char* name, size_t len, char* out) {
  return cut_component(name, len, false, out);
}

bool cut_pattern(const char* pattern, size_t len, char* out) {
  return cut_component(pattern, len, true, out);
}

bool has_wildcards(const char* text) {
  return std::strpbrk(text, "*?") != nullptr;
}

// Fills an 8.3 field from `src` (len characters): "*" turns the rest of the
// field into "?", the remainder is blank padding.
static void fill_field(const char* src, size_t len, char* field, size_t width) {
  size_t j = 0;
  for (size_t i = 0; i < len && j < width; ++i) {
    if (src[i] == '*') {
      while (j < width) field[j++] = '?';
      break;
    }
    field[j++] = upper_char(src[i]);
  }
  while (j < width) field[j++] = ' ';
}

static void split_fields(const char* text, char* base, char* ext) {
  const char* dot = std::strrchr(text, '.');
  size_t len = std::strlen(text);
  if (dot == nullptr) {
    fill_field(text, len, base, 8);
    // Without a point the extension is three blanks, which is why "*" alone does not match
    // "A.TXT".
    fill_field("", 0, ext, 3);
  } else {
    fill_field(text, static_cast<size_t>(dot - text), base, 8);
    fill_field(dot + 1, len - static_cast<size_t>(dot - text) - 1, ext, 3);
  }
}

bool wildcard_match(const char* pattern, const char* name) {
  char pb[8], pe[3];
  split_fields(pattern, pb, pe);
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    for (char c : pb)
      if (c != '?') return false;
    for (char c : pe)
      if (c != '?') return false;
    return true;
  }
  char nb[8], ne[3];
  split_fields(name, nb, ne);
  // The fields have no terminator, so they are compared by fixed width.
  for (int i = 0; i < 8; ++i)
    if (pb[i] != '?' && pb[i] != nb[i]) return false;
  for (int i = 0; i < 3; ++i)
    if (pe[i] != '?' && pe[i] != ne[i]) return false;
  return true;
}

}  // namespace dos
