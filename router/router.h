// BAGHAUL, the mail bag router: its settings, its shared texts, its console
// texts, and the procedures of each step of a run.
//
// A run is one pass: the run driver sets the settings once, the bag
// inventory walks the outbound folder, every changed group bag is unpacked,
// each of its messages is stamped with this node's route entry and packed
// back. Everything lives in fixed static storage; nothing is allocated.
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

// ---- Console, under the automatic I/O check ----
void write_line(const Text& t);
void write_line(const char* s);
void write_text(const Text& t);
void write_text(const char* s);
void debug_line(const char* s);  // only with debug_mode

// ---- Run driver and settings ----
// A run; with a parameter that is exactly --help, -h or /? only the usage,
// before anything else (no machine needed, nothing touched).
void run_baghaul(int argc, char** argv);
void read_options(int argc, char** argv);
void read_schedule();
void recover_work_directory();
void purge_directory(const Text& directory);
Text work_directory();  // drive_letter + ":\mailout\baghaul.$$$"

// ---- Bag inventory and state file ----
void scan_outbound();
void mark_unchanged();
void route_changed_bags();
void write_state_file();
Text make_signature(const dos::DirEntry& entry);
Text bag_name_of(const Text& signature);

// ---- External tools: the command interpreter's start routine ----
// Starts comspec with the command tail (which begins with "/c "), cut as the
// start routine cuts them, and waits; nothing comes back.
void run_command(const Text& tail);

// ---- Archiver front-end ----
void extract_member(const Text& kind, const Text& archive, const Text& member,
                    const Text& target_dir);
void add_to_archive(const Text& kind, const Text& archive, const Text& file);

// ---- Archive identification and listing ----
Text identify_and_list(const Text& archive, const Text& list_name);
// Picks the member names out of a captured listing: the lines after the
// first one that begins with `header`, that hold "%" and are longer than 72
// characters, give their 12 characters from column `name_col`.
void build_member_list(const Text& templist, const Text& member_list, const char* header,
                       int name_col);

// ---- Bag unpacking ----
void process_group_bag(const Text& signature);
void process_interior_bag(const Text& bag_name, const Text& interior);
void process_lone_bag(const Text& signature);
// A member name from another node's bag that is safe to use in a command
// line and a path: a plain DOS name, trailing blanks allowed, and not the
// name of the router's rewrite file "mfile.$$$".
bool is_plain_member_name(const Text& name);
// The line for a member name that is not plain, control characters shown as "?".
void report_unsafe_name(const char* indent, const Text& name);

// ---- Message route stamping ----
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
// wins.
MessageHeader read_message_header(const Text& path);
// Copies the message into the rewrite file: every old route line dropped,
// `route_line` written before every ".ORIGIN:" line, every other line whole
// however long it is, each ended with CR LF.
void rewrite_message(const Text& message_path, const Text& rewrite_path, const Text& route_line);
Text strip_zeros(const Text& address);
Text day_hour_stamp();

// The route decision for one message's header values. Returns whether the
// message is to be rewritten, and leaves the new route in `route`.
struct RouteInput {
  Text route;        // from the "  Route:" line
  Text origln;       // columns 10-16 of the ".ORIGIN:" line
  Text bag_address;  // address carried by the group bag's name
  Text stamp;        // day and hour
};
bool decide_route(const RouteInput& in, Text* route);
