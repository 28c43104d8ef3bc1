// Finding the program a command names, the way the command interpreter looks
// for it in one folder, and making a found program startable on the host.
#pragma once
#include <cstddef>

#include "dos/textfile.h"

namespace dos {

enum class ProgramKind {
  kNone,  // nothing startable under that name
  kCom,   // NAME.COM
  kExe,   // NAME.EXE
  kBat,   // NAME.BAT, whose lines the interpreter runs itself
  kHost,  // a host executable called NAME (a regular file with a run bit)
};

// Looks in one host folder for the program `name` (a DOS name, letter case
// not counting; trailing blanks dropped). A name without an extension is
// tried as NAME.COM, NAME.EXE, NAME.BAT and then as a host executable NAME,
// in that order; a name with the extension COM, EXE or BAT is taken as that
// file; any name is also found as a host executable of exactly that name.
// Folders are never programs. On success the host path of the file goes
// to out.
[[nodiscard]] ProgramKind find_program_in(const char* host_dir, const char* name, char* out,
                                          size_t cap);

// The same search for large host folders (/usr/bin holds thousands of
// entries, and reading one whole costs more than starting a program): each
// name is tried only as typed, in lower case and in upper case (with the
// extension in lower and upper case), so a host name in mixed case such as
// "PkZip" is not found.
[[nodiscard]] ProgramKind probe_program_in(const char* host_dir, const char* name, char* out,
                                           size_t cap);

// probe_program_in in each folder of a host PATH list (folders parted by
// ':'; one that is not an absolute path is passed over), in order: the first
// that finds a program gives the answer, else kNone.
[[nodiscard]] ProgramKind probe_program_on_path(const char* path_list, const char* name,
                                                char* out, size_t cap);

// The lookups keep what they found in the last few folders, and take it
// while the folder is unchanged: the same answer as a lookup afresh, without
// reading the folder or probing its spellings again. A folder is known to
// be unchanged by one stat of it and its identity, or, for the probed
// folders of a process that watches folders (dos/folder_watch.h), by its
// watch, for which one call to the kernel covers every folder; either way
// the file found is checked again by one stat.

// Gives a host file its owner's run bit (and the group's and others' where
// they may read it) when it has none, since DOS files carry no run bit.
[[nodiscard]] int make_runnable(const char* host_path);

// Opens a batch file found by find_program_in for reading its lines. It may
// lie in a host folder outside the machine, so it is named by its host path.
[[nodiscard]] int open_program_text(const char* host_path, TextFile* text);

}  // namespace dos
