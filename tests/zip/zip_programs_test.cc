// pkzip and pkunzip run as programs on a throw-away DOS machine, against
// archives made by Debian's zip and checked with Debian's unzip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_machine.h"
#include "tools/zip/byte_io.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_writer.h"
#include "zip_test_util.h"

namespace {

using testing_support::RunResult;
using testing_support::TestMachine;
using ziptest::Bytes;

// Gives each test a DOS machine of its own, since gtest builds a new fixture object per test, so
// files in C:\WORK and C:\OUT do not carry over. pkzip() and pkunzip() hand back the run's result
// unchecked, which lets a test expect failure; in_work() fails the test by itself when its host
// command does.
class ZipProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_.mkdir("C/WORK");
    m_.mkdir("C/OUT");
  }

  RunResult pkzip(const std::vector<std::string>& args) {
    return m_.run(testing_support::programs::kPkzip, args);
  }
  RunResult pkunzip(const std::vector<std::string>& args) {
    return m_.run(testing_support::programs::kPkunzip, args);
  }
  // Runs a host command in the machine's C:\WORK.
  RunResult in_work(const std::string& command) {
    return ziptest::run_ok(command, m_.host("C/WORK"));
  }

  // Hands the raw bytes out beside the parsed archive, because the offsets it holds (local_offset,
  // directory_offset) index that buffer. A failed open is recorded with EXPECT, as gtest's fatal
  // assertions need a function returning void, so the calling test carries on after it.
  zipcore::Archive read_archive(const std::string& rel, Bytes* bytes) {
    *bytes = test_data::bytes_of(m_.read(rel));
    zipcore::MemorySource source(*bytes);
    zipcore::Archive archive;
    zipcore::Status st = zipcore::Archive::open(source, &archive);
    EXPECT_TRUE(st.ok()) << rel << ": " << st.message;
    return archive;
  }

  // Names come as stored and in the archive's member order, so comparing the result checks letter
  // case and position as well.
  std::vector<std::string> member_names(const std::string& rel) {
    Bytes bytes;
    std::vector<std::string> names;
    const zipcore::Archive archive = read_archive(rel, &bytes);
    for (const zipcore::Member& m : archive.members()) names.push_back(m.name);
    return names;
  }

  time_t host_mtime(const std::string& rel) {
    struct stat st;
    EXPECT_EQ(::stat(m_.host(rel).c_str(), &st), 0) << rel;
    return st.st_mtime;
  }

  TestMachine m_;
};

// DOS packed date and time of a local time stamp (UTC here).
uint32_t packed(int y, int mo, int d, int h, int mi, int s) {
  // The date fills the high 16 bits and the time the low 16. 2024-03-05 10:20:30 gives 44<<9 |
  // 3<<5 | 5 = 0x5865 and 10<<11 | 20<<5 | 15 = 0x528F, together 0x5865528F. Seconds are halved,
  // so an odd second is lost, and years before 1980 do not fit.
  return (static_cast<uint32_t>(((y - 1980) << 9) | (mo << 5) | d) << 16) |
         static_cast<uint32_t>((h << 11) | (mi << 5) | (s / 2));
}

TEST_F(ZipProgramsTest, PkzipCreatesAndReplacesMembersUnzipAccepts) {
  // Repeated lines shrink under deflate and noise does not; the method and version checks below
  // rest on that difference.
  const std::string text = test_data::repeated_lines(8000);
  const std::string noise = test_data::noise_text(3000);
  m_.write("C/WORK/msg.txt", text);  // the host name's case does not count
  m_.write("C/WORK/RAND.BIN", noise);
  // Has to come after the writes, which set a fresh stamp, and before pkzip runs, because the
  // stamp is compared with the member's dos_time further down.
  in_work("touch -d '2024-03-05 10:20:30' msg.txt");

  RunResult r = pkzip({"-a", "C:\\WORK\\BAG.ZIP", "C:\\WORK\\MSG.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Switch and paths change case here: the run must still find BAG.ZIP and add to it, not start a
  // second archive.
  r = pkzip({"-A", "c:\\work\\bag.zip", "C:\\work\\rand.bin"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.list("C/WORK"), (std::vector<std::string>{"BAG.ZIP", "RAND.BIN", "msg.txt"}));
  // Neither spelling is simply copied: the host file is msg.txt and the second argument said
  // rand.bin, yet both members are stored in upper case.
  EXPECT_EQ(member_names("C/WORK/BAG.ZIP"), (std::vector<std::string>{"MSG.TXT", "RAND.BIN"}));
  in_work("unzip -tq BAG.ZIP");
  EXPECT_EQ(in_work("unzip -p BAG.ZIP MSG.TXT").out, text);
  EXPECT_EQ(in_work("unzip -p BAG.ZIP RAND.BIN").out, noise);

  Bytes before;
  // Kept from before the replacement, bytes included, so that the untouched member can be compared
  // afterwards.
  const zipcore::Archive first = read_archive("C/WORK/BAG.ZIP", &before);
  // Byte 4 follows the four signature bytes of the first local header and is the low byte of its
  // version needed.
  EXPECT_EQ(before[4], 20) << "a deflated first member needs version 2.0";
  EXPECT_EQ(first.members()[0].method, 8);
  EXPECT_EQ(first.members()[1].method, 0) << "noise is stored";
  EXPECT_EQ(first.members()[1].version_needed, 10);
  EXPECT_EQ(first.members()[0].dos_time, packed(2024, 3, 5, 10, 20, 30));

  // Replacing the first member: stored now, so the archive starts with 10.
  const std::string short_text = "hi";
  m_.write("C/WORK/msg.txt", short_text);
  r = pkzip({"-a", "C:\\WORK\\BAG.ZIP", "C:\\WORK\\MSG.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes after;
  const zipcore::Archive second = read_archive("C/WORK/BAG.ZIP", &after);
  ASSERT_EQ(second.members().size(), 2u);
  EXPECT_EQ(after[4], 10);
  EXPECT_EQ(in_work("unzip -p BAG.ZIP MSG.TXT").out, short_text);
  // Takes the bytes from member i's local header up to the central directory. That is exactly one
  // member only when i is the last, as RAND.BIN is here. Bytes are compared and not offsets,
  // because the shorter first member moves RAND.BIN forward.
  const auto extent = [](const Bytes& b, const zipcore::Archive& a, size_t i) {
    return Bytes(b.begin() + a.members()[i].local_offset, b.begin() + a.directory_offset());
  };
  EXPECT_EQ(extent(after, second, 1), extent(before, first, 1)) << "RAND.BIN was not copied as is";
  in_work("unzip -tq BAG.ZIP");
  EXPECT_EQ(m_.list("C/WORK").size(), 3u) << "a temporary file was left";
}

TEST_F(ZipProgramsTest, PkzipReplacesAMemberOfAZipArchiveCaseBlind) {
  m_.write("C/WORK/msg.txt", test_data::repeated_lines(3000));
  m_.write("C/WORK/other.txt", test_data::repeated_lines(2000, 5));
  // With -fd the old members carry data descriptors behind their data, so replacing one and
  // copying the other must cope with those too.
  in_work("zip -q -X -fd BAG.ZIP msg.txt other.txt");
  const std::string fresh = test_data::repeated_lines(4000, 9);
  m_.write("C/WORK/MSG.NEW", fresh);
  // The new file needs a folder of its own: C:\WORK already holds msg.txt, and to a DOS program
  // MSG.TXT beside it would be the same name.
  m_.mkdir("C/NEW");
  m_.write("C/NEW/MSG.TXT", fresh);
  RunResult r = pkzip({"-a", "C:\\WORK\\BAG.ZIP", "C:\\NEW\\MSG.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The member keeps its stored name: it is the one pkunzip -o takes out.
  EXPECT_EQ(member_names("C/WORK/BAG.ZIP"), (std::vector<std::string>{"msg.txt", "other.txt"}));
  EXPECT_EQ(in_work("unzip -p BAG.ZIP msg.txt").out, fresh);
  EXPECT_EQ(in_work("unzip -p BAG.ZIP other.txt").out, test_data::repeated_lines(2000, 5));
}

// A replaced member keeps its entry comment, as the other members and the
// archive keep theirs.
TEST_F(ZipProgramsTest, PkzipKeepsTheReplacedMembersComment) {
  m_.write("C/WORK/MSG.TXT", test_data::repeated_lines(3000));
  m_.write("C/WORK/OTHER.TXT", test_data::repeated_lines(2000, 5));
  m_.write("C/WORK/comments", "first comment\nsecond comment\n");
  m_.write("C/WORK/bag.comment", "bag of 1:2/3\n");
  // zip -c reads one comment line per added member from its input, in the order of the names, so
  // the first line goes to MSG.TXT. The archive's own comment is set by the second call.
  in_work("zip -q -X -c BAG.ZIP MSG.TXT OTHER.TXT < comments && zip -q -z BAG.ZIP < bag.comment");
  m_.mkdir("C/NEW");
  m_.write("C/NEW/MSG.TXT", "fresh\r\n");
  RunResult r = pkzip({"-a", "C:\\WORK\\BAG.ZIP", "C:\\NEW\\MSG.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(in_work("unzip -p BAG.ZIP MSG.TXT").out, "fresh\r\n");
  // zipnote prints member names, their comments and the archive comment in one text, so a single
  // comparison covers all three and the member order.
  EXPECT_EQ(in_work("zipnote BAG.ZIP").out,
            "@ MSG.TXT\nfirst comment\n@ (comment above this line)\n"
            "@ OTHER.TXT\nsecond comment\n@ (comment above this line)\n"
            "@ (zip file comment below this line)\nbag of 1:2/3\n");
  in_work("unzip -tq BAG.ZIP");
}

TEST_F(ZipProgramsTest, PkzipReplacesOnlyTheFirstMemberOfAName) {
  // Two members whose names differ only in case are two files: replacing
  // the first must not drop the second.
  m_.write("C/WORK/dup.txt", "first\r\n");
  m_.write("C/WORK/DUP.TXT", "second\r\n");
  // The host's file names are case-sensitive, so both files exist side by side and zip stores them
  // as two members.
  in_work("zip -q -X BAG.ZIP dup.txt DUP.TXT");
  m_.mkdir("C/NEW");
  m_.write("C/NEW/DUP.TXT", "fresh\r\n");
  RunResult r = pkzip({"-a", "C:\\WORK\\BAG.ZIP", "C:\\NEW\\DUP.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The first keeps its stored name, as pkunzip -o would take it out.
  EXPECT_EQ(member_names("C/WORK/BAG.ZIP"), (std::vector<std::string>{"dup.txt", "DUP.TXT"}));
  EXPECT_EQ(in_work("unzip -p BAG.ZIP dup.txt").out, "fresh\r\n");
  EXPECT_EQ(in_work("unzip -p BAG.ZIP DUP.TXT").out, "second\r\n");
}

TEST_F(ZipProgramsTest, PkzipWritesNothingOnFailure) {
  m_.write("C/WORK/MSG.TXT", "message");
  m_.write("C/WORK/BAD.ZIP", test_data::repeated_lines(300));
  m_.write("C/WORK/GOOD.TXT", test_data::repeated_lines(3000));
  // Two fixed local headers (30 bytes), two directory entries (46), the names (8 and 7 letters,
  // each stored twice) and the end record (22) already make 204 bytes, so keeping 200 cuts into
  // the end record. The detour through CUT2.ZIP is needed because redirecting onto CUT.ZIP would
  // empty it before head read it.
  in_work(
      "zip -q -X CUT.ZIP GOOD.TXT MSG.TXT && head -c 200 CUT.ZIP > CUT2.ZIP && mv CUT2.ZIP "
      "CUT.ZIP");
  // On the host, renaming onto a file needs only a writable folder, so the missing write
  // permission would not by itself stop a finished temporary file from taking the archive's place.
  in_work("zip -q -X LOCKED.ZIP GOOD.TXT && chmod a-w LOCKED.ZIP");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"not an archive", {"-a", "C:\\WORK\\BAD.ZIP", "C:\\WORK\\MSG.TXT"}, "BAD.ZIP"},
      {"truncated archive", {"-a", "C:\\WORK\\CUT.ZIP", "C:\\WORK\\MSG.TXT"}, "CUT.ZIP"},
      {"missing file", {"-a", "C:\\WORK\\NEW.ZIP", "C:\\WORK\\NONE.TXT"}, "File not found"},
      {"missing folder", {"-a", "C:\\NOWHERE\\NEW.ZIP", "C:\\WORK\\MSG.TXT"}, "Path not found"},
      {"folder as file", {"-a", "C:\\WORK\\NEW.ZIP", "C:\\OUT"}, "OUT"},
      {"read-only archive", {"-a", "C:\\WORK\\LOCKED.ZIP", "C:\\WORK\\MSG.TXT"}, "Access denied"},
  };
  // Taken after all the set-up and before the first run, as the cases share one folder; the
  // comparisons after the loop cover every case at once.
  const std::vector<std::string> files_before = m_.list("C/WORK");
  const std::string bad_before = m_.read("C/WORK/BAD.ZIP");
  const std::string cut_before = m_.read("C/WORK/CUT.ZIP");
  const std::string locked_before = m_.read("C/WORK/LOCKED.ZIP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = pkzip(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Messages must end in CR LF, the line end of DOS text.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
  }
  // The list must match exactly, which rules out a half-made NEW.ZIP as well as a leftover
  // temporary file.
  EXPECT_EQ(m_.list("C/WORK"), files_before);
  EXPECT_EQ(m_.read("C/WORK/BAD.ZIP"), bad_before);
  EXPECT_EQ(m_.read("C/WORK/CUT.ZIP"), cut_before);
  EXPECT_EQ(m_.read("C/WORK/LOCKED.ZIP"), locked_before);
}

// A killed pkzip or pkunzip leaves its temporary file behind; the next run
// in that folder takes the name over, so leftovers never pile up. Only a
// leftover that cannot be erased makes it use another name.
TEST_F(ZipProgramsTest, LeftoverTemporaryFilesAreTakenOver) {
  m_.write("C/WORK/MSG.TXT", test_data::repeated_lines(2000));
  m_.write("C/WORK/PKZ$TEMP.$$$", "left by a killed pkzip");
  m_.write("C/OUT/PKU$TEMP.$$$", "left by a killed pkunzip");
  RunResult r = pkzip({"-a", "C:\\WORK\\BAG.ZIP", "C:\\WORK\\MSG.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  // PKZ$TEMP.$$$ is gone: the run took the name over and cleared it away when the archive was
  // done.
  EXPECT_EQ(m_.list("C/WORK"), (std::vector<std::string>{"BAG.ZIP", "MSG.TXT"}));
  r = pkunzip({"-o", "C:\\WORK\\BAG.ZIP", "MSG.TXT", "C:\\OUT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.list("C/OUT"), std::vector<std::string>{"MSG.TXT"});
  EXPECT_EQ(m_.read("C/OUT/MSG.TXT"), test_data::repeated_lines(2000));

  // Every name taken, the first one read-only: the second name serves.
  for (const char* name : {"PKZ$TEMP.$$$", "PKZ$TMP1.$$$", "PKZ$TMP2.$$$", "PKZ$TMP3.$$$"})
    m_.write(std::string("C/WORK/") + name, "leftover");
  ::chmod(m_.host("C/WORK/PKZ$TEMP.$$$").c_str(), 0444);
  // Different content, so that the check below can tell this run's member from the one added
  // earlier.
  m_.write("C/WORK/MSG.TXT", "changed");
  r = pkzip({"-a", "C:\\WORK\\BAG.ZIP", "C:\\WORK\\MSG.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(in_work("unzip -p BAG.ZIP MSG.TXT").out, "changed");
  // PKZ$TMP1.$$$ alone is missing: it was the first name that could be erased, so it was used and
  // is gone at the end. The read-only first name stays, and the two later ones were not needed.
  EXPECT_EQ(m_.list("C/WORK"), (std::vector<std::string>{"BAG.ZIP", "MSG.TXT", "PKZ$TEMP.$$$",
                                                         "PKZ$TMP2.$$$", "PKZ$TMP3.$$$"}));
}

TEST_F(ZipProgramsTest, BadUsageIsRefused) {
  // The archive exists but is empty, so a run that went past the argument check would meet a file
  // it could read or overwrite; the last line of the test checks that it is still empty.
  m_.write("C/WORK/A.ZIP", "");
  // The cases are missing arguments, unknown switches, too many names, two switches at once, -@
  // without a list file, and an archive with nothing to do.
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"pkzip", {}},
      {"pkzip", {"-a", "C:\\WORK\\A.ZIP"}},
      {"pkzip", {"-x", "C:\\WORK\\A.ZIP", "C:\\WORK\\B"}},
      {"pkzip", {"-a", "C:\\WORK\\A.ZIP", "C:\\B", "C:\\C"}},
      {"pkunzip", {}},
      {"pkunzip", {"-o", "C:\\WORK\\A.ZIP"}},
      {"pkunzip", {"-v", "-o", "C:\\WORK\\A.ZIP", "X"}},
      {"pkunzip", {"-q", "C:\\WORK\\A.ZIP"}},
      {"pkunzip", {"C:\\WORK\\A.ZIP", "-@"}},
      {"pkunzip", {"C:\\WORK\\A.ZIP"}},
  };
  for (const auto& [program, args] : cases) {
    RunResult r = m_.run(testing_support::bin_dir() + "/" + program, args);
    EXPECT_NE(r.status, 0) << program << " " << args.size();
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
  }
  EXPECT_EQ(m_.read("C/WORK/A.ZIP"), "");
}

TEST_F(ZipProgramsTest, ListFileHoldsNamesAloneWithCrLf) {
  m_.write("C/WORK/one.txt", "1");
  m_.write("C/WORK/G0001003.200", test_data::repeated_lines(500));
  m_.write("C/WORK/SUB/Inner.txt", "inner");
  // With -r the archive also gets an entry for the folder SUB itself. The list must leave that
  // out, give Inner.txt without its folder, and keep the archive's order.
  in_work("zip -q -X -r BAG.ZIP one.txt SUB G0001003.200");
  RunResult r = pkunzip({"C:\\WORK\\BAG.ZIP", "*.*", "-@C:\\WORK\\LIST"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.read("C/WORK/LIST"), "one.txt\r\nInner.txt\r\nG0001003.200\r\n");
  r = pkunzip({"C:\\WORK\\BAG.ZIP", "*.200", "-@C:\\WORK\\LIST2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.read("C/WORK/LIST2"), "G0001003.200\r\n");

  m_.write("C/WORK/BAD.ZIP", test_data::noise_text(100));
  r = pkunzip({"C:\\WORK\\BAD.ZIP", "*.*", "-@C:\\WORK\\LIST3"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("BAD.ZIP"), std::string::npos) << r.out;
  // An archive that cannot be read must not leave even an empty list file, which a reader could
  // take for an archive without members.
  EXPECT_FALSE(m_.exists("C/WORK/LIST3"));
}

TEST_F(ZipProgramsTest, VerboseListingColumns) {
  m_.write("C/WORK/G0001003.200", test_data::repeated_lines(5000));
  m_.write("C/WORK/MSG.TXT", test_data::noise_text(700));
  m_.write("C/WORK/A", "");
  in_work("zip -q -X BAG.ZIP G0001003.200 MSG.TXT A");
  RunResult r = pkunzip({"-v", "C:\\WORK\\BAG.ZIP"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  // Splits strictly at CR LF: text left over without one stops the test, and a bare LF stays
  // inside its line, where the loop below finds it.
  for (size_t at = 0; at < r.out.size();) {
    const size_t end = r.out.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without CR LF";
    lines.push_back(r.out.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Searching ZIP: C:\\WORK\\BAG.ZIP");
  std::vector<std::string> names;
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find('\n'), std::string::npos);
    // Member lines are told from the totals line by length, as both hold a "%". The name starts at
    // column 62 and is padded to 12 characters, so "A" comes with 11 spaces.
    if (lines[i].find('%') != std::string::npos && lines[i].size() > 72) {
      names.push_back(lines[i].substr(62, 12));
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"G0001003.200", "MSG.TXT     ", "A           "}));
  EXPECT_NE(lines[4].find("DeflatN"), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("Stored"), std::string::npos) << lines[5];
  EXPECT_NE(lines.back().find("3 files"), std::string::npos) << lines.back();

  // Begins with a local header's signature but has no end record, so the error must come before
  // the heading is printed.
  m_.write("C/WORK/BAD.ZIP", "PK\x03\x04 but nothing more");
  r = pkunzip({"-v", "C:\\WORK\\BAD.ZIP"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.find("Searching ZIP"), std::string::npos) << r.out;
}

TEST_F(ZipProgramsTest, ExtractsOneMemberIntoTheFolder) {
  m_.write("C/WORK/Msg.Txt", test_data::repeated_lines(9000));
  m_.write("C/WORK/rand.bin", test_data::noise_text(2000));
  m_.write("C/WORK/SUB/Inner.txt", "inner");
  in_work(
      "touch -d '2023-11-02 08:09:10' Msg.Txt && zip -q -X -fd -r BAG.ZIP Msg.Txt rand.bin SUB");
  // An existing file of the same name shows that -o replaces it without asking.
  m_.write("C/OUT/MSG.TXT", "old contents");

  RunResult r = pkunzip({"-o", "C:\\WORK\\BAG.ZIP", "msg.txt", "C:\\OUT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.read("C/OUT/MSG.TXT"), test_data::repeated_lines(9000));
  // The stamp survives exactly because its second, 10, is even; DOS time counts in steps of two.
  EXPECT_EQ(host_mtime("C/OUT/MSG.TXT"), 1698912550) << "2023-11-02 08:09:10 UTC";

  // The switch in upper case and a folder ending in a backslash must work like the forms above.
  r = pkunzip({"-O", "C:\\WORK\\BAG.ZIP", "RAND.BIN", "C:\\OUT\\"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.read("C/OUT/RAND.BIN"), test_data::noise_text(2000));
  // A member in a folder comes out under its name alone.
  r = pkunzip({"-o", "C:\\WORK\\BAG.ZIP", "INNER.TXT", "C:\\OUT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.read("C/OUT/INNER.TXT"), "inner");
  EXPECT_EQ(m_.list("C/OUT"), (std::vector<std::string>{"INNER.TXT", "MSG.TXT", "RAND.BIN"}));
}

TEST_F(ZipProgramsTest, ExtractionNeverWritesOutsideTheFolder) {
  // A stored name that climbs out of any folder, written by our own encoder.
  const Bytes data = test_data::bytes_of("escaped?");
  zipcore::EncodedMember encoded;
  ASSERT_TRUE(zipcore::encode_member(data.data(), data.size(), &encoded).ok());
  // NewMember holds pointers to `data` and `encoded`, so both must outlive the write. The two null
  // arguments below mean there is no old archive to copy from.
  zipcore::NewMember evil{"../../EVIL.TXT", 0, data.data(), data.size(), &encoded};
  zipcore::VectorSink sink;
  ASSERT_TRUE(zipcore::write_updated_archive(nullptr, nullptr, evil, sink).ok());
  m_.write("C/WORK/EVIL.ZIP", test_data::text_of(sink.bytes()));
  m_.write("C/WORK/x.txt", "x");
  in_work("zip -q -X PLAIN.ZIP x.txt");

  // Each name breaks a different rule or the same one in another way: folders, a drive, a
  // wildcard, 10 letters where DOS allows 8, and a 4-letter extension where it allows 3.
  for (const char* name : {"..\\EVIL.TXT", "..\\..\\EVIL.TXT", "SUB\\X.TXT", "C:X.TXT", "*.TXT",
                           "LONGERNAME.TXT", "X.TEXT"}) {
    RunResult r = pkunzip({"-o", "C:\\WORK\\PLAIN.ZIP", name, "C:\\OUT"});
    EXPECT_NE(r.status, 0) << name;
    // The wording matters: a plain "no such member" would also give a non-zero status, without
    // showing that the name itself was refused.
    EXPECT_NE(r.out.find("not a plain DOS file name"), std::string::npos) << r.out;
  }
  RunResult r = pkunzip({"-o", "C:\\WORK\\EVIL.ZIP", "EVIL.TXT", "C:\\OUT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.list("C/OUT"), std::vector<std::string>{"EVIL.TXT"});
  // From C:\OUT, one step up is C: and two steps lead to the machine's own host folder, so both
  // places are checked for the file.
  EXPECT_EQ(m_.list("C"), (std::vector<std::string>{"OUT", "WORK"}));
  EXPECT_FALSE(m_.exists("EVIL.TXT"));
}

TEST_F(ZipProgramsTest, ExtractionFailuresLeaveTheFolderAlone) {
  m_.write("C/WORK/msg.txt", test_data::repeated_lines(6000));
  in_work(
      "zip -q -X GOOD.ZIP msg.txt && 7z a -tzip -mm=Deflate64 D64.ZIP msg.txt > /dev/null && "
      "zip -q -X -P secret LOCKED.ZIP msg.txt");
  Bytes crc_bad = test_data::bytes_of(m_.read("C/WORK/GOOD.ZIP"));
  // 30 bytes of fixed local header and the 7 letters of "msg.txt" come first (-X keeps extra
  // fields out), so index 137 is 100 bytes into the data.
  crc_bad[30 + 7 + 100] ^= 0x10;  // inside the deflated data
  m_.write("C/WORK/CRCBAD.ZIP", test_data::text_of(crc_bad));
  // Decoding may fail after some output has been made, so the old file must stay whole until the
  // new one is complete.
  m_.write("C/OUT/MSG.TXT", "keep me");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> says;
  };
  const std::vector<Case> cases = {
      {"damaged data", {"-o", "C:\\WORK\\CRCBAD.ZIP", "MSG.TXT", "C:\\OUT"}, {"msg.txt"}},
      {"Deflate64", {"-o", "C:\\WORK\\D64.ZIP", "MSG.TXT", "C:\\OUT"}, {"msg.txt", "Defl64"}},
      {"encrypted", {"-o", "C:\\WORK\\LOCKED.ZIP", "MSG.TXT", "C:\\OUT"}, {"msg.txt", "encrypted"}},
      {"no such member", {"-o", "C:\\WORK\\GOOD.ZIP", "NONE.TXT", "C:\\OUT"}, {"NONE.TXT"}},
      {"no such archive", {"-o", "C:\\WORK\\NONE.ZIP", "MSG.TXT", "C:\\OUT"}, {"File not found"}},
      {"no such folder",
       {"-o", "C:\\WORK\\GOOD.ZIP", "MSG.TXT", "C:\\NOWHERE"},
       {"Path not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.label == std::string("read-only target")) ::chmod(m_.host("C/OUT/MSG.TXT").c_str(), 0444);
    RunResult r = pkunzip(c.args);
    EXPECT_NE(r.status, 0);
    // Faults in a member are reported under its stored name, msg.txt, though MSG.TXT was asked
    // for; a missing member has only the asked name to show.
    for (const std::string& word : c.says) EXPECT_NE(r.out.find(word), std::string::npos) << r.out;
    // An exact list also catches a temporary file left by the failed run.
    EXPECT_EQ(m_.list("C/OUT"), std::vector<std::string>{"MSG.TXT"});
    EXPECT_EQ(m_.read("C/OUT/MSG.TXT"), "keep me");
  }
  // The Deflate64 member is still listed; only taking it out is refused.
  RunResult r = pkunzip({"-v", "C:\\WORK\\D64.ZIP"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Defl64"), std::string::npos) << r.out;
}

}  // namespace
