#include "tools/command/builtins.h"

#include <cstring>
#include <vector>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/fresh_start.h"
#include "dos/keyboard.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/process.h"
#include "dos/redirect.h"
#include "tools/command/name_pattern.h"

namespace command {

namespace {

constexpr char kRequiredParameter[] = "Required parameter missing";
constexpr char kTooManyParameters[] = "Too many parameters";
constexpr char kFileNotFound[] = "File not found";
constexpr char kAccessDenied[] = "Access denied";

// Returns the failure status, so a handler can show its message and leave in one statement.
int fail(const char* message) {
  dos::con_line(message);
  return 1;
}

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// The one argument of cd, md, rd and type. False (with the message shown)
// when there is not exactly one, unless none is allowed.
bool one_argument(const std::string& rest, bool none_allowed, std::string* arg) {
  // Blanks alone part words, so "cd my dir" counts as two arguments and is refused.
  std::vector<std::string> words = split_words(rest);
  if (words.size() > 1) {
    dos::con_line(kTooManyParameters);
    return false;
  }
  if (words.empty()) {
    if (none_allowed) {
      arg->clear();
      return true;
    }
    dos::con_line(kRequiredParameter);
    return false;
  }
  *arg = words[0];
  return true;
}

// The first character is not checked to be a letter; cd_command leaves that to drive_ready.
bool is_drive_only(const std::string& path) {
  return path.size() == 2 && path[1] == ':';
}

int cls_command(const std::string&, ShellState*) {
  dos::con_write("\x1b[2J\x1b[H");
  return 0;
}

int echo_command(const std::string& rest, ShellState* state) {
  // "echo." shows an empty line: the point only ends the command's name.
  if (!rest.empty() && rest[0] == '.') {
    // For a lone "." the pointer lands on the terminating null, which gives the empty line. Blanks
    // after the point are kept.
    dos::con_line(rest.c_str() + 1);
    return 0;
  }
  // text is what gets printed, with its own letter case and trailing blanks; word is a trimmed
  // upper-case copy made for the comparison. So "echo on " sets the switch, while "echo on top"
  // prints "on top".
  std::string_view text = skip_blanks(rest);
  std::string word(text);
  while (!word.empty() && is_blank(word.back())) word.pop_back();
  for (char& c : word) c = dos::upper_char(c);
  if (word.empty())
    dos::con_line(state->echo_on ? "ECHO is on" : "ECHO is off");
  else if (word == "ON")
    state->echo_on = true;
  else if (word == "OFF")
    state->echo_on = false;
  else
    dos::con_line(text.data(), text.size());
  return 0;
}

int cd_command(const std::string& rest, ShellState*) {
  std::string arg;
  if (!one_argument(rest, true, &arg)) return 1;
  if (arg.empty() || is_drive_only(arg)) {
    // No folder: show the current folder of the drive.
    char drive = arg.empty() ? dos::current_drive() : dos::upper_char(arg[0]);
    if (!dos::drive_ready(drive)) return fail("Invalid drive specification");
    std::string shown = std::string(1, drive) + ":" + dos::current_dir(drive);
    dos::con_line(shown.c_str());
    return 0;
  }
  int rc = dos::change_dir(arg.c_str());
  if (rc == dos::kOk) return 0;
  if (report_drive_error(rc)) return 1;
  return fail("Invalid directory");
}

int md_command(const std::string& rest, ShellState*) {
  std::string arg;
  if (!one_argument(rest, false, &arg)) return 1;
  int rc = dos::make_dir(arg.c_str());
  if (rc == dos::kOk) return 0;
  if (report_drive_error(rc)) return 1;
  return fail("Unable to create directory");
}

int rd_command(const std::string& rest, ShellState*) {
  std::string arg;
  if (!one_argument(rest, false, &arg)) return 1;
  int rc = dos::remove_dir(arg.c_str());
  if (rc == dos::kOk) return 0;
  if (report_drive_error(rc)) return 1;
  return fail("Invalid path, not directory,\r\nor directory not empty");
}

int type_command(const std::string& rest, ShellState*) {
  std::string arg;
  if (!one_argument(rest, false, &arg)) return 1;
  dos::File file;
  int rc = dos::open_read(arg.c_str(), &file);
  if (rc != dos::kOk) {
    if (report_drive_error(rc)) return 1;
    return fail(rc == dos::kAccessDenied ? kAccessDenied : kFileNotFound);
  }
  static char buf[65536];
  for (;;) {
    size_t got = 0;
    rc = dos::file_read(&file, buf, sizeof buf, &got);
    if (rc != dos::kOk || got == 0) break;
    // The text ends at a Ctrl-Z, as DOS's type shows it.
    const void* eof = std::memchr(buf, 0x1A, got);
    size_t n = eof != nullptr ? static_cast<size_t>(static_cast<const char*>(eof) - buf) : got;
    if (dos::con_write(buf, n) != dos::kOk) break;
    if (eof != nullptr) break;
  }
  (void)dos::close_file(&file);  // read only: its close cannot lose anything
  return rc == dos::kOk ? 0 : 1;
}

// Erases the files matching a pattern ("C:\X\*.TMP"); a folder stands for
// all its files. DOS asks before it erases every file of a folder.
int del_command(const std::string& rest, ShellState*) {
  std::string arg;
  if (!one_argument(rest, false, &arg)) return 1;
  std::string pattern = arg;
  if (!dos::has_wildcards(arg.c_str())) {
    dos::ResolvedPath r;
    int rc = dos::resolve_path(arg.c_str(), dos::Want::kExisting, &r);
    if (report_drive_error(rc)) return 1;
    if (rc != dos::kOk) return fail(kFileNotFound);
    if (!r.is_dir) {
      rc = dos::erase_file(arg.c_str());
      if (rc == dos::kOk) return 0;
      return fail(rc == dos::kAccessDenied || rc == dos::kWriteProtected ? kAccessDenied
                                                                         : kFileNotFound);
    }
    char every[dos::kDosPathMax];
    if (!dos::join_path(arg.c_str(), "*.*", every, sizeof every)) return fail(kFileNotFound);
    pattern = every;
  }
  char dir[dos::kDosPathMax], name[dos::kDosPathMax];
  dos::split_path(pattern.c_str(), dir, sizeof dir, name, sizeof name);
  if (matches_every_name(name) &&
      !confirm("All files in directory will be deleted!\r\nAre you sure (Y/N)?"))
    return 1;
  dos::Search search;
  dos::DirEntry entry;
  int rc = dos::find_first(pattern.c_str(), 0, &search, &entry);
  if (report_drive_error(rc)) return 1;
  if (rc != dos::kOk) return fail(kFileNotFound);
  bool denied = false;
  for (; rc == dos::kOk; rc = dos::find_next(&search, &entry)) {
    std::string path = std::string(dir) + entry.name;
    if (dos::erase_file(path.c_str()) != dos::kOk) denied = true;
  }
  return denied ? fail(kAccessDenied) : 0;
}

int exit_command(const std::string&, ShellState* state) {
  state->exit_requested = true;
  return 0;
}

int rem_command(const std::string&, ShellState*) {
  return 0;
}

int pause_command(const std::string&, ShellState*) {
  wait_for_key();
  return 0;
}

// A DOS internal command the interpreter lacks: refused as DOS refuses a
// command it cannot find, and never looked for as a program.
int not_provided(const std::string&, ShellState*) {
  dos::con_line(kBadCommand);
  return dos::kNotStartedStatus;
}

// Renames files: the new name is a bare name (or pattern) in the same folder.
int ren_command(const std::string& rest, ShellState*) {
  std::vector<std::string> words = split_words(rest);
  if (words.size() < 2) return fail(kRequiredParameter);
  if (words.size() > 2) return fail(kTooManyParameters);
  const std::string& to = words[1];
  for (char c : to)
    if (is_sep(c) || c == ':') return fail("Invalid parameter");
  const char* kDuplicate = "Duplicate file name or file not found";
  char dir[dos::kDosPathMax], name[dos::kDosPathMax];
  dos::split_path(words[0].c_str(), dir, sizeof dir, name, sizeof name);
  dos::Search search;
  dos::DirEntry entry;
  // A search with no folder bit finds files only, as DOS's rename takes them.
  int rc = dos::find_first(words[0].c_str(), 0, &search, &entry);
  if (report_drive_error(rc)) return 1;
  if (rc != dos::kOk) return fail(kDuplicate);
  bool failed = false;
  for (; rc == dos::kOk; rc = dos::find_next(&search, &entry)) {
    std::string new_name = apply_name_pattern(to, entry.name);
    std::string from = std::string(dir) + entry.name;
    std::string target = std::string(dir) + new_name;
    if (!dos::is_valid_name(new_name.c_str()) ||
        dos::rename_file(from.c_str(), target.c_str()) != dos::kOk)
      failed = true;
  }
  return failed ? fail(kDuplicate) : 0;
}

}  // namespace

// Any code may be passed, kOk included, which gives false. del_command and ren_command rely on
// this and call it before they look at rc themselves.
bool report_drive_error(int rc) {
  if (rc != dos::kDriveNotReady && rc != dos::kInvalidDrive) return false;
  dos::con_line("Invalid drive specification");
  return true;
}

namespace {

// Standard input as the interpreter reads it, with what it has read ahead.
dos::TextFile g_input;
// Must change together with g_input: a fresh g_input with this still true would be handed out
// unattached.
bool g_input_attached = false;

}  // namespace

// The same object is returned on each call, so read-ahead survives from one reader to the next. A
// pointer kept across forget_standard_input refers to an unattached file until this is called
// again.
dos::TextFile* standard_input() {
  dos::TextFile& input = g_input;
  bool& attached = g_input_attached;
  if (!attached) {
    dos::text_attach_input(&input);
    attached = true;
  }
  return &input;
}

namespace {

// A process that has just started has read nothing ahead and attaches afresh.
void forget_standard_input() {
  g_input = dos::TextFile();
  g_input_attached = false;
}
const dos::FreshStart g_forget_input(forget_standard_input);

}  // namespace

void wait_for_key() {
  dos::con_write("Press any key to continue . . .");
  if (dos::input_is_terminal()) {
    (void)dos::read_key();  // a key or the end of the input: both go on
  } else {
    dos::TextFile* input = standard_input();
    char key[2];
    size_t len = 0;
    bool line_ends = false;
    // What cannot be read is no key to wait for: the command goes on.
    if (!dos::text_eof(input, nullptr))
      (void)dos::text_read_piece(input, key, 1, &len, &line_ends);
  }
  dos::con_line("");
}

bool confirm(const char* question) {
  dos::con_write(question);
  char answer[128];
  size_t len = 0;
  dos::TextFile* input = standard_input();
  if (dos::text_eof(input, nullptr)) {
    // Ends the question's line, since no typed answer did, so that later output starts on a new
    // one.
    dos::con_line("");
    return false;
  }
  // An answer that cannot be read is no yes.
  if (dos::text_read_line(input, answer, sizeof answer - 1, &len) != dos::kOk) return false;
  // The view carries its length, so the buffer needs no terminator. Leading blanks do not count: "
  // yes" is a yes, an empty line a no.
  std::string_view a = skip_blanks(std::string_view(answer, len));
  return !a.empty() && dos::upper_char(a[0]) == 'Y';
}

int change_drive(char letter) {
  if (dos::set_current_drive(letter) == dos::kOk) return 0;
  return fail("Invalid drive specification");
}

int run_builtin(Builtin builtin, const std::string& rest, ShellState* state) {
  using Handler = int (*)(const std::string& rest, ShellState* state);
  static constexpr Handler kHandlers[] = {
      nullptr,  // Builtin::kNone
#define COMMAND_BUILTIN_HANDLER(id, handler, ...) handler,
      COMMAND_BUILTINS(COMMAND_BUILTIN_HANDLER)
#undef COMMAND_BUILTIN_HANDLER
  };
  const size_t i = static_cast<size_t>(builtin);
  if (i >= sizeof kHandlers / sizeof kHandlers[0] || kHandlers[i] == nullptr) return 1;
  return kHandlers[i](rest, state);
}

}  // namespace command
