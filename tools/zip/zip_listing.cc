#include "tools/zip/zip_listing.h"

#include <cstdint>
#include <cstdio>

#include "tools/archive_io/text_columns.h"

namespace zipcore {
namespace {

// The share of the length that compression saved, in whole percent
// (rounded half away from zero), kept within four characters: -99 at the
// least. Sizes come from the archive and may be anything up to 2^64 - 1,
// so the product with 100 is taken in 128 bits; whole numbers only, and no
// floating point, so the program needs no maths library at start-up.
int saved_percent(uint64_t length, uint64_t size) {
  if (length == 0) return 0;
  using Wide = unsigned __int128;
  const bool grew = size > length;
  const uint64_t change = grew ? size - length : length - size;
  const Wide percent = (static_cast<Wide>(change) * 100 + length / 2) / length;
  if (grew) return percent >= 99 ? -99 : -static_cast<int>(percent);
  return static_cast<int>(percent);  // at most 100
}

// a + b, or the largest number there is when the sum does not fit: a
// total of sizes an archive records is never shown wrapped round.
uint64_t saturating_sum(uint64_t a, uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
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

// Appends the member's line (without its line end) to `out`.
void put_member_line(std::string* out, const Member& m) {
  const size_t start = out->size();
  const unsigned date = m.dos_time >> 16;
  const unsigned time = m.dos_time & 0xFFFF;
  archive_io::put_number(out, m.uncompressed_size, 10);
  *out += ' ';
  archive_io::put_text(out, method_name(m.method, m.flags).c_str(), 7);
  *out += ' ';
  archive_io::put_number(out, m.compressed_size, 10);
  *out += ' ';
  archive_io::put_signed(out, saved_percent(m.uncompressed_size, m.compressed_size), 3);
  *out += "% ";
  archive_io::put_number(out, (date >> 5) & 15, 2, '0');
  *out += '-';
  archive_io::put_number(out, date & 31, 2, '0');
  *out += '-';
  archive_io::put_number(out, ((date >> 9) + 80) % 100, 2, '0');
  *out += ' ';
  archive_io::put_number(out, time >> 11, 2, '0');
  *out += ':';
  archive_io::put_number(out, (time >> 5) & 63, 2, '0');
  *out += ' ';
  archive_io::put_hex(out, m.crc32, 8, false);
  out->resize(start + kListingNameColumn - 1, ' ');
  *out += printable_name(m.name);
  if (m.name.size() < kListingNameWidth) out->append(kListingNameWidth - m.name.size(), ' ');
}

const Member& member_of(const Member& m) {
  return m;
}
const Member& member_of(const Member* m) {
  return *m;
}

// Puts the listing's lines in turn: begin_line() before each, which gives
// the string to append the line to, and end_line() after it.
template <typename Members, typename Begin, typename End>
void put_listing(const std::string& archive_name, const Members& members, Begin begin_line,
                 End end_line) {
  *begin_line() += "Searching ZIP: " + archive_name;
  end_line();
  begin_line();
  end_line();
  *begin_line() += heading(kHeads, sizeof kHeads / sizeof *kHeads);
  end_line();
  *begin_line() += heading(kRules, sizeof kRules / sizeof *kRules);
  end_line();
  uint64_t total_length = 0;
  uint64_t total_size = 0;
  for (const auto& entry : members) {
    const Member& m = member_of(entry);
    put_member_line(begin_line(), m);
    end_line();
    total_length = saturating_sum(total_length, m.uncompressed_size);
    total_size = saturating_sum(total_size, m.compressed_size);
  }
  *begin_line() += heading(kTotalRules, sizeof kTotalRules / sizeof *kTotalRules);
  end_line();
  char totals[80];
  std::snprintf(totals, sizeof totals, "%10llu %-7s %10llu %3d%%  %zu file%s",
                static_cast<unsigned long long>(total_length), "",
                static_cast<unsigned long long>(total_size),
                saved_percent(total_length, total_size), members.size(),
                members.size() == 1 ? "" : "s");
  *begin_line() += totals;
  end_line();
}

}  // namespace

std::vector<std::string> verbose_listing(const std::string& archive_name,
                                         const std::vector<Member>& members) {
  std::vector<std::string> lines;
  put_listing(
      archive_name, members,
      [&lines] {
        lines.emplace_back();
        return &lines.back();
      },
      [] {});
  return lines;
}

std::string verbose_listing_text(const std::string& archive_name,
                                 const std::vector<const Member*>& members) {
  std::string text;
  // About a line's length for each member, and the few lines around them.
  text.reserve((members.size() + 8) * (kListingNameColumn + kListingNameWidth + 2));
  put_listing(
      archive_name, members, [&text] { return &text; }, [&text] { text += "\r\n"; });
  return text;
}

}  // namespace zipcore
