// Helpers for the ARC tests: host files as bytes, and repeatable test data
// of the shapes that steer each method.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "test_machine.h"
#include "tools/arc/bytes.h"

namespace arc_test {

// Host files as ARC bytes, through the test-support library (which also
// gives the tests their folders, runs and the reference tools).
void write_file(const std::string& path, const arc::Bytes& bytes);
void write_file(const std::string& path, const std::string& text);
arc::Bytes read_file(const std::string& path);

// Repeatable data.
arc::Bytes text_data(size_t size, uint32_t seed);    // English-like words and lines
arc::Bytes random_data(size_t size, uint32_t seed);  // incompressible
arc::Bytes runs_data(size_t size, uint32_t seed);    // long runs of a few values
arc::Bytes number_lines(int count);                  // "1\n2\n...": skewed, few repeats
// A de Bruijn sequence of order 2 over all 256 byte values (65,536 bytes):
// no pair of neighbouring bytes occurs twice, so LZW finds no string longer
// than one byte and emits exactly one code per input byte. That puts the
// width changes and the table-full clear at known input sizes.
arc::Bytes distinct_pairs();
arc::Bytes bytes_of(const std::string& text);

}  // namespace arc_test
