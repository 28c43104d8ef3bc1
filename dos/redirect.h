// Standard input and output pointed elsewhere for a while, as the command
// interpreter's redirections need: at a DOS file, or at the null device.
//
// A redirected handle keeps its new target for every program started while
// it lasts (they inherit it); restore_handle puts the old target back. A
// saved copy of the old target is closed when the process replaces itself
// with another program, so that program sees only the redirected handle.
#pragma once

#include "dos/files.h"
#include "dos/textfile.h"

namespace dos {

constexpr int kStdInput = 0;
constexpr int kStdOutput = 1;

// True when the path names DOS's null device: its last component is NUL, in
// any letter case, with or without an extension or a trailing colon
// ("nul", "NUL:", "c:\x\nul.txt"), as DOS takes it in every folder.
[[nodiscard]] bool is_null_device(const char* dos_path);
// Opens the null device: writes vanish, reads give the end of the file.
[[nodiscard]] int open_null_device(File* file);

struct SavedHandle {
  int handle = -1;  // the standard handle that was redirected, -1 when none
  int saved = -1;   // a copy of its old target
};

// Keeps a copy of the standard handle's (kStdInput or kStdOutput) target, so
// that restore_handle can put it back. Done before the new target is opened:
// when the process has no handle left for the copy, the target is never
// touched. The copy takes the lowest free handle, as DOS's would: a process
// allowed few open files still has room for it.
[[nodiscard]] int save_handle(int handle, SavedHandle* saved);
// Makes the saved standard handle refer to the open file. The file is
// handed over: it is closed here, whatever the outcome.
[[nodiscard]] int redirect_handle(File* file, SavedHandle* saved);
// Puts back the handle's old target and drops the copy (nothing when nothing
// was saved).
void restore_handle(SavedHandle* saved);

// Reads standard input as a text file (lines, CR LF or LF, Ctrl-Z ends it).
// The text must not be closed with text_close.
void text_attach_input(TextFile* text);
// True when standard input is an interactive terminal.
[[nodiscard]] bool input_is_terminal();

}  // namespace dos
