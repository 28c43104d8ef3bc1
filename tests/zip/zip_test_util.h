// Helpers shared by the ZIP tests: test contents, archives made with
// Debian's zip, and byte-level access to archives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "test_machine.h"

namespace ziptest {

using Bytes = std::vector<uint8_t>;

Bytes to_bytes(const std::string& s);
std::string to_string(const Bytes& b);

// Text that deflates well, and bytes that do not (a fixed pseudo-random
// sequence, so runs repeat).
std::string text_content(size_t len, int seed = 0);
std::string noise_content(size_t len, uint32_t seed = 1);

// Runs a host shell command in a folder (under TZ=UTC); a test failure with
// its output when the command fails.
testing_support::RunResult run_ok(const std::string& command, const std::string& dir);

uint16_t le16(const Bytes& b, size_t at);
uint32_t le32(const Bytes& b, size_t at);
void put_le16(Bytes* b, size_t at, uint16_t v);
void put_le32(Bytes* b, size_t at, uint32_t v);

// Position of the last end of central directory signature.
size_t end_record_at(const Bytes& archive);

}  // namespace ziptest
