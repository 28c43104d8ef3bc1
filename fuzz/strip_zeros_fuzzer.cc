// Fuzz target: strip_zeros on any text of up to 255 characters, checked
// against the rule worked out part by part: the leading zeros of every
// "/"-separated part dropped, and a "0" after a "/" that ends the result.
#include <cstdint>
#include <string>

#include "fuzz/dos_text.h"
#include "router/router.h"

namespace {

std::string expected(const std::string& address) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t slash = address.find('/', start);
    std::string part = address.substr(start, slash == std::string::npos ? slash : slash - start);
    size_t first = part.find_first_not_of('0');
    out += first == std::string::npos ? "" : part.substr(first);
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  if (!out.empty() && out.back() == '/') out += '0';
  return out.substr(0, kTextMax);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Text address = make_text(reinterpret_cast<const char*>(data), size);
  Text result = strip_zeros(address);
  FUZZ_CHECK(result.s[result.len] == '\0');
  FUZZ_CHECK(std::string(result.s, result.len) == expected(std::string(address.s, address.len)));
  return 0;
}
