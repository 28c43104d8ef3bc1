// What install and update share, tested once for both: the guard that keeps
// an argument from changing the commands built from it, the 125 characters
// the interpreter takes, the command buffer's bound, and the fallback to
// command.com that only update asks for.
#include "install/installer_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "dos/machine.h"
#include "test_machine.h"

namespace install_test {
namespace {

TEST(InstallerKit, GuardTableOfEveryByte) {
  // Written out, not taken from the code: blanks and control characters,
  // DEL, and the characters that split, redirect or join commands.
  std::set<int> special;
  for (int c = 0; c <= 0x20; ++c) special.insert(c);
  for (char c : std::string("<>|&^\";,=+")) special.insert(static_cast<unsigned char>(c));
  special.insert(0x7F);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(installer::is_special(static_cast<unsigned char>(c)), special.count(c) == 1)
        << "byte " << c;
}

TEST(InstallerKit, PlainTextIsTextWithoutAGuardedCharacter) {
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"", true},
      {"c:", true},
      {"c:\\my-dir_1", true},
      {"c:\\%x%", true},
      {"c:\\\xe9t\xe9", true},
      {"c:\\x y", false},
      {"c:\\x\ty", false},
      {"c:>nul", false},
      {"a:|b", false},
      {"c:\\x\x7f", false},
      {"\x1b"
       "c:",
       false},
      {"c:\\a+b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(installer::plain_text(c.text), c.plain) << c.text;
}

TEST(InstallerKit, CommandBufferReplacesAppendsAndKeepsItsBound) {
  char storage[125];
  installer::CommandBuffer buffer(storage, sizeof storage);
  EXPECT_STREQ(buffer.text(), "");
  buffer.put("copy ");
  buffer.add("a:x ");
  buffer.add("c:\\");
  EXPECT_STREQ(buffer.text(), "copy a:x c:\\");
  buffer.put("cls");
  EXPECT_STREQ(buffer.text(), "cls");
  // 300 characters keep the first 124 and the terminating zero.
  buffer.put(std::string(200, 'x').c_str());
  buffer.add(std::string(100, 'y').c_str());
  EXPECT_EQ(std::string(buffer.text()), std::string(124, 'x'));
}

TEST(InstallerKit, TheInterpreterTakesAtMost122CharactersAfterSlashC) {
  char storage[144];
  installer::CommandBuffer buffer(storage, sizeof storage);
  for (size_t len : {0, 1, 121, 122}) {
    buffer.put(std::string(len, 'x').c_str());
    EXPECT_TRUE(buffer.fits()) << len;
  }
  for (size_t len : {123, 124, 143}) {
    buffer.put(std::string(len, 'x').c_str());
    EXPECT_FALSE(buffer.fits()) << len;
  }
}

// run_command on a machine with a recording interpreter (R:\LINES.TXT).
class KitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DOSROOT");
    had_root_ = old != nullptr;
    if (had_root_) old_root_ = old;
    const char* old_path = std::getenv("PATH");
    old_path_ = old_path != nullptr ? old_path : "";
    machine_.mkdir("C/BIN");
    ::setenv("DOSROOT", machine_.root().c_str(), 1);
    ASSERT_TRUE(dos::machine_init());
  }
  void TearDown() override {
    if (had_root_)
      ::setenv("DOSROOT", old_root_.c_str(), 1);
    else
      ::unsetenv("DOSROOT");
    ::setenv("PATH", old_path_.c_str(), 1);
  }
  std::string recorded() const {
    return machine_.exists("R/LINES.TXT") ? machine_.read("R/LINES.TXT") : "";
  }

  testing_support::TestMachine machine_{"CR"};
  bool had_root_ = false;
  std::string old_root_, old_path_;
};

TEST_F(KitRun, CommandsUpToTheLimitRunAndLongerOnesDoNot) {
  char storage[144];
  installer::CommandBuffer buffer(storage, sizeof storage);
  const std::string fits(122, 'f'), too_long(123, 't');
  for (const std::string* text : {&fits, &too_long}) {
    buffer.put(text->c_str());
    installer::run_command(buffer, RECORDER_BIN, nullptr);
  }
  EXPECT_EQ(recorded(), fits + "\r\n");
}

TEST_F(KitRun, FallbackOnlyWhenAskedAndOnlyWhenComspecFails) {
  // command.com is the recorder, found on PATH.
  ASSERT_EQ(::symlink(RECORDER_BIN, machine_.host("C/BIN/COMMAND.COM").c_str()), 0);
  ::setenv("PATH", machine_.host("C/BIN").c_str(), 1);
  char storage[144];
  installer::CommandBuffer buffer(storage, sizeof storage);
  const std::string too_long(123, 'x');
  const struct {
    const char* comspec;
    const char* fallback;
    const char* command;
    bool recorded;
  } cases[] = {
      {"", nullptr, "no comspec, no fallback", false},
      {"/nonexistent/interp", nullptr, "comspec fails, no fallback", false},
      {"", "command.com", "no comspec, fallback", true},
      {"/nonexistent/interp", "command.com", "comspec fails, fallback", true},
      {RECORDER_BIN, "command.com", "comspec runs", true},
      {"", "command.com", too_long.c_str(), false},
  };
  std::string expected;
  for (const auto& c : cases) {
    buffer.put(c.command);
    installer::run_command(buffer, c.comspec, c.fallback);
    if (c.recorded) expected += std::string(c.command) + "\r\n";
    EXPECT_EQ(recorded(), expected) << c.command;
  }
}

}  // namespace
}  // namespace install_test
