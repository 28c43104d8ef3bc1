// Files that are to outlive a power cut: which replacements are flushed
// first, and a text file put in the place of another whole. (That a flushed
// replacement does outlive a cut is shown on real disks by the power-cut
// tests.)
#include "dos/durable.h"

#include <string>

#include "dos/errors.h"
#include "dos/textfile.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

class DurableTest : public TempMachine {
 protected:
  void SetUp() override {
    TempMachine::SetUp();
    machine.write("C/MAILOUT/G0001003.200", "group bag");
    machine.write("C/MAILOUT/BAGHAUL.$$$/B0000001.ZIP", "interior bag");
    machine.write("C/MAILOUT/BAGHAUL.$$$/SUB/FILE.TXT", "deeper");
    machine.write("C/GT/MFILE.$$$", "a scratch file in an ordinary folder");
    machine.write("C/WORK$$$/FILE.TXT", "no scratch mark: no extension");
  }
};

TEST_F(DurableTest, OnlyFilesPutInPlaceOutsideScratchFoldersAreFlushed) {
  const struct {
    const char* target;
    bool flushed;
  } cases[] = {
      {"C:\\MAILOUT\\G0001003.200", true},
      {"c:\\mailout\\g0001003.200", true},  // the same file, as DOS names it
      {"C:\\MAILOUT\\G0009999.999", true},  // replaces nothing
      {"C:\\MAILOUT\\BAGHAUL.$$$\\B0000009.ZIP", false},
      {"C:\\MAILOUT\\BAGHAUL.$$$\\B0000001.ZIP", false},
      {"c:\\mailout\\baghaul.$$$\\b0000001.zip", false},
      {"C:\\MAILOUT\\BAGHAUL.$$$\\SUB\\FILE.TXT", true},  // only the folder it lies in counts
      {"C:\\GT\\MFILE.$$$", true},
      {"C:\\WORK$$$\\FILE.TXT", true},
      {"C:\\NOWHERE\\FILE.TXT", false},  // the rename will say why
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::replacement_needs_flush(c.target), c.flushed) << c.target;
}

TEST_F(DurableTest, FlushingAnOpenFileKeepsItAsWritten) {
  dos::File file;
  ASSERT_EQ(dos::create_file("C:\\NEW.TXT", &file), dos::kOk);
  ASSERT_EQ(dos::file_write(&file, "abc", 3), dos::kOk);
  EXPECT_EQ(dos::flush_file(&file), dos::kOk);
  ASSERT_EQ(dos::file_write(&file, "de", 2), dos::kOk);
  ASSERT_EQ(dos::close_file(&file), dos::kOk);
  EXPECT_EQ(machine.read("C/NEW.TXT"), "abcde");
  EXPECT_EQ(dos::flush_file(&file), dos::kInvalidHandle);  // closed
}

// Writes two lines under C:\GT\STATE.NEW and puts them in the place of
// `target`; the DOS error.
int replace_with_two_lines(const char* target) {
  static dos::TextFile text;
  int rc = dos::text_create("C:\\GT\\STATE.NEW", &text);
  if (rc != dos::kOk) return rc;
  EXPECT_EQ(dos::text_write_line(&text, "one", 3), dos::kOk);
  EXPECT_EQ(dos::text_write_line(&text, "two", 3), dos::kOk);
  return dos::text_close_replacing(&text, "C:\\GT\\STATE.NEW", target);
}

TEST_F(DurableTest, ATextFileTakesTheOldOnesPlaceWhole) {
  machine.write("C/GT/STATE.DAT", "old line\r\n");
  EXPECT_EQ(replace_with_two_lines("C:\\GT\\STATE.DAT"), dos::kOk);
  EXPECT_EQ(machine.read("C/GT/STATE.DAT"), "one\r\ntwo\r\n");
  EXPECT_FALSE(machine.exists("C/GT/STATE.NEW"));
  // Where there was none, it is made.
  EXPECT_EQ(replace_with_two_lines("C:\\GT\\FIRST.DAT"), dos::kOk);
  EXPECT_EQ(machine.read("C/GT/FIRST.DAT"), "one\r\ntwo\r\n");
}

TEST_F(DurableTest, AFileThatCannotBeReplacedStaysAsItWas) {
  machine.write("C/GT/STATE.DAT", "old line\r\n");
  machine.chmod("C/GT/STATE.DAT", 0444);
  EXPECT_EQ(replace_with_two_lines("C:\\GT\\STATE.DAT"), dos::kAccessDenied);
  EXPECT_EQ(machine.read("C/GT/STATE.DAT"), "old line\r\n");
  machine.mkdir("C/GT/FOLDER.DAT");
  EXPECT_EQ(replace_with_two_lines("C:\\GT\\FOLDER.DAT"), dos::kAccessDenied);
  EXPECT_TRUE(machine.is_dir("C/GT/FOLDER.DAT"));
}

}  // namespace
}  // namespace dos_test
