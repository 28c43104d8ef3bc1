/*
 * Converts between byte vectors and the strings that testing_support reads and writes.
 */
#include "arc_test_support.h"

namespace arc_test {

void write_file(const std::string& path, const arc::Bytes& bytes) {
  // The iterator range keeps zero bytes.
  testing_support::write_file(path, std::string(bytes.begin(), bytes.end()));
}

void write_file(const std::string& path, const std::string& text) {
  testing_support::write_file(path, text);
}

arc::Bytes read_file(const std::string& path) {
  // Both iterators below must come from one string.
  const std::string text = testing_support::read_file(path);
  return arc::Bytes(text.begin(), text.end());
}

}  // namespace arc_test
