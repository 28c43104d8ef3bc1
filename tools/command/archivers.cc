/*
 * Finds the entry point of a built-in archiver from the last component of a program path, or null
 * when none matches.
 */
#include "tools/command/archivers.h"

#include <cstring>

#include "dos/names.h"
#include "tools/arc/programs.h"
#include "tools/zip/programs.h"

namespace command {

namespace {

struct Archiver {
  const char* name;
  dos::EntryPoint entry;
};

// Names stay in capitals, as only the caller's characters go through upper_char.
const Archiver kArchivers[] = {
    {"PKZIP", zip_programs::pkzip_main},
    {"PKUNZIP", zip_programs::pkunzip_main},
    {"PKARC", arc_programs::pkarc_main},
    {"PKXARC", arc_programs::pkxarc_main},
};

}  // namespace

dos::EntryPoint archiver_named(const char* program_path) {
  if (program_path == nullptr) return nullptr;
  const char* name = std::strrchr(program_path, '/');
  name = name == nullptr ? program_path : name + 1;
  // The first dot ends the name: "/bin/pkzip.exe" leaves "pkzip", len 5.
  const char* dot = std::strchr(name, '.');
  const size_t len = dot == nullptr ? std::strlen(name) : static_cast<size_t>(dot - name);
  for (const Archiver& archiver : kArchivers) {
    // Equal lengths rule out prefix matches and keep archiver.name[i] in bounds.
    if (std::strlen(archiver.name) != len) continue;
    size_t i = 0;
    while (i < len && dos::upper_char(name[i]) == archiver.name[i]) ++i;
    if (i == len) return archiver.entry;
  }
  return nullptr;
}

}  // namespace command
