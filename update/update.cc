// update: installs an update disk of the Korvane sports-card inventory
// product.
//
//   update source destination         e.g. update a: c:
//
// It copies updt.exe from the floppy in the source drive (A: or B:) into
// \korvane\update on the destination drive, runs it there, deletes it again
// and tells the user to finish from inside the product. All of that is done
// by command lines handed to the interpreter that COMSPEC names, or to
// command.com (from the current folder, then PATH) when COMSPEC is not set
// or its program cannot be started. A drive or folder change made by one
// command holds for the commands after it.
//
// Exit status: 0 after a run that went through; 1 for an argument that is
// missing or in the wrong format; 2 for a destination too long for the
// commands built from it.
#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/machine.h"
#include "dos/path.h"
#include "dos/process.h"
#include "dos/program_search.h"

namespace {

constexpr int kStatusArgument = 1;
constexpr int kStatusTooLong = 2;

// The interpreter takes "/c " and the command in at most this many characters;
// a longer command is not run at all.
constexpr size_t kInterpreterLineMax = 125;
constexpr size_t kCommandMax = kInterpreterLineMax - 3;

// The longest command, the copy of updt.exe, has 46 characters besides the
// destination (the source is always two characters).
constexpr size_t kCopyFixed = 46;
constexpr size_t kDestinationMax = kCommandMax - kCopyFixed;
static_assert(kDestinationMax == 76, "the refusal line names this limit");

const char colon_char = ':';
char command_buffer[144];

const char* source = "";
const char* destination = "";
char comspec[dos::kHostPathMax];

// Writes a console text with "\n" as CR LF.
void say(const char* text) {
  const char* run = text;
  for (const char* p = text;; ++p) {
    if (*p != '\n' && *p != '\0') continue;
    dos::con_write(run, static_cast<size_t>(p - run));
    if (*p == '\0') return;
    dos::con_write("\r\n", 2);
    run = p + 1;
  }
}

// The command buffer: the first piece replaces the old text, the others are
// appended. The argument checks keep every command well inside the buffer;
// the bound only guards the buffer itself.
void put_text(const char* piece) {
  std::strncpy(command_buffer, piece, sizeof command_buffer - 1);
  command_buffer[sizeof command_buffer - 1] = '\0';
}

void add_text(const char* piece) {
  size_t used = std::strlen(command_buffer);
  std::strncat(command_buffer, piece, sizeof command_buffer - 1 - used);
}

// Hands the command buffer to the interpreter and waits for it, its outcome
// ignored. When COMSPEC is unset or names a program that does not start,
// command.com is looked for afresh, since the current folder may have moved.
void run_command() {
  if (std::strlen(command_buffer) > kCommandMax) return;
  if (comspec[0] != '\0' && dos::run_interpreter(comspec, command_buffer) == dos::kOk) return;
  static char fallback[dos::kHostPathMax];
  if (dos::find_program("command.com", fallback, sizeof fallback) != dos::kOk) return;
  (void)dos::run_interpreter(fallback, command_buffer);
}

void run_text(const char* command) {
  put_text(command);
  run_command();
}

void printusage() {
  say("Usage: a:update a: c:\n");
  say("Where: a: - is source drive to copy from, must be A: or B:\n");
  say("  and: c: - is destination hard drive to copy to, ex C: or D:\n");
}

[[noreturn]] void refuse(const char* reason, int status) {
  say("\n\n\nError Installing Korvane Software Update Disk\n");
  if (reason != nullptr) say(reason);
  printusage();
  std::exit(status);
}

char lower_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal texts when only the letters A to Z are taken as their lower case.
bool same_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (lower_letter(*a) != lower_letter(*b)) return false;
  return *a == *b;
}

bool is_floppy(const char* arg) {
  return same_ignoring_case(arg, "A:") || same_ignoring_case(arg, "B:");
}

// A character that the interpreter would read as more than a plain character
// of a drive or folder name: it would split, redirect or join the commands
// the destination goes into.
bool is_special(unsigned char c) {
  return c <= ' ' || c == 0x7F || std::strchr("<>|&^\";,=+", c) != nullptr;
}

bool plain_text(const char* arg) {
  for (const char* p = arg; *p != '\0'; ++p)
    if (is_special(static_cast<unsigned char>(*p))) return false;
  return true;
}

void check_arguments(int argc, char** argv) {
  if (argc < 3) {
    printusage();
    std::exit(kStatusArgument);
  }
  if (!is_floppy(argv[1])) refuse(nullptr, kStatusArgument);
  if (same_ignoring_case(argv[2], "A:")) refuse(nullptr, kStatusArgument);
  if (same_ignoring_case(argv[2], "B:")) refuse(nullptr, kStatusArgument);
  if (std::strchr(argv[2], colon_char) == nullptr) refuse(nullptr, kStatusArgument);
  if (!plain_text(argv[2])) refuse(nullptr, kStatusArgument);
  if (std::strlen(argv[2]) > kDestinationMax)
    refuse("Destination too long: it may have at most 76 characters\n", kStatusTooLong);
}

void run_update_commands() {
  put_text("md ");
  add_text(destination);
  add_text("\\korvane\\update >nul:");
  run_command();
  put_text("copy ");
  add_text(source);
  add_text("updt.exe ");
  add_text(destination);
  add_text("\\korvane\\update\\updt.exe >nul:");
  run_command();
  put_text(destination);
  add_text(" >nul:");
  run_command();
  put_text("cd ");
  add_text("\\korvane\\update >nul:");
  run_command();
  run_text("updt");
  run_text("del updt.exe >nul:");
  run_text("cd \\ >nul:");
  run_text("cls >nul:");
}

}  // namespace

int main(int argc, char** argv) {
  dos::require_machine("update");
  dos::get_env("COMSPEC", comspec, sizeof comspec);

  run_text("cls");
  say("\nKorvane Sports Card Inventory Update Disk Install Utility\n");
  say("Copyright (C) 1993 Brindlewood Card Systems\n\n");
  check_arguments(argc, argv);
  source = argv[1];
  destination = argv[2];

  say("\nInstalling Korvane Update Disk ...");
  run_update_commands();
  say("\n\n\nKorvane Update files have been copied to your Hard Drive.");
  say("\nTo complete installation start your Korvane Software and");
  say("\nselect the 'Install Update' option.\n\n");
  return 0;
}
