// The verbose listing of an archive, as lines of text without line ends.
//
// The first line begins "Searching ZIP: " and the archive's name. Each
// member line holds, in fixed columns: length, method, compressed size,
// ratio (the space saved, with "%"), date, time, CRC-32 and the stored name,
// which starts at column 63 (counting from 1) and is padded with blanks to
// 12 characters, so every member line is longer than 72 characters. The
// totals line at the end holds a "%" too, but is kept well short of 72
// characters; no other line holds a "%", so a reader can pick out the
// member lines by "%" and length alone.
#pragma once
#include <string>
#include <vector>

#include "tools/zip/zip_archive.h"

namespace zipcore {

constexpr size_t kListingNameColumn = 63;  // counting from 1
constexpr size_t kListingNameWidth = 12;

std::vector<std::string> verbose_listing(const std::string& archive_name,
                                         const std::vector<Member>& members);
// The same lines as one text, each ended by CR LF, for the members given.
std::string verbose_listing_text(const std::string& archive_name,
                                 const std::vector<const Member*>& members);

}  // namespace zipcore
