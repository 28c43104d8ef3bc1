#include "tools/arc/listing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tools/archive_io/text_columns.h"

namespace arc {
namespace {

constexpr size_t kMemberLineMin = 73;  // readers take longer than 72 as a member line
constexpr size_t kTotalsLineMax = 72;

// Headings and rules share the member lines' column widths.
const char* const kColumns = "%-12s  %8s  %-8s  %4s  %8s  %-9s  %-8s  %4s";

std::string column_line(const char* name, const char* length, const char* method, const char* ratio,
                        const char* stored, const char* date, const char* time, const char* crc) {
  char text[160];
  std::snprintf(text, sizeof text, kColumns, name, length, method, ratio, stored, date, time, crc);
  return text;
}

std::string headings() {
  return column_line("Name", "Length", "Method", "SF", "Size now", "Date", "Time", "CRC");
}

std::string rule() {
  return column_line(
      "============", "========", "========", "====", "========", "=========", "========", "====");
}

std::string display_name(const std::string& name) {
  std::string shown = printable_name(name.substr(0, kMaxNameLength));
  shown.resize(kMaxNameLength, ' ');
  return shown;
}

// The share of the length that storing saved, in whole percent; 0 for an
// empty member. Negative when the stored form is larger.
long long savings_percent(uint64_t length, uint64_t stored) {
  if (length == 0) return 0;
  return 100 - static_cast<long long>((stored * 100 + length / 2) / length);
}

// "15 Mar 24": the day, the month's name and the year in two digits.
void put_date(std::string* out, uint16_t date) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = (date >> 5) & 0x0F;
  archive_io::put_number(out, date & 0x1Fu, 2, '0');
  out->push_back(' ');
  out->append((month >= 1 && month <= 12) ? kMonths[month - 1] : "???");
  out->push_back(' ');
  archive_io::put_number(out, ((date >> 9) + 80u) % 100u, 2, '0');
}

// "12:34:56".
void put_time(std::string* out, uint16_t time) {
  archive_io::put_number(out, time >> 11, 2, '0');
  out->push_back(':');
  archive_io::put_number(out, (time >> 5) & 0x3Fu, 2, '0');
  out->push_back(':');
  archive_io::put_number(out, (time & 0x1Fu) * 2, 2, '0');
}

}  // namespace

namespace {

// Appends the member's line (without its line end) to `out`.
void put_member_line(std::string* out, const Member& member) {
  const size_t start = out->size();
  *out += display_name(member.name);
  *out += "  ";
  archive_io::put_number(out, member.length, 8);
  *out += "  ";
  archive_io::put_text(out, method_name(member.method), 8);
  *out += "  ";
  archive_io::put_signed(out, savings_percent(member.length, member.stored_size), 3);
  *out += "%  ";
  archive_io::put_number(out, member.stored_size, 8);
  *out += "  ";
  put_date(out, member.date);
  *out += "  ";
  put_time(out, member.time);
  *out += "  ";
  archive_io::put_hex(out, member.crc, 4, true);
  if (out->size() - start < kMemberLineMin) out->resize(start + kMemberLineMin, ' ');
}

}  // namespace

std::string member_line(const Member& member) {
  std::string line;
  put_member_line(&line, member);
  return line;
}

std::string totals_line(uint64_t members, uint64_t length, uint64_t stored) {
  char text[160];
  const long long percent = savings_percent(length, stored);
  std::snprintf(text, sizeof text, "*total %5" PRIu64 "  %8" PRIu64 "  %8s  %3lld%%  %8" PRIu64,
                members, length, "", percent, stored);
  if (std::char_traits<char>::length(text) > kTotalsLineMax) {
    // Numbers this large no longer fit the columns; drop the alignment so
    // the line stays short enough not to pass for a member line.
    std::snprintf(text, sizeof text, "*total %" PRIu64 " %" PRIu64 " %lld%% %" PRIu64, members,
                  length, percent, stored);
  }
  return text;
}

ListingText::ListingText(const std::string& archive_name) {
  text_ += "Searching: " + archive_name;
  text_ += "\r\n\r\n";
  text_ += headings();
  text_ += "\r\n";
  text_ += rule();
  text_ += "\r\n";
}

void ListingText::add(const Member& member) {
  if (member.is_info_item()) return;
  put_member_line(&text_, member);
  text_ += "\r\n";
  ++members_;
  length_ += member.length;
  stored_ += member.stored_size;
}

std::string ListingText::finish() {
  text_ += rule();
  text_ += "\r\n";
  text_ += totals_line(members_, length_, stored_);
  text_ += "\r\n";
  return std::move(text_);
}

std::string listing_text(const std::string& archive_name, const Directory& directory) {
  ListingText listing(archive_name);
  for (const Member& member : directory.items) listing.add(member);
  return listing.finish();
}

std::vector<std::string> listing_lines(const std::string& archive_name,
                                       const Directory& directory) {
  // No line holds a line end of its own (names show control characters as
  // "?"), so the text splits back into its lines.
  const std::string text = listing_text(archive_name, directory);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace arc
