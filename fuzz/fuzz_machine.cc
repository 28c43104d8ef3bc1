/*
 * Gives fuzz targets a scratch DOS drive and whole-file helpers over it. ensure_machine has to run
 * first, since it sets DOSROOT and starts the machine in which the helpers' DOS paths resolve. A
 * failed create, read or write ends the process through give_up, while in file_exists a failed
 * open is simply the answer.
 */
#include "fuzz/fuzz_machine.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "host_files.h"

namespace fuzzing {

namespace {

std::string machine_folder;

void remove_machine() {
  testing_support::remove_tree(machine_folder);
}

[[noreturn]] void give_up(const char* what, const char* path, int code) {
  std::fprintf(stderr, "fuzz machine: %s %s failed (DOS error %d)\n", what, path, code);
  std::abort();
}

}  // namespace

void ensure_machine() {
  // The stored path doubles as the done flag.
  if (!machine_folder.empty()) return;
  try {
    machine_folder = testing_support::make_temp_dir(
        "dosfuzz", testing_support::is_dir("/dev/shm") ? "/dev/shm" : "");
    testing_support::make_dirs(machine_folder + "/C/MAILOUT/BAGHAUL.$$$");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz machine: %s\n", e.what());
    std::abort();
  }
  // abort runs no atexit handlers, so a run ended by give_up leaves its folder on the host.
  std::atexit(remove_machine);
  ::setenv("DOSROOT", machine_folder.c_str(), 1);
  if (!dos::machine_init()) give_up("machine_init", machine_folder.c_str(), 0);
}

void write_file(const char* dos_path, const uint8_t* data, size_t size) {
  dos::File file;
  int rc = dos::create_file(dos_path, &file);
  if (rc != dos::kOk) give_up("create", dos_path, rc);
  rc = dos::file_write(&file, data, size);
  if (rc != dos::kOk) give_up("write", dos_path, rc);
  rc = dos::close_file(&file);
  if (rc != dos::kOk) give_up("close", dos_path, rc);
}

std::string read_file(const char* dos_path) {
  dos::File file;
  int rc = dos::open_read(dos_path, &file);
  if (rc != dos::kOk) give_up("open", dos_path, rc);
  std::string bytes;
  char buf[4096];
  for (;;) {
    size_t got = 0;
    rc = dos::file_read(&file, buf, sizeof buf, &got);
    if (rc != dos::kOk) give_up("read", dos_path, rc);
    // Only a successful read of zero bytes ends the loop; a 5000-byte file can arrive as 4096,
    // then 904, then 0.
    if (got == 0) break;
    bytes.append(buf, got);
  }
  (void)dos::close_file(&file);  // read only
  return bytes;
}

bool file_exists(const char* dos_path) {
  dos::File file;
  if (dos::open_read(dos_path, &file) != dos::kOk) return false;
  (void)dos::close_file(&file);  // read only
  return true;
}

}  // namespace fuzzing
