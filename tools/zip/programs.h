// The ZIP archivers as entry points of the one program that also serves as
// the command interpreter: each takes its arguments as main does (argv[0]
// its own name) and gives its exit status. They keep nothing between calls,
// so several may run, one after another, in one process.
#pragma once

namespace zip_programs {

int pkzip_main(int argc, char** argv);
int pkunzip_main(int argc, char** argv);

}  // namespace zip_programs
