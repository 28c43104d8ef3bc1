// The ARC archivers as entry points of the one program that also serves as
// the command interpreter: each takes its arguments as main does (argv[0]
// its own name) and gives its exit status. They keep nothing between calls,
// so several may run, one after another, in one process.
#pragma once

namespace arc_programs {

int pkarc_main(int argc, char** argv);
int pkxarc_main(int argc, char** argv);

}  // namespace arc_programs
