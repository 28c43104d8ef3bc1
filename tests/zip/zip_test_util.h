// Helpers shared by the ZIP tests: archives made with Debian's zip, and
// byte-level access to archives. Their data comes from test_data.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "test_data.h"
#include "test_machine.h"

namespace ziptest {

using Bytes = std::vector<uint8_t>;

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
