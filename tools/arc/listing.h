// The verbose listing of an archive, as text lines without line ends.
//
// The first line is "Searching: " and the archive's name. Each member line
// holds the member's name, padded with blanks, in columns 1 to 12, contains
// "%" (its savings ratio) and is longer than 72 characters; no other line has
// both of those two properties, so a reader can pick out the member lines by
// them. The listing ends with a totals line, at most 72 characters long.
// Information items are not listed. Control characters in a name are shown
// as "?", so no name can break a line or forge one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/arc/archive.h"

namespace arc {

std::vector<std::string> listing_lines(const std::string& archive_name, const Directory& directory);
// The same lines as one text, each ended by CR LF.
std::string listing_text(const std::string& archive_name, const Directory& directory);

// The same text made as the directory is walked (walk_directory), a member
// at a time, so that listing a thousand members keeps no thousand headers.
class ListingText {
 public:
  explicit ListingText(const std::string& archive_name);
  // The next header of the archive; information items are not listed.
  void add(const Member& member);
  // The whole text, the totals line included; called once, at the end.
  std::string finish();

 private:
  std::string text_;
  uint64_t members_ = 0;
  uint64_t length_ = 0;
  uint64_t stored_ = 0;
};

std::string member_line(const Member& member);
std::string totals_line(uint64_t members, uint64_t length, uint64_t stored);

}  // namespace arc
