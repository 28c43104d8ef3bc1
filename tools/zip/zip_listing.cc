#include "tools/zip/zip_listing.h"

#include <cstdio>

#include "tools/archive_io/text_columns.h"

namespace zipcore {
namespace {

// The share of the length that compression saved, in whole percent, kept
// within four characters.
int saved_percent(uint64_t length, uint64_t size) {
  if (length == 0) return 0;
  // Whole numbers only (rounded half away from zero): no floating point, so
  // the program needs no maths library at start-up.
  const long long whole = static_cast<long long>(length);
  const long long saved = (whole - static_cast<long long>(size)) * 100;
  const long long rounded = (saved >= 0 ? saved + whole / 2 : saved - whole / 2) / whole;
  return static_cast<int>(rounded < -99 ? -99 : rounded);
}

// A column head or rule: each text placed at its column (counting from 0),
// over the fields of the member lines below it.
struct Head {
  size_t column;
  const char* text;
};

std::string heading(const Head* heads, size_t count) {
  std::string line;
  for (size_t i = 0; i < count; ++i) {
    line.resize(heads[i].column, ' ');
    line += heads[i].text;
  }
  return line;
}

constexpr Head kHeads[] = {{4, "Length"}, {11, "Method"}, {25, "Size"},   {30, "Ratio"},
                           {37, "Date"},  {44, "Time"},   {51, "CRC-32"}, {62, "Name"}};
constexpr Head kRules[] = {{4, "------"}, {11, "------"}, {25, "----"},   {30, "-----"},
                           {37, "----"},  {44, "----"},   {51, "------"}, {62, "----"}};
constexpr Head kTotalRules[] = {{4, "------"}, {25, "----"}, {31, "---"}};

std::string member_line(const Member& m) {
  const unsigned date = m.dos_time >> 16;
  const unsigned time = m.dos_time & 0xFFFF;
  std::string line;
  line.reserve(kListingNameColumn - 1 + kListingNameWidth);
  archive_io::put_number(&line, m.uncompressed_size, 10);
  line += ' ';
  archive_io::put_text(&line, method_name(m.method, m.flags).c_str(), 7);
  line += ' ';
  archive_io::put_number(&line, m.compressed_size, 10);
  line += ' ';
  archive_io::put_signed(&line, saved_percent(m.uncompressed_size, m.compressed_size), 3);
  line += "% ";
  archive_io::put_number(&line, (date >> 5) & 15, 2, '0');
  line += '-';
  archive_io::put_number(&line, date & 31, 2, '0');
  line += '-';
  archive_io::put_number(&line, ((date >> 9) + 80) % 100, 2, '0');
  line += ' ';
  archive_io::put_number(&line, time >> 11, 2, '0');
  line += ':';
  archive_io::put_number(&line, (time >> 5) & 63, 2, '0');
  line += ' ';
  archive_io::put_hex(&line, m.crc32, 8, false);
  line.resize(kListingNameColumn - 1, ' ');
  line += printable_name(m.name);
  if (m.name.size() < kListingNameWidth) {
    line.resize(line.size() + kListingNameWidth - m.name.size(), ' ');
  }
  return line;
}

}  // namespace

std::vector<std::string> verbose_listing(const std::string& archive_name,
                                         const std::vector<Member>& members) {
  std::vector<std::string> lines;
  lines.push_back("Searching ZIP: " + archive_name);
  lines.push_back("");
  lines.push_back(heading(kHeads, sizeof kHeads / sizeof *kHeads));
  lines.push_back(heading(kRules, sizeof kRules / sizeof *kRules));
  uint64_t total_length = 0;
  uint64_t total_size = 0;
  for (const Member& m : members) {
    lines.push_back(member_line(m));
    total_length += m.uncompressed_size;
    total_size += m.compressed_size;
  }
  lines.push_back(heading(kTotalRules, sizeof kTotalRules / sizeof *kTotalRules));
  char totals[80];
  std::snprintf(totals, sizeof totals, "%10llu %-7s %10llu %3d%%  %zu file%s",
                static_cast<unsigned long long>(total_length), "",
                static_cast<unsigned long long>(total_size),
                saved_percent(total_length, total_size), members.size(),
                members.size() == 1 ? "" : "s");
  lines.push_back(totals);
  return lines;
}

}  // namespace zipcore
