// pkxarc and pkarc, the built programs, on a throw-away DOS machine: DOSROOT
// is a temporary folder whose subfolder C is drive C:. Archives come from
// Debian's arc where one is needed, and what pkarc writes goes back through
// arc and nomarch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "arc_test_support.h"
#include "tools/arc/archive.h"

namespace {

using arc::Bytes;
using test_data::bytes_of;
using testing_support::RunResult;
namespace programs = testing_support::programs;

// Fixture for tests that run the two programs. Tests name a file in two ways: c("WORK/X") is its
// host path, for preparing and checking files, and "C:\\WORK\\X" is the DOS path handed to a
// program. GoogleTest builds a new fixture object for each test, so files pass between the rounds
// of a loop inside one test but not from one test to the next.
class ArcPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::make_dirs(root_.host("C/WORK"));
    testing_support::make_dirs(root_.host("C/OUT"));
  }

  // Host path of a path on drive C:, given with "/".
  std::string c(const std::string& rel) const { return root_.host(("C/" + rel)); }

  RunResult pkxarc(const std::vector<std::string>& args) const {
    return run(programs::kPkxarc, args);
  }
  RunResult pkarc(const std::vector<std::string>& args) const {
    return run(programs::kPkarc, args);
  }
  // A program run in the machine folder with the test's environment and
  // DOSROOT naming the machine (or, with `no_root`, unset).
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                bool no_root = false) const {
    testing_support::RunOptions options;
    // Sharing the environment gives the program the same time zone as the test, which packed_local
    // relies on when it works out the expected local time.
    options.inherit_env = true;
    options.dir = root_.root();
    if (no_root) options.unset = {"DOSROOT"};
    return root_.run(program, args, options);
  }

  // Writes the files into C:\WORK with even mtimes and has arc archive
  // them (with `arc_options`, "a" or "aq") as C:\WORK\<archive>.
  void arc_make(const std::string& archive, const std::vector<std::pair<std::string, Bytes>>& files,
                const std::string& arc_options = "a") const {
    std::string line = "arc " + arc_options + " " + archive;
    // DOS times count in two-second steps, so an odd second could not come back unchanged. Adding
    // 3600 keeps the value even and gives each file a time of its own, the first being an hour
    // after this one.
    long long when = 1710506096;  // 2024-03-15, even seconds
    for (const auto& [name, data] : files) {
      arc_test::write_file(c("WORK/" + name), data);
      // A failed ASSERT here leaves only arc_make; the calling test carries on and fails at its
      // own checks.
      ASSERT_TRUE(testing_support::set_mtime(c("WORK/" + name), when += 3600));
      line += " " + name;
    }
    const RunResult made = testing_support::shell(line + " >/dev/null", c("WORK"));
    ASSERT_EQ(made.status, 0) << made.err;
  }

  arc::Directory directory_of(const std::string& host_path) const {
    arc::Directory directory;
    const Bytes archive = arc_test::read_file(host_path);
    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failure the caller still gets a directory, so tests check its size or names.
    EXPECT_TRUE(arc::read_directory(archive, &directory).ok()) << host_path;
    return directory;
  }

  // Shared by all the helpers above; it holds the folder that stands for the DOS machine.
  testing_support::TestMachine root_{""};
};

class ArcProgramsWithArc : public ArcPrograms {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so the folders need not exist in
    // that case.
    if (!testing_support::on_path("arc")) GTEST_SKIP() << "Debian's arc is not installed";
    // Overriding SetUp hides the base version, and without this call C:\WORK and C:\OUT would be
    // missing.
    ArcPrograms::SetUp();
  }
};

// Splits at CR LF only, so a bare LF stays inside its line. A last line without CR LF gets a
// marker that makes comparisons fail: "a\r\nb" gives "a" and "b<no CR LF>", while "a\r\n" gives
// just "a".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool passes_for_member_line(const std::string& line) {
  return line.find('%') != std::string::npos && line.size() > 72;
}

// Pads to the width of the name column; resize would also cut a name longer than 12.
std::string pad12(std::string name) {
  name.resize(12, ' ');
  return name;
}

// The DOS packed date and time of a host time stamp, in local time.
uint32_t packed_local(long long seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and DOS from 1980, hence the 80, and tm_mon starts at 0. For 15 March
  // 2024 this is 44 << 9 | 3 << 5 | 15, or 0x586F.
  const uint32_t date =
      static_cast<uint32_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  // The seconds have five bits and are stored halved: 12:34:56 becomes 12 << 11 | 34 << 5 | 28, or
  // 0x645C.
  const uint32_t time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return date << 16 | time;
}

const std::vector<std::pair<std::string, Bytes>> kFiles = {
    {"hello.txt", bytes_of("Hello ARC\n")},
    {"empty.txt", {}},
    {"m0000001.msg", test_data::word_lines(20000, 1)},
    {"noise.bin", test_data::noise(5000, 2)},
    {"runs.dat", test_data::runs(20000, 5)},
    {"nums.txt", test_data::number_lines(20000)},
};

TEST_F(ArcProgramsWithArc, ListingShowsEveryMemberInColumnsOneToTwelve) {
  arc_make("T.ARC", kFiles);
  const RunResult listed = pkxarc({"-v", "C:\\WORK\\T.ARC"});
  ASSERT_EQ(listed.status, 0) << listed.out;
  const std::vector<std::string> lines = lines_of(listed.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Searching: C:\\WORK\\T.ARC");
  std::vector<std::string> names;
  for (size_t i = 1; i < lines.size(); ++i)
    if (passes_for_member_line(lines[i])) names.push_back(lines[i].substr(0, 12));
  // arc keeps the members sorted.
  EXPECT_EQ(names,
            (std::vector<std::string>{pad12("empty.txt"), pad12("hello.txt"), pad12("m0000001.msg"),
                                      pad12("noise.bin"), pad12("nums.txt"), pad12("runs.dat")}));
  // rfind with position 0 can match only at the start, so this checks that the last line begins
  // with "*total".
  EXPECT_EQ(lines.back().rfind("*total", 0), 0u) << lines.back();
}

TEST_F(ArcProgramsWithArc, ExtractsEveryMemberByteForByteWithItsTime) {
  // The second round works on what the first left behind: T.ARC is already there, and the
  // extracted files in C:\OUT are replaced.
  for (const std::string options : {"a", "aq"}) {
    arc_make("T.ARC", kFiles, options);
    for (const auto& [name, data] : kFiles) {
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // The member is asked for in upper case; arc stored it in lower case.
      const RunResult x = pkxarc({"-r", "C:\\WORK\\T.ARC", upper, "C:\\OUT"});
      ASSERT_EQ(x.status, 0) << options << " " << name << ": " << x.out;
      // With no file of that name in C:\OUT at first, the extracted file gets the upper-case DOS
      // name on the host.
      EXPECT_TRUE(arc_test::read_file(c("OUT/" + upper)) == data) << options << " " << name;
      EXPECT_EQ(testing_support::mtime_of(c("OUT/" + upper)),
                testing_support::mtime_of(c("WORK/" + name)))
          << name;
    }
    std::vector<std::string> expected;
    for (const auto& file : kFiles) {
      std::string upper = file.first;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      expected.push_back(upper);
    }
    // kFiles is not in name order, so the names are sorted to compare with the folder's tree.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing_support::tree_of(c("OUT")), expected)
        << "only the members, no temporary file";
  }
}

TEST_F(ArcProgramsWithArc, ExtractionReplacesAFileOfThatName) {
  arc_make("T.ARC", kFiles);
  // The old file is 27 bytes and the member 10, so writing over it without cutting it short would
  // leave a visible tail.
  arc_test::write_file(c("OUT/hello.txt"), std::string("an older, longer hello file"));
  const RunResult x = pkxarc({"-r", "C:\\WORK\\T.ARC", "hello.txt", "C:\\OUT"});
  ASSERT_EQ(x.status, 0) << x.out;
  EXPECT_EQ(arc_test::read_file(c("OUT/hello.txt")), bytes_of("Hello ARC\n"));
  // The host file keeps its lower-case name; a separate HELLO.TXT beside it would fail here.
  EXPECT_EQ(testing_support::tree_of(c("OUT")), std::vector<std::string>{"hello.txt"});
}

// An archive holding one stored member under any name at all.
Bytes archive_with_name(const std::string& name, const Bytes& data) {
  // Packs under a valid name first, then overwrites the 13-byte name field at offsets 2 to 14. The
  // copy does not check the length: a name may have at most 12 characters, so that a zero still
  // ends it and the size field at offset 15 is untouched.
  Bytes archive = arc::pack_member("X", 0x586F, 0x645C, data);
  std::fill(archive.begin() + 2, archive.begin() + 15, 0);
  std::copy(name.begin(), name.end(), archive.begin() + 2);
  archive.push_back(0x1A);
  archive.push_back(0x00);
  return archive;
}

TEST_F(ArcPrograms, NeverExtractsANameThatIsNotAPlainDosName) {
  // Extracting one level down puts the target of "..\\EVIL.TXT" in C:\OUT, inside the tree that is
  // compared below, so an escape to there would be noticed.
  testing_support::make_dirs(c("OUT/SUB"));
  for (const std::string name :
       {"..\\EVIL.TXT", "../EVIL.TXT", "SUB\\X.TXT", "/TMP/EVIL", "A B.TXT", "ABCDEFGHI.TX",
        "C:EVIL.TXT", "..", "X.TXT.", "X?.TXT", "TAB\tNAME"}) {
    arc_test::write_file(c("WORK/BAD.ARC"), archive_with_name(name, bytes_of("evil")));
    // Taken after BAD.ARC is written and over the whole machine, not just C:\OUT, so a file
    // created anywhere on it shows up.
    const std::vector<std::string> before = testing_support::tree_of(root_.root());
    const RunResult x = pkxarc({"-r", "C:\\WORK\\BAD.ARC", name, "C:\\OUT\\SUB"});
    EXPECT_NE(x.status, 0) << name;
    EXPECT_NE(x.out.find("not a plain DOS file name"), std::string::npos) << name << ": " << x.out;
    // The first tab or newline must be the very last character. Empty output would also satisfy
    // this, as npos equals size() - 1 there, but the message check above rules that out.
    EXPECT_EQ(x.out.find_first_of("\t\n"), x.out.size() - 1) << "one line, no raw tab: " << x.out;
    EXPECT_EQ(testing_support::tree_of(root_.root()), before) << name;
  }
}

// Of two members whose names differ only in case, the first is the one
// taken out, wherever the member is in the archive.
TEST_F(ArcPrograms, TheFirstMemberOfANameIsTakenOut) {
  Bytes archive;
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"ONE.TXT", "one"}, {"TWIN.TXT", "first"}, {"twin.txt", "second"}, {"TWO.TXT", "two"}}) {
    const Bytes member = arc::pack_member(name, 0x586F, 0x645C, bytes_of(text));
    archive.insert(archive.end(), member.begin(), member.end());
  }
  archive.push_back(0x1A);
  archive.push_back(0x00);
  arc_test::write_file(this->c("WORK/A.ARC"), archive);
  // Asking for "twin.txt" matches the second member exactly and must still give the first. The
  // later rounds replace the file the earlier ones wrote, under the same name.
  for (const char* asked : {"twin.txt", "TWIN.TXT", "Twin.Txt"}) {
    const RunResult x = pkxarc({"-r", "C:\\WORK\\A.ARC", asked, "C:\\OUT"});
    EXPECT_EQ(x.status, 0) << asked << ": " << x.out;
    EXPECT_EQ(arc_test::read_file(this->c("OUT/TWIN.TXT")), bytes_of("first")) << asked;
  }
  // This member lies after both twins, so the search has to go on past names that do not match.
  const RunResult last = pkxarc({"-r", "C:\\WORK\\A.ARC", "two.txt", "C:\\OUT"});
  EXPECT_EQ(last.status, 0) << last.out;
  EXPECT_EQ(arc_test::read_file(this->c("OUT/TWO.TXT")), bytes_of("two"));
}

TEST_F(ArcPrograms, RefusalsWriteNothing) {
  Bytes good;
  {
    const Bytes member =
        arc::pack_member("GOOD.TXT", 0x586F, 0x645C, test_data::word_lines(3000, 1));
    good = member;
    good.push_back(0x1A);
    good.push_back(0x00);
  }
  Bytes bad_crc = good;
  bad_crc[23] ^= 0xFF;
  Bytes cut = good;
  cut.resize(100);
  Bytes wide = good;
  wide[29] = 16;
  // The member asked for is whole, but the archive is cut in a later one.
  Bytes cut_later = good;
  cut_later.resize(cut_later.size() - 2);
  {
    const Bytes later =
        arc::pack_member("LATER.TXT", 0x586F, 0x645C, test_data::word_lines(3000, 2));
    cut_later.insert(cut_later.end(), later.begin(), later.begin() + 100);
  }
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"bad CRC",
       bad_crc,
       {"-r", "C:\\WORK\\A.ARC", "GOOD.TXT", "C:\\OUT"},
       "pkxarc: GOOD.TXT: bad CRC, the member is damaged"},
      {"truncated",
       cut,
       {"-r", "C:\\WORK\\A.ARC", "GOOD.TXT", "C:\\OUT"},
       "pkxarc: C:\\WORK\\A.ARC: GOOD.TXT: data runs past the end of the archive"},
      {"cut in a later member",
       cut_later,
       {"-r", "C:\\WORK\\A.ARC", "GOOD.TXT", "C:\\OUT"},
       "pkxarc: C:\\WORK\\A.ARC: LATER.TXT: data runs past the end of the archive"},
      {"width byte",
       wide,
       {"-r", "C:\\WORK\\A.ARC", "GOOD.TXT", "C:\\OUT"},
       "pkxarc: GOOD.TXT: crunched data with a code width of 16, not 12"},
      {"no such member",
       good,
       {"-r", "C:\\WORK\\A.ARC", "OTHER.TXT", "C:\\OUT"},
       "pkxarc: OTHER.TXT: no such member in C:\\WORK\\A.ARC"},
      {"no such folder",
       good,
       {"-r", "C:\\WORK\\A.ARC", "GOOD.TXT", "C:\\NOWHERE"},
       "pkxarc: cannot find folder C:\\NOWHERE: Path not found"},
      {"no such archive",
       good,
       {"-r", "C:\\WORK\\B.ARC", "GOOD.TXT", "C:\\OUT"},
       "pkxarc: cannot read C:\\WORK\\B.ARC: File not found"},
      {"listing a truncated archive",
       cut,
       {"-v", "C:\\WORK\\A.ARC"},
       "pkxarc: C:\\WORK\\A.ARC: GOOD.TXT: data runs past the end of the archive"},
      {"listing what is not an archive",
       bytes_of("PK\3\4 not arc"),
       {"-v", "C:\\WORK\\A.ARC"},
       "pkxarc: C:\\WORK\\A.ARC: not an ARC archive"},
  };
  for (const Case& c : cases) {
    arc_test::write_file(this->c("WORK/A.ARC"), c.archive);
    arc_test::write_file(this->c("OUT/GOOD.TXT"), std::string("keep me"));
    const std::vector<std::string> before = testing_support::tree_of(root_.root());
    const RunResult x = pkxarc(c.args);
    EXPECT_EQ(x.status, 2) << c.what;
    EXPECT_EQ(x.out, c.message + "\r\n") << c.what;
    EXPECT_EQ(testing_support::tree_of(root_.root()), before) << c.what;
    EXPECT_EQ(arc_test::read_file(this->c("OUT/GOOD.TXT")), bytes_of("keep me")) << c.what;
  }
}

TEST_F(ArcProgramsWithArc, AddedArchivePassesArcAndNomarch) {
  // A host file with a lower-case name: DOS sees NOTES.TXT.
  const Bytes notes = test_data::word_lines(30000, 4);
  arc_test::write_file(c("WORK/notes.txt"), notes);
  ASSERT_TRUE(testing_support::set_mtime(c("WORK/notes.txt"), 1710506096));
  const RunResult added = pkarc({"-a", "C:\\WORK\\NEW.ARC", "C:\\WORK\\NOTES.TXT"});
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(testing_support::tree_of(c("WORK")),
            (std::vector<std::string>{"NEW.ARC", "notes.txt"}));

  const Bytes archive = arc_test::read_file(c("WORK/NEW.ARC"));
  ASSERT_GE(archive.size(), 2u);
  EXPECT_EQ(archive[0], 0x1A);
  EXPECT_EQ(archive[1], 0x08) << "text is crunched";
  const arc::Directory directory = directory_of(c("WORK/NEW.ARC"));
  ASSERT_EQ(directory.items.size(), 1u);
  EXPECT_EQ(directory.items[0].name, "NOTES.TXT");
  EXPECT_EQ(static_cast<uint32_t>(directory.items[0].date) << 16 | directory.items[0].time,
            packed_local(1710506096));

  const RunResult t = testing_support::shell("arc t NEW.ARC", c("WORK"));
  EXPECT_EQ(t.status, 0) << t.out;
  if (testing_support::on_path("nomarch")) {
    const RunResult n = testing_support::shell("nomarch -t NEW.ARC", c("WORK"));
    EXPECT_EQ(n.status, 0) << n.out;
  }
  const RunResult x = testing_support::shell("arc xo ../WORK/NEW.ARC >/dev/null", c("OUT"));
  ASSERT_EQ(x.status, 0);
  EXPECT_TRUE(arc_test::read_file(c("OUT/NOTES.TXT")) == notes);
}

TEST_F(ArcProgramsWithArc, AddingReplacesCaseBlindKeepsOrderAndOtherMembers) {
  arc_make("T.ARC", {{"alpha.txt", test_data::word_lines(4000, 1)},
                     {"hello.txt", bytes_of("old hello")},
                     {"zeta.txt", test_data::word_lines(5000, 2)}});
  const arc::Directory before = directory_of(c("WORK/T.ARC"));
  const Bytes old_archive = arc_test::read_file(c("WORK/T.ARC"));
  arc_test::write_file(c("WORK/hello.txt"), std::string("new hello, a little longer"));
  const RunResult added = pkarc({"-a", "C:\\WORK\\T.ARC", "C:\\WORK\\HELLO.TXT"});
  ASSERT_EQ(added.status, 0) << added.out;

  const Bytes archive = arc_test::read_file(c("WORK/T.ARC"));
  const arc::Directory after = directory_of(c("WORK/T.ARC"));
  std::vector<std::string> names;
  for (const arc::Member& m : after.items) names.push_back(m.name);
  // Byte order puts the upper-case name first.
  EXPECT_EQ(names, (std::vector<std::string>{"HELLO.TXT", "alpha.txt", "zeta.txt"}));
  // The members not replaced are copied as they were, header and data.
  for (int k : {0, 2}) {
    const arc::Member& old_member = before.items[static_cast<size_t>(k)];
    const arc::Member& new_member = after.items[static_cast<size_t>(k == 0 ? 1 : 2)];
    EXPECT_TRUE(Bytes(old_archive.begin() + static_cast<long>(old_member.offset),
                      old_archive.begin() + static_cast<long>(old_member.end())) ==
                Bytes(archive.begin() + static_cast<long>(new_member.offset),
                      archive.begin() + static_cast<long>(new_member.end())));
  }
  const RunResult t = testing_support::shell("arc t T.ARC", c("WORK"));
  EXPECT_EQ(t.status, 0) << t.out;
  const RunResult x = pkxarc({"-r", "C:\\WORK\\T.ARC", "hello.txt", "C:\\OUT"});
  ASSERT_EQ(x.status, 0) << x.out;
  EXPECT_EQ(arc_test::read_file(c("OUT/HELLO.TXT")), bytes_of("new hello, a little longer"));
}

TEST_F(ArcPrograms, AddsAndExtractsMembersOfEveryShape) {
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"LARGE.TXT", test_data::word_lines(1 << 20, 3)},
      {"EMPTY.TXT", {}},
      {"TINY.TXT", bytes_of("x")},
      {"NOISE.BIN", test_data::noise(40000, 5)},
      {"PAIRS.BIN", test_data::distinct_pairs()},
  };
  for (const auto& [name, data] : files) {
    arc_test::write_file(c("WORK/" + name), data);
    const RunResult added = pkarc({"-a", "C:\\WORK\\ALL.ARC", "C:\\WORK\\" + name});
    ASSERT_EQ(added.status, 0) << name << ": " << added.out;
  }
  std::vector<std::string> names;
  for (const arc::Member& m : directory_of(c("WORK/ALL.ARC")).items) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.TXT", "LARGE.TXT", "NOISE.BIN", "PAIRS.BIN",
                                             "TINY.TXT"}));
  for (const auto& [name, data] : files) {
    const RunResult x = pkxarc({"-r", "C:\\WORK\\ALL.ARC", name, "C:\\OUT"});
    ASSERT_EQ(x.status, 0) << name << ": " << x.out;
    EXPECT_TRUE(arc_test::read_file(c("OUT/" + name)) == data) << name;
  }
  if (testing_support::on_path("nomarch")) {
    const RunResult n = testing_support::shell("nomarch -t ALL.ARC", c("WORK"));
    EXPECT_EQ(n.status, 0) << n.out;
  }
}

TEST_F(ArcPrograms, FailedAddsLeaveTheArchiveAsItWas) {
  arc_test::write_file(c("WORK/NOTE.TXT"), std::string("a note"));
  // "old" is too short to gain from packing and is stored as 3 bytes. With the 29-byte header the
  // end mark falls at offset 32, the offset in the message expected for the cut archive.
  Bytes good = arc::pack_member("OLD.TXT", 1, 2, bytes_of("old"));
  good.push_back(0x1A);
  good.push_back(0x00);
  Bytes cut = good;
  cut.resize(cut.size() - 2);
  struct Case {
    const char* what;
    // Points at good or cut above, which outlive the table.
    const Bytes* archive;  // null: no archive
    bool read_only;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"damaged archive",
       &cut,
       false,
       {"-a", "C:\\WORK\\A.ARC", "C:\\WORK\\NOTE.TXT"},
       "pkarc: C:\\WORK\\A.ARC: archive ends before its end mark at offset 32"},
      {"no such file",
       &good,
       false,
       {"-a", "C:\\WORK\\A.ARC", "C:\\WORK\\NONE.TXT"},
       "pkarc: cannot read C:\\WORK\\NONE.TXT: File not found"},
      {"no such file, no archive",
       nullptr,
       false,
       {"-a", "C:\\WORK\\A.ARC", "C:\\WORK\\NONE.TXT"},
       "pkarc: cannot read C:\\WORK\\NONE.TXT: File not found"},
      {"a folder as the file",
       &good,
       false,
       {"-a", "C:\\WORK\\A.ARC", "C:\\OUT"},
       "pkarc: cannot read C:\\OUT: Access denied"},
      {"read-only archive",
       &good,
       true,
       {"-a", "C:\\WORK\\A.ARC", "C:\\WORK\\NOTE.TXT"},
       "pkarc: cannot write C:\\WORK\\A.ARC: Access denied"},
      {"archive in a missing folder",
       nullptr,
       false,
       {"-a", "C:\\NONE\\A.ARC", "C:\\WORK\\NOTE.TXT"},
       "pkarc: cannot read C:\\NONE\\A.ARC: Path not found"},
  };
  for (const Case& c : cases) {
    const std::string archive_path = this->c("WORK/A.ARC");
    // The read-only case leaves the file at mode 0444, so the mode is put back before the next
    // case starts afresh.
    if (testing_support::file_exists(archive_path)) ::chmod(archive_path.c_str(), 0644);
    std::remove(archive_path.c_str());
    if (c.archive != nullptr) arc_test::write_file(archive_path, *c.archive);
    if (c.read_only) ::chmod(archive_path.c_str(), 0444);
    const std::vector<std::string> before = testing_support::tree_of(root_.root());
    const RunResult added = pkarc(c.args);
    EXPECT_EQ(added.status, 2) << c.what;
    // The message only has to appear somewhere in the output, as a whole line ending; pkarc may
    // print other text before it.
    EXPECT_NE(added.out.find(c.message + "\r\n"), std::string::npos) << c.what << ": " << added.out;
    // In the cases without an archive this also shows that none was created.
    EXPECT_EQ(testing_support::tree_of(root_.root()), before) << c.what;
    if (c.archive != nullptr) {
      EXPECT_TRUE(arc_test::read_file(archive_path) == *c.archive) << c.what;
    }
  }
}

TEST_F(ArcPrograms, RefusesAFileTooLargeForItsSizeFields) {
  // 4 GiB, sparse: the sizes of a member are 32-bit fields.
  const std::string big = c("WORK/BIG.DAT");
  arc_test::write_file(big, std::string());
  // 4294967296 is 2 to the 32nd, one more than a 32-bit field can hold. truncate extends the empty
  // file with a hole, so the test does not have to write 4 GiB.
  ASSERT_EQ(::truncate(big.c_str(), 4294967296LL), 0);
  const RunResult added = pkarc({"-a", "C:\\WORK\\A.ARC", "C:\\WORK\\BIG.DAT"});
  EXPECT_EQ(added.status, 2);
  EXPECT_EQ(added.out,
            "pkarc: C:\\WORK\\BIG.DAT: too large for an ARC archive (4 GiB or more)\r\n");
  // The refusal must come before an archive is created.
  EXPECT_FALSE(testing_support::file_exists(c("WORK/A.ARC")));
}

TEST_F(ArcPrograms, CommandLineErrors) {
  struct Case {
    bool pkx;
    std::vector<std::string> args;
  };
  // Missing arguments and unknown options. "-r" needs an archive, a member and a folder, and "-a"
  // an archive and a file, so each of those cases is one argument short.
  const std::vector<Case> cases = {
      {true, {}},
      {true, {"-v"}},
      {true, {"-x", "C:\\A.ARC"}},
      {true, {"-r", "C:\\A.ARC", "X"}},
      {false, {}},
      {false, {"-a", "C:\\A.ARC"}},
      {false, {"-d", "C:\\A.ARC", "X"}},
  };
  for (const Case& c : cases) {
    const RunResult r = c.pkx ? pkxarc(c.args) : pkarc(c.args);
    // Status 1 sets a usage error apart from the 2 of a failed operation. No C:\A.ARC exists, so
    // these errors must be found before a file is opened.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;
  }
}

TEST_F(ArcPrograms, StopsWithoutAMachine) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {programs::kPkxarc, {"-v", "C:\\A.ARC"}},
      {programs::kPkxarc, {"-r", "C:\\A.ARC", "X", "C:\\"}},
      {programs::kPkarc, {"-a", "C:\\A.ARC", "C:\\B"}},
  };
  for (const auto& [program, args] : runs) {
    // Passing true removes DOSROOT from the program's environment. The arguments are complete, so
    // the missing machine is the error to be reported, not the usage text.
    const RunResult r = run(program, args, true);
    EXPECT_NE(r.status, 0);
    // This message is looked for on standard error, while the programs' other messages are checked
    // in standard output.
    EXPECT_NE(r.err.find("DOSROOT is not set"), std::string::npos) << r.err;
  }
}

}  // namespace
