// What install and update share, tested once for both: the guard that keeps
// an argument from changing the commands built from it, the 125 characters
// the interpreter takes, the command buffer's bound, and the fallback to
// command.com that only update asks for, and COMSPEC read whole or not at all;
// and the looks on the disk: a copy or a join whole, the program a name
// starts, the current folder.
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
  // True when an interpreter was started with it.
  bool run_with(const char* comspec, const char* fallback, const std::string& text) {
    if (comspec != nullptr)
      ::setenv("COMSPEC", comspec, 1);
    else
      ::unsetenv("COMSPEC");
    installer::CommandBuffer buffer(storage_, sizeof storage_, fallback);
    buffer.read_comspec();
    return buffer.run_text(text.c_str());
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
    EXPECT_EQ(run_with(c.comspec, c.fallback, c.command), c.recorded) << c.command;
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

TEST_F(KitRun, HoldsComparesEveryByteOfEveryPart) {
  const std::string block(4096, 'b');  // what the comparison reads at a time
  const struct {
    const char* name;
    std::string whole;
    std::vector<std::string> parts;
    bool holds;
  } cases[] = {
      {"a copy", "abc", {"abc"}, true},
      {"an empty copy of an empty file", "", {""}, true},
      {"three parts joined", "abcdef", {"ab", "cd", "ef"}, true},
      {"the last byte missing", "abcde", {"ab", "cd", "ef"}, false},
      {"a byte more", "abcdefg", {"ab", "cd", "ef"}, false},
      {"a byte changed", "abXdef", {"ab", "cd", "ef"}, false},
      {"parts in another order", "cdabef", {"ab", "cd", "ef"}, false},
      {"a part of a block and one byte", block + "x", {block, "x"}, true},
      {"the byte after a block changed", block + "x", {block + "y"}, false},
      {"a block short", block, {block, block}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.replace_files("C", {{"WHOLE", c.whole}});
    std::vector<std::string> paths;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      machine_.write("C/PART" + std::to_string(i), c.parts[i]);
      paths.push_back("C:\\PART" + std::to_string(i));
    }
    bool held = false;
    if (paths.size() == 1) held = installer::holds("C:\\WHOLE", {paths[0].c_str()});
    if (paths.size() == 2)
      held = installer::holds("C:\\WHOLE", {paths[0].c_str(), paths[1].c_str()});
    if (paths.size() == 3)
      held = installer::holds("C:\\WHOLE", {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()});
    EXPECT_EQ(held, c.holds);
  }
  // What cannot be read holds nothing.
  machine_.replace_files("C", {{"PART", "x"}});
  machine_.mkdir("C/FOLDER");
  EXPECT_FALSE(installer::holds("C:\\MISSING", {"C:\\PART"}));
  EXPECT_FALSE(installer::holds("C:\\PART", {"C:\\MISSING"}));
  EXPECT_FALSE(installer::holds("C:\\FOLDER", {"C:\\PART"}));
  EXPECT_FALSE(installer::holds("X:\\PART", {"C:\\PART"}));
}

TEST_F(KitRun, CommandStartsTheProgramTheInterpreterWouldFindFirst) {
  const struct {
    const char* name;
    std::vector<const char*> in_root;  // program files in C:'s root, the current folder
    const char* program;
    bool starts;
  } cases[] = {
      {"the only CARDS.EXE", {"CARDS.EXE"}, "C:\\CARDS.EXE", true},
      {"CARDS.COM comes first", {"CARDS.COM", "CARDS.EXE"}, "C:\\CARDS.EXE", false},
      {"CARDS.BAT comes after", {"CARDS.BAT", "CARDS.EXE"}, "C:\\CARDS.EXE", true},
      {"the file of another folder", {"CARDS.EXE"}, "C:\\SUB\\CARDS.EXE", false},
      {"none in the current folder (PATH would be searched)", {}, "C:\\SUB\\CARDS.EXE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.replace_files("C", {{"SUB/CARDS.EXE", "x"}});
    for (const char* file : c.in_root) machine_.write(std::string("C/") + file, "x");
    EXPECT_EQ(installer::command_starts("cards", c.program), c.starts);
  }
}

TEST_F(KitRun, CurrentFolderIsTheFolderNamed) {
  machine_.mkdir("C/SUB");
  EXPECT_TRUE(installer::current_folder_is("C:\\"));
  ASSERT_EQ(dos::change_dir("C:\\SUB"), 0);
  EXPECT_TRUE(installer::current_folder_is("C:\\SUB"));
  EXPECT_TRUE(installer::current_folder_is("c:\\sub\\"));
  EXPECT_FALSE(installer::current_folder_is("C:\\"));
  EXPECT_FALSE(installer::current_folder_is("C:\\NONE"));
  EXPECT_FALSE(installer::current_folder_is("X:\\SUB"));
}

}  // namespace
}  // namespace install_test
