// BAGHAUL, the mail bag router: its settings, its shared texts, its console
// texts, and the procedures of each step of a run.
//
// A run is one pass: the run driver sets the settings once, the bag
// inventory walks the outbound folder, every changed group bag is unpacked,
// each of its messages is stamped with this node's route entry and packed
// back. Everything lives in fixed static storage; nothing is allocated.
//
// Each procedure below says what it reads, what it sets and how it fails.
// "Checked" means its file operations run under the automatic I/O check
// (router/iocheck.h): a failure ends the run at once with "Runtime error NNN
// at ..." and the error number as exit status. The archivers the router
// starts report nothing back; it judges them by the files they leave.
#pragma once
#include <cstdint>

#include "dos/find.h"
#include "router/text.h"

// ---- Settings, set once by the run driver and only read afterwards ----
extern bool pkz1_mode;     // a parameter holds "PKZ1": the PKUNZIP at hand is of the 1.x line
extern bool debug_mode;    // a parameter holds "DEBUG"
extern bool nodat_mode;    // a parameter holds "NODAT": the state file is not rewritten
extern Text comspec;       // COMSPEC, the command interpreter
extern Text gtpath;        // GTPATH, the host's folder (schedule file, state file)
extern Text net_part;      // rest of the last "NET=" line of the schedule file
extern Text node_part;     // rest of the last "NODE=" line
extern Text netnode;       // net_part "/" node_part: this node's address
extern Text drive_letter;  // the current drive's letter, upper case

// ---- Texts for the bag being processed, overwritten bag by bag ----
extern Text bag_kind;       // archive kind of the group bag
extern Text interior_name;  // member-list line naming the interior bag
extern Text interior_kind;  // archive kind of that interior bag
// Set by process_group_bag for a bag that could not be read this time: it is
// left out of the state file, so that the next run takes it again.
extern bool retry_bag;
// Member names of one member list that are checked against each other for
// names that differ only in letter case; later ones are passed over.
constexpr int kMembersChecked = 4096;
// The group bag's signature after the router's own last change to it.
extern Text group_signature;
// Set when the work on the group bag in hand stops before its end: a
// put-back failed, or the host changed the bag.
extern bool bag_stopped;
// Set when the work on the interior bag in hand stops and the group bag's
// next interior bag is taken: the archiver cannot rewrite that interior bag.
extern bool interior_stopped;

// Exit status of a run that did all it could but left work for a later run:
// a bag it could not finish (an archiver failed on it, the host changed it
// meanwhile, its interior bag went from the work folder), changed bags
// that found no place in the table (the next run takes them again), or two
// host files of one DOS name in the outbound folder (which want the sysop).
constexpr int kWorkLeftStatus = 100;
// Set when the run leaves such work; read at the end of the run.
extern bool work_left;

// ---- The bag table ----
// Big enough that no real outbound folder fills it; signatures are kept whole.
constexpr int kBagTableSize = 4096;
extern Text bag_table[kBagTableSize + 1];  // indexed 1 to bag_count
extern bool unchanged[kBagTableSize + 1];
extern int bag_count;

// ---- Console texts ----
constexpr const char* kBannerLine = "BAGHAUL version 1.20  Copyright (C) 1993, 1994 Wexcombe Data";
constexpr const char* kPkz1Line = "PKUNZIP 1.x in use";
constexpr const char* kNodatLine = "BAGHAUL.DAT file updating disabled.";
constexpr const char* kDebugLine = "Debugging output enabled.";
constexpr const char* kNoGtpathLine = "*** GTPATH not set! ***";
// A schedule file without this node's numbers: "*** No NET= number in
// C:\GT\SCHEDULE.BBS: ..." (or "NODE=", or "NET= and NODE="), status 1.
constexpr const char* kNoAddressStart = "*** No ";
constexpr const char* kNoAddressMiddle = " number in ";
constexpr const char* kNoAddressEnd = ": this node's address is unknown, nothing is routed! ***";
constexpr int kNoAddressStatus = 1;
// The longest GTPATH whose file paths fit a text: 255 less "\SCHEDULE.BBS".
constexpr size_t kGtpathMax = 242;
constexpr const char* kLongGtpathLine =
    "*** GTPATH is longer than 242 characters: its files cannot be named! ***";
// Another run holds the run lock (gtpath "\BAGHAUL.LCK"): this one ends
// with this status, having touched nothing.
constexpr const char* kRunLockedStart = "Another BAGHAUL run holds ";
constexpr const char* kRunLockedEnd = ": this run leaves everything as it is.";
constexpr int kRunLockedStatus = 33;
// The state file or the lock file (gtpath "\BAGHAUL.DAT", "\BAGHAUL.LCK")
// is there but no ordinary file: a symbolic link, a folder, a device. The
// run ends with this line and status before it writes anything.
constexpr const char* kNotPlainFileStart = "*** ";
constexpr const char* kNotPlainFileEnd =
    " is no ordinary file (a symbolic link, a folder or a device): nothing is routed! ***";
constexpr int kNotPlainFileStatus = 1;
constexpr const char* kPreviousRunLine = "Previous run must have failed!  Cleaning up temp dir!";
constexpr const char* kPreviousBagLine = "Previous bag must have failed!  Cleaning up temp dir!";
constexpr const char* kNoChangeSuffix = " - No change since last run.";
constexpr const char* kTableFullLine =
    "Too many bags in MAILOUT: the rest are left for a later run.";
constexpr const char* kUnknownBagLine = "Unknown bag type.  Skipping.";
constexpr const char* kLoneBagLine = "Lone b-bags not yet implemented!";
constexpr const char* kArjLine = "  !!! BAG IS ARJ FORMAT !!! ";
constexpr const char* kNeedNewerLine = "Cannot process - need newer PKUNZIP! ";
constexpr const char* kUnsafeNameSuffix = " - Unsafe name, passed over.";
constexpr const char* kNoInterpreterPrefix = "Cannot start the command interpreter COMSPEC=";
constexpr const char* kNoArchiverPrefix = "Cannot start ";
constexpr const char* kNoArchiverSuffix = ": not found on PATH, or not runnable.";
constexpr const char* kDuplicateNameSuffix = " - Duplicate name, passed over.";
// After a bag's name: another host file in the outbound folder has the same
// DOS name, in other letter case.
constexpr const char* kHostTwinSuffix =
    " - Two host files have this DOS name: only one of them is routed.";
constexpr const char* kChangedByHostSuffix =
    " - Changed by the host while being routed: left for the next run.";
constexpr const char* kWorkFolderChangedSuffix =
    " - Its interior bag went from the work folder while being routed: left for the next run.";
// After a bag's name: the archiver cannot put anything back into it (its
// status kArchiveRefusedStatus); for an interior bag its other messages
// are left as they are and the next interior bag is taken.
constexpr const char* kCannotRewriteSuffix =
    " - The archiver cannot rewrite this bag (damaged, or it needs ZIP64 records).";
constexpr const char* kLeftForNextRunSuffix =
    " - An archiver failed on this bag: it is left for the next run.";

// ---- Console, under the automatic I/O check ----
// Writes the text and CR LF to the console; checked (at "console").
void write_line(const Text& t);
void write_line(const char* s);
// Writes the text alone; checked (at "console").
void write_text(const Text& t);
void write_text(const char* s);
// write_line when debug_mode is set; nothing otherwise.
void debug_line(const char* s);

// ---- Run driver and settings ----
// A run; with a parameter that is exactly --help, -h, /? or -? only the
// usage, and with one that is exactly --version, -V or -v only the banner
// line, before anything else (no machine needed, nothing touched).
// Otherwise reads the parameters, COMSPEC, GTPATH, the schedule file and the
// current drive, sets every setting, then inventories and routes; without
// GTPATH only kNoGtpathLine (status 0), with one longer than kGtpathMax
// kLongGtpathLine, without NET= or NODE= one line, both with
// kNoAddressStatus, with a state or lock file that is no ordinary file one
// line and kNotPlainFileStatus; checked. Returns the exit status of a run
// that ends in order: 0, or kWorkLeftStatus.
int run_baghaul(int argc, char** argv);
// Reads the parameters; sets pkz1_mode, debug_mode and nodat_mode for one
// that holds PKZ1, DEBUG or NODAT in any letter case; cannot fail.
void read_options(int argc, char** argv);
// Reads gtpath\SCHEDULE.BBS; sets net_part and node_part (the last NET= and
// NODE= lines) and netnode; checked, with a hint on standard error when the
// file does not open for a fault of the machine's set-up.
void read_schedule();
// Reads work_directory(); one that a failed run left with files in it gets
// kPreviousRunLine and is emptied and removed; checked (a missing one is no
// fault).
void recover_work_directory();
// Takes the run lock on gtpath\BAGHAUL.LCK for the rest of the run; a lock
// another run holds ends this one with kRunLockedStart, the lock file,
// kRunLockedEnd and kRunLockedStatus; any other failure is checked.
void take_run_lock();
// Takes the lock on the outbound folder drive_letter:\MAILOUT, which holds
// the bags and the work folder, for the rest of the run; one another run
// holds ends this one as take_run_lock does, naming the folder. False when
// there is no outbound folder; any other failure is checked.
bool take_outbound_lock();
// Erases every entry of the folder but "." and ".."; checked (a folder in it
// cannot be erased and ends the run).
void purge_directory(const Text& directory);
// drive_letter + ":\mailout\baghaul.$$$"; reads drive_letter only.
Text work_directory();

// ---- Bag inventory and state file ----
// Reads gtpath\BAGHAUL.DAT, the signatures of the bags the last run left
// done, for scan_outbound; without the file there are none; reading it is
// checked.
void read_state_file();
// Reads the entries ?0*.* of drive_letter:\MAILOUT\ that begin with B or G,
// in name order; sets bag_table[1..bag_count] to their signatures and
// unchanged[] for those that are lines of the state file. Past
// kBagTableSize bags the changed ones take the places first and the
// unchanged ones the places left (an unchanged one without a place keeps
// its line in the state file); changed ones that find no place get one
// kTableFullLine and set work_left, and so does a bag that two host files
// share, told with kHostTwinSuffix. A folder that cannot be searched gives
// no bags; a search that fails otherwise is checked.
void scan_outbound();
// Reads bag_table and unchanged; hands each changed bag to process_group_bag
// or process_lone_bag and notes its retry_bag for write_state_file, shows
// kNoChangeSuffix for the others; fails as those do.
void route_changed_bags();
// Writes gtpath\BAGHAUL.DAT afresh: the current signature of every bag of
// the table that is still there and not to be taken again, then the lines
// kept for unchanged bags that found no place; checked.
void write_state_file();
// "NAME size packed-time" of a folder entry; reads nothing else.
Text make_signature(const dos::DirEntry& entry);
// The name field of a signature: before the first blank, at most 12 characters.
Text bag_name_of(const Text& signature);

// ---- External tools: the command interpreter's start routine ----
constexpr size_t kProgramPathMax = 79;   // the longest program path it passes
constexpr size_t kCommandTailMax = 126;  // the longest command tail it passes
// Exit status of a run ended because the interpreter or an archiver could
// not be started.
constexpr int kMissingProgramStatus = 2;
// Set when a command of the bag in hand did not end well (or was not run
// because its line was too long); the bag then stays out of the state file.
extern bool command_failed;
// The archiver's status for an archive it cannot rewrite whatever the disk
// does (damaged, or needing ZIP64 records); set after each command run.
constexpr int kArchiveRefusedStatus = 3;
extern bool archive_refused;
// Whether the start routine passes this tail whole.
bool fits_command_tail(const Text& tail);
// Starts comspec with the command tail (which begins with "/c ") and waits.
// True when the command ended with status 0. A tail longer than the start
// routine passes is not run (false). An interpreter that cannot be started,
// or an archiver it cannot start, ends the run with one line and
// kMissingProgramStatus. An empty comspec runs nothing (true): the files
// the command should have left are missed later.
bool run_command(const Text& tail);

// ---- Archiver front-end ----
// The command tails they run (empty for a kind that runs nothing).
void extraction_line(const Text& kind, const Text& archive, const Text& member,
                     const Text& target_dir, Text* tail);
void addition_line(const Text& kind, const Text& archive, const Text& file, Text* tail);
// Runs "pkunzip -o" (kind "ZIP") or "pkxarc -r" ("ARC") to take the member
// into target_dir, its output to nul; any other kind runs nothing. False
// when the command it ran did not end well (see run_command).
bool extract_member(const Text& kind, const Text& archive, const Text& member,
                    const Text& target_dir);
// Runs "pkzip -a" or "pkarc -a" to put the file into the archive, as above.
bool add_to_archive(const Text& kind, const Text& archive, const Text& file);

// ---- Archive identification and listing ----
// Reads the archive's first 10 bytes; returns "ZIP", "ARC", "ARJ" (with
// kArjLine) or "" for any other; for ZIP and ARC has the archiver write the
// member list `list_name` in the work folder (under pkz1_mode through a
// captured listing, and a ZIP 2.x bag gets kNeedNewerLine and the list
// "NOPROC"); checked.
Text identify_and_list(const Text& archive, const Text& list_name);
// Whether every listing line identify_and_list may build for that archive
// and list name, of any kind and in either mode, fits the start routine.
bool listing_lines_fit(const Text& archive, const Text& list_name);
// Picks the member names out of a captured listing: the lines after the
// first one that begins with `header`, that hold "%" and are longer than 72
// characters, give their 12 characters from column `name_col`. The listing
// is erased afterwards; checked.
void build_member_list(const Text& templist, const Text& member_list, const char* header,
                       int name_col);

// ---- Bag unpacking ----
// Shows the bag's name; unpacks it in work_directory() and hands each plain
// interior bag "B..." of its member list to process_interior_bag, then
// removes the work folder; sets bag_kind and interior_name; a folder, an
// unknown or empty archive, or one the archiver could not list gets
// kUnknownBagLine (the last also sets retry_bag), a list "NOPROC" a bell;
// an interior bag name that is not plain, or would make one of its command
// lines too long, gets the unsafe-name line, a later one whose name differs
// from an earlier one only in case the duplicate-name line; after a command
// that failed the bag gets kLeftForNextRunSuffix; the work stops when
// bag_stopped is set; leaves the bag's last known signature in
// group_signature; checked.
void process_group_bag(const Text& signature);
// Takes the interior bag out of the group bag and stamps each message "M..."
// of its member list; sets interior_kind; one that could not be taken out or
// listed, or is ARJ, gets kUnknownBagLine; erases it afterwards; checked.
void process_interior_bag(const Text& bag_name, const Text& interior);
// Shows kLoneBagLine; reads and sets nothing else.
void process_lone_bag(const Text& signature);
// Whether the group bag is still as the router left it (group_signature).
// When it is not, says so, stops the work on the bag and leaves it for the
// next run.
bool group_bag_as_left(const Text& bag_name);
// Takes the group bag's signature after the router changed it.
void note_group_bag_change(const Text& bag_name);
// A member name from another node's bag that is safe to use in a command
// line and a path: a plain DOS name, trailing blanks allowed, and not the
// name of the router's rewrite file "mfile.$$$".
bool is_plain_member_name(const Text& name);
// The line for a member name that is not plain, control characters shown as "?".
void report_unsafe_name(const char* indent, const Text& name);
// Whether a plain message name was met before in the interior bag's member
// list, letter case and trailing blanks aside; records it otherwise.
bool message_met_before(const Text& member);
// The line for the later of two member names that differ only in case.
void report_duplicate_name(const char* indent, const Text& name);

// ---- Message route stamping ----
// Reads interior_name, interior_kind, bag_kind, netnode and the clock; takes
// the message out of the interior bag, decides its route, rewrites its route
// line and puts it back into the interior bag and that into the group bag,
// showing one line (or " - No processing done." / " - Encrypted, skipped.");
// a name that is not plain is reported and passed over; checked.
void stamp_message(const Text& member, const Text& bag);

// The header values of one message.
struct MessageHeader {
  Text from_text;  // from the "FROM:" line
  Text to_text;    // from the "  TO:" line
  Text route;      // from the "  Route:" line
  Text origln;     // columns 10-16 of the ".ORIGIN:" line
  bool encrypted = false;
  bool has_origin = false;
};
// Reads the header of an extracted message, each line cut to 255
// characters, up to a ".EC" line or the end; the last value of each kind
// wins. Checked.
MessageHeader read_message_header(const Text& path);
// Copies the message into the rewrite file: every old route line dropped,
// `route_line` written before every ".ORIGIN:" line, every other line whole
// however long it is, each ended with CR LF. Checked.
void rewrite_message(const Text& message_path, const Text& rewrite_path, const Text& route_line);
// The address with the leading zeros of each part dropped ("0100/0023"
// gives "100/23"); an empty last part becomes "0", an empty first part stays
// empty ("0/0" gives "/0"); reads nothing else.
Text strip_zeros(const Text& address);
// The day's short name and the hour ("tu14"); reads the clock.
Text day_hour_stamp();

// The route decision for one message's header values, against netnode.
// Returns whether the message is to be rewritten, and leaves the new route
// in `route`; cannot fail.
struct RouteInput {
  Text route;        // from the "  Route:" line
  Text origln;       // columns 10-16 of the ".ORIGIN:" line
  Text bag_address;  // address carried by the group bag's name
  Text stamp;        // day and hour
};
bool decide_route(const RouteInput& in, Text* route);
