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
// The commands' outcome never comes back, so before each step that relies
// on an earlier one update looks on the disk for what that one had to leave:
// the product folder, the update folder, the copy of updt.exe it is to run.
// When it is not there, the run stops at that step with one line that names
// it, and nothing is run or deleted that the run did not copy.
//
// Exit status: 0 after a run that went through; 1 for an argument that is
// missing or in the wrong format; 2 for a destination too long for the
// commands built from it; 3 not installed: a step failed, the line before
// tells which.
#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/machine.h"
#include "dos/same_file.h"
#include "install/installer_kit.h"

namespace {

constexpr int kStatusArgument = 1;
constexpr int kStatusTooLong = 2;
constexpr int kStatusNotInstalled = 3;

using installer::kCommandMax;
using installer::say;

// The longest command, the copy of updt.exe, has 46 characters besides the
// destination (the source is always two characters).
constexpr size_t kCopyFixed = 46;
constexpr size_t kDestinationMax = kCommandMax - kCopyFixed;
static_assert(kDestinationMax == 76, "the refusal line names this limit");

const char colon_char = ':';
char command_buffer[144];
// When COMSPEC is unset or names a program that does not start, command.com
// is looked for afresh, since the current folder may have moved.
installer::CommandBuffer buffer(command_buffer, sizeof command_buffer, "command.com");

const char* source = "";
const char* destination = "";

void printusage() {
  say("Usage: a:update a: c:\n");
  say("Where: a: - is source drive to copy from, must be A: or B:\n");
  say("  and: c: - is destination hard drive to copy to, ex C: or D:\n");
}

[[noreturn]] void refuse(const char* reason, int status) {
  installer::refuse("\n\n\nError Installing Korvane Software Update Disk\n", reason, printusage,
                    status);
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

void check_arguments(int argc, char** argv) {
  if (argc < 3) {
    printusage();
    std::exit(kStatusArgument);
  }
  if (!is_floppy(argv[1])) refuse(nullptr, kStatusArgument);
  if (same_ignoring_case(argv[2], "A:")) refuse(nullptr, kStatusArgument);
  if (same_ignoring_case(argv[2], "B:")) refuse(nullptr, kStatusArgument);
  if (std::strchr(argv[2], colon_char) == nullptr) refuse(nullptr, kStatusArgument);
  if (!installer::plain_text(argv[2])) refuse(nullptr, kStatusArgument);
  if (std::strlen(argv[2]) > kDestinationMax)
    refuse("Destination too long: it may have at most 76 characters\n", kStatusTooLong);
}

// The paths update looks at, built from the arguments as the commands build
// theirs (each at most as long as the command it comes from).
char update_folder[kCommandMax + 1];
char update_copy[kCommandMax + 1];
char disk_program[kCommandMax + 1];

// Stops a run that has not installed the update disk, naming the step that
// failed and where.
[[noreturn]] void not_installed(std::initializer_list<const char*> what) {
  say("\n\n\n");
  installer::say_line("Korvane Software Update Disk was not installed: ", what);
  std::exit(kStatusNotInstalled);
}

// Makes the update folder in the product folder and copies updt.exe into it.
// The md makes only the last level, so without a product folder it makes
// nothing.
void copy_update_program() {
  installer::build_text(update_folder, sizeof update_folder, {destination, "\\korvane\\update"});
  installer::build_text(update_copy, sizeof update_copy, {update_folder, "\\updt.exe"});
  installer::build_text(disk_program, sizeof disk_program, {source, "updt.exe"});
  buffer.put("md ");
  buffer.add(destination);
  buffer.add("\\korvane\\update >nul:");
  buffer.run();
  if (!installer::folder_exists(update_folder)) {
    // Which step failed: the product folder missing, or the md.
    buffer.put(destination);
    buffer.add("\\korvane");
    if (!installer::folder_exists(buffer.text()))
      not_installed({"the folder ", destination, "\\korvane is missing"});
    not_installed({"the folder ", update_folder, " could not be made"});
  }
  buffer.put("copy ");
  buffer.add(source);
  buffer.add("updt.exe ");
  buffer.add(destination);
  buffer.add("\\korvane\\update\\updt.exe >nul:");
  buffer.run();
  if (!installer::holds(update_copy, {disk_program}))
    not_installed({source, "updt.exe could not be copied to ", update_folder});
}

// Runs the copy in the update folder, once it is sure that "updt" starts
// that very file there, and deletes it.
void run_update_program() {
  buffer.put(destination);
  buffer.add(" >nul:");
  buffer.run();
  buffer.put("cd ");
  buffer.add("\\korvane\\update >nul:");
  buffer.run();
  if (!installer::current_folder_is(update_folder))
    not_installed({"could not change to ", update_folder});
  if (!installer::command_starts("updt", update_copy))
    not_installed({"another program named updt lies beside ", update_copy});
  // Without an interpreter to start it (the fallback's command.com may lie
  // in a folder the commands left), updt never ran.
  if (!buffer.run_text("updt")) not_installed({"updt could not be started in ", update_folder});
  // updt may have moved the current folder: then the updt.exe there is not
  // the copy, and stays.
  if (dos::same_file("updt.exe", update_copy)) buffer.run_text("del updt.exe >nul:");
  buffer.run_text("cd \\ >nul:");
  buffer.run_text("cls >nul:");
}

}  // namespace

int main(int argc, char** argv) {
  dos::require_machine("update");
  buffer.read_comspec();

  buffer.run_text("cls");
  say("\nKorvane Sports Card Inventory Update Disk Install Utility\n");
  say("Copyright (C) 1993 Brindlewood Card Systems\n\n");
  check_arguments(argc, argv);
  source = argv[1];
  destination = argv[2];

  say("\nInstalling Korvane Update Disk ...");
  copy_update_program();
  run_update_program();
  say("\n\n\nKorvane Update files have been copied to your Hard Drive.");
  say("\nTo complete installation start your Korvane Software and");
  say("\nselect the 'Install Update' option.\n\n");
  return 0;
}
