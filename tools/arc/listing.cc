#include "tools/arc/listing.h"

#include <cinttypes>
#include <cstdio>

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

std::string format_date(uint16_t date) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = (date >> 5) & 0x0F;
  const char* month_name = (month >= 1 && month <= 12) ? kMonths[month - 1] : "???";
  char text[16];
  std::snprintf(text, sizeof text, "%02u %s %02u", date & 0x1Fu, month_name,
                ((date >> 9) + 80u) % 100u);
  return text;
}

std::string format_time(uint16_t time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", time >> 11, (time >> 5) & 0x3Fu,
                (time & 0x1Fu) * 2);
  return text;
}

}  // namespace

std::string member_line(const Member& member) {
  char text[160];
  std::snprintf(text, sizeof text, "%s  %8" PRIu32 "  %-8s  %3lld%%  %8" PRIu32 "  %s  %s  %04X",
                display_name(member.name).c_str(), member.length, method_name(member.method),
                savings_percent(member.length, member.stored_size), member.stored_size,
                format_date(member.date).c_str(), format_time(member.time).c_str(), member.crc);
  std::string line = text;
  if (line.size() < kMemberLineMin) line.resize(kMemberLineMin, ' ');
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

std::vector<std::string> listing_lines(const std::string& archive_name,
                                       const Directory& directory) {
  std::vector<std::string> lines;
  lines.push_back("Searching: " + archive_name);
  lines.push_back("");
  lines.push_back(headings());
  lines.push_back(rule());
  uint64_t members = 0, length = 0, stored = 0;
  for (const Member& member : directory.items) {
    if (member.is_info_item()) continue;
    lines.push_back(member_line(member));
    ++members;
    length += member.length;
    stored += member.stored_size;
  }
  lines.push_back(rule());
  lines.push_back(totals_line(members, length, stored));
  return lines;
}

}  // namespace arc
