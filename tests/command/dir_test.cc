// DIR, VOL and PAUSE, and the names of DOS's other internal commands: run by
// the interpreter, never by a host program of the same name (coreutils puts
// a "dir" on every PATH). Where DOSBox is installed, it lists the same
// folders as a witness for which entries DIR shows and what it counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command/run_command.h"

namespace command_test {
namespace {

const std::string kBadCommand = "Bad command or file name\r\n";
const std::string kHeader = "\r\n Volume in drive C has no label\r\n";

std::string probe_bytes() {
  return testing_support::read_file(programs::kCommandProbe);
}

// C:\BIG.DAT, C:\ONE.TXT and C:\SUB\A with fixed times, a host name DOS
// cannot see, and a program "dir" on the host PATH as coreutils has one.
void lay_out(const CommandMachine& m) {
  m.write("hostbin/dir", probe_bytes(), 0755);
  m.write("C/BIG.DAT", std::string(1234567, 'b'));
  m.write("C/ONE.TXT", "hello\r\n");
  m.write("C/not an 8.3 name.txt", "unseen");
  m.mkdir("C/SUB");
  m.write("C/SUB/A", "x");
  m.set_mtime("C/BIG.DAT", 1772636829);  // 2026-03-04 15:07:09 UTC
  m.set_mtime("C/ONE.TXT", 946598700);   // 1999-12-31 00:05:00
  m.set_mtime("C/SUB/A", 1798891200);    // 2027-01-02 12:00:00
  m.set_mtime("C/SUB", 1798882200);      // 2027-01-02 09:30:00
  m.set_mtime("C", 1798761600);          // 2027-01-01 00:00:00
}

// A figure of digits and thousands' commas, beginning with a digit.
bool is_figure(const std::string& s) {
  return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0])) &&
         s.find_first_not_of("0123456789,") == std::string::npos;
}

// The words of a line, split at blanks (a CR at its end dropped).
std::vector<std::string> words_of(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// "   1,234,567 bytes free" CR LF, the figure right-aligned so that
// " bytes free" begins at column 33 or later.
bool is_free_line(const std::string& last) {
  const std::string tail = " bytes free\r\n";
  if (last.size() < tail.size() || last.compare(last.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string head = last.substr(0, last.size() - tail.size());
  const size_t figure = head.find_first_not_of(' ');
  return figure != std::string::npos && figure <= 31 && is_figure(head.substr(figure)) &&
         head.size() >= 32;
}

// The output without its last line, which must be the free bytes of the
// drive (a figure of the host's disk), right-aligned under the total.
std::string without_free_line(const std::string& out) {
  size_t cut = out.rfind("\r\n", out.size() >= 2 ? out.size() - 3 : 0);
  if (cut == std::string::npos) return out + "<no free line>";
  std::string last = out.substr(cut + 2);
  if (!is_free_line(last)) return out + "<bad free line>";
  return out.substr(0, cut + 2);
}

struct DirCase {
  const char* line;
  std::string out;  // without the free line when free_line is set
  bool free_line;
  int status;
};

void expect_dirs(const CommandMachine& m, const std::vector<DirCase>& cases) {
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult r = run_line(m, c.line);
    EXPECT_EQ(c.free_line ? without_free_line(r.out) : r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

const std::string kRootEntries =
    "BIG      DAT     1,234,567 03-04-26   3:07p\r\n"
    "ONE      TXT             7 12-31-99  12:05a\r\n"
    "SUB          <DIR>         01-02-27   9:30a\r\n"
    "        3 file(s)      1,234,574 bytes\r\n";
const std::string kSubListing = kHeader + " Directory of C:\\SUB\r\n\r\n" +
                                ".            <DIR>         01-02-27   9:30a\r\n"
                                "..           <DIR>         01-01-27  12:00a\r\n"
                                "A                        1 01-02-27  12:00p\r\n"
                                "        3 file(s)              1 bytes\r\n";

TEST(Dir, ListsInDosFormAndNeverRunsAHostDir) {
  CommandMachine m;
  lay_out(m);
  const std::string root = kHeader + " Directory of C:\\\r\n\r\n" + kRootEntries;
  expect_dirs(m, {
                     {"dir c:\\", root, true, 0},
                     {"dir", root, true, 0},
                     {"DIR C:", root, true, 0},
                     {"dir c:\\sub", kSubListing, true, 0},
                     {"dir c:\\sub\\", kSubListing, true, 0},
                     {"dir\\sub", kSubListing, true, 0},
                     {"dir c:\\*.txt",
                      kHeader + " Directory of C:\\\r\n\r\n" +
                          "ONE      TXT             7 12-31-99  12:05a\r\n"
                          "        1 file(s)              7 bytes\r\n",
                      true, 0},
                     // A name without an extension stands for every extension.
                     {"dir one",
                      kHeader + " Directory of C:\\\r\n\r\n" +
                          "ONE      TXT             7 12-31-99  12:05a\r\n"
                          "        1 file(s)              7 bytes\r\n",
                      true, 0},
                     {"dir c:\\sub\\a.",
                      kHeader + " Directory of C:\\SUB\r\n\r\n" +
                          "A                        1 01-02-27  12:00p\r\n"
                          "        1 file(s)              1 bytes\r\n",
                      true, 0},
                 });
  // The current folder is listed when none is named.
  ASSERT_EQ(run_line(m, "cd sub").status, 0);
  expect_dirs(m, {{"dir", kSubListing, true, 0}, {"dir ..", root, true, 0}});
}

TEST(Dir, WideAndBareForms) {
  CommandMachine m;
  lay_out(m);
  for (int i = 0; i < 6; ++i) m.write("C/SUB/F" + std::to_string(i) + ".TXT", "");
  expect_dirs(
      m, {
             {"dir /w c:\\",
              kHeader + " Directory of C:\\\r\n\r\n" + "BIG.DAT         ONE.TXT         [SUB]\r\n" +
                  "        3 file(s)      1,234,574 bytes\r\n",
              true, 0},
             {"dir/W c:\\sub",
              kHeader + " Directory of C:\\SUB\r\n\r\n" +
                  "[.]             [..]            A               F0.TXT          F1.TXT\r\n"
                  "F2.TXT          F3.TXT          F4.TXT          F5.TXT\r\n"
                  "        9 file(s)              1 bytes\r\n",
              true, 0},
             {"dir c:\\ /b", "BIG.DAT\r\nONE.TXT\r\nSUB\r\n", false, 0},
             {"dir /b c:\\sub\\*.", "A\r\n", false, 0},
         });
}

TEST(Dir, RefusesWhatItCannotList) {
  CommandMachine m;
  lay_out(m);
  expect_dirs(m, {
                     {"dir c:\\nothere", kHeader + " Directory of C:\\\r\n\r\nFile not found\r\n",
                      false, 1},
                     {"dir /b c:\\nothere", "File not found\r\n", false, 1},
                     {"dir c:\\nodir\\x", "Path not found\r\n", false, 1},
                     {"dir c:\\one.txt\\x", "Path not found\r\n", false, 1},
                     {"dir q:", "Invalid drive specification\r\n", false, 1},
                     {"dir a b", "Too many parameters\r\n", false, 1},
                     {"dir /q", "Invalid switch - /Q\r\n", false, 1},
                     {"dir /", "Invalid switch - /\r\n", false, 1},
                 });
}

TEST(Dir, PausesAfterEachScreenful) {
  CommandMachine m;
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "C/F%02d.TXT", i);
    m.write(name, "");
    m.set_mtime(name, 946598700);
  }
  // 4 header lines, 30 entries and 2 totals: one pause, after the 23rd line.
  std::string expected = kHeader + " Directory of C:\\\r\n\r\n";
  for (int i = 0; i < 30; ++i) {
    if (i == 19) expected += "Press any key to continue . . .\r\n";
    char line[64];
    std::snprintf(line, sizeof line, "F%02d      TXT             0 12-31-99  12:05a\r\n", i);
    expected += line;
  }
  expected += "       30 file(s)              0 bytes\r\n";
  RunResult r = run_command(m, {"/c", "dir /p"}, "x");
  EXPECT_EQ(without_free_line(r.out), expected);
  EXPECT_EQ(r.status, 0);
}

TEST(Vol, NamesTheDrive) {
  CommandMachine m;
  expect_dirs(m, {
                     {"vol", kHeader, false, 0},
                     {"VOL d:", "\r\n Volume in drive D has no label\r\n", false, 0},
                     {"vol q:", "Invalid drive specification\r\n", false, 1},
                     {"vol c: d:", "Too many parameters\r\n", false, 1},
                 });
}

TEST(Pause, WaitsForAKey) {
  CommandMachine m;
  RunResult r = run_command(m, {"/c", "pause"}, "k");
  EXPECT_EQ(r.out, "Press any key to continue . . .\r\n");
  EXPECT_EQ(r.status, 0);
  // Read from standard input, the key is the next character there (here an
  // empty line) and the lines after it are still run.
  r = run_command(m, {}, "pause\r\n\r\necho after\r\n");
  EXPECT_EQ(r.out, "Press any key to continue . . .\r\nafter\r\n");
}

// The internal commands of DOS that the interpreter does not have: each is
// "Bad command or file name", even with a host program of its name on PATH
// or a program of its name in the current folder.
TEST(InternalNames, AreNeverTakenForPrograms) {
  CommandMachine m;
  for (const char* name :
       {"break", "call", "chcp", "ctty", "date", "for", "goto", "if", "lh", "loadhigh", "path",
        "prompt", "set", "shift", "time", "truename", "ver", "verify"}) {
    SCOPED_TRACE(name);
    m.write(std::string("hostbin/") + name, probe_bytes(), 0755);
    m.write(std::string("C/") + name + ".com", probe_bytes(), 0755);
    RunResult r = run_line(m, std::string(name) + " x");
    EXPECT_EQ(r.out, kBadCommand);
    EXPECT_EQ(r.status, 127);
  }
}

// Entries as "NAME EXT SIZE" or "NAME EXT <DIR>" (sorted), and the count and
// bytes of the totals line, read from a listing of either form.
struct Listing {
  std::vector<std::string> entries;
  std::string totals;
};

Listing read_listing(const std::string& text) {
  Listing l;
  std::istringstream in(text);
  std::string line;
  // An entry: NAME [EXT] SIZE-or-<DIR> DATE TIME, the name at the start of
  // the line. Totals: " N file(s)   BYTES bytes", indented.
  while (std::getline(in, line)) {
    const std::vector<std::string> w = words_of(line);
    const auto size_like = [](const std::string& s) { return s == "<DIR>" || is_figure(s); };
    if (!line.empty() && line[0] == ' ' && w.size() >= 4 && is_figure(w[0]) &&
        (w[1] == "File(s)" || w[1] == "file(s)") && is_figure(w[2]) &&
        (w[3].rfind("bytes", 0) == 0 || w[3].rfind("Bytes", 0) == 0)) {
      l.totals = w[0] + " " + w[2];
    } else if (!line.empty() && line[0] != ' ' && w.size() == 5 && w[1].size() <= 3 &&
               size_like(w[2])) {
      l.entries.push_back(w[0] + " " + w[1] + " " + w[2]);
    } else if (!line.empty() && line[0] != ' ' && w.size() == 4 && size_like(w[1])) {
      l.entries.push_back(w[0] + " - " + w[1]);
    }
  }
  std::sort(l.entries.begin(), l.entries.end());
  return l;
}

// DOSBox lists the folders of files only (its totals count no folders, so
// they are compared where none is listed) and the same entries of folders.
TEST(Dir, DosBoxListsTheSameEntries) {
  if (!testing_support::have_dosbox())
    GTEST_SKIP() << "dosbox is not installed (make deps installs it)";
  struct Witness {
    const char* line;
    bool compare_totals;
  };
  const Witness kWitnessed[] = {
      {"dir c:\\sub", false},   {"dir c:\\*.txt", true},   {"dir c:\\one", true},
      {"dir c:\\sub\\a", true}, {"dir c:\\big.dat", true},
  };
  CommandMachine m;
  lay_out(m);
  // DOSBox shows a long host name in a short form; the interpreter hides it.
  std::filesystem::remove(m.host("C/not an 8.3 name.txt"));
  m.write("C/SUB/B.TX", "two\r\n");
  std::vector<std::string> lines = {"c:"};
  for (size_t i = 0; i < sizeof kWitnessed / sizeof kWitnessed[0]; ++i)
    lines.push_back(std::string(kWitnessed[i].line) + " >d:\\out" + std::to_string(i) + ".txt");
  ASSERT_EQ(testing_support::run_dosbox(m, "CD", lines), 0) << "dosbox did not finish";
  for (size_t i = 0; i < sizeof kWitnessed / sizeof kWitnessed[0]; ++i) {
    const Witness& w = kWitnessed[i];
    SCOPED_TRACE(w.line);
    Listing theirs = read_listing(m.read("D/OUT" + std::to_string(i) + ".TXT"));
    Listing ours = read_listing(run_line(m, w.line).out);
    ASSERT_FALSE(theirs.entries.empty());
    EXPECT_EQ(ours.entries, theirs.entries);
    if (w.compare_totals) {
      EXPECT_EQ(ours.totals, theirs.totals);
    }
  }
}

}  // namespace
}  // namespace command_test
