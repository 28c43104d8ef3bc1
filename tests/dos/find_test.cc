// Directory search: order, attribute masks, "." and "..", and searching while
// the folder changes.
#include "dos/find.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "dos/packed_time.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

// Builds a small host folder tree for each test, runs DOS-style directory searches and
// single-entry lookups on it, and compares names, order, attributes, sizes and return codes. Files
// are made through host paths such as C/b.txt and looked for through DOS paths such as C:\B.TXT,
// so the mapping between the two is under test throughout. Tests that need only the names go
// through one helper that runs a search to its end. Those that check entry fields or change the
// folder midway call find_first and find_next themselves, passing the same Search object from call
// to call because it carries the position.
class FindTest : public TempMachine {
 protected:
  // Later tests depend on these exact names and contents: "bb" gives B.TXT its size of 2 and
  // "12345" gives INNER.TXT its 5. The names longfilename.txt (twelve characters before the dot)
  // and "a b" (a blank inside) exist on the host but must not turn up in a search. A visible entry
  // added here changes the expected lists of the root searches.
  void SetUp() override {
    TempMachine::SetUp();
    machine.write("C/b.txt", "bb");
    machine.write("C/A.TXT", "a");
    machine.write("C/c", "");
    machine.mkdir("C/Sub");
    machine.write("C/Sub/INNER.TXT", "12345");
    machine.mkdir("C/Sub/DEEPER");
    machine.write("C/longfilename.txt", "x");
    machine.write("C/a b", "x");
    machine.mkdir("C/EMPTY");
  }

  // Every name a search returns, in order.
  std::vector<std::string> names(const char* pattern, uint8_t mask, int* first_rc = nullptr) {
    std::vector<std::string> out;
    dos::Search s;
    dos::DirEntry e;
    int rc = dos::find_first(pattern, mask, &s, &e);
    // Saved before the loop overwrites rc, so the caller can tell an empty result from a folder
    // that could not be searched.
    if (first_rc != nullptr) *first_rc = rc;
    while (rc == dos::kOk) {
      out.push_back(e.name);
      rc = dos::find_next(&s, &e);
    }
    // With nothing found, rc is still the code of find_first, which may be another error, so it is
    // left to the caller. After at least one name, the only proper end is kNoMoreFiles.
    if (!out.empty()) {
      EXPECT_EQ(rc, dos::kNoMoreFiles);
    }
    return out;
  }
};

using Names = std::vector<std::string>;

// A pattern without a dot takes only names without an extension: "*" at the root gives C, EMPTY
// and SUB but not A.TXT, while "*.*" takes them all. Mask 63 has the six low bits set. The row for
// b.TXT shows that letter case and trailing blanks in a pattern do not matter.
TEST_F(FindTest, TableOfSearches) {
  const struct {
    const char* pattern;
    uint8_t mask;
    Names expected;
  } cases[] = {
      // Upper-case names in order; invisible host names never show; no dots at a root.
      {"C:\\*.*", 63, {"A.TXT", "B.TXT", "C", "EMPTY", "SUB"}},
      {"C:\\*.*", dos::kAttrDirectory, {"A.TXT", "B.TXT", "C", "EMPTY", "SUB"}},
      // Without the folder bit, files only (read-only and archive bits do not matter).
      {"C:\\*.*", 0, {"A.TXT", "B.TXT", "C"}},
      {"C:\\*.*", dos::kAttrReadOnly | dos::kAttrArchive, {"A.TXT", "B.TXT", "C"}},
      {"C:\\*", 63, {"C", "EMPTY", "SUB"}},
      {"C:\\*.TXT", 63, {"A.TXT", "B.TXT"}},
      {"c:\\sub\\*.*", 63, {".", "..", "DEEPER", "INNER.TXT"}},
      {"C:\\SUB\\*.*", 0, {"INNER.TXT"}},
      {"C:\\SUB\\*", 63, {"DEEPER"}},  // "." and ".." need a pattern that takes every name
      {"C:\\EMPTY\\*.*", 63, {".", ".."}},
      {"C:\\SUB", 63, {"SUB"}},
      {"C:\\SUB", 0, {}},
      {"C:\\b.TXT  ", 0, {"B.TXT"}},
      {"C:\\longfilename.txt", 63, {}},
      {"C:\\?", 63, {"C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " mask " + std::to_string(c.mask));
    // Starts at -1 so that a code never stored by names() is not mistaken for a result.
    int rc = -1;
    EXPECT_EQ(names(c.pattern, c.mask, &rc), c.expected);
    EXPECT_EQ(rc, c.expected.empty() ? dos::kNoMoreFiles : dos::kOk);
  }
}

// The "?" takes any one character, the second must be 0, and "*" may take nothing, so G0 matches
// even without an extension. G1000000.200 drops out because its second character is 1. G0SUB sorts
// after G0001003.200 since digits come before letters.
TEST_F(FindTest, OutboundPatternTakesEverySecondCharacterZero) {
  machine.mkdir("C/OUT");
  for (const char* n : {"G0001003.200", "B0X", "A0001234.ZIP", "G1000000.200", "G0"})
    machine.write(std::string("C/OUT/") + n, "x");
  machine.mkdir("C/OUT/g0sub");
  EXPECT_EQ(names("C:\\OUT\\?0*.*", 63),
            (Names{"A0001234.ZIP", "B0X", "G0", "G0001003.200", "G0SUB"}));
  EXPECT_EQ(names("C:\\OUT\\?0*.*", 0), (Names{"A0001234.ZIP", "B0X", "G0", "G0001003.200"}));
}

// "C:*.*" has no backslash after the colon, so it too starts from the current directory of C, here
// SUB, and not from the root.
TEST_F(FindTest, RelativePatternsUseTheCurrentDirectory) {
  ASSERT_EQ(dos::change_dir("C:\\SUB"), dos::kOk);
  EXPECT_EQ(names("*.TXT", 0), (Names{"INNER.TXT"}));
  EXPECT_EQ(names("C:*.*", 0), (Names{"INNER.TXT"}));
  EXPECT_EQ(names("..\\*.TXT", 0), (Names{"A.TXT", "B.TXT"}));
}

// A folder part that is missing, or that names a file such as A.TXT, is a path error. A good
// folder without a match gives kNoMoreFiles, and so does a path ending in a backslash, even though
// SUB has entries.
TEST_F(FindTest, FailuresOfTheFolderPart) {
  const struct {
    const char* pattern;
    int rc;
  } cases[] = {
      {"C:\\NOPE\\*.*", dos::kPathNotFound}, {"C:\\A.TXT\\*.*", dos::kPathNotFound},
      {"E:\\*.*", dos::kDriveNotReady},      {"C:\\*.ZZZ", dos::kNoMoreFiles},
      {"C:\\SUB\\", dos::kNoMoreFiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    dos::Search s;
    dos::DirEntry e;
    EXPECT_EQ(dos::find_first(c.pattern, 63, &s, &e), c.rc);
  }
}

TEST_F(FindTest, EntriesCarrySizeTimeAndAttributes) {
  // The seconds are even because the packed form keeps them in steps of two; an odd value would
  // not survive packing.
  dos::DateTime when{1994, 6, 15, 14, 30, 22, 0};
  int32_t packed = dos::pack_date_time(when);
  ASSERT_EQ(dos::set_file_time("C:\\B.TXT", packed), dos::kOk);
  ASSERT_EQ(dos::set_read_only("C:\\A.TXT", true), dos::kOk);

  dos::Search s;
  dos::DirEntry e;
  ASSERT_EQ(dos::find_first("C:\\*.*", 63, &s, &e), dos::kOk);
  EXPECT_STREQ(e.name, "A.TXT");
  EXPECT_EQ(e.size, 1u);
  EXPECT_EQ(e.attr, dos::kAttrArchive | dos::kAttrReadOnly);
  ASSERT_EQ(dos::find_next(&s, &e), dos::kOk);
  EXPECT_STREQ(e.name, "B.TXT");
  EXPECT_EQ(e.size, 2u);
  EXPECT_EQ(e.attr, dos::kAttrArchive);
  EXPECT_EQ(e.packed_time, packed);
  ASSERT_EQ(dos::find_next(&s, &e), dos::kOk);
  EXPECT_STREQ(e.name, "C");
  EXPECT_EQ(e.size, 0u);
  ASSERT_EQ(dos::find_next(&s, &e), dos::kOk);
  EXPECT_STREQ(e.name, "EMPTY");
  EXPECT_EQ(e.attr, dos::kAttrDirectory);
  EXPECT_EQ(e.size, 0u);
}

TEST_F(FindTest, ModificationTimeIsPackedInLocalTimeWithEvenSeconds) {
  ScopedEnv tz("TZ", "UTC0");
  machine.set_mtime("C/b.txt", 771690623);  // 1994-06-15 14:30:23 UTC
  dos::DirEntry e;
  ASSERT_EQ(dos::stat_entry("C:\\B.TXT", &e), dos::kOk);
  // The high half 0x1CCF is the date: 14 years after 1980, month 6, day 15. The low half 0x73CB is
  // the time: hour 14, minute 30 and 11 two-second steps, so second 23 becomes 22.
  EXPECT_EQ(e.packed_time, 0x1CCF73CB);
}

TEST_F(FindTest, StatEntryOfFilesFoldersAndRoots) {
  dos::DirEntry e;
  ASSERT_EQ(dos::stat_entry("c:\\sub\\inner.txt", &e), dos::kOk);
  EXPECT_STREQ(e.name, "INNER.TXT");
  EXPECT_EQ(e.size, 5u);
  ASSERT_EQ(dos::stat_entry("C:\\SUB", &e), dos::kOk);
  EXPECT_STREQ(e.name, "SUB");
  EXPECT_EQ(e.attr, dos::kAttrDirectory);
  ASSERT_EQ(dos::stat_entry("C:\\", &e), dos::kOk);
  EXPECT_EQ(e.attr, dos::kAttrDirectory);
  // A missing name and a host name with no DOS form give the same error, although longfilename.txt
  // does exist on the host.
  EXPECT_EQ(dos::stat_entry("C:\\MISSING", &e), dos::kFileNotFound);
  EXPECT_EQ(dos::stat_entry("C:\\longfilename.txt", &e), dos::kFileNotFound);
}

// Two host names of one DOS name are returned once, marked as twins, also
// where the pair falls at the edge of a batch the search reads; names
// without a twin are not marked.
TEST_F(FindTest, CaseTwinsAreReturnedOnceAndMarked) {
  machine.mkdir("C/OUT");
  std::set<std::string> twins;
  for (int i = 0; i < 3 * dos::kSearchBatch; ++i) {
    char upper[16], lower[16];
    std::snprintf(upper, sizeof upper, "F%04d.PKT", i);
    std::snprintf(lower, sizeof lower, "f%04d.pkt", i);
    machine.write(std::string("C/OUT/") + upper, "x");
    if (i % 7 == 0 || i == dos::kSearchBatch - 1 || i == dos::kSearchBatch) {
      machine.write(std::string("C/OUT/") + lower, "y");
      twins.insert(upper);
    }
  }
  dos::Search s;
  dos::DirEntry e;
  int count = 0;
  for (int rc = dos::find_first("C:\\OUT\\*.PKT", 0, &s, &e); rc == dos::kOk;
       rc = dos::find_next(&s, &e)) {
    ++count;
    EXPECT_EQ(e.twin, twins.count(e.name) == 1) << e.name;
  }
  EXPECT_EQ(count, 3 * dos::kSearchBatch);
}

TEST_F(FindTest, ErasingEachEntryWhileSearchingReturnsEveryOneOnce) {
  machine.mkdir("C/OUT");
  for (const char* n : {"E.PKT", "a.pkt", "C.PKT", "D.PKT", "B.PKT"})
    machine.write(std::string("C/OUT/") + n, "x");
  Names seen;
  dos::Search s;
  dos::DirEntry e;
  int rc = dos::find_first("C:\\OUT\\*.PKT", 0, &s, &e);
  while (rc == dos::kOk) {
    seen.push_back(e.name);
    EXPECT_EQ(dos::erase_file((std::string("C:\\OUT\\") + e.name).c_str()), dos::kOk);
    rc = dos::find_next(&s, &e);
  }
  EXPECT_EQ(rc, dos::kNoMoreFiles);
  EXPECT_EQ(seen, (Names{"A.PKT", "B.PKT", "C.PKT", "D.PKT", "E.PKT"}));
  EXPECT_TRUE(machine.list("C/OUT").empty());
}

// Once B.PKT is returned, the search goes on only to names that sort after it in upper case. That
// rules out A.PKT and the twin b.pkt, and the erased D.PKT must not come from an earlier reading,
// which leaves F.PKT.
TEST_F(FindTest, ChangesWhileSearchingNeverRepeatOrReviveNames) {
  machine.mkdir("C/OUT");
  for (const char* n : {"B.PKT", "D.PKT", "F.PKT"}) machine.write(std::string("C/OUT/") + n, "x");
  dos::Search s;
  dos::DirEntry e;
  ASSERT_EQ(dos::find_first("C:\\OUT\\*.*", 0, &s, &e), dos::kOk);
  EXPECT_STREQ(e.name, "B.PKT");
  machine.write("C/OUT/A.PKT", "x");                       // behind: never returned
  machine.write("C/OUT/b.pkt", "x");                       // a case twin of one returned
  ASSERT_EQ(dos::erase_file("C:\\OUT\\D.PKT"), dos::kOk);  // ahead and gone
  Names rest;
  while (dos::find_next(&s, &e) == dos::kOk) rest.push_back(e.name);
  EXPECT_EQ(rest, (Names{"F.PKT"}));
  EXPECT_EQ(dos::find_next(&s, &e), dos::kNoMoreFiles);  // and stays at the end
}

// Many more names than one reading of the folder takes, with case twins,
// invisible names and non-matching names mixed in, created in three orders.
// Drive T: lies on a tmpfs when the host has one: it lists a folder in the
// reverse order of creation, which puts the search's batches to the test
// with names coming strictly down or strictly up.
TEST_F(FindTest, LargeFolderGivesEveryNameOnceInOrderWhileErasing) {
  // Declared outside the if so that the machine folder behind the T link lives until the test
  // ends.
  std::unique_ptr<testing_support::TestMachine> tmpfs;
  if (::access("/dev/shm", W_OK) == 0) {
    tmpfs = std::make_unique<testing_support::TestMachine>("", "/dev/shm");
    ASSERT_EQ(::symlink(tmpfs->root().c_str(), machine.host("T").c_str()), 0);
  } else {
    machine.mkdir("T");
  }
  const int kCount = 300;
  const struct {
    const char* folder;  // host folder below the machine folder
    const char* dos;
    // The step must share no factor with kCount, or some numbers would repeat and others never be
    // made. Step 7919 gives 0, 119, 238, 57 and so on; step 299 gives 0, then 299 down to 1.
    int step;  // creation order: index i * step mod kCount
  } layouts[] = {
      {"C/BIG", "C:\\BIG", 7919},
      {"T/UP", "T:\\UP", 1},
      {"T/DOWN", "T:\\DOWN", kCount - 1},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.folder);
    machine.mkdir(l.folder);
    for (int i = 0; i < kCount; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "G%07d.PKT", (i * l.step) % kCount);
      std::string dir = std::string(l.folder) + "/";
      machine.write(dir + name, "x");
      // The 300 names gain 100 twins, 60 names with an overlong extension and 75 starting with A,
      // so each folder holds 535 entries of which 300 names are expected.
      if (i % 3 == 0) {
        std::string twin = name;
        twin[0] = 'g';
        machine.write(dir + twin, "x");
      }
      if (i % 5 == 0) machine.write(dir + name + "-long", "x");
      if (i % 4 == 0) machine.write(dir + "A" + (name + 1), "x");  // does not match
    }
    Names expected;
    // Zero padding makes numeric order and name order the same, so counting up yields the sorted
    // list.
    for (int i = 0; i < kCount; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "G%07d.PKT", i);
      expected.push_back(name);
    }
    Names seen;
    dos::Search s;
    dos::DirEntry e;
    std::string pattern = std::string(l.dos) + "\\G*.PKT";
    int rc = dos::find_first(pattern.c_str(), 0, &s, &e);
    while (rc == dos::kOk) {
      seen.push_back(e.name);
      // Erase every other name as it comes: the rest must still come in order.
      if (seen.size() % 2 == 0) {
        std::string path = std::string(l.dos) + "\\" + e.name;
        EXPECT_EQ(dos::erase_file(path.c_str()), dos::kOk);
      }
      rc = dos::find_next(&s, &e);
    }
    EXPECT_EQ(rc, dos::kNoMoreFiles);
    EXPECT_EQ(seen, expected);
  }
}

// The three writes make three separate files only where the host file system tells case apart.
TEST_F(FindTest, NamesDifferingOnlyInCaseShowOnce) {
  machine.mkdir("C/DUP");
  machine.write("C/DUP/dup.txt", "lower");
  machine.write("C/DUP/DUP.TXT", "upper");
  machine.write("C/DUP/Dup.Txt", "mixed");
  EXPECT_EQ(names("C:\\DUP\\*.*", 0), (Names{"DUP.TXT"}));
  EXPECT_EQ(names("C:\\DUP\\DUP.TXT", 0), (Names{"DUP.TXT"}));
}

TEST_F(FindTest, DanglingLinkIsSkipped) {
  ASSERT_EQ(::symlink("/nonexistent/target", machine.host("C/GONE.TXT").c_str()), 0);
  // The relative target is resolved from the link's own folder, C. LINKED therefore counts as a
  // folder and appears with mask 63 but not with mask 0.
  ASSERT_EQ(::symlink("Sub", machine.host("C/LINKED").c_str()), 0);
  EXPECT_EQ(names("C:\\*.*", 0), (Names{"A.TXT", "B.TXT", "C"}));
  EXPECT_EQ(names("C:\\*.*", 63), (Names{"A.TXT", "B.TXT", "C", "EMPTY", "LINKED", "SUB"}));
}

// stat_entry and the read-only rule go by what a name leads to: a plain
// file by its own size and write permission, one behind a symbolic link by
// its target's (a link's own length and mode are not the file's).
TEST_F(FindTest, AnEntryBehindALinkIsItsTarget) {
  machine.write("C/PLAIN.TXT", "four", 0644);
  machine.write("C/RO.TXT", "read-only text", 0444);
  machine.write("C/TARGET.TXT", "a longer target file", 0444);
  ASSERT_EQ(::symlink("TARGET.TXT", machine.host("C/LINK.TXT").c_str()), 0);
  ASSERT_EQ(::symlink("Sub", machine.host("C/TOSUB").c_str()), 0);
  // The sizes tell target from link: LINK.TXT reports the 20 bytes of its target, not the 10
  // characters of the link text "TARGET.TXT". A folder reports size 0 and cannot be opened for
  // update.
  const struct {
    const char* path;
    uint32_t size;
    uint8_t attr;
    int open_update_rc;
  } cases[] = {
      {"C:\\PLAIN.TXT", 4, dos::kAttrArchive, dos::kOk},
      {"C:\\RO.TXT", 14, dos::kAttrArchive | dos::kAttrReadOnly, dos::kAccessDenied},
      {"C:\\LINK.TXT", 20, dos::kAttrArchive | dos::kAttrReadOnly, dos::kAccessDenied},
      {"C:\\TOSUB", 0, dos::kAttrDirectory, dos::kAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    dos::DirEntry e;
    ASSERT_EQ(dos::stat_entry(c.path, &e), dos::kOk);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(e.attr, c.attr);
    dos::File f;
    const int rc = dos::open_update(c.path, &f);
    EXPECT_EQ(rc, c.open_update_rc);
    if (rc == dos::kOk) {
      EXPECT_EQ(dos::close_file(&f), dos::kOk);
    }
  }
  // The host would let a link be removed whatever its target's mode, so this refusal comes from
  // the layer's read-only rule, applied to the target.
  EXPECT_EQ(dos::erase_file("C:\\LINK.TXT"), dos::kAccessDenied);
  EXPECT_TRUE(machine.exists("C/LINK.TXT"));
}

}  // namespace
}  // namespace dos_test
