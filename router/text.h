// The router's text: at most 255 characters in fixed storage, never on the
// heap. Joining keeps the first 255 characters of the result; taking
// characters from a column past the end gives an empty text; comparisons
// are exact (letter case and blanks count).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kTextMax = 255;

struct Text {
  uint8_t len = 0;
  char s[kTextMax + 1] = {};  // always terminated at s[len]
};

Text make_text(const char* s);
Text make_text(const char* s, size_t n);
// A decimal number, with "-" for a negative one.
Text number_text(long long value);

// Appends, keeping the first 255 characters.
void text_append(Text& t, const char* s, size_t n);
void text_append(Text& t, const char* s);
void text_append(Text& t, const Text& more);
void text_append(Text& t, char c);

Text operator+(const Text& a, const Text& b);
Text operator+(const Text& a, const char* b);
Text operator+(const char* a, const Text& b);

// Characters from the 1-based column `col`, at most `count` of them.
Text copy_text(const Text& t, size_t col, size_t count);
// Characters from the 1-based column `col` to the end.
Text text_rest(const Text& t, size_t col);

// The 1-based column where `needle` first occurs in `hay`, 0 when it does
// not. An empty `hay` gives 0; an empty `needle` in a non-empty `hay` gives 1.
int text_position(const Text& needle, const Text& hay);

bool text_equals(const Text& t, const char* s);
bool text_equals(const Text& a, const Text& b);
bool text_starts_with(const Text& t, const char* prefix);
