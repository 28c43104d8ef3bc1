// The run driver: banner, options, environment, this node's address, the
// current drive, and the clean-up of a work folder that a failed run left.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "dos/process.h"
#include "dos/run_lock.h"
#include "dos/textfile.h"
#include "router/iocheck.h"
#include "router/router.h"

bool pkz1_mode = false;
bool debug_mode = false;
bool nodat_mode = false;
Text comspec;
Text gtpath;
Text net_part;
Text node_part;
Text netnode;
Text drive_letter;

Text work_directory() {
  return drive_letter + ":\\mailout\\baghaul.$$$";
}

static void upper_in_place(Text& t) {
  for (size_t i = 0; i < t.len; ++i)
    if (t.s[i] >= 'a' && t.s[i] <= 'z') t.s[i] = static_cast<char>(t.s[i] - 'a' + 'A');
}

void read_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    Text parameter = make_text(argv[i]);
    upper_in_place(parameter);
    if (text_position(make_text("PKZ1"), parameter) > 0) pkz1_mode = true;
    if (text_position(make_text("DEBUG"), parameter) > 0) debug_mode = true;
    if (text_position(make_text("NODAT"), parameter) > 0) nodat_mode = true;
  }
}

static void confirm_options() {
  if (pkz1_mode) {
    write_line(kPkz1Line);
    write_line("");
  }
  if (nodat_mode) {
    write_line(kNodatLine);
    write_line("");
  }
  if (debug_mode) {
    write_line(kDebugLine);
    write_line("");
  }
}

static Text env_text(const char* name) {
  char value[kTextMax + 1];
  dos::get_env(name, value, sizeof value);
  return make_text(value);
}

// The line on standard error that goes with a schedule file that cannot be
// opened, when the cause lies in the host's set-up: the drive has no folder,
// or GTPATH is a host path. Null for faults of the DOS side.
static const char* schedule_hint(const Text& path) {
  static char hint[kTextMax + 200];
  char letter = dos::current_drive();
  if (path.len >= 2 && path.s[1] == ':') letter = path.s[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (!dos::drive_ready(letter)) {
    std::snprintf(hint, sizeof hint,
                  "BAGHAUL: drive %c: has no folder: make %s/%c (or a symlink to where the "
                  "drive's files are)",
                  letter, dos::machine_root(), letter);
    return hint;
  }
  if (gtpath.s[0] == '/') {
    std::snprintf(hint, sizeof hint,
                  "BAGHAUL: GTPATH is the host path %s: set it to a DOS path, such as C:\\GT",
                  gtpath.s);
    return hint;
  }
  return nullptr;
}

void read_schedule() {
  Text path = gtpath + "\\SCHEDULE.BBS";
  static dos::TextFile schedule;
  int status = dos::text_open_read(path.s, &schedule);
  if (status != 0) runtime_error(status, "read_schedule", path.s, schedule_hint(path));
  int error = 0;
  do {
    Text line;
    size_t len = 0;
    io_check(dos::text_read_line(&schedule, line.s, kTextMax, &len), "read_schedule", path.s);
    line.len = static_cast<uint8_t>(len);
    if (text_equals(copy_text(line, 1, 4), "NET=")) net_part = text_rest(line, 5);
    if (text_equals(copy_text(line, 1, 5), "NODE=")) node_part = text_rest(line, 6);
  } while (!dos::text_eof(&schedule, &error));
  io_check(error, "read_schedule", path.s);
  io_check(dos::text_close(&schedule), "read_schedule", path.s);
  netnode = net_part + "/" + node_part;
}

// Routing with a part of this node's address missing would stamp
// addresses such as "/0th11" into every message: the run stops first.
static void require_address() {
  const char* missing = nullptr;
  if (net_part.len == 0 && node_part.len == 0)
    missing = "NET= and NODE=";
  else if (net_part.len == 0)
    missing = "NET=";
  else if (node_part.len == 0)
    missing = "NODE=";
  if (missing == nullptr) return;
  write_line(kNoAddressStart + make_text(missing) + kNoAddressMiddle + gtpath + "\\SCHEDULE.BBS" +
             kNoAddressEnd);
  std::_Exit(kNoAddressStatus);
}

// The state file and the lock file are the router's own: each must be an
// ordinary file, or not there yet. A symbolic link there would have the run
// empty and rewrite, or make, whatever file it points to, outside the
// machine as well: the run stops before it writes anything.
static void require_plain_file(const char* name) {
  Text path = gtpath + name;
  if (dos::is_plain_file_or_nothing(path.s)) return;
  write_line(kNotPlainFileStart + path + kNotPlainFileEnd);
  std::_Exit(kNotPlainFileStatus);
}

[[noreturn]] static void run_locked_out(const Text& held) {
  write_line(kRunLockedStart + held + kRunLockedEnd);
  std::_Exit(kRunLockedStatus);
}

// One run at a time: a second run would take the first one's work folder
// for a failed run's leftover and purge it under its feet. The lock is
// taken before the work folder is looked at and held to the end; a run
// that finds it taken touches nothing.
void take_run_lock() {
  Text path = gtpath + "\\BAGHAUL.LCK";
  int rc = dos::take_run_lock(path.s);
  if (rc == dos::kLockViolation) run_locked_out(path);
  io_check(rc, "take_run_lock", path.s);
}

// The lock file keeps apart the runs of one GTPATH, and guards the state
// file; it can be removed under a run, and another GTPATH has another one.
// What a run changes, the bags and the work folder, lies in the outbound
// folder: the folder itself is locked, whatever GTPATH says, and a folder
// that holds files cannot be removed from under the lock.
bool take_outbound_lock() {
  Text path = drive_letter + ":\\MAILOUT";
  int rc = dos::take_folder_lock(path.s);
  if (rc == dos::kPathNotFound) return false;
  if (rc == dos::kLockViolation) run_locked_out(path);
  io_check(rc, "take_outbound_lock", path.s);
  return true;
}

// Whether a parameter is exactly one of the words of a null-ended list.
// Only whole parameters count, so that the options PKZ1, DEBUG and NODAT,
// which are found inside any parameter, keep every other word for a run.
static bool has_parameter(int argc, char** argv, const char* const* words) {
  for (int i = 1; i < argc; ++i)
    for (const char* const* w = words; *w != nullptr; ++w)
      if (std::strcmp(argv[i], *w) == 0) return true;
  return false;
}

static bool asks_for_help(int argc, char** argv) {
  static const char* const words[] = {"--help", "-h", "/?", "-?", nullptr};
  return has_parameter(argc, argv, words);
}

static bool asks_for_version(int argc, char** argv) {
  static const char* const words[] = {"--version", "-V", "-v", nullptr};
  return has_parameter(argc, argv, words);
}

static void show_usage() {
  static const char* const lines[] = {
      "Usage: BAGHAUL [PKZ1] [DEBUG] [NODAT]",
      "Routes the mail bags in \\MAILOUT of the current drive that changed since the last run.",
      "  PKZ1     the PKUNZIP at hand is of the 1.x line",
      "  DEBUG    debugging output",
      "  NODAT    BAGHAUL.DAT is not rewritten",
      "  Options are found anywhere in a parameter, in any letter case.",
      "  --help, -h, /?, -?   this usage; --version, -V, -v   the version line;",
      "  with either nothing is routed. Other parameters are ignored.",
      "Environment:",
      "  DOSROOT  the host folder of the DOS machine (its drives are DOSROOT/C, ...)",
      "  GTPATH   the bulletin-board host's folder as a DOS path, e.g. C:\\GT, with",
      "           SCHEDULE.BBS (NET= and NODE= lines) and BAGHAUL.DAT",
      "  COMSPEC  the command interpreter that starts the archivers",
      "  PATH     host folders where the interpreter finds pkzip, pkunzip, pkarc, pkxarc",
      "  DOSCLOCK optional, YYYY-MM-DD HH:MM:SS: pins the clock",
      "Exit status: 0 when the run ends in order; 100 when it left bags for the next",
      "run; 1 when the machine is not set up (no NET= or NODE=, a link in place of",
      "BAGHAUL.DAT); 2 when a program cannot be started; 33 when another run holds",
      "the lock; otherwise the number of the run-time error reported.",
      "Manual: man BAGHAUL, man 7 baghaul-machine, man baghaul-setup",
  };
  for (const char* line : lines) write_line(line);
}

void purge_directory(const Text& directory) {
  static dos::Search search;
  dos::DirEntry entry;
  Text pattern = directory + "\\*.*";
  int status = dos::find_first(pattern.s, 63, &search, &entry);
  while (status == dos::kOk) {
    if (entry.name[0] != '.') {
      Text file = directory + "\\" + entry.name;
      io_check(dos::erase_file(file.s), "purge_directory", file.s);
    }
    status = dos::find_next(&search, &entry);
  }
}

void recover_work_directory() {
  Text work = work_directory();
  if (dos::remove_dir(work.s) != dos::kAccessDenied) return;
  write_line(kPreviousRunLine);
  purge_directory(work);
  io_check(dos::remove_dir(work.s), "recover_work_directory", work.s);
}

int run_baghaul(int argc, char** argv) {
  if (asks_for_help(argc, argv)) {
    show_usage();
    return 0;
  }
  if (asks_for_version(argc, argv)) {
    write_line(kBannerLine);
    return 0;
  }
  dos::require_machine("BAGHAUL");
  dos::install_break_handler();
  write_line("\x1b[2J");
  write_line(kBannerLine);
  write_line("");
  read_options(argc, argv);
  confirm_options();
  comspec = env_text("COMSPEC");
  gtpath = env_text("GTPATH");
  if (gtpath.len == 0) {
    write_line(kNoGtpathLine);
    return 0;
  }
  // The paths of the files in GTPATH are texts of 255 characters: a GTPATH
  // that leaves no room for "\SCHEDULE.BBS", the longest name joined to it,
  // would have them cut into the names of other files.
  if (dos::get_env("GTPATH", nullptr, 0) > static_cast<int>(kGtpathMax)) {
    write_line(kLongGtpathLine);
    std::_Exit(kNoAddressStatus);
  }
  read_schedule();
  require_address();
  drive_letter = make_text("C");
  drive_letter.s[0] = dos::current_drive();
  require_plain_file("\\BAGHAUL.DAT");
  require_plain_file("\\BAGHAUL.LCK");
  take_run_lock();
  read_state_file();
  // Without an outbound folder there is nothing to route, and nothing is
  // looked for there: one made after this point waits for the next run.
  if (take_outbound_lock()) {
    recover_work_directory();
    scan_outbound();
  }
  route_changed_bags();
  if (!nodat_mode) write_state_file();
  return work_left ? kWorkLeftStatus : 0;
}
