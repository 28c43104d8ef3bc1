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
// Exit status: 0 installed; 1 fewer than two arguments; 2 first argument in
// the wrong format; 3 second argument in the wrong format; 4 arguments too
// long for the commands built from them; 5 the input ended while a part disk
// was awaited; 6 the product folder is missing on the destination at the end.
#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/keyboard.h"
#include "dos/machine.h"
#include "dos/path.h"
#include "dos/textfile.h"
#include "install/installer_kit.h"

namespace {

constexpr int kStatusTooLong = 4;
constexpr int kStatusInputEnded = 5;
constexpr int kStatusNotInstalled = 6;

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
  buffer.put("copy ");
  buffer.add(source);
  buffer.add("korvane.");
  buffer.add(part);
  buffer.add(" ");
  buffer.add(destination);
  buffer.add("\\ >nul:");
  buffer.run();
}

// Joins the three copied parts into cards.exe and deletes the copies.
void join_parts() {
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
  buffer.put(destination);
  buffer.add(" >nul:");
  buffer.run();
  buffer.run_text("del \\korvane.001 >nul:");
  buffer.run_text("del \\korvane.002 >nul:");
  buffer.run_text("del \\korvane.003 >nul:");
}

// Copies a file from the source to the destination root; `name` is the
// command's piece, "korvane.ini " or "cards.exe ", blank included.
void copy_to_destination(const char* name) {
  buffer.put("copy ");
  buffer.add(source);
  buffer.add(name);
  buffer.add(destination);
  buffer.add("\\ >nul:");
  buffer.run();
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
    copy_to_destination("cards.exe ");
    return;
  }
  fetch_part("001");
  fetch_part("002");
  fetch_part("003");
  join_parts();
}

void unpack_and_lay_out() {
  buffer.put(destination);
  buffer.add(" >nul:");
  buffer.run();
  buffer.run_text("cd \\ >nul:");
  say("\n\nUncompressing Korvane Software, One Moment Please ...\n\n");
  buffer.run_text("cards");
  buffer.run_text("del cards.exe >nul:");
  buffer.run_text("cd \\KORVANE >nul:");
  buffer.run_text("md DBFS >nul:");
  buffer.run_text("md UPDATE >nul:");
  buffer.run_text("md REPORTS >nul:");
  buffer.run_text("copy \\KORVANE.INI >nul:");
  buffer.run_text("del \\KORVANE.INI >nul:");
  buffer.run_text("C: >nul:");
  buffer.run_text("cd \\ >nul:");
}

void write_text_line(const char* text) {
  buffer.put(text);
  (void)dos::text_write_line(&stream, sysstring, std::strlen(sysstring));
}

// KORVANE.BAT in the current folder; when it cannot be made, or written
// whole, the run goes on: it is judged by the product folder alone.
void write_batch_file() {
  buffer.put("KORVANE.BAT");
  if (dos::text_create(sysstring, &stream) != dos::kOk) return;
  write_text_line(destination);
  write_text_line("CD \\KORVANE");
  write_text_line("KORVANE");
  write_text_line("CD \\");
  (void)dos::text_close(&stream);
}

// The commands' outcome is never looked at, so the run's outcome is judged
// by what it had to leave: the product folder on the destination.
bool product_folder_present() {
  static dos::ResolvedPath folder;
  buffer.put(destination);
  buffer.add("\\KORVANE");
  return dos::resolve_dir(sysstring, &folder) == dos::kOk;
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
  if (!probe()) copy_to_destination("korvane.ini ");
  bring_packed_program();
  unpack_and_lay_out();
  write_batch_file();

  buffer.run_text("cls");
  if (!product_folder_present()) {
    say("Korvane Software was not installed: the folder \\KORVANE is missing on drive ");
    dos::con_write(destination);  // as typed: a "%s" in it is not the source mark
    say("\n");
    std::exit(kStatusNotInstalled);
  }
  say("To use this program you may either:\n");
  say("  Enter the KORVANE directory and type 'KORVANE' or use the\n");
  say("  KORVANE.BAT batch file created in the root of your c: drive.\n");
  cleanup();
}
