// The bag inventory: lists the bags of the outbound folder, tells which ones
// changed since the last run, hands those on, and rewrites the state file.
#include <cstring>

#include "dos/errors.h"
#include "dos/textfile.h"
#include "router/iocheck.h"
#include "router/router.h"

Text bag_table[kBagTableSize + 1];
bool unchanged[kBagTableSize + 1];
int bag_count = 0;
bool work_left = false;
static bool retry[kBagTableSize + 1];

static Text outbound_directory() {
  return drive_letter + ":\\MAILOUT\\";
}
static Text state_file_path() {
  return gtpath + "\\BAGHAUL.DAT";
}
// The new state file is written beside the old one and put in its place
// whole, so that a power cut leaves one or the other.
static Text new_state_file_path() {
  return gtpath + "\\BAGHAUL.NEW";
}

Text make_signature(const dos::DirEntry& entry) {
  Text sig = make_text(entry.name);
  text_append(sig, " ");
  text_append(sig, number_text(entry.size));
  text_append(sig, " ");
  text_append(sig, number_text(entry.packed_time));
  return sig;
}

Text bag_name_of(const Text& signature) {
  // The name field: the text before the first blank, at most 12 characters.
  size_t n = 0;
  while (n < signature.len && n < 12 && signature.s[n] != ' ') ++n;
  return make_text(signature.s, n);
}

// The state file's lines, read once before the outbound folder is: a line
// longer than any signature can match none and is not kept. Past
// kStateLinesMax lines the rest count for nothing, so their bags are taken
// again as changed ones.
constexpr int kStateLinesMax = 4 * kBagTableSize;
constexpr size_t kSignatureMax = 35;  // 12 + " " + 10 digits + " " + "-" and 10 digits
struct StateLine {
  char s[kSignatureMax];
  uint8_t len;
  // The bag is in the folder as this line has it, but found no place in the
  // table: the line goes into the new state file as it is.
  bool kept_outside;
};
static StateLine state_lines[kStateLinesMax];
static int state_line_count = 0;
// Where the last match was found: the file is written in the order the
// folder is read, so the next bag's line is usually the next line.
static int state_cursor = 0;

// The index of the state-file line equal to the signature, or -1.
static int state_line_of(const Text& signature) {
  for (int k = 0; k < state_line_count; ++k) {
    int i = (state_cursor + k) % state_line_count;
    const StateLine& line = state_lines[i];
    if (line.len == signature.len && std::memcmp(line.s, signature.s, line.len) == 0) {
      state_cursor = (i + 1) % state_line_count;
      return i;
    }
  }
  return -1;
}

void read_state_file() {
  Text path = state_file_path();
  static dos::TextFile state;
  state_line_count = 0;
  if (dos::text_open_read(path.s, &state, dos::LastLink::kRefuse) != dos::kOk) return;
  int error = 0;
  while (!dos::text_eof(&state, &error)) {
    Text line;
    size_t len = 0;
    io_check(dos::text_read_line(&state, line.s, kTextMax, &len), "read_state_file", path.s);
    if (len > kSignatureMax || state_line_count == kStateLinesMax) continue;
    StateLine& kept = state_lines[state_line_count++];
    std::memcpy(kept.s, line.s, len);
    kept.len = static_cast<uint8_t>(len);
    kept.kept_outside = false;
  }
  io_check(error, "read_state_file", path.s);
  io_check(dos::text_close(&state), "read_state_file", path.s);
}

// How many places of the table each kind of bag may take in one pass over
// the folder.
struct Places {
  int changed;
  int unchanged;
};

// A bag whose DOS name two host files share (names differing only in
// letter case): every DOS path reaches one of them, and the other's mail
// would never be routed without a word. Said at every run, as work left.
static void tell_twin(const dos::DirEntry& entry) {
  write_line(make_text(entry.name) + kHostTwinSuffix);
  work_left = true;
}

// One pass over the outbound folder in name order: each bag takes a place
// of its kind while there is one, and an unchanged bag that finds none has
// its state-file line kept; with `tell`, bags of one DOS name are told.
// Counts the changed bags met in *changed_met; true when a changed bag
// found no place.
static bool place_bags(Places places, bool tell, int* changed_met) {
  static dos::Search search;
  dos::DirEntry entry;
  for (int i = 0; i < state_line_count; ++i) state_lines[i].kept_outside = false;
  bag_count = 0;
  *changed_met = 0;
  bool changed_left = false;
  Text pattern = outbound_directory() + "?0*.*";
  int status = dos::find_first(pattern.s, 63, &search, &entry);
  while (status == dos::kOk) {
    if (entry.name[0] == 'B' || entry.name[0] == 'G') {
      if (tell && entry.twin) tell_twin(entry);
      Text signature = make_signature(entry);
      int line = state_line_of(signature);
      bool is_changed = line < 0;
      int* room = is_changed ? &places.changed : &places.unchanged;
      if (is_changed) ++*changed_met;
      if (*room > 0 && bag_count < kBagTableSize) {
        --*room;
        ++bag_count;
        bag_table[bag_count] = signature;
        unchanged[bag_count] = !is_changed;
      } else if (is_changed) {
        changed_left = true;
      } else {
        state_lines[line].kept_outside = true;
      }
    }
    status = dos::find_next(&search, &entry);
  }
  // A search that fails, rather than running out of names, must not pass for
  // an outbound folder with fewer bags in it: the run ends with the I/O
  // check's line before anything is recorded. A missing folder holds no bags.
  if (status != dos::kNoMoreFiles && status != dos::kPathNotFound)
    io_check(status, "scan_outbound", pattern.s);
  return changed_left;
}

void scan_outbound() {
  int changed = 0;
  // Bags in name order while the table has room. With more bags than that,
  // the table is laid out again with the changed bags first and the
  // unchanged ones in the places left: every bag is reached within as many
  // runs as tables it takes to hold the changed ones.
  bool changed_left = place_bags(Places{kBagTableSize, kBagTableSize}, true, &changed);
  if (changed_left) {
    int changed_places = changed < kBagTableSize ? changed : kBagTableSize;
    changed_left =
        place_bags(Places{changed_places, kBagTableSize - changed_places}, false, &changed);
  }
  if (changed_left) {
    // The changed bags past the end stay untouched and out of the state
    // file, so a later run takes them.
    write_line(kTableFullLine);
    work_left = true;
  }
}

void route_changed_bags() {
  for (int i = 1; i <= bag_count; ++i) {
    if (!unchanged[i]) {
      retry_bag = false;
      command_failed = false;
      if (bag_table[i].s[0] == 'G') {
        process_group_bag(bag_table[i]);
        // The state file gets the bag as the router last saw it: a change
        // the host made after that shows as a change to the next run.
        bag_table[i] = group_signature;
      } else if (bag_table[i].s[0] == 'B') {
        process_lone_bag(bag_table[i]);
      }
      retry[i] = retry_bag || command_failed;
      if (retry[i]) work_left = true;
    } else {
      write_line(bag_name_of(bag_table[i]) + kNoChangeSuffix);
    }
  }
}

// Writes the signature as a line when its bag is still in the folder.
static void write_state_line(dos::TextFile* state, const Text& path, const Text& signature) {
  static dos::Search search;
  Text bag = outbound_directory() + bag_name_of(signature);
  dos::DirEntry entry;
  // A bag that is gone by now gets no line.
  if (signature.len == 0 || dos::find_first(bag.s, 63, &search, &entry) != dos::kOk) return;
  io_check(dos::text_write_line(state, signature.s, signature.len), "write_state_file", path.s);
}

void write_state_file() {
  Text path = state_file_path();
  Text new_path = new_state_file_path();
  static dos::TextFile state;
  // What a run cut short left under the new name goes first (its result
  // does not matter: the name is mostly free), so that the file is made
  // afresh, never written through whatever entry held the name.
  (void)dos::erase_file(new_path.s);
  io_check(dos::text_create(new_path.s, &state, dos::LastLink::kRefuse), "write_state_file",
           new_path.s);
  for (int i = 1; i <= bag_count; ++i)
    if (!retry[i]) write_state_line(&state, new_path, bag_table[i]);
  // Unchanged bags that found no place in the table keep their lines.
  for (int i = 0; i < state_line_count; ++i)
    if (state_lines[i].kept_outside)
      write_state_line(&state, new_path, make_text(state_lines[i].s, state_lines[i].len));
  // Every bag the file records was put on the disk before its rename, so
  // the file never records a bag that a power cut could still take back.
  // A new file that cannot take the old one's place (a read-only state
  // file, say) goes before the run ends on it.
  const int rc = dos::text_close_replacing(&state, new_path.s, path.s);
  if (rc != dos::kOk) (void)dos::erase_file(new_path.s);
  io_check(rc, "write_state_file", path.s);
}
