// The interpreter's line parser: redirections, words, command words, batch
// parameters, copy's arguments and wildcard target names.
#include "tools/command/line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command/copy_args.h"
#include "tools/command/name_pattern.h"

namespace command {
namespace {

using Words = std::vector<std::string>;

struct RedirectionCase {
  const char* line;
  const char* text;
  // Stays true for a ">" with nothing after it; `missing` is what tells that case apart.
  bool present;
  // Taken from the redirection that wins: ">x >>y" appends, ">x>y" does not.
  bool append;
  bool missing;
  const char* target;
};

// Only the operator, the blanks after it and the target are cut; the blanks around them stay.
// "echo a >x >>y" thus leaves "echo a" and two blanks, one from before ">x" and one from before
// ">>y". Another ">" ends a target just as a blank does, so ">x>y" holds two redirections.
TEST(ParseLine, CutsOutRedirections) {
  const RedirectionCase cases[] = {
      {"copy a:korvane.ini c:\\ >nul:", "copy a:korvane.ini c:\\ ", true, false, false, "nul:"},
      {"pkunzip -o C:\\x B.ZIP C:\\w >nul", "pkunzip -o C:\\x B.ZIP C:\\w ", true, false, false,
       "nul"},
      {"PKUNZIP -v C:\\x >C:\\mailout\\baghaul.$$$\\templist", "PKUNZIP -v C:\\x ", true, false,
       false, "C:\\mailout\\baghaul.$$$\\templist"},
      {"echo a >> log", "echo a ", true, true, false, "log"},
      {"echo a>>log", "echo a", true, true, false, "log"},
      // Blanks between ">" and the target are skipped; the target ends at a blank.
      {"echo a >   out rest", "echo a  rest", true, false, false, "out"},
      // The last redirection wins; both are cut out.
      {"echo a >x >>y", "echo a  ", true, true, false, "y"},
      {"echo a >x>y", "echo a ", true, false, false, "y"},
      {"echo a >", "echo a ", true, false, true, ""},
      {"echo a >>   ", "echo a ", true, true, true, ""},
      {"cards", "cards", false, false, false, ""},
      // "<" and "|" are ordinary characters.
      {"echo <a|b", "echo <a|b", false, false, false, ""},
      {"", "", false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedLine p = parse_line(c.line);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.output.present, c.present);
    EXPECT_EQ(p.output.append, c.append);
    EXPECT_EQ(p.output.missing_target, c.missing);
    EXPECT_EQ(p.output.target, c.target);
  }
}

// Blanks at either end make no empty word, and a line of nothing but blanks gives an empty list.
// Quotes do not group, so a quoted "a b" becomes two words with one quote mark in each.
TEST(SplitWords, RunsOfBlanksAndTabsSeparate) {
  const std::pair<const char*, Words> cases[] = {
      {"-o C:\\mailout\\G0001003.200 B0000001.ZIP    C:\\mailout\\baghaul.$$$ ",
       {"-o", "C:\\mailout\\G0001003.200", "B0000001.ZIP", "C:\\mailout\\baghaul.$$$"}},
      {"C:\\x *.* -@C:\\mailout\\baghaul.$$$\\list",
       {"C:\\x", "*.*", "-@C:\\mailout\\baghaul.$$$\\list"}},
      {"\t a\t\tb  ", {"a", "b"}},
      // No quoting: quotes and shell characters stay in their words.
      {"\"a b\" 'c' $(x);y", {"\"a", "b\"", "'c'", "$(x);y"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& [text, words] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(split_words(text), words);
  }
}

// `name` and `rest` put together give back the text without its leading blanks and "@"; the blank
// or other separator after the name stays at the front of `rest`.
struct IdentifyCase {
  const char* text;
  CommandKind kind;
  Builtin builtin;
  // Keeps the letters as typed ("ChDir"), so which built-in it is has to be read from `builtin`.
  const char* name;
  const char* rest;
};

// A built-in name may end at a backslash, "." or "/" as well as at a blank, so "cd..", "echo." and
// "copy/b" are found. A longer word is another name: "cdrom" is a program, not "cd" followed by
// "rom". A program given by its path keeps the whole path as its name, and "1:" is no drive
// because a drive needs a letter.
TEST(Identify, FindsTheCommandWord) {
  const IdentifyCase cases[] = {
      {"cd \\ ", CommandKind::kBuiltin, Builtin::kCd, "cd", " \\ "},
      {"CD \\KORVANE", CommandKind::kBuiltin, Builtin::kCd, "CD", " \\KORVANE"},
      {"ChDir x", CommandKind::kBuiltin, Builtin::kCd, "ChDir", " x"},
      {"cd\\", CommandKind::kBuiltin, Builtin::kCd, "cd", "\\"},
      {"cd..", CommandKind::kBuiltin, Builtin::kCd, "cd", ".."},
      {"md\\x", CommandKind::kBuiltin, Builtin::kMd, "md", "\\x"},
      {"mkdir\\x", CommandKind::kBuiltin, Builtin::kMd, "mkdir", "\\x"},
      {"copy/b a+b c", CommandKind::kBuiltin, Builtin::kCopy, "copy", "/b a+b c"},
      {"echo.", CommandKind::kBuiltin, Builtin::kEcho, "echo", "."},
      {"ERASE x", CommandKind::kBuiltin, Builtin::kDel, "ERASE", " x"},
      {"rename a b", CommandKind::kBuiltin, Builtin::kRen, "rename", " a b"},
      {"rmdir x", CommandKind::kBuiltin, Builtin::kRd, "rmdir", " x"},
      {"cls", CommandKind::kBuiltin, Builtin::kCls, "cls", ""},
      {"type f", CommandKind::kBuiltin, Builtin::kType, "type", " f"},
      {"rem anything >x", CommandKind::kBuiltin, Builtin::kRem, "rem", " anything >x"},
      {"  @echo off", CommandKind::kBuiltin, Builtin::kEcho, "echo", " off"},
      {"c:", CommandKind::kDrive, Builtin::kNone, "c:", ""},
      {"D: ", CommandKind::kDrive, Builtin::kNone, "D:", " "},
      {"c:\\korvane\\updt", CommandKind::kProgram, Builtin::kNone, "c:\\korvane\\updt", ""},
      {"1:", CommandKind::kProgram, Builtin::kNone, "1:", ""},
      {"cards", CommandKind::kProgram, Builtin::kNone, "cards", ""},
      {"cdrom x", CommandKind::kProgram, Builtin::kNone, "cdrom", " x"},
      {"copyx a", CommandKind::kProgram, Builtin::kNone, "copyx", " a"},
      {"pkunzip -o a b c", CommandKind::kProgram, Builtin::kNone, "pkunzip", " -o a b c"},
      {":label", CommandKind::kLabel, Builtin::kNone, ":label", ""},
      {"   ", CommandKind::kEmpty, Builtin::kNone, "", ""},
      {"@", CommandKind::kEmpty, Builtin::kNone, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Command cmd = identify(c.text);
    EXPECT_EQ(cmd.kind, c.kind);
    EXPECT_EQ(cmd.builtin, c.builtin);
    EXPECT_EQ(cmd.name, c.name);
    EXPECT_EQ(cmd.rest, c.rest);
  }
}

// The first parameter is the batch file's own name, so "%0" gives T.BAT. A digit past the last
// parameter gives nothing, "%%" gives one percent sign, and a "%" before another character or at
// the end of the line stays as it is.
TEST(SubstituteParams, ReplacesPercentDigits) {
  const Words params = {"T.BAT", "one", "two"};
  const std::pair<const char*, const char*> cases[] = {
      {"echo %1 %2", "echo one two"}, {"echo %0", "echo T.BAT"},  {"echo [%3][%9]", "echo [][]"},
      {"echo 100%%", "echo 100%"},    {"echo %x %", "echo %x %"}, {"%1%2", "onetwo"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(substitute_params(line, params), want);
  }
}

// Rows with an error still list the sources and target found, since those are compared as well as
// the message.
struct CopyCase {
  const char* text;
  std::vector<std::pair<const char*, CopyMode>> sources;
  bool has_target;
  const char* target;
  // Compared only when has_target is set, so the mode in the "/b" row is not checked.
  CopyMode target_mode;
  const char* error;
};

// The current mode carries on from file to file. In "a/b+b/a c" the first switch makes a binary, b
// would inherit that but its own "/a" makes it ASCII, and the target c inherits ASCII. "/v" is
// accepted and changes no mode.
TEST(ParseCopyArgs, SourcesTargetAndModes) {
  const CopyMode U = CopyMode::kUnset, A = CopyMode::kAscii, B = CopyMode::kBinary;
  const CopyCase cases[] = {
      {"/b c:\\korvane.001+c:\\korvane.002+c:\\korvane.003 c:\\cards.exe",
       {{"c:\\korvane.001", B}, {"c:\\korvane.002", B}, {"c:\\korvane.003", B}},
       true,
       "c:\\cards.exe",
       B,
       ""},
      {" a:korvane.ini c:\\ ", {{"a:korvane.ini", U}}, true, "c:\\", U, ""},
      {" \\KORVANE.INI ", {{"\\KORVANE.INI", U}}, false, "", U, ""},
      {"a + b  +c d", {{"a", U}, {"b", U}, {"c", U}}, true, "d", U, ""},
      {"a+b", {{"a", U}, {"b", U}}, false, "", U, ""},
      // A switch applies to the file before it and to the files after it.
      {"a /a b", {{"a", A}}, true, "b", A, ""},
      {"a/b+b/a c", {{"a", B}, {"b", A}}, true, "c", A, ""},
      {"/a a+b /b c", {{"a", A}, {"b", B}}, true, "c", B, ""},
      {"a b /v", {{"a", U}}, true, "b", U, ""},
      {"a b c", {{"a", U}}, true, "b", U, "Too many parameters"},
      {"a b+c", {{"a", U}}, true, "b", U, "Too many parameters"},
      {"", {}, false, "", U, "Required parameter missing"},
      {"/b", {}, false, "", B, "Required parameter missing"},
      {"/x a b", {{"a", U}}, true, "b", U, "Invalid switch - /x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CopyArgs args = parse_copy_args(c.text);
    // Stops the test on a wrong count, because the loop below indexes the parsed sources by the
    // expected count.
    ASSERT_EQ(args.sources.size(), c.sources.size());
    for (size_t i = 0; i < c.sources.size(); ++i) {
      EXPECT_EQ(args.sources[i].path, c.sources[i].first);
      EXPECT_EQ(args.sources[i].mode, c.sources[i].second);
    }
    EXPECT_EQ(args.has_target, c.has_target);
    if (c.has_target) {
      EXPECT_EQ(args.target.path, c.target);
      EXPECT_EQ(args.target.mode, c.target_mode);
    }
    EXPECT_EQ(args.error, c.error);
  }
}

// Name and extension are filled separately, by position. In "X?.*" on ABC.TXT the X replaces A,
// "?" takes the B in second place and C is dropped, giving XB.TXT. "*" takes the rest from its own
// position, so "B*" on ABCDEFGH.TXT gives BBCDEFGH, with no extension as the pattern has none.
// What follows a "*" in the same part is ignored, as the Q in "*Q.T" shows.
TEST(NamePattern, MakesTargetNames) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"*.BAK", "A.TXT", "A.BAK"},
      {"*.*", "KORVANE.INI", "KORVANE.INI"},
      {"X?.*", "ABC.TXT", "XB.TXT"},
      {"??????????.??", "AB.C", "AB.C"},
      {"*.", "A.TXT", "A"},
      {"NEW.*", "OLD", "NEW"},
      {"B*", "ABCDEFGH.TXT", "BBCDEFGH"},
      {"*Q.T", "ABCDEFGH.TXT", "ABCDEFGH.T"},
      {"NAME.TXT", "OTHER.DAT", "NAME.TXT"},
  };
  for (const auto& [pattern, name, want] : cases) {
    SCOPED_TRACE(std::string(pattern) + " " + name);
    EXPECT_EQ(apply_name_pattern(pattern, name), want);
  }
}

// Both parts must accept anything: a "*" may stand for a whole part, and so may eight "?" for the
// name or three for the extension.
TEST(NamePattern, PatternsThatTakeEveryName) {
  for (const char* p : {"*.*", "????????.???", "*.?*", "?*.*"})
    EXPECT_TRUE(matches_every_name(p)) << p;
  for (const char* p : {"*", "*.TXT", "A*.*", "???.*", "*.??", "X"})
    EXPECT_FALSE(matches_every_name(p)) << p;
}

}  // namespace
}  // namespace command
