// The DOS machine: drives mapped to host folders, and the one current drive
// and current directory per drive that every program on the machine shares.
//
// DOSROOT names a host folder (a relative name is taken from the working
// folder at machine_init and put back into the environment whole, so that
// the programs started later, in other folders, find the same machine).
// Each drive is a subfolder of it named by the
// drive's upper-case letter ($DOSROOT/C is drive C:); it may be a symlink to
// wherever the drive's files really are. A letter without a folder is a
// drive that is not ready.
//
// The shared state lives in the text file $DOSROOT/CURDIR.DAT (its name is
// not a single letter, so it lies outside every drive). Its format, one item
// per line, LF or CR LF ended:
//
//   drive C            the current drive
//   dir C \GT\SUB      the current directory of drive C: (upper case, from the root)
//
// Lines for drives whose current directory is the root may be left out, and
// unknown lines are ignored. Without the file the current drive is C: and
// every current directory is the root. The file is rewritten (through a
// temporary file, put on the disk, and a rename) whenever a program changes
// the drive or a directory, and read again after every program the layer
// starts, so a change made by one program holds for every program started
// after it. A process that reads it again and again keeps its text with the
// file's identity and takes that while one stat finds the file unchanged.
#pragma once
#include <cstddef>

namespace dos {

// Reads DOSROOT and the shared state. False when DOSROOT is not set, empty,
// too long, or not a folder.
[[nodiscard]] bool machine_init();
// machine_init(), or the line "<program>: DOSROOT is not set" (or
// "<program>: DOSROOT does not name a folder") on standard error and exit
// status 1.
void require_machine(const char* program);
// The host folder of the machine (valid after machine_init).
[[nodiscard]] const char* machine_root();

// True when the drive letter (either case) has a folder.
[[nodiscard]] bool drive_ready(char letter);
// The host folder of a drive, with symlinks followed; kDriveNotReady when the
// drive has no folder. `writable`, when given, tells whether its owner may
// write the folder (a drive that may not be written is write-protected).
[[nodiscard]] int drive_host_dir(char letter, char* out, size_t cap, bool* writable = nullptr);

// The current drive, upper case ('C').
[[nodiscard]] char current_drive();
// Makes a drive current; kInvalidDrive when it has no folder.
[[nodiscard]] int set_current_drive(char letter);
// The current directory of a drive (0 for the current drive) as a path from
// its root without the drive: "\" or "\GT\SUB".
[[nodiscard]] const char* current_dir(char drive);
// Changes the current directory of the drive the path names (the current
// drive when it names none), as DOS's chdir does; the current drive stays.
[[nodiscard]] int change_dir(const char* dos_path);

// Reads the shared state again and has the folders resolution knew checked
// again before their next use (the layer does this itself after starting a
// program; other callers rarely need it).
void reload_machine_state();

// The same after a program run in this process (run_entry_point): what it
// changed of the shared state it changed here too, so the state is read
// again only when this process could not write a change of it (the file
// then says otherwise); the folders are checked again as after any program.
void reload_after_program_here();

// Forgets the machine and every folder resolution has found, as a process
// knows nothing of them when it starts: for a process that runs one program
// after another as if each had a process of its own (the next
// machine_init reads everything afresh).
void forget_machine();

}  // namespace dos
