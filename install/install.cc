// install: puts the Korvane sports-card inventory product from its
// distribution floppies onto a hard disk.
//
//   install source destination        e.g. install a: c:
//
// It brings korvane.ini and the packed program cards.exe (whole from the
// first disk, or joined from the part files KORVANE.001 to .003, asking for
// each disk) into the destination root, runs cards there to unpack the
// product into \KORVANE, makes its working folders, moves korvane.ini into
// it and writes KORVANE.BAT in the root of drive C:.
//
// Every copy, join, delete, folder change and the unpacking is a command line
// handed to the interpreter that COMSPEC names; the installer itself only
// prints, reads keys, probes whether files exist and writes the batch file.
// A drive or folder change made by one command holds for the commands after
// it and for the installer's own file opens, since the machine keeps one
// current drive and one current folder per drive for every program.
//
// The commands' outcome never comes back, so before each step that relies
// on an earlier one the installer looks on the disk for what that one had to
// leave: the copy it is to run or move, the folder it is to work in. When it
// is not there, the run stops at that step with one line that names it, and
// nothing is run, deleted or made on a ground the run did not lay.
//
// Exit status: 0 installed; 1 fewer than two arguments; 2 first argument in
// the wrong format; 3 second argument in the wrong format; 4 arguments too
// long for the commands built from them; 5 the input ended while a part disk
// was awaited; 6 not installed: a step failed, the line before tells which;
// 7 installed, but KORVANE.BAT could not be made.
#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/keyboard.h"
#include "dos/machine.h"
#include "dos/path.h"
#include "dos/same_file.h"
#include "dos/textfile.h"
#include "install/installer_kit.h"

namespace {

constexpr int kStatusTooLong = 4;
constexpr int kStatusInputEnded = 5;
constexpr int kStatusNotInstalled = 6;
constexpr int kStatusBatchNotMade = 7;

using installer::kCommandMax;
using installer::say;

// The longest commands: the join (63 characters and four copies of the
// destination) and the part copy (24 characters, the source and the
// destination). Every other text built from the arguments is shorter.
constexpr size_t kJoinFixed = 63;
constexpr size_t kPartCopyFixed = 24;
constexpr size_t kDestinationMax = (kCommandMax - kJoinFixed) / 4;
constexpr size_t kBothMax = kCommandMax - kPartCopyFixed;
static_assert(kDestinationMax == 14 && kBothMax == 98, "the refusal line names these limits");

const char colon_char = ':';
char entire_file = 0;
dos::TextFile stream;
char sysstring[125];
// Without COMSPEC no command is run.
installer::CommandBuffer buffer(sysstring, sizeof sysstring, nullptr);

const char* source = "";
const char* destination = "";

// True when the file named in the command buffer opens for reading.
bool probe() {
  if (dos::open_read(sysstring, &stream.file) != dos::kOk) return false;
  (void)dos::close_file(&stream.file);  // opened only to look
  return true;
}

void printusage() {
  say("Usage: a:install a: c:\n");
  say("Where: a: - is source drive to copy from, ex A: or B:\n");
  say("  and: c: - is destination hard drive to copy to, ex C: or D:\n");
}

[[noreturn]] void cleanup() {
  std::exit(0);
}

[[noreturn]] void refuse(const char* reason, int status) {
  installer::refuse("\n\n\nError Installing Korvane Software\n", reason, printusage, status);
}

// An argument goes verbatim into command lines: it must hold the colon and
// nothing that changes what those commands do.
bool well_formed(const char* arg) {
  return std::strchr(arg, colon_char) != nullptr && installer::plain_text(arg);
}

void check_arguments(int argc, char** argv) {
  if (argc < 3) refuse("Incorrect amount of arguments\n", 1);
  if (!well_formed(argv[1])) refuse("Incorrect format for the first argument\n", 2);
  if (!well_formed(argv[2])) refuse("Incorrect format for second argument\n", 3);
  size_t source_len = std::strlen(argv[1]);
  size_t destination_len = std::strlen(argv[2]);
  if (destination_len > kDestinationMax || source_len + destination_len > kBothMax)
    refuse(
        "Arguments too long: the destination may have at most 14 characters, "
        "source and destination together at most 98\n",
        kStatusTooLong);
}

// Waits for a key; the key itself does not matter.
bool wait_key() {
  return dos::read_key() >= 0;
}

// The paths the installer looks at, built from the arguments as the commands
// build theirs (each at most as long as the command it comes from).
char copy_path[kCommandMax + 1];
char original_paths[3][kCommandMax + 1];

// Stops a run that has not installed the product: clears the screen, as
// the closing lines do, and names the step that failed and where.
[[noreturn]] void not_installed(std::initializer_list<const char*> what) {
  buffer.run_text("cls");
  installer::say_line("Korvane Software was not installed: ", what);
  std::exit(kStatusNotInstalled);
}

// Stops a run that installed the product but could not make its batch file.
[[noreturn]] void batch_file_not_made() {
  buffer.run_text("cls");
  installer::say_line("Korvane Software was installed in \\KORVANE on drive ",
                      {destination, ", but KORVANE.BAT could not be made in the root of drive C:"});
  std::exit(kStatusBatchNotMade);
}

// Copies a file from the source into the destination root and checks that
// the copy is there whole; `name` is "korvane.ini", "cards.exe" or a part.
// A folder of that name in the root is left alone: the copy would go into it.
void copy_to_destination(const char* name) {
  installer::build_text(copy_path, sizeof copy_path, {destination, "\\", name});
  installer::build_text(original_paths[0], sizeof original_paths[0], {source, name});
  if (!installer::folder_exists(copy_path)) {
    buffer.put("copy ");
    buffer.add(source);
    buffer.add(name);
    buffer.add(" ");
    buffer.add(destination);
    buffer.add("\\ >nul:");
    buffer.run();
    if (installer::holds(copy_path, {original_paths[0]})) return;
  }
  not_installed({source, name, " could not be copied to ", destination, "\\"});
}

// Copies one part file to the destination root, asking for its disk until
// the part is found on the source.
void fetch_part(const char* part) {
  buffer.put(source);
  buffer.add("korvane.");
  buffer.add(part);
  while (!probe()) {
    say("\nPlace the disk containing 'KORVANE.");
    say(part);
    say("' in drive %s and Hit any Key ...");
    if (!wait_key()) {
      say("\nInput ended while waiting for the disk containing 'KORVANE.");
      say(part);
      say("', installation stopped\n");
      std::exit(kStatusInputEnded);
    }
    buffer.put(source);
    buffer.add("korvane.");
    buffer.add(part);
  }
  static char name[13];
  installer::build_text(name, sizeof name, {"korvane.", part});
  copy_to_destination(name);
}

// Makes the destination drive current and checks that its root is the
// destination's: the commands after it name files from the current root.
void enter_destination_drive() {
  buffer.put(destination);
  buffer.add(" >nul:");
  buffer.run();
  installer::build_text(copy_path, sizeof copy_path, {destination, "\\"});
  if (!dos::same_file("\\", copy_path)) not_installed({"could not change to drive ", destination});
}

// Joins the three copied parts into cards.exe and deletes the copies. The
// probe found no cards.exe to read, so anything of that name in the root
// (a folder) is no place for the join.
void join_parts() {
  for (int i = 0; i < 3; ++i) {
    const char* names[] = {"\\korvane.001", "\\korvane.002", "\\korvane.003"};
    installer::build_text(original_paths[i], sizeof original_paths[i], {destination, names[i]});
  }
  installer::build_text(copy_path, sizeof copy_path, {destination, "\\cards.exe"});
  static dos::ResolvedPath in_the_way;
  if (dos::resolve_path(copy_path, dos::Want::kExisting, &in_the_way) != dos::kOk) {
    buffer.put("copy /b ");
    buffer.add(destination);
    buffer.add("\\korvane.001+");
    buffer.add(destination);
    buffer.add("\\korvane.002+");
    buffer.add(destination);
    buffer.add("\\korvane.003 ");
    buffer.add(destination);
    buffer.add("\\cards.exe >nul:");
    buffer.run();
  }
  if (!installer::holds(copy_path, {original_paths[0], original_paths[1], original_paths[2]}))
    not_installed({"the parts could not be joined into ", destination, "\\cards.exe"});
  enter_destination_drive();
  buffer.run_text("del \\korvane.001 >nul:");
  buffer.run_text("del \\korvane.002 >nul:");
  buffer.run_text("del \\korvane.003 >nul:");
}

// Brings cards.exe into the destination root unless it is there already.
void bring_packed_program() {
  buffer.put(destination);
  buffer.add("\\cards.exe");
  entire_file = probe() ? 1 : 0;
  if (entire_file) return;
  buffer.put(source);
  buffer.add("cards.exe");
  if (probe()) {
    copy_to_destination("cards.exe");
    return;
  }
  fetch_part("001");
  fetch_part("002");
  fetch_part("003");
  join_parts();
}

// Runs cards.exe in the destination root, once it is sure that "cards" starts
// that very file, and deletes it once it has served.
void unpack() {
  enter_destination_drive();
  buffer.run_text("cd \\ >nul:");
  installer::build_text(copy_path, sizeof copy_path, {destination, "\\"});
  if (!installer::current_folder_is(copy_path))
    not_installed({"could not change to the root of drive ", destination});
  installer::build_text(copy_path, sizeof copy_path, {destination, "\\cards.exe"});
  if (!installer::command_starts("cards", copy_path))
    not_installed({"another program named cards lies beside ", destination, "\\cards.exe"});
  say("\n\nUncompressing Korvane Software, One Moment Please ...\n\n");
  buffer.run_text("cards");
  installer::build_text(original_paths[0], sizeof original_paths[0], {destination, "\\KORVANE"});
  bool unpacked = installer::folder_exists(original_paths[0]);
  // A cards.exe that lay in the root before the run is the user's until it
  // has unpacked the product; the one this run brought is not worth keeping.
  // Either is deleted only where it still is the current folder's cards.exe.
  if ((unpacked || !entire_file) && dos::same_file("cards.exe", copy_path))
    buffer.run_text("del cards.exe >nul:");
  if (!unpacked) not_installed({"the folder \\KORVANE is missing on drive ", destination});
}

// Makes the working folders in \KORVANE and moves korvane.ini from the root
// into it; the root's copy is deleted only once the product folder holds it.
void lay_out_product() {
  buffer.run_text("cd \\KORVANE >nul:");
  installer::build_text(copy_path, sizeof copy_path, {destination, "\\KORVANE"});
  if (!installer::current_folder_is(copy_path))
    not_installed({"could not change to \\KORVANE on drive ", destination});
  for (const char* folder : {"DBFS", "UPDATE", "REPORTS"}) {
    buffer.put("md ");
    buffer.add(folder);
    buffer.add(" >nul:");
    buffer.run();
    installer::build_text(copy_path, sizeof copy_path, {destination, "\\KORVANE\\", folder});
    if (!installer::folder_exists(copy_path))
      not_installed(
          {"the folder \\KORVANE\\", folder, " could not be made on drive ", destination});
  }
  buffer.run_text("copy \\KORVANE.INI >nul:");
  installer::build_text(copy_path, sizeof copy_path, {destination, "\\KORVANE\\KORVANE.INI"});
  installer::build_text(original_paths[0], sizeof original_paths[0],
                        {destination, "\\KORVANE.INI"});
  if (!installer::holds(copy_path, {original_paths[0]}))
    not_installed({"\\KORVANE.INI could not be copied into \\KORVANE on drive ", destination});
  buffer.run_text("del \\KORVANE.INI >nul:");
}

bool write_text_line(const char* text) {
  buffer.put(text);
  return dos::text_write_line(&stream, sysstring, std::strlen(sysstring)) == dos::kOk;
}

// KORVANE.BAT in the current folder; false when it cannot be made, or
// written whole.
bool write_batch_file() {
  buffer.put("KORVANE.BAT");
  if (dos::text_create(sysstring, &stream) != dos::kOk) return false;
  bool whole = write_text_line(destination) && write_text_line("CD \\KORVANE") &&
               write_text_line("KORVANE") && write_text_line("CD \\");
  return dos::text_close(&stream) == dos::kOk && whole;
}

// KORVANE.BAT in the root of drive C:, where the closing lines say it is.
void make_batch_file() {
  buffer.run_text("C: >nul:");
  buffer.run_text("cd \\ >nul:");
  if (!installer::current_folder_is("C:\\") || !write_batch_file()) batch_file_not_made();
}

}  // namespace

int main(int argc, char** argv) {
  dos::require_machine("install");
  buffer.read_comspec();

  buffer.run_text("cls");
  say("\nKorvane Sports Card Inventory Install Utility\n");
  say("Copyright (C) 1991-1993 Brindlewood Card Systems\n\n");
  check_arguments(argc, argv);
  source = argv[1];
  destination = argv[2];
  installer::set_source_mark(source);

  say("\nInstalling Korvane Software\n");
  say("\nPlace the First Korvane Disk in drive %s and Hit any Key ...");
  wait_key();

  buffer.put(destination);
  buffer.add("\\korvane.ini");
  if (!probe()) copy_to_destination("korvane.ini");
  bring_packed_program();
  unpack();
  lay_out_product();
  make_batch_file();

  buffer.run_text("cls");
  say("To use this program you may either:\n");
  say("  Enter the KORVANE directory and type 'KORVANE' or use the\n");
  say("  KORVANE.BAT batch file created in the root of your c: drive.\n");
  cleanup();
}
