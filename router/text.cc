/*
 * Builds, joins, cuts and searches fixed-size texts. Joining and building both end in the one
 * text_append that takes a length, so the 255-character cut, the length byte and the terminator
 * are kept in a single place. Comparisons go by stored lengths and raw bytes.
 */
#include "router/text.h"

#include <cstdio>
#include <cstring>

Text make_text(const char* s, size_t n) {
  Text t;
  text_append(t, s, n);
  return t;
}

Text make_text(const char* s) {
  return make_text(s, std::strlen(s));
}

Text number_text(long long value) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%lld", value);
  return make_text(buf, static_cast<size_t>(n));
}

void text_append(Text& t, const char* s, size_t n) {
  // The length never passes 255, so this cannot wrap: with 250 characters held, room is 5 and a
  // 9-character piece loses its last 4.
  size_t room = kTextMax - t.len;
  if (n > room) n = room;
  std::memcpy(t.s + t.len, s, n);
  t.len = static_cast<uint8_t>(t.len + n);
  t.s[t.len] = '\0';
}

void text_append(Text& t, const char* s) {
  text_append(t, s, std::strlen(s));
}
void text_append(Text& t, const Text& more) {
  text_append(t, more.s, more.len);
}
void text_append(Text& t, char c) {
  text_append(t, &c, 1);
}

Text operator+(const Text& a, const Text& b) {
  Text t = a;
  text_append(t, b);
  return t;
}

Text operator+(const Text& a, const char* b) {
  Text t = a;
  text_append(t, b);
  return t;
}

Text operator+(const char* a, const Text& b) {
  Text t = make_text(a);
  text_append(t, b);
  return t;
}

Text copy_text(const Text& t, size_t col, size_t count) {
  if (col < 1 || col > t.len) return Text{};
  // In a text of 10, column 8 leaves 3 characters, so a count of 5 gives 3. Column 0 has to be
  // refused first, or the copy would begin before the text.
  size_t avail = t.len - (col - 1);
  return make_text(t.s + col - 1, count < avail ? count : avail);
}

Text text_rest(const Text& t, size_t col) {
  return copy_text(t, col, kTextMax);
}

int text_position(const Text& needle, const Text& hay) {
  if (hay.len == 0) return 0;
  if (needle.len == 0) return 1;
  // The sum keeps a needle longer than the hay from wrapping the bound: the loop ends at once.
  for (size_t i = 0; i + needle.len <= hay.len; ++i)
    if (std::memcmp(hay.s + i, needle.s, needle.len) == 0) return static_cast<int>(i + 1);
  return 0;
}

bool text_equals(const Text& t, const char* s) {
  size_t n = std::strlen(s);
  return n == t.len && std::memcmp(t.s, s, n) == 0;
}

bool text_equals(const Text& a, const Text& b) {
  return a.len == b.len && std::memcmp(a.s, b.s, a.len) == 0;
}

bool text_starts_with(const Text& t, const char* prefix) {
  size_t n = std::strlen(prefix);
  return n <= t.len && std::memcmp(t.s, prefix, n) == 0;
}
