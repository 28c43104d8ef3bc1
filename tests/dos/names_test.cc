// DOS 8.3 names and wildcard matching on the 8.3 fields.
#include "dos/names.h"

#include <gtest/gtest.h>

#include <string>

namespace dos_test {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool match;
};

const MatchCase kMatchCases[] = {
    // "?0*.*": the second character is "0", any extension or none.
    {"?0*.*", "G0001003.200", true},
    {"?0*.*", "G0SUB", true},
    {"?0*.*", "B0X", true},
    {"?0*.*", "A0001234.ZIP", true},
    {"?0*.*", "g0001003.200", true},
    {"?0*.*", "G1001003.200", false},
    {"?0*.*", "G", false},
    {"?0*.*", "00", true},
    {"?0*.*", "0G0", false},
    // "*" alone: only names without an extension.
    {"*", "README", true},
    {"*", "README.TXT", false},
    {"*.*", "README", true},
    {"*.*", "README.TXT", true},
    {"*.", "README", true},
    {"*.", "README.TXT", false},
    // "?" matches one character or the padding, never a second one.
    {"?", "A", true},
    {"?", "AB", false},
    {"?", "A.TXT", false},
    {"???", "AB", true},
    {"A?C.T?T", "ABC.TXT", true},
    {"A?C.T?T", "AC.TXT", false},
    // "*" ends its own field only; what follows it in that field is ignored.
    {"*.TXT", "README.TXT", true},
    {"*.TXT", "README.BAK", false},
    {"R*E.TXT", "README.TXT", true},
    {"R*E.TXT", "ROBOT.TXT", true},
    {"README.*", "README", true},
    {"README.T*", "README.TXT", true},
    {"README.T*", "README", false},
    {"G0*.2??", "G0001003.200", true},
    {"G0*.2??", "G0001003.300", false},
    // Plain names, letter case not counting.
    {"readme.txt", "README.TXT", true},
    {"README.TXT", "readme.txt", true},
    {"README.TX", "README.TXT", false},
    {"README", "README.TXT", false},
    {"READMEX", "README", false},
    // "." and ".." match only patterns that take every name.
    {"*.*", ".", true},
    {"*.*", "..", true},
    {"????????.???", "..", true},
    {"*", ".", false},
    {"?", ".", false},
    {"?0*.*", "..", false},
    {"*.TXT", ".", false},
};

TEST(WildcardMatch, TableOfPatternsAndNames) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(dos::wildcard_match(c.pattern, c.name), c.match)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

struct NameCase {
  const char* name;
  bool valid;
};

const NameCase kNameCases[] = {
    {"A", true},
    {"SCHEDULE.BBS", true},
    {"schedule.bbs", true},
    {"12345678.123", true},
    {"$%'-_@~`.!()", true},
    {"{}^#&", true},
    {"\x80\xFF", true},
    {"123456789", false},  // base too long
    {"A.1234", false},     // extension too long
    {"longfilename.txt", false},
    {"", false},
    {".TXT", false},  // no base
    {"A.", false},    // a point without an extension
    {"A.B.C", false},
    {".", false},
    {"..", false},
    {"A B", false},
    {"A ", false},  // callers drop trailing blanks first
    {"A*", false},
    {"A?", false},
    {"A+B", false},
    {"A,B", false},
    {"A;B", false},
    {"A=B", false},
    {"A[B]", false},
    {"A|B", false},
    {"A\"B", false},
    {"A/B", false},
    {"A\\B", false},
    {"A:B", false},
    {"A<B>", false},
    {"A\tB", false},
    {"A\x01", false},
};

TEST(ValidName, TableOfNames) {
  for (const NameCase& c : kNameCases)
    EXPECT_EQ(dos::is_valid_name(c.name), c.valid) << '"' << c.name << '"';
}

TEST(ValidName, LengthLimitedFormLooksOnlyAtThePrefix) {
  EXPECT_TRUE(dos::is_valid_name_n("README.TXT   ", 10));
  EXPECT_TRUE(dos::is_valid_name_n("AB\\CD", 2));
  EXPECT_FALSE(dos::is_valid_name_n("README.TXT", 0));
}

TEST(UpperCopy, UpperCasesLettersOnlyAndAlwaysTerminates) {
  char out[8];
  dos::upper_copy("ab-z\xE4q", out, sizeof out);
  EXPECT_STREQ(out, "AB-Z\xE4Q");
  dos::upper_copy("abcdefghij", out, 4);
  EXPECT_STREQ(out, "ABC");
  EXPECT_TRUE(dos::has_wildcards("A?"));
  EXPECT_TRUE(dos::has_wildcards("*.TXT"));
  EXPECT_FALSE(dos::has_wildcards("A.TXT"));
}

}  // namespace
}  // namespace dos_test
