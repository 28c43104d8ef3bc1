// The lines of a DOS text file, worked out independently of the host layer,
// for the fuzz targets to check the readers against: CR LF or a lone LF
// ends a line, a lone CR is an ordinary character, a Ctrl-Z ends the text.
// A text that does not end with a line end has a last line without one.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

inline std::vector<std::string> dos_text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  size_t end = bytes.find('\x1a');
  if (end == std::string::npos) end = bytes.size();
  for (size_t i = 0; i < end; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline bool begins_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Characters from the 1-based column `col`, at most `count`, as the router's
// copy_text gives them.
inline std::string columns(const std::string& s, size_t col, size_t count) {
  if (col < 1 || col > s.size()) return "";
  return s.substr(col - 1, count);
}

// Stops the fuzzer with a message when a check fails.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

}  // namespace fuzzing
