// Helpers for the ARC tests: host files as bytes. Their data comes from
// test_data.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "test_data.h"
#include "test_machine.h"
#include "tools/arc/bytes.h"

namespace arc_test {

// Host files as ARC bytes, through the test-support library (which also
// gives the tests their folders, runs and the reference tools).
void write_file(const std::string& path, const arc::Bytes& bytes);
void write_file(const std::string& path, const std::string& text);
arc::Bytes read_file(const std::string& path);

}  // namespace arc_test
