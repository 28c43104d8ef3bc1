/*
 * Checks the Text value and its free functions: joining, copying by position, searching, comparing
 * and turning numbers into text. Positions count from 1 and a search that finds nothing gives 0,
 * while a Text holds at most 255 characters with a zero after them.
 */
#include "router/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, JoiningKeepsTheFirst255Characters) {
  Text a = make_text(std::string(200, 'a').c_str());
  Text joined = a + std::string(100, 'b').c_str();
  EXPECT_EQ(joined.len, 255);
  EXPECT_EQ(std::string(joined.s), std::string(200, 'a') + std::string(55, 'b'));
  EXPECT_EQ(joined.s[255], '\0');
  // Adding to a Text that is already full leaves it as it was.
  Text full = joined + "more";
  EXPECT_TRUE(text_equals(full, joined));
}

TEST(Text, CopyFromBeyondTheEndIsEmpty) {
  // The text has 9 characters, so position 7 is the "B" and position 9 the last "b"; asking for 12
  // from there gives just that one.
  Text t = make_text("FROM: Bob");
  EXPECT_TRUE(text_equals(text_rest(t, 7), "Bob"));
  EXPECT_TRUE(text_equals(copy_text(t, 9, 12), "b"));
  EXPECT_TRUE(text_equals(text_rest(t, 10), ""));
  EXPECT_TRUE(text_equals(text_rest(t, 50), ""));
  EXPECT_TRUE(text_equals(copy_text(make_text(".ORIGIN: 100/005 x"), 10, 7), "100/005"));
  EXPECT_TRUE(text_equals(copy_text(make_text(".ORIGIN: 1/2"), 10, 7), "1/2"));
}

// An empty needle is found at 1 in "abc" but gives 0 in an empty text.
TEST(Text, PositionFollowsTheDefinition) {
  struct Case {
    const char* needle;
    const char* hay;
    int expected;
  } cases[] = {
      {"100/5", "300/7m9 100/5", 9},
      {"100/5", "", 0},
      {"", "", 0},
      {"", "abc", 1},
      {"abc", "ab", 0},
      {"b", "abcb", 2},
      {"PKZ1", "/PKZ1DEBUG", 2},
      {"x", "X", 0},
      {"300/7", "300/7", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_position(make_text(c.needle), make_text(c.hay)), c.expected)
        << c.needle << " in " << c.hay;
}

TEST(Text, ComparisonsAreExact) {
  EXPECT_TRUE(text_equals(make_text("NOPROC"), "NOPROC"));
  EXPECT_FALSE(text_equals(make_text("NOPROC "), "NOPROC"));
  EXPECT_FALSE(text_equals(make_text("noproc"), "NOPROC"));
  EXPECT_TRUE(text_starts_with(make_text("  Route: x"), "  Route:"));
  EXPECT_FALSE(text_starts_with(make_text(" Route: x"), "  Route:"));
  EXPECT_TRUE(text_equals(number_text(-12345), "-12345"));
  EXPECT_TRUE(text_equals(number_text(0), "0"));
}

}  // namespace
