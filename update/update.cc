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

#include "dos/machine.h"
#include "install/installer_kit.h"

namespace {

constexpr int kStatusArgument = 1;
constexpr int kStatusTooLong = 2;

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

void run_update_commands() {
  buffer.put("md ");
  buffer.add(destination);
  buffer.add("\\korvane\\update >nul:");
  buffer.run();
  buffer.put("copy ");
  buffer.add(source);
  buffer.add("updt.exe ");
  buffer.add(destination);
  buffer.add("\\korvane\\update\\updt.exe >nul:");
  buffer.run();
  buffer.put(destination);
  buffer.add(" >nul:");
  buffer.run();
  buffer.put("cd ");
  buffer.add("\\korvane\\update >nul:");
  buffer.run();
  buffer.run_text("updt");
  buffer.run_text("del updt.exe >nul:");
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
  run_update_commands();
  say("\n\n\nKorvane Update files have been copied to your Hard Drive.");
  say("\nTo complete installation start your Korvane Software and");
  say("\nselect the 'Install Update' option.\n\n");
  return 0;
}
