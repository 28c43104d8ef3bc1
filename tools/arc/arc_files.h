// The file work of the ARC programs, done through the DOS host layer: whole
// files read into memory, new files written beside their target under a
// temporary name and then put in its place, and the programs' messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/arc/bytes.h"

namespace arc {

// Reads a whole file. A DOS error number, 0 on success.
int read_whole_file(const char* dos_path, Bytes* out);

// The path of `temp_name` in the folder that holds `target`.
std::string path_beside(const char* target, const char* temp_name);

// Writes the pieces into a temporary file beside `target`, gives it the
// packed time when `packed_time` is not null, and puts it in the place of
// `target`, replacing an old file there. On any failure the temporary file
// is erased and `target` is left as it was. A DOS error number, 0 on success.
int write_in_place_of(const char* target, const char* temp_name,
                      const std::vector<ByteView>& pieces, const int32_t* packed_time);

// "<program>: <text>" as one console line.
void report(const char* program, const std::string& text);
// "<program>: <what> <path>: <DOS error text>".
void report_dos_error(const char* program, const char* what, const char* dos_path, int code);

}  // namespace arc
