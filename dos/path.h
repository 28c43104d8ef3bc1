// DOS paths resolved to host paths.
//
// A DOS path has an optional drive ("C:"), and components separated by "\"
// (or "/"). A path without a leading separator is taken from the current
// directory of its drive; a path without a drive is on the current drive.
// Empty components are skipped, "." stays, ".." goes up but never above the
// drive's root. Each component drops its trailing blanks and is cut to 8.3
// as DOS cuts it ("fromaroot.txt" is FROMAROO.TXT, see cut_name); one that is
// no name even cut is refused. It is then matched against the host folder's
// entries without regard to letter case. Host
// entries whose names are not valid 8.3 names are invisible. A component
// that does not exist yet gets an upper-case host name.
#pragma once
#include <sys/stat.h>

#include <cstddef>

namespace dos {

constexpr size_t kHostPathMax = 1024;
constexpr size_t kDosPathMax = 256;

struct ResolvedPath {
  char host[kHostPathMax];  // the host path
  char dos[kDosPathMax];    // the canonical DOS path, "C:\GT\SCHEDULE.BBS"
  char drive;               // upper-case drive letter
  bool exists;              // the last component exists
  bool is_dir;              // ... and is a folder (a drive's root is one)
  bool is_root;             // the path is a drive's root
  // What the look for the last component found, when it was no symbolic
  // link (then it is what stat would give), so that a caller need not ask
  // the host again; false otherwise.
  bool has_stat;
  struct stat st;
};

enum class Want {
  kExisting,  // every component must exist: kFileNotFound when only the last is missing
  kParent,    // the folders on the way must exist; the last component may be missing
};

// Resolves a DOS path. Errors: kPathNotFound (a folder on the way is missing,
// not a folder, or named invalidly), kFileNotFound (kExisting: the last
// component is missing or invalid), kDriveNotReady, kInvalidDrive (a drive
// designator that is not a letter).
[[nodiscard]] int resolve_path(const char* dos_path, Want want, ResolvedPath* out);

// Resolves a DOS path that names a folder (a drive's root included) into its
// canonical DOS form, e.g. "D:\KORVANE" or "D:\" for change_dir and callers
// that print folders. kPathNotFound when it is not an existing folder.
[[nodiscard]] int resolve_dir(const char* dos_path, ResolvedPath* out);

// Resolution keeps the host folders it found on the way for the rest of
// the process. The layer forgets them itself where it renames or removes
// (forget_folders_under, with the canonical DOS path: the folder and all
// below it), and forgets all when the machine starts (forget_all_folders).
// After another program has run, which may have changed any folder
// (suspect_all_folders), each known folder is checked before it is used
// again and forgotten unless a fresh look would surely find it where it was.
void forget_folders_under(const char* canonical_dos_path);
void forget_all_folders();
void suspect_all_folders();

// Splits off the last component: "C:\A\B.TXT" gives "C:\A\" and "B.TXT";
// "B.TXT" gives "" and "B.TXT"; "C:B.TXT" gives "C:" and "B.TXT".
void split_path(const char* dos_path, char* dir, size_t dir_cap, char* name, size_t name_cap);

// Puts a folder and a name together, the other way round: "C:\A" and "B.TXT"
// give "C:\A\B.TXT"; no "\" is added after one already there ("C:\A\"), nor
// after a bare drive ("C:B.TXT"); an empty folder gives the name alone, and
// an empty name the folder with its closing "\". False (and `out` empty)
// when the result needs more than `cap` bytes: a cut path would name
// something else.
[[nodiscard]] bool join_path(const char* folder, const char* name, char* out, size_t cap);

// The host name of an existing entry of a host folder that matches `name`
// (a DOS name, trailing blanks dropped, case not counting). False when no
// visible entry matches.
[[nodiscard]] bool find_host_entry(const char* host_dir, const char* name, char* out, size_t cap);

}  // namespace dos
