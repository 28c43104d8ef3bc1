// A throw-away DOS machine for the fuzz targets that read and write files:
// a fresh host folder (under /dev/shm when there is one, so the files stay
// in memory) with drive C: and the router's work folder C:\MAILOUT\BAGHAUL.$$$.
// DOSROOT names it for the whole process; it is removed when the process
// ends normally.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Makes the machine on the first call; later calls do nothing.
void ensure_machine();

// Creates or empties the file at the DOS path and writes the bytes into it.
// Any failure aborts: a fuzz target must not go on with a file it did not get.
void write_file(const char* dos_path, const uint8_t* data, size_t size);
// The whole file at the DOS path; aborts when it cannot be read.
std::string read_file(const char* dos_path);
// True when the DOS path names an existing file.
bool file_exists(const char* dos_path);

}  // namespace fuzzing
