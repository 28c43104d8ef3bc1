// Fuzz target: build_member_list over any captured listing, in the two
// shapes the router reads: a ZIP listing (header "Searching ZIP", names
// from column 63) and an ARC listing (header "Searching:", names from
// column 1). The first input byte picks the shape, the rest is the listing.
//
// The member list must hold exactly the names an independent reading of
// the listing gives, each on a CR LF line, and the listing must be gone.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/dos_text.h"
#include "fuzz/fuzz_machine.h"
#include "router/router.h"

namespace {

using fuzzing::begins_with;
using fuzzing::columns;

const char kTemplist[] = "C:\\MAILOUT\\BAGHAUL.$$$\\TEMPLIST";
const char kList[] = "C:\\MAILOUT\\BAGHAUL.$$$\\LIST";

std::string expected_list(const std::string& listing, const char* header, size_t name_col) {
  std::string out;
  bool header_seen = false;
  for (std::string line : fuzzing::dos_text_lines(listing)) {
    line.resize(std::min(line.size(), kTextMax));
    if (!header_seen) {
      header_seen = begins_with(line, header);
    } else if (line.find('%') != std::string::npos && line.size() > 72) {
      out += columns(line, name_col, 12) + "\r\n";
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::ensure_machine();
  drive_letter = make_text("C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool zip = (data[0] & 1) == 0;
  const char* header = zip ? "Searching ZIP" : "Searching:";
  const int name_col = zip ? 63 : 1;
  fuzzing::write_file(kTemplist, data + 1, size - 1);
  build_member_list(make_text(kTemplist), make_text(kList), header, name_col);
  FUZZ_CHECK(!fuzzing::file_exists(kTemplist));
  std::string listing(reinterpret_cast<const char*>(data + 1), size - 1);
  FUZZ_CHECK(fuzzing::read_file(kList) == expected_list(listing, header, name_col));
  return 0;
}
