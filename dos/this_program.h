// Whether a host file is this very program: the same file (a hard link), or
// a copy of it, told by the build identity the linker writes into the
// program (its GNU build-id note), not by the inode alone, since installs
// and benchmarks copy programs.
#pragma once

#include <cstddef>

namespace dos {

// True when `host_path` names this running program or a copy of it. A
// file that cannot be read, that is no program of this build's kind, or
// that carries another build identity (or none) is not this program. When
// this program carries no build identity, only the same file counts.
[[nodiscard]] bool is_this_program(const char* host_path);

// True when the program file at `host_path` carries an ELF note of this
// owner and type whose description is `text` (with its terminating zero).
[[nodiscard]] bool program_has_note(const char* host_path, const char* owner, unsigned type,
                                    const char* text);

// The host folder this running program's file lies in (symlinks followed),
// for a program that starts others installed beside it. False when the
// host cannot tell or the folder does not fit `cap`.
[[nodiscard]] bool this_program_folder(char* out, size_t cap);

}  // namespace dos
