// A process finds each folder once and then goes by what it found; these
// cases change folders under it, through the layer and through a program it
// starts, and every path must land where a fresh look would take it.
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "dos/path.h"
#include "dos/process.h"
#include "host_files.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

using dos::Want;

class KnownFoldersTest : public TempMachine {
 protected:
  // The host path (below the machine folder) a DOS path resolves to, or the
  // error, as "error N".
  std::string where(const char* dos_path, Want want = Want::kParent) const {
    dos::ResolvedPath r;
    int rc = dos::resolve_path(dos_path, want, &r);
    if (rc != dos::kOk) return "error " + std::to_string(rc);
    std::string host = r.host;
    return host.substr(machine.root().size() + 1);
  }
  void make_file(const char* dos_path, const char* text) const {
    dos::File f;
    ASSERT_EQ(dos::create_file(dos_path, &f), dos::kOk) << dos_path;
    ASSERT_EQ(dos::file_write(&f, text, std::strlen(text)), dos::kOk);
    ASSERT_EQ(dos::close_file(&f), dos::kOk);
  }
  const std::string kPathNotFound = "error " + std::to_string(dos::kPathNotFound);
};

TEST_F(KnownFoldersTest, ARenamedFolderIsFoundByItsNewNameOnly) {
  machine.mkdir("C/OLD");
  machine.mkdir("C/OLD/SUB");
  machine.write("C/OLD/SUB/X.TXT", "x");
  EXPECT_EQ(where("C:\\OLD\\SUB\\X.TXT"), "C/OLD/SUB/X.TXT");
  ASSERT_EQ(dos::rename_file("C:\\OLD", "C:\\NEW"), dos::kOk);
  EXPECT_EQ(where("C:\\OLD\\SUB\\X.TXT"), kPathNotFound);
  EXPECT_EQ(where("C:\\OLD\\X.TXT"), kPathNotFound);
  EXPECT_EQ(where("C:\\NEW\\SUB\\X.TXT", Want::kExisting), "C/NEW/SUB/X.TXT");
  // And back: the new name is forgotten in its turn.
  ASSERT_EQ(dos::rename_file("C:\\NEW", "C:\\OLD"), dos::kOk);
  EXPECT_EQ(where("C:\\NEW\\SUB\\X.TXT"), kPathNotFound);
  EXPECT_EQ(where("C:\\OLD\\SUB\\X.TXT", Want::kExisting), "C/OLD/SUB/X.TXT");
  // A folder moved under another name by replace_file, from the current directory.
  ASSERT_EQ(dos::change_dir("C:\\OLD"), dos::kOk);
  EXPECT_EQ(where("SUB\\X.TXT"), "C/OLD/SUB/X.TXT");
  ASSERT_EQ(dos::replace_file("SUB", "MOVED"), dos::kOk);
  EXPECT_EQ(where("SUB\\X.TXT"), kPathNotFound);
  EXPECT_EQ(where("MOVED\\X.TXT", Want::kExisting), "C/OLD/MOVED/X.TXT");
}

TEST_F(KnownFoldersTest, ARemovedFolderRemadeTakesItsNewHostName) {
  // The host names the folder in lower case; made again through the layer it
  // is MAIL, and the old spelling must not be used for it.
  machine.mkdir("C/mail");
  machine.mkdir("C/mail/deep");
  machine.write("C/mail/deep/x.txt", "x");
  EXPECT_EQ(where("C:\\MAIL\\DEEP\\X.TXT", Want::kExisting), "C/mail/deep/x.txt");
  ASSERT_EQ(dos::erase_file("C:\\MAIL\\DEEP\\X.TXT"), dos::kOk);
  ASSERT_EQ(dos::remove_dir("C:\\MAIL\\DEEP"), dos::kOk);
  EXPECT_EQ(where("C:\\MAIL\\DEEP\\X.TXT"), kPathNotFound);
  ASSERT_EQ(dos::remove_dir("C:\\MAIL"), dos::kOk);
  EXPECT_EQ(where("C:\\MAIL\\X.TXT"), kPathNotFound);
  ASSERT_EQ(dos::make_dir("C:\\MAIL"), dos::kOk);
  ASSERT_EQ(dos::make_dir("C:\\MAIL\\DEEP"), dos::kOk);
  make_file("C:\\MAIL\\DEEP\\Y.TXT", "y");
  EXPECT_EQ(machine.read("C/MAIL/DEEP/Y.TXT"), "y");
  EXPECT_FALSE(machine.exists("C/mail"));
}

TEST_F(KnownFoldersTest, AFolderRemovedAndMadeAFileIsNoFolderOnTheWay) {
  machine.mkdir("C/BAG");
  EXPECT_EQ(where("C:\\BAG\\M.MSG"), "C/BAG/M.MSG");
  ASSERT_EQ(dos::remove_dir("C:\\BAG"), dos::kOk);
  make_file("C:\\BAG", "now a file");
  EXPECT_EQ(where("C:\\BAG\\M.MSG"), kPathNotFound);
  dos::File f;
  EXPECT_EQ(dos::create_file("C:\\BAG\\M.MSG", &f), dos::kPathNotFound);
  EXPECT_EQ(machine.read("C/BAG"), "now a file");
}

TEST_F(KnownFoldersTest, FoldersAreLookedForAgainAfterAProgramRan) {
  machine.mkdir("C/MAIL");
  EXPECT_EQ(where("C:\\MAIL\\X.TXT"), "C/MAIL/X.TXT");
  // A program started from here renames the folder and makes another of
  // the old name, in another spelling.
  const char* args[] = {"-c", "mv MAIL POST && mkdir mail"};
  int status = -1;
  ASSERT_EQ(dos::run_program("/bin/sh", args, 2, &status), dos::kOk);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(where("C:\\MAIL\\X.TXT"), "C/mail/X.TXT");
  EXPECT_EQ(where("C:\\POST\\X.TXT"), "C/POST/X.TXT");
}

// After a program has run, a known folder is used again only where a fresh
// look would land on it: each case makes folders known, has a program change
// them, and compares the path with what it resolves to once everything is
// forgotten.
TEST_F(KnownFoldersTest, AfterAProgramKnownFoldersLandWhereAFreshLookDoes) {
  struct Case {
    const char* label;
    const char* layout;  // shell lines run in C before anything is known
    const char* path;    // resolved before and after the program
    const char* change;  // the program, run in C
    std::string after;   // where the path lands afterwards
  };
  const Case cases[] = {
      {"nothing changed", "mkdir -p A/B", "C:\\A\\B\\X.TXT", "true", "C/A/B/X.TXT"},
      {"the upper-case spelling made beside a lower-case folder", "mkdir -p mail/in",
       "C:\\MAIL\\IN\\X.TXT", "mkdir -p MAIL/IN", "C/MAIL/IN/X.TXT"},
      {"a folder on the way made a file", "mkdir -p A/B", "C:\\A\\B\\X.TXT",
       "rm -r A && echo x > A", "error " + std::to_string(dos::kPathNotFound)},
      {"a folder on the way renamed and made again in lower case", "mkdir -p A/B",
       "C:\\A\\B\\X.TXT", "mv A OLD && mkdir -p A/b", "C/A/b/X.TXT"},
      {"the deepest folder replaced by a link to another", "mkdir -p A/B OTHER",
       "C:\\A\\B\\X.TXT", "rm -r A/B && ln -s ../OTHER A/B", "C/A/B/X.TXT"},
      {"the folder itself renamed and made again in mixed case", "mkdir -p A/B", "C:\\A\\B",
       "mv A/B A/OLD && mkdir A/b", "C/A/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::remove_tree(machine.host("C"));
    machine.mkdir("C");
    dos::forget_all_folders();
    const char* layout[] = {"-c", c.layout};
    int status = -1;
    ASSERT_EQ(dos::run_program("/bin/sh", layout, 2, &status), dos::kOk);
    ASSERT_EQ(status, 0);
    ASSERT_NE(where(c.path).rfind("C/", 0), std::string::npos) << where(c.path);
    const char* change[] = {"-c", c.change};
    ASSERT_EQ(dos::run_program("/bin/sh", change, 2, &status), dos::kOk);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(where(c.path), c.after);
    dos::forget_all_folders();
    EXPECT_EQ(where(c.path), c.after) << "a fresh look";
  }
}

TEST_F(KnownFoldersTest, AnotherMachineStartsAfresh) {
  machine.mkdir("C/MAIL");
  EXPECT_EQ(where("C:\\MAIL\\X.TXT"), "C/MAIL/X.TXT");
  // The same drive and folder names in another machine folder.
  machine.mkdir("other");
  machine.mkdir("other/C");
  machine.mkdir("other/C/mail");
  {
    ScopedEnv other("DOSROOT", machine.host("other").c_str());
    ASSERT_TRUE(dos::machine_init());
    EXPECT_EQ(where("C:\\MAIL\\X.TXT"), "other/C/mail/X.TXT");
    // No machine at all: nothing is found, known before or not.
    ScopedEnv none("DOSROOT", machine.host("missing").c_str());
    EXPECT_FALSE(dos::machine_init());
    EXPECT_EQ(where("C:\\MAIL\\X.TXT"), "error " + std::to_string(dos::kDriveNotReady));
  }
  ASSERT_TRUE(dos::machine_init());
  EXPECT_EQ(where("C:\\MAIL\\X.TXT"), "C/MAIL/X.TXT");
}

// A folder named as the last component (the folder a program writes into)
// is known afterwards too: changed through the layer or by a program, it is
// taken for what it has become, as a fresh look would.
TEST_F(KnownFoldersTest, AFolderNamedItselfIsTakenForWhatItHasBecome) {
  // What the path is: "folder HOST", "file HOST", "missing HOST" or "error N".
  const auto what = [this](const char* dos_path) {
    dos::ResolvedPath r;
    const int rc = dos::resolve_path(dos_path, Want::kParent, &r);
    if (rc != dos::kOk) return "error " + std::to_string(rc);
    const std::string host = std::string(r.host).substr(machine.root().size() + 1);
    return std::string(!r.exists ? "missing " : r.is_dir ? "folder " : "file ") + host;
  };
  struct Case {
    const char* label;
    int (*change)();
    const char* out_after;    // C:\OUT afterwards
    const char* other_after;  // C:\OTHER afterwards
  };
  const Case cases[] = {
      {"removed", [] { return dos::remove_dir("C:\\OUT"); }, "missing C/OUT", "missing C/OTHER"},
      {"renamed", [] { return dos::rename_file("C:\\OUT", "C:\\OTHER"); }, "missing C/OUT",
       "folder C/OTHER"},
      {"moved by replace_file", [] { return dos::replace_file("C:\\OUT", "C:\\OTHER"); },
       "missing C/OUT", "folder C/OTHER"},
      {"removed and made a file",
       [] {
         int rc = dos::remove_dir("C:\\OUT");
         dos::File f;
         if (rc == dos::kOk) rc = dos::create_file("C:\\OUT", &f);
         return rc != dos::kOk ? rc : dos::close_file(&f);
       },
       "file C/OUT", "missing C/OTHER"},
      {"renamed and made again in lower case by a program",
       [] {
         const char* args[] = {"-c", "mv OUT OTHER && mkdir out"};
         int status = -1;
         const int rc = dos::run_program("/bin/sh", args, 2, &status);
         return rc != dos::kOk ? rc : status;
       },
       "folder C/out", "folder C/OTHER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* left : {"C/OUT", "C/out", "C/OTHER"}) {
      testing_support::remove_tree(machine.host(left));
    }
    machine.mkdir("C/OUT");
    dos::reload_machine_state();  // the folders were changed behind the layer's back
    EXPECT_EQ(what("C:\\OUT"), "folder C/OUT");
    EXPECT_EQ(what("C:\\OUT\\"), "folder C/OUT");
    ASSERT_EQ(c.change(), 0);
    EXPECT_EQ(what("C:\\OUT"), c.out_after);
    EXPECT_EQ(what("C:\\OTHER"), c.other_after);
  }
}

// A folder read whole once is known to hold only upper-case names, so that a
// name missing in upper case is missing without reading it again: what this
// process adds keeps that true, and a name another program adds in lower
// case is found after it ran.
TEST_F(KnownFoldersTest, NamesAddedToAFolderReadWholeAreFound) {
  machine.mkdir("C/BOX");
  machine.write("C/BOX/A.TXT", "a");
  machine.write("C/BOX/longname.txt", "invisible");  // no 8.3 name: never matches
  EXPECT_EQ(where("C:\\BOX\\NEW.TXT", Want::kExisting),
            "error " + std::to_string(dos::kFileNotFound));
  make_file("C:\\BOX\\NEW.TXT", "new");
  EXPECT_EQ(where("C:\\BOX\\new.txt", Want::kExisting), "C/BOX/NEW.TXT");
  ASSERT_EQ(dos::make_dir("C:\\BOX\\SUB"), dos::kOk);
  EXPECT_EQ(where("C:\\BOX\\SUB\\X.TXT"), "C/BOX/SUB/X.TXT");
  ASSERT_EQ(dos::rename_file("C:\\BOX\\A.TXT", "C:\\BOX\\b.txt"), dos::kOk);
  EXPECT_EQ(where("C:\\BOX\\B.TXT", Want::kExisting), "C/BOX/B.TXT");

  const char* args[] = {"-c", "echo x > BOX/late.txt && mkdir BOX/later"};
  int status = -1;
  ASSERT_EQ(dos::run_program("/bin/sh", args, 2, &status), dos::kOk);
  ASSERT_EQ(status, 0);
  // A miss first: the folder is read whole again, and now holds a
  // lower-case name, so the next miss in upper case reads it too.
  EXPECT_EQ(where("C:\\BOX\\NONE.TXT"), "C/BOX/NONE.TXT");
  EXPECT_EQ(where("C:\\BOX\\LATE.TXT", Want::kExisting), "C/BOX/late.txt");
  EXPECT_EQ(where("C:\\BOX\\LATER\\X.TXT"), "C/BOX/later/X.TXT");
  // A folder with a visible lower-case name is read for every missing name.
  dos::File f;
  ASSERT_EQ(dos::create_file("C:\\BOX\\late.txt", &f), dos::kOk);
  ASSERT_EQ(dos::close_file(&f), dos::kOk);
  EXPECT_FALSE(machine.exists("C/BOX/LATE.TXT"));  // the existing entry was taken
  EXPECT_EQ(machine.read("C/BOX/longname.txt"), "invisible");
}

}  // namespace
}  // namespace dos_test
