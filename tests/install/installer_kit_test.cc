// What install and update share, tested once for both: the guard that keeps
// an argument from changing the commands built from it, the 125 characters
// the interpreter takes, the command buffer's bound, and the fallback to
// command.com that only update asks for, and COMSPEC read whole or not at all.
#include "install/installer_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dos/machine.h"
#include "test_machine.h"

namespace install_test {
namespace {

namespace programs = testing_support::programs;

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
  installer::CommandBuffer buffer(storage, sizeof storage, nullptr);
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
  installer::CommandBuffer buffer(storage, sizeof storage, nullptr);
  for (size_t len : {0, 1, 121, 122}) {
    buffer.put(std::string(len, 'x').c_str());
    EXPECT_TRUE(buffer.fits()) << len;
  }
  for (size_t len : {123, 124, 143}) {
    buffer.put(std::string(len, 'x').c_str());
    EXPECT_FALSE(buffer.fits()) << len;
  }
}

// Commands run on a machine with a recording interpreter (R:\LINES.TXT);
// COMSPEC and PATH are set per case and put back afterwards.
class KitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DOSROOT", "COMSPEC", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    machine_.mkdir("C/BIN");
    ::setenv("DOSROOT", machine_.root().c_str(), 1);
    ASSERT_TRUE(dos::machine_init());
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.set)
        ::setenv(s.name, s.value.c_str(), 1);
      else
        ::unsetenv(s.name);
    }
  }
  // Runs `text` as a program would: COMSPEC read at the start (unset when
  // `comspec` is null), then the command.
  void run_with(const char* comspec, const char* fallback, const std::string& text) {
    if (comspec != nullptr)
      ::setenv("COMSPEC", comspec, 1);
    else
      ::unsetenv("COMSPEC");
    installer::CommandBuffer buffer(storage_, sizeof storage_, fallback);
    buffer.read_comspec();
    buffer.run_text(text.c_str());
  }
  std::string recorded() const {
    return machine_.exists("R/LINES.TXT") ? machine_.read("R/LINES.TXT") : "";
  }

  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
  testing_support::TestMachine machine_{"CR"};
  char storage_[144];
};

TEST_F(KitRun, CommandsUpToTheLimitRunAndLongerOnesDoNot) {
  const std::string fits(122, 'f'), too_long(123, 't');
  run_with(programs::kInstallRecorder, nullptr, fits);
  run_with(programs::kInstallRecorder, nullptr, too_long);
  EXPECT_EQ(recorded(), fits + "\r\n");
}

TEST_F(KitRun, FallbackOnlyWhenAskedAndOnlyWhenComspecFails) {
  // command.com is the recorder, found on PATH.
  ASSERT_EQ(::symlink(programs::kInstallRecorder, machine_.host("C/BIN/COMMAND.COM").c_str()), 0);
  ::setenv("PATH", machine_.host("C/BIN").c_str(), 1);
  const std::string too_long(123, 'x');
  const struct {
    const char* comspec;
    const char* fallback;
    std::string command;
    bool recorded;
  } cases[] = {
      {nullptr, nullptr, "no comspec, no fallback", false},
      {"", nullptr, "empty comspec, no fallback", false},
      {"/nonexistent/interp", nullptr, "comspec fails, no fallback", false},
      {nullptr, "command.com", "no comspec, fallback", true},
      {"/nonexistent/interp", "command.com", "comspec fails, fallback", true},
      {programs::kInstallRecorder, "command.com", "comspec runs", true},
      {nullptr, "command.com", too_long, false},
  };
  std::string expected;
  for (const auto& c : cases) {
    run_with(c.comspec, c.fallback, c.command);
    if (c.recorded) expected += c.command + "\r\n";
    EXPECT_EQ(recorded(), expected) << c.command;
  }
}

TEST_F(KitRun, AComspecTooLongToBeAPathIsNotCutToAnotherProgram) {
  // The first 1023 characters of this COMSPEC name C:\BIN\REC (the recorder)
  // through "./" steps; the whole value names nothing. Cut short it would
  // run the recorder.
  const std::string folder = machine_.host("C/BIN") + "/";
  std::string name = "rec";
  if ((1023 - folder.size() - name.size()) % 2 != 0) name = "recx";
  ASSERT_EQ(::symlink(programs::kInstallRecorder, (folder + name).c_str()), 0);
  std::string cut = folder;
  while (cut.size() + name.size() < 1023) cut += "./";
  cut += name;
  ASSERT_EQ(cut.size(), 1023u);
  run_with((cut + "-and-more").c_str(), nullptr, "cls");
  EXPECT_EQ(recorded(), "");
  // A COMSPEC of 1023 characters is whole, and runs.
  run_with(cut.c_str(), nullptr, "cls");
  EXPECT_EQ(recorded(), "cls\r\n");
}

}  // namespace
}  // namespace install_test
