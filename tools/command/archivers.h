// The archivers built into this program: the one program serves as the
// command interpreter and as pkzip, pkunzip, pkarc and pkxarc, and the name
// it is started under chooses which. The interpreter runs a program on PATH
// that is this program (see dos/this_program.h) under an archiver's name in
// its own process, through the entry point this gives, instead of starting
// it; the program itself, started under that name, runs the same entry.
#pragma once

#include "dos/process.h"

namespace command {

// The archiver whose name the file of a program path carries (its name
// without folders and extension, letter case not counting: "pkzip",
// "/usr/bin/PKZIP.EXE"); nullptr for any other name.
dos::EntryPoint archiver_named(const char* program_path);

}  // namespace command
