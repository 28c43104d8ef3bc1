// Putting a folder and a name together into one DOS path.
#include <string>

#include "dos/path.h"
#include "gtest/gtest.h"

namespace {

TEST(JoinPath, AddsOneSeparatorWhereItIsMissing) {
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\A", "B.TXT", "C:\\A\\B.TXT"},
      {"C:\\A\\", "B.TXT", "C:\\A\\B.TXT"},  // no second "\"
      {"C:/A/", "B.TXT", "C:/A/B.TXT"},      // "/" counts as a separator
      {"C:\\", "B.TXT", "C:\\B.TXT"},        // the root
      {"C:", "B.TXT", "C:B.TXT"},            // a bare drive stays relative
      {"c:", "*.*", "c:*.*"},
      {"", "B.TXT", "B.TXT"},    // the current folder
      {"A", "*.*", "A\\*.*"},    // a one-letter folder is no drive
      {"AB:", "X", "AB:\\X"},    // nor is a longer name ending in ":"
      {"C:\\A", "", "C:\\A\\"},  // an empty name: the folder with its "\"
      {"C:\\", "", "C:\\"},
      {"..", "X", "..\\X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    char out[64];
    ASSERT_TRUE(dos::join_path(c.folder, c.name, out, sizeof out));
    EXPECT_STREQ(out, c.joined);
  }
}

TEST(JoinPath, RefusesAResultThatDoesNotFit) {
  char out[8];
  // "C:\A\B.TXT" needs 11 bytes: it is refused, not cut to "C:\A\B." (another name).
  EXPECT_FALSE(dos::join_path("C:\\A", "B.TXT", out, sizeof out));
  EXPECT_STREQ(out, "");
  // Exactly filling the buffer, terminator included, fits.
  ASSERT_TRUE(dos::join_path("C:\\A", "BC", out, sizeof out));
  EXPECT_STREQ(out, "C:\\A\\BC");
  EXPECT_FALSE(dos::join_path("C:\\A", "BCD", out, sizeof out));
  EXPECT_FALSE(dos::join_path("", "", out, 0));
}

}  // namespace
