// Listing fields put in their columns without format strings: each must be
// placed exactly as the C library's formatted printing places it, for the
// values at the edges of every width (the listings are compared byte for
// byte with what readers expect).
#include "tools/archive_io/text_columns.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

TEST(TextColumns, FieldsArePlacedAsFormattedPrintingPlacesThem) {
  const unsigned long long numbers[] = {
      0, 7, 9, 10, 99, 100, 12345678, 99999999, 100000000, 4294967295ull, 18446744073709551615ull};
  for (unsigned long long n : numbers) {
    for (int width : {0, 2, 3, 8, 10}) {
      SCOPED_TRACE(std::to_string(n) + " in " + std::to_string(width));
      std::string out = "|";
      archive_io::put_number(&out, n, static_cast<size_t>(width));
      EXPECT_EQ(out, printed("|%*llu", width, n));
      out = "|";
      archive_io::put_number(&out, n, static_cast<size_t>(width), '0');
      EXPECT_EQ(out, printed("|%0*llu", width, n));
    }
  }
  const long long signed_values[] = {0,   5,    -5,   55,    -55,       100,
                                     -99, -100, -150, 12345, LLONG_MAX, LLONG_MIN};
  for (long long v : signed_values) {
    for (int width : {0, 3, 4}) {
      SCOPED_TRACE(std::to_string(v) + " in " + std::to_string(width));
      std::string out = "|";
      archive_io::put_signed(&out, v, static_cast<size_t>(width));
      EXPECT_EQ(out, printed("|%*lld", width, v));
    }
  }
  for (const char* text : {"", "Stored", "Crunched", "Squashed!"}) {
    SCOPED_TRACE(text);
    std::string out = "|";
    archive_io::put_text(&out, text, 8);
    EXPECT_EQ(out, printed("|%-8s", text));
  }
  for (unsigned v : {0u, 0xAu, 0x5532u, 0xFFFFu}) {
    std::string out = "|";
    archive_io::put_hex(&out, v, 4, true);
    EXPECT_EQ(out, printed("|%04X", v));
  }
  for (unsigned v : {0u, 0x1u, 0x9b91d8c0u, 0xFFFFFFFFu}) {
    std::string out = "|";
    archive_io::put_hex(&out, v, 8, false);
    EXPECT_EQ(out, printed("|%08x", v));
  }
}

}  // namespace
