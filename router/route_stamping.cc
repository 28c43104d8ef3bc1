// Message route stamping: one message is taken out of its interior bag, its
// header read, its route decided, its route line rewritten, and it is put
// back into the interior bag and the interior bag back into the group bag.
#include <cstring>

#include "dos/clock.h"
#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/textfile.h"
#include "router/iocheck.h"
#include "router/router.h"

namespace {

const char* const day_names[7] = {"su", "m", "tu", "w", "th", "f", "sa"};

bool line_starts(const char* s, size_t len, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i)
    if (i >= len || s[i] != prefix[i]) return false;
  return true;
}

// Applies one header line (its first 255 characters) to the values.
void scan_header_line(const Text& line, MessageHeader* h) {
  if (text_starts_with(line, ".EC")) {
    h->encrypted = true;
  } else if (text_starts_with(line, "FROM:")) {
    h->from_text = text_rest(line, 7);
  } else if (text_starts_with(line, "  TO:")) {
    h->to_text = text_rest(line, 7);
  } else if (text_starts_with(line, "  Route:")) {
    h->route = text_rest(line, 10);
  } else if (text_starts_with(line, ".ORIGIN:")) {
    h->origln = copy_text(line, 10, 7);
    h->has_origin = true;
  }
}

bool message_ended(dos::TextFile* file, const Text& path) {
  int error = 0;
  bool end = dos::text_eof(file, &error);
  io_check(error, "stamp_message", path.s);
  return end;
}

// Sets `out` to a, b and c joined, without a temporary text for each step.
void set_joined(Text* out, const Text& a, const char* b, const Text& c) {
  *out = a;
  text_append(*out, b);
  text_append(*out, c);
}

Text bag_address_of(const Text& bag) {
  return strip_zeros(copy_text(bag, 10, 3) + "/" + copy_text(bag, 6, 3));
}

// Whether the message's extraction and put-back lines fit the start
// routine whole; a name that would make one too long is passed over.
bool message_lines_fit(const Text& member, const Text& interior_path, const Text& message_path) {
  static Text tail;
  extraction_line(interior_kind, interior_path, member, work_directory(), &tail);
  if (!fits_command_tail(tail)) return false;
  addition_line(interior_kind, interior_path, message_path, &tail);
  return fits_command_tail(tail);
}

// The interior bag must still lie in the work folder when a message goes
// back into it: the archiver would make a new one holding this message
// alone, and that would go into the group bag in the place of the whole
// interior bag. One that is gone stops the work on the bag, which is left
// for the next run.
bool interior_bag_still_there(const Text& bag, const Text& interior_path) {
  dos::DirEntry entry;
  if (dos::stat_entry(interior_path.s, &entry) == dos::kOk) return true;
  write_line(bag + kWorkFolderChangedSuffix);
  retry_bag = true;
  bag_stopped = true;
  return false;
}

// After a put-back that failed, the work on the bag stops: the bag keeps
// what it held and the next run takes it again. One the archiver cannot
// ever rewrite is named, with its cause; for such an interior bag only its
// own work stops (`stop`), so that the group bag's other interior bags are
// routed. Any other failure (a full disk, say) stops the group bag.
void stop_after_failed_put_back(const Text& shown_name, bool* stop) {
  if (!archive_refused) {
    bag_stopped = true;
    return;
  }
  write_line(shown_name + kCannotRewriteSuffix);
  *stop = true;
}

}  // namespace

MessageHeader read_message_header(const Text& path) {
  static dos::TextFile message;
  MessageHeader h;
  io_check(dos::text_open_read(path.s, &message), "stamp_message", path.s);
  do {
    Text line;
    size_t len = 0;
    io_check(dos::text_read_line(&message, line.s, kTextMax, &len), "stamp_message", path.s);
    line.len = static_cast<uint8_t>(len);
    scan_header_line(line, &h);
  } while (!h.encrypted && !message_ended(&message, path));
  io_check(dos::text_close(&message), "stamp_message", path.s);
  return h;
}

void rewrite_message(const Text& message_path, const Text& rewrite_path, const Text& route_line) {
  static dos::TextFile in, out;
  static char piece[kTextMax + 1];
  // The message is read and its rewrite written through buffers of 8 KiB
  // each: a message of a few KiB is one read and one write, not a write call
  // for each piece of each line and another for each line end.
  static char in_buffer[8192], out_buffer[8192];
  io_check(dos::text_open_read(message_path.s, &in), "stamp_message", message_path.s);
  dos::text_use_buffer(&in, in_buffer, sizeof in_buffer);
  io_check(dos::text_create(rewrite_path.s, &out), "stamp_message", rewrite_path.s);
  dos::text_use_buffer(&out, out_buffer, sizeof out_buffer);
  do {
    size_t len = 0;
    bool line_ends = false;
    io_check(dos::text_read_piece(&in, piece, kTextMax, &len, &line_ends), "stamp_message",
             message_path.s);
    bool keep_line = !line_starts(piece, len, "  Route:");
    if (line_starts(piece, len, ".ORIGIN:"))
      io_check(dos::text_write_line(&out, route_line.s, route_line.len), "stamp_message",
               rewrite_path.s);
    for (;;) {
      if (keep_line) io_check(dos::text_write(&out, piece, len), "stamp_message", rewrite_path.s);
      if (line_ends) break;
      io_check(dos::text_read_piece(&in, piece, kTextMax, &len, &line_ends), "stamp_message",
               message_path.s);
    }
    if (keep_line) io_check(dos::text_write(&out, "\r\n", 2), "stamp_message", rewrite_path.s);
  } while (!message_ended(&in, message_path));
  io_check(dos::text_close(&in), "stamp_message", message_path.s);
  io_check(dos::text_close(&out), "stamp_message", rewrite_path.s);
}

Text strip_zeros(const Text& address) {
  Text result;
  bool dropping = true;  // at the start, after "/", or after a dropped "0"
  for (size_t i = 0; i < address.len; ++i) {
    char c = address.s[i];
    if (c == '0' && dropping) continue;
    text_append(result, c);
    dropping = c == '/';
  }
  if (result.len > 0 && result.s[result.len - 1] == '/') text_append(result, '0');
  return result;
}

Text day_hour_stamp() {
  dos::DateTime now = dos::now();
  return make_text(day_names[now.weekday]) + number_text(now.hour);
}

bool decide_route(const RouteInput& in, Text* route_out) {
  Text route = in.route;
  Text own_addr = strip_zeros(netnode);
  Text origin_addr = strip_zeros(in.origln);
  Text entry = own_addr + in.stamp + " " + in.bag_address;
  int p = text_position(own_addr, route);
  bool changed = true;
  if (!text_equals(in.origln, netnode)) {
    debug_line(" [DEBUG: origln <> netnode]");
    if (p == 0) {
      debug_line(" DEBUG: [p = 0]");
      if (text_position(origin_addr, route) > 0) {
        debug_line(" DEBUG: [Route type 1]");
        route = route + " */* " + entry;
      } else if (route.len == 0) {
        debug_line(" DEBUG: [Route type 2]");
        route = origin_addr + " */* " + entry;
      }
    }
    if (p + 7 == static_cast<int>(route.len)) {
      debug_line(" DEBUG: [Route type 3]");
      route = route + in.stamp + " " + in.bag_address;
    }
    if (static_cast<int>(route.len) == p + static_cast<int>(own_addr.len) - 1) {
      debug_line(" DEBUG: [Route type 4.1]");
      route = route + in.stamp + " " + in.bag_address;
    }
  } else {
    debug_line(" DEBUG: [origln = netnode]");
    if (p > 0) {
      debug_line(" DEBUG: [Route type 5]");
      changed = false;
    } else {
      debug_line(" DEBUG: [Route type 6]");
      route = entry;
    }
  }
  *route_out = route;
  return changed;
}

// " - FROM -> TO" to end the message's line, and its "    Route: " line, in
// one write: nothing else reaches the console between them. Static, as a
// kilobyte in the frame would be taken at the deepest point of a run.
static void write_route_report(const Text& from, const Text& to, const Text& route) {
  static char report[4 * (kTextMax + 16)];
  size_t n = 0;
  const auto put = [&n](const char* s, size_t len) {
    std::memcpy(report + n, s, len);
    n += len;
  };
  put(" - ", 3);
  put(from.s, from.len);
  put(" -> ", 4);
  put(to.s, to.len);
  put("\r\n    Route: ", 13);
  put(route.s, route.len);
  put("\r\n", 2);
  io_check(dos::con_write(report, n), "console", "");
}

void stamp_message(const Text& member, const Text& bag) {
  // The texts of the message in hand live in static storage, as the
  // router's other state does: this is the deepest point of a run, from
  // which the archivers are started, and each text takes 257 bytes.
  static Text work, interior_path, message_path, route, route_line, rewrite_path, final_path;
  static MessageHeader h;
  static RouteInput in;
  work = work_directory();
  set_joined(&interior_path, work, "\\", interior_name);
  set_joined(&message_path, work, "\\", member);
  if (!is_plain_member_name(member) || !message_lines_fit(member, interior_path, message_path)) {
    report_unsafe_name("    ", member);
    return;
  }
  // Two names that differ only in case are one file to the archiver: the
  // second would take the first one's place.
  if (message_met_before(member)) {
    report_duplicate_name("    ", member);
    return;
  }
  write_text("    " + member);
  extract_member(interior_kind, interior_path, member, work);
  // A message the archiver could not take out (damaged in its interior bag)
  // stays in the bag as it is.
  dos::DirEntry extracted;
  if (dos::stat_entry(message_path.s, &extracted) == dos::kFileNotFound) {
    write_line(" - No processing done.");
    return;
  }
  h = read_message_header(message_path);
  if (h.encrypted) {
    io_check(dos::erase_file(message_path.s), "stamp_message", message_path.s);
    write_line(" - Encrypted, skipped.");
    return;
  }
  in.route = h.route;
  in.origln = h.origln;
  in.bag_address = bag_address_of(bag);
  in.stamp = day_hour_stamp();
  route = Text{};
  bool changed = false;
  if (h.has_origin) {
    changed = decide_route(in, &route);
  } else {
    // Without an ".ORIGIN:" line the rewrite would have no place for the
    // route line and the route would be lost: leave the message as it is.
    debug_line(" DEBUG: [No .ORIGIN: line]");
  }
  if (!changed) {
    write_line(" - No processing done.");
  } else {
    write_route_report(h.from_text, h.to_text, route);
    route_line = "  Route: " + route;
    rewrite_path = work + "\\mfile.$$$";
    rewrite_message(message_path, rewrite_path, route_line);
    io_check(dos::erase_file(message_path.s), "stamp_message", message_path.s);
    final_path = drive_letter + ":\\MAILOUT\\BAGHAUL.$$$\\" + member;
    io_check(dos::rename_file(rewrite_path.s, final_path.s), "stamp_message", final_path.s);
    // A put-back that fails stops the work on the bag: the bag keeps what
    // it held, and the next run takes it again.
    static Text group_path;
    set_joined(&group_path, drive_letter, ":\\mailout\\", bag);
    if (!interior_bag_still_there(bag, interior_path)) {
      // Nothing goes back: the bag keeps what it held.
    } else if (!add_to_archive(interior_kind, interior_path, message_path)) {
      stop_after_failed_put_back("  " + interior_name, &interior_stopped);
    } else if (group_bag_as_left(bag)) {
      if (add_to_archive(bag_kind, group_path, interior_path))
        note_group_bag_change(bag);
      else
        stop_after_failed_put_back(bag, &bag_stopped);
    }
  }
  io_check(dos::erase_file(message_path.s), "stamp_message", message_path.s);
}
