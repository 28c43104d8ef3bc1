// Archive identification and listing: an archive's kind from its first
// bytes, and the names of its members in a member list in the work folder.
#include "dos/files.h"
#include "dos/textfile.h"
#include "router/iocheck.h"
#include "router/router.h"

namespace {

// len counts the bytes really read. A file shorter than 10 bytes leaves the rest zero, so a test
// must look at len before it looks at a byte.
struct Head {
  unsigned char bytes[10];
  size_t len;
};

Head read_head(const Text& archive) {
  Head head{};
  dos::File file;
  io_check(dos::open_read(archive.s, &file), "identify_and_list", archive.s);
  size_t got = 0;
  // One read may come back short; keep reading until 10 bytes or the end.
  while (head.len < sizeof head.bytes) {
    io_check(dos::file_read(&file, head.bytes + head.len, sizeof head.bytes - head.len, &got),
             "identify_and_list", archive.s);
    // A read of nothing is the end of the file. An empty archive thus gives len 0, matches no kind
    // and is skipped by the callers.
    if (got == 0) break;
    head.len += got;
  }
  io_check(dos::close_file(&file), "identify_and_list", archive.s);
  return head;
}

bool head_starts(const Head& head, unsigned char b0, unsigned char b1) {
  return head.len >= 2 && head.bytes[0] == b0 && head.bytes[1] == b1;
}

Text member_list_path(const Text& list_name) {
  return work_directory() + "\\" + list_name;
}
Text templist_path() {
  return work_directory() + "\\templist";
}

// Stands in for a listing that was not made. process_group_bag stops at this line and leaves the
// bag; in an interior bag's list it does not start with "M", so no message is taken.
void write_noproc_list(const Text& list_name) {
  Text path = member_list_path(list_name);
  static dos::TextFile list;
  io_check(dos::text_create(path.s, &list), "identify_and_list", path.s);
  io_check(dos::text_write_line(&list, "NOPROC", 6), "identify_and_list", path.s);
  io_check(dos::text_close(&list), "identify_and_list", path.s);
}

// Reads one line of at most 255 characters under the I/O check.
Text read_checked_line(dos::TextFile* file, const Text& path) {
  Text line;
  size_t len = 0;
  io_check(dos::text_read_line(file, line.s, kTextMax, &len), "identify_and_list", path.s);
  line.len = static_cast<uint8_t>(len);
  return line;
}

bool at_end_checked(dos::TextFile* file, const Text& path) {
  int error = 0;
  bool end = dos::text_eof(file, &error);
  io_check(error, "identify_and_list", path.s);
  return end;
}

// The listing commands: a "-@" list file written by PKUNZIP, or a "-v"
// listing captured in templist.
Text list_file_line(const Text& archive, const Text& list_name) {
  return "/c PKUNZIP " + archive + " *.* -@" + member_list_path(list_name) + " >nul";
}
Text captured_listing_line(const char* program, const Text& archive) {
  return make_text("/c ") + program + " -v " + archive + " >" + templist_path();
}

}  // namespace

// Tries the lines of both archivers, because an interior bag's kind is unknown until it has been
// extracted and this check comes before that.
bool listing_lines_fit(const Text& archive, const Text& list_name) {
  return fits_command_tail(list_file_line(archive, list_name)) &&
         fits_command_tail(captured_listing_line("PKUNZIP", archive)) &&
         fits_command_tail(captured_listing_line("PKXARC", archive));
}

// Skips to the header, then takes a line for a member when it holds a "%" and has at least 73
// characters; other lines are dropped.
void build_member_list(const Text& templist, const Text& member_list, const char* header,
                       int name_col) {
  static dos::TextFile listing, list;
  io_check(dos::text_open_read(templist.s, &listing), "identify_and_list", templist.s);
  io_check(dos::text_create(member_list.s, &list), "identify_and_list", member_list.s);
  // The header search stops at the end of the listing: a listing without a
  // header gives an empty member list.
  bool header_seen = false;
  while (!header_seen && !at_end_checked(&listing, templist))
    header_seen = text_starts_with(read_checked_line(&listing, templist), header);
  while (header_seen && !at_end_checked(&listing, templist)) {
    Text line = read_checked_line(&listing, templist);
    if (text_position(make_text("%"), line) > 0 && line.len > 72) {
      // The name field is taken as 12 columns, so a shorter name can carry trailing blanks;
      // is_plain_member_name and met_before leave these out of account.
      Text name = copy_text(line, static_cast<size_t>(name_col), 12);
      io_check(dos::text_write_line(&list, name.s, name.len), "identify_and_list", member_list.s);
    }
  }
  io_check(dos::text_close(&listing), "identify_and_list", templist.s);
  // Left behind, templist would keep the work folder from being empty, and remove_dir would fail
  // on it.
  io_check(dos::erase_file(templist.s), "identify_and_list", templist.s);
  io_check(dos::text_close(&list), "identify_and_list", member_list.s);
}

// The kind returned is empty when the head is not recognised, and then no list is written. Callers
// must test the kind before they open the list.
Text identify_and_list(const Text& archive, const Text& list_name) {
  Head head = read_head(archive);
  Text kind;
  int zip_level = 0;
  if (head_starts(head, 0x50, 0x4B)) {
    // The fifth byte sets the level: 50 4B 03 04 14 has 20 there and gives "ZIP" at level 2. Any
    // value but 20 or 10 leaves the kind empty.
    if (head.len > 4 && head.bytes[4] == 20) {
      kind = make_text("ZIP");
      zip_level = 2;
    } else if (head.len > 4 && head.bytes[4] == 10) {
      kind = make_text("ZIP");
      zip_level = 1;
    }
  } else if (head_starts(head, 0x1A, 0x08) || head_starts(head, 0x1A, 0x02)) {
    debug_line(" DEBUG: [Filetype = ARC]");
    kind = make_text("ARC");
  } else if (head_starts(head, 0x60, 0xEA)) {
    // No list is written for this kind; both callers turn back on "ARJ" before opening one.
    write_line(kArjLine);
    kind = make_text("ARJ");
  }

  if (text_equals(kind, "ZIP") && !pkz1_mode) {
    // The result can be dropped: callers look for the list file itself, and command_failed keeps
    // the bag out of the state file.
    run_command(list_file_line(archive, list_name));
  } else if (text_equals(kind, "ZIP") && zip_level == 1) {
    run_command(captured_listing_line("PKUNZIP", archive));
    build_member_list(templist_path(), member_list_path(list_name), "Searching ZIP", 63);
  } else if (text_equals(kind, "ZIP") && zip_level == 2) {
    // Reached only in pkz1_mode, as the first branch takes both levels otherwise. No archiver is
    // run here.
    write_line(kNeedNewerLine);
    write_noproc_list(list_name);
  } else if (text_equals(kind, "ARC")) {
    run_command(captured_listing_line("PKXARC", archive));
    build_member_list(templist_path(), member_list_path(list_name), "Searching:", 1);
  }
  return kind;
}
