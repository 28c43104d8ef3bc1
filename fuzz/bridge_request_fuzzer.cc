// Fuzz target: the bridge's reading of a request file, on any bytes. What
// it accepts is checked against the promises of its header, read from the
// bytes themselves: at most 1024 of them, CR LF lines of printable ASCII,
// the first one the request's head; a GTPATH that is empty or a full DOS
// path with no "." or ".." folder; a drive letter; the options exactly
// those the TAIL line holds in any letter case.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/dos_text.h"
#include "tools/bridge/request.h"

namespace {

bool printable_lines(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c < 32 || c > 126) return false;
  }
  return bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
}

bool sound_gtpath(const std::string& path) {
  if (path.empty()) return true;
  if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
      path[2] != '\\')
    return false;
  size_t start = 3;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    if (part.find_first_of(":/*?\"<>|+=;,[] ") != std::string::npos) return false;
    start = end + 1;
  }
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bridge::Request r;
  if (bridge::parse_request(bytes.data(), bytes.size(), &r) != nullptr) return 0;
  FUZZ_CHECK(bytes.size() <= bridge::kRequestMax);
  FUZZ_CHECK(printable_lines(bytes));
  FUZZ_CHECK(bytes.compare(0, 19, "BAGHAUL REQUEST 1\r\n") == 0);
  FUZZ_CHECK(r.drive >= 'A' && r.drive <= 'Z');
  FUZZ_CHECK(std::strlen(r.gtpath) <= bridge::kGtpathMax);
  FUZZ_CHECK(sound_gtpath(r.gtpath));
  FUZZ_CHECK(bytes.find("\r\nGTPATH " + std::string(r.gtpath) + "\r\n") != std::string::npos);
  const size_t tail_at = bytes.find("\r\nTAIL ");
  FUZZ_CHECK(tail_at != std::string::npos);
  const size_t from = tail_at + 7;
  const std::string tail = upper(bytes.substr(from, bytes.find("\r\n", from) - from));
  FUZZ_CHECK(r.pkz1 == (tail.find("PKZ1") != std::string::npos));
  FUZZ_CHECK(r.debug == (tail.find("DEBUG") != std::string::npos));
  FUZZ_CHECK(r.nodat == (tail.find("NODAT") != std::string::npos));
  return 0;
}
