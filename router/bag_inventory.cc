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

void scan_outbound() {
  static dos::Search search;
  dos::DirEntry entry;
  bag_count = 0;
  Text pattern = outbound_directory() + "?0*.*";
  bool table_full_told = false;
  int status = dos::find_first(pattern.s, 63, &search, &entry);
  while (status == dos::kOk) {
    if (entry.name[0] == 'B' || entry.name[0] == 'G') {
      if (bag_count < kBagTableSize) {
        ++bag_count;
        bag_table[bag_count] = make_signature(entry);
        unchanged[bag_count] = false;
      } else if (!table_full_told) {
        // The bags past the end stay untouched and out of the state file, so
        // a later run takes them.
        write_line(kTableFullLine);
        table_full_told = true;
      }
    }
    status = dos::find_next(&search, &entry);
  }
  // A search that fails, rather than running out of names, must not pass for
  // an outbound folder with fewer bags in it: the run ends with the I/O
  // check's line before anything is recorded. A missing folder holds no bags.
  if (status != dos::kNoMoreFiles && status != dos::kPathNotFound)
    io_check(status, "scan_outbound", pattern.s);
}

void mark_unchanged() {
  Text path = state_file_path();
  static dos::TextFile state;
  if (dos::text_open_read(path.s, &state) != dos::kOk) return;
  int error = 0;
  while (!dos::text_eof(&state, &error)) {
    Text line;
    size_t len = 0;
    io_check(dos::text_read_line(&state, line.s, kTextMax, &len), "mark_unchanged", path.s);
    line.len = static_cast<uint8_t>(len);
    for (int i = 1; i <= bag_count; ++i)
      if (text_equals(bag_table[i], line)) unchanged[i] = true;
  }
  io_check(error, "mark_unchanged", path.s);
  io_check(dos::text_close(&state), "mark_unchanged", path.s);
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
    } else {
      write_line(bag_name_of(bag_table[i]) + kNoChangeSuffix);
    }
  }
}

void write_state_file() {
  Text path = state_file_path();
  Text new_path = new_state_file_path();
  static dos::TextFile state;
  static dos::Search search;
  // What a run cut short left under the new name goes first (its result
  // does not matter: the name is mostly free), so that the file is made
  // afresh, never written through whatever entry held the name.
  (void)dos::erase_file(new_path.s);
  io_check(dos::text_create(new_path.s, &state), "write_state_file", new_path.s);
  for (int i = 1; i <= bag_count; ++i) {
    if (retry[i]) continue;
    Text bag = outbound_directory() + bag_name_of(bag_table[i]);
    dos::DirEntry entry;
    // A bag that is gone by now gets no line.
    if (bag_table[i].len == 0 || dos::find_first(bag.s, 63, &search, &entry) != dos::kOk) continue;
    const Text& sig = bag_table[i];
    io_check(dos::text_write_line(&state, sig.s, sig.len), "write_state_file", new_path.s);
  }
  // Every bag the file records was put on the disk before its rename, so
  // the file never records a bag that a power cut could still take back.
  // A new file that cannot take the old one's place (a read-only state
  // file, say) goes before the run ends on it.
  const int rc = dos::text_close_replacing(&state, new_path.s, path.s);
  if (rc != dos::kOk) (void)dos::erase_file(new_path.s);
  io_check(rc, "write_state_file", path.s);
}
