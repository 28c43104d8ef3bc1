// Bag unpacking: a changed group bag is taken apart interior bag by interior
// bag in the work folder, and every message of each goes to the stamper.
// Lone bags are only announced.
#include <cstring>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/names.h"
#include "dos/textfile.h"
#include "router/iocheck.h"
#include "router/router.h"

Text bag_kind;
Text interior_name;
Text interior_kind;
bool retry_bag = false;
Text group_signature;
bool bag_stopped = false;
bool interior_stopped = false;
static bool changed_by_host = false;  // the group bag in hand, with its line written

namespace {

Text outbound_path(const Text& name) {
  return drive_letter + ":\\mailout\\" + name;
}
Text work_path(const char* name) {
  return work_directory() + "\\" + name;
}
Text work_path(const Text& name) {
  return work_directory() + "\\" + name;
}

// A member list, read line by line under the I/O check.
struct MemberList {
  dos::TextFile file;
  Text path;
};

void open_list(MemberList* list, const char* name) {
  list->path = work_path(name);
  io_check(dos::text_open_read(list->path.s, &list->file), "open member list", list->path.s);
}

bool list_ended(MemberList* list) {
  int error = 0;
  bool end = dos::text_eof(&list->file, &error);
  io_check(error, "read member list", list->path.s);
  return end;
}

Text next_list_line(MemberList* list) {
  Text line;
  size_t len = 0;
  io_check(dos::text_read_line(&list->file, line.s, kTextMax, &len), "read member list",
           list->path.s);
  line.len = static_cast<uint8_t>(len);
  return line;
}

void close_and_erase_list(MemberList* list) {
  io_check(dos::text_close(&list->file), "close member list", list->path.s);
  io_check(dos::erase_file(list->path.s), "erase member list", list->path.s);
}

// A member name as the console may show it: control characters as "?".
Text printable(const Text& name) {
  Text shown = name;
  for (size_t i = 0; i < shown.len; ++i)
    if (static_cast<unsigned char>(shown.s[i]) < 32 || shown.s[i] == 127) shown.s[i] = '?';
  return shown;
}

// True when an archiver left no file at the path although its folder is
// there: what it leaves when it cannot read another node's bag (damaged,
// cut short, or not of the kind its head claims). A missing work folder, or
// no interpreter named at all, is a fault of this machine, not of the bag;
// it stays a run-time error at the open that follows.
bool archiver_left_nothing(const Text& path) {
  dos::DirEntry entry;
  return comspec.len > 0 && dos::stat_entry(path.s, &entry) == dos::kFileNotFound;
}

bool is_folder(const Text& path) {
  dos::DirEntry entry;
  return dos::stat_entry(path.s, &entry) == dos::kOk && (entry.attr & dos::kAttrDirectory) != 0;
}

void remove_work_directory() {
  Text work = work_directory();
  debug_line(" DEBUG: [RMDIR]");
  if (dos::remove_dir(work.s) == dos::kAccessDenied) {
    write_line(kPreviousBagLine);
    purge_directory(work);
    io_check(dos::remove_dir(work.s), "process_group_bag", work.s);
  }
  debug_line(" DEBUG: [RMDIR done]");
}

// Whether every command line the interior bag's name goes into fits the
// start routine: its extraction, its listings and its put-back. A name
// that would make one of them too long (padded with blanks, say) is passed
// over like an unsafe one: a line cut short can name another target.
bool interior_lines_fit(const Text& bag_name, const Text& interior) {
  static Text tail;
  extraction_line(bag_kind, outbound_path(bag_name), interior, work_directory(), &tail);
  if (!fits_command_tail(tail)) return false;
  addition_line(bag_kind, outbound_path(bag_name), work_path(interior), &tail);
  if (!fits_command_tail(tail)) return false;
  return listing_lines_fit(work_path(interior), make_text("interior"));
}

// The line for a bag on which an archiver failed: it stays out of the state
// file, and the next run takes it again. A bag the host changed has had
// its own line.
void tell_if_left(const Text& bag_name) {
  if (command_failed && !changed_by_host) write_line(bag_name + kLeftForNextRunSuffix);
}

// The plain names already met in one member list, upper case and without
// trailing blanks (so at most 12 characters each): DOS names ignore case, so
// two members whose names differ only in case are one file to the archiver.
struct NameSet {
  char names[kMembersChecked][13];
  int count;
};

NameSet interior_names_seen, message_names_seen;

// True when the plain name was met before in the set; records it otherwise.
// A name past the set's room is taken for one met before: it cannot be
// told apart, so it is passed over too.
bool met_before(NameSet* set, const Text& name) {
  char key[13];
  size_t len = name.len;
  while (len > 0 && name.s[len - 1] == ' ') --len;
  if (len > 12) return true;
  for (size_t i = 0; i < len; ++i) key[i] = dos::upper_char(name.s[i]);
  key[len] = '\0';
  for (int i = 0; i < set->count; ++i)
    if (std::strcmp(set->names[i], key) == 0) return true;
  if (set->count == kMembersChecked) return true;
  std::memcpy(set->names[set->count++], key, len + 1);
  return false;
}

}  // namespace

bool message_met_before(const Text& member) {
  return met_before(&message_names_seen, member);
}

void report_duplicate_name(const char* indent, const Text& name) {
  write_line(indent + printable(name) + kDuplicateNameSuffix);
}

bool is_plain_member_name(const Text& name) {
  size_t len = name.len;
  while (len > 0 && name.s[len - 1] == ' ') --len;
  // A message under the name of the rewrite file would be that file: the
  // rewrite would empty it while reading it.
  static const char kRewriteName[] = "MFILE.$$$";
  if (len == sizeof kRewriteName - 1) {
    size_t same = 0;
    while (same < len && dos::upper_char(name.s[same]) == kRewriteName[same]) ++same;
    if (same == len) return false;
  }
  return dos::is_valid_name_n(name.s, len);
}

void report_unsafe_name(const char* indent, const Text& name) {
  write_line(indent + printable(name) + kUnsafeNameSuffix);
}

// The bag's signature as it is now, or an empty text when it is gone.
static Text present_signature(const Text& bag_name) {
  dos::DirEntry entry;
  Text path = outbound_path(bag_name);
  if (dos::stat_entry(path.s, &entry) != dos::kOk) return Text{};
  return make_signature(entry);
}

bool group_bag_as_left(const Text& bag_name) {
  if (text_equals(present_signature(bag_name), group_signature)) return true;
  write_line(bag_name + kChangedByHostSuffix);
  retry_bag = true;
  bag_stopped = true;
  changed_by_host = true;
  return false;
}

void note_group_bag_change(const Text& bag_name) {
  group_signature = present_signature(bag_name);
}

void process_group_bag(const Text& signature) {
  Text bag_name = bag_name_of(signature);
  group_signature = signature;
  bag_stopped = false;
  changed_by_host = false;
  write_line(bag_name);
  Text bag_path = outbound_path(bag_name);
  // An outbound entry that is a folder is no bag: it is left alone.
  if (is_folder(bag_path)) {
    write_line(kUnknownBagLine);
    return;
  }
  // The bag as it is before the router lists it: every put-back first
  // checks that the host has not changed it since.
  group_signature = present_signature(bag_name);
  // A work folder left by an earlier bag is there already: that is no fault.
  (void)dos::make_dir(work_directory().s);
  bag_kind = identify_and_list(bag_path, make_text("list"));
  if (text_equals(bag_kind, "ARJ")) return;
  // An empty or unknown archive, or one the archiver could not list, is
  // skipped, so that it cannot stop this run and every later one. One the
  // archiver could not list may only have met a passing fault (an archiver
  // missing from PATH, a full disk): it is taken again by the next run.
  bool unlisted = bag_kind.len != 0 && archiver_left_nothing(work_path("list"));
  if (bag_kind.len == 0 || unlisted) {
    if (unlisted) retry_bag = true;
    write_line(kUnknownBagLine);
    // One that cannot go now is cleared before the next bag's, or by the next run.
    (void)dos::remove_dir(work_directory().s);
    return;
  }
  static MemberList list;
  interior_names_seen.count = 0;
  open_list(&list, "list");
  while (!list_ended(&list)) {
    Text line = next_list_line(&list);
    if (text_equals(line, "NOPROC")) {
      write_text("\x07");
      close_and_erase_list(&list);
      tell_if_left(bag_name);
      return;
    }
    if (line.s[0] != 'B') continue;
    if (!is_plain_member_name(line) || !interior_lines_fit(bag_name, line)) {
      report_unsafe_name("  ", line);
      continue;
    }
    if (met_before(&interior_names_seen, line)) {
      report_duplicate_name("  ", line);
      continue;
    }
    interior_name = line;
    process_interior_bag(bag_name, line);
    if (bag_stopped) break;
  }
  close_and_erase_list(&list);
  remove_work_directory();
  tell_if_left(bag_name);
}

void process_interior_bag(const Text& bag_name, const Text& interior) {
  write_line("  " + interior);
  extract_member(bag_kind, outbound_path(bag_name), interior, work_directory());
  Text interior_path = work_path(interior);
  // One the archiver could not take out of the group bag is skipped like an
  // unknown one: the group bag keeps it as it is.
  if (archiver_left_nothing(interior_path)) {
    write_line(kUnknownBagLine);
    return;
  }
  interior_kind = identify_and_list(interior_path, make_text("interior"));
  // An ARJ interior bag, or one the archiver could not list, cannot be
  // routed either: skip it like an unknown one.
  if (interior_kind.len == 0 || text_equals(interior_kind, "ARJ") ||
      archiver_left_nothing(work_path("interior"))) {
    write_line(kUnknownBagLine);
    io_check(dos::erase_file(interior_path.s), "process_interior_bag", interior_path.s);
    return;
  }
  static MemberList list;
  message_names_seen.count = 0;
  interior_stopped = false;
  open_list(&list, "interior");
  while (!list_ended(&list)) {
    Text line = next_list_line(&list);
    if (line.s[0] == 'M') stamp_message(line, bag_name);
    if (bag_stopped || interior_stopped) break;
  }
  close_and_erase_list(&list);
  // A stop that found the interior bag gone from the work folder has
  // said so already.
  int erased = dos::erase_file(interior_path.s);
  if (!(bag_stopped && erased == dos::kFileNotFound))
    io_check(erased, "process_interior_bag", interior_path.s);
}

void process_lone_bag(const Text&) {
  write_line(kLoneBagLine);
}
