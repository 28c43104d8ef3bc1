// What the two installers of the card-inventory product, install and update,
// share: their console, their command buffer, handing a command to the
// interpreter, the looks on the disk for what a command left, the refusal
// of bad arguments, and the guard that keeps an argument from changing what
// the commands built from it do. Each program keeps its own texts, its own
// checks and its own steps.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "dos/path.h"

namespace installer {

// The interpreter takes "/c " and the command in at most this many
// characters; a longer command is not run at all.
constexpr size_t kInterpreterLineMax = 125;
constexpr size_t kCommandMax = kInterpreterLineMax - 3;

// ---- The console ----
// The text "%s" stands for in the texts said from now on; with none set (at
// the start), "%s" is written as it stands.
void set_source_mark(const char* source);
// Writes a console text: "\n" goes out as CR LF, "%s" as the source mark.
void say(const char* text);
// Writes `opening` and the pieces exactly as they are (a "%s" in an
// argument is no source mark), then CR LF.
void say_line(const char* opening, std::initializer_list<const char*> pieces);

// ---- The command buffer and the interpreter ----
// Every command line, probed path and batch-file line is built in the
// buffer: the first piece replaces the old text, the others are appended.
// The storage is the program's own (of the size it needs); the bound only
// guards it, since each program's argument checks keep its texts well
// inside. Commands go to the interpreter that COMSPEC names ("/c" and the
// command), one at a time, each waited for; what a command did is never
// looked at.
class CommandBuffer {
 public:
  // `fallback`, when not null, is the program looked for afresh (the current
  // folder, then PATH: a command before may have moved the current folder)
  // and started when COMSPEC is empty or cannot be started; without one such
  // a command is not run.
  CommandBuffer(char* storage, size_t size, const char* fallback);
  // Reads COMSPEC, once, at the start: "" when it is not set, and also when
  // it is longer than a host path may be (cut short, it could name another
  // program).
  void read_comspec();
  void put(const char* piece);
  void add(const char* piece);
  const char* text() const { return text_; }
  // True when the text is short enough to be run (kCommandMax or fewer).
  bool fits() const;
  // Runs the text; a text that does not fit is not run at all. True when an
  // interpreter was started with it (what the command did is not known).
  bool run() const;
  // put(command), then run().
  bool run_text(const char* command);

 private:
  char* text_;
  size_t size_;
  const char* fallback_;
  char comspec_[dos::kHostPathMax] = {};
};

// Puts the pieces one after another into `out` (cut to `cap` - 1
// characters): a path to look at, built as the commands build theirs.
void build_text(char* out, size_t cap, std::initializer_list<const char*> pieces);

// ---- What the commands left ----
// A command's outcome never comes back, so before a step that relies on an
// earlier one the installers look on the disk for what that one had to
// leave. Each look is false when the disk cannot tell (a drive not ready, a
// file that cannot be read).

// True when the path names an existing folder.
bool folder_exists(const char* dos_path);
// True when the folder the path names is the current folder of the current
// drive.
bool current_folder_is(const char* dos_path);
// True when `whole` is a file holding, byte for byte, the files `parts` one
// after the other; with one part, when it is a copy of that file.
bool holds(const char* whole, std::initializer_list<const char*> parts);
// True when the program the interpreter starts for the bare name `name` is
// the file `dos_path`: it lies in the current folder, which the interpreter
// searches before PATH, and NAME.COM, NAME.EXE and NAME.BAT, tried in that
// order, find that very file first.
bool command_starts(const char* name, const char* dos_path);

// ---- Arguments ----
// A character that the interpreter would read as more than a plain
// character of a drive or folder name: blanks and control characters, DEL,
// and < > | & ^ " ; , = + (they split, redirect or join commands).
bool is_special(unsigned char c);
// True when the text holds no special character.
bool plain_text(const char* text);
// Says `error_line`, then `reason` (when not null), then the usage, and ends
// the program with `status`.
[[noreturn]] void refuse(const char* error_line, const char* reason, void (*print_usage)(),
                         int status);

}  // namespace installer
