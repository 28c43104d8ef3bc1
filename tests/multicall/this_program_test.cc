// dos::is_this_program: the running program, a hard link to it and a copy
// of it (stripped or not) are this program; a copy whose build identity
// differs, another program, a script, a folder and a missing file are not.
#include "dos/this_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "test_machine.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file unformatted, so NUL bytes and line ends survive; a file that can't be
// opened gives an empty string.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  // The unnamed stream closes at the end of this statement, so every byte is on disk before the
  // mode changes and before a caller looks at the file.
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), 0755);
}

// Where the build identity's bytes start: after the note header (name
// length 4, descriptor length 20, type 3) and its name "GNU".
size_t build_id_offset(const std::string& program) {
  // The explicit length 16 is needed because the literal holds NULs: without it the string would
  // end after its first byte. The three numbers are little-endian, four bytes each.
  const std::string header("\x04\0\0\0\x14\0\0\0\x03\0\0\0GNU\0", 16);
  const size_t at = program.find(header);
  return at == std::string::npos ? at : at + header.size();
}

class ThisProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.root();
    // Resolves the link to a real path, so the hard link case links the program's own file and not
    // the /proc entry.
    own_ = fs::read_symlink("/proc/self/exe").string();
    bytes_ = read_bytes(own_);
    // A failed assertion here skips the test body, so the cases may use the offset as an index
    // unchecked.
    ASSERT_NE(build_id_offset(bytes_), std::string::npos) << "no build identity in " << own_;
  }
  testing_support::TestMachine folder_{""};
  std::string dir_, own_, bytes_;
};

TEST_F(ThisProgram, KnowsItselfByFileOrBuildIdentity) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& dir)> make;  // gives the path to ask about
    bool expected;
  };
  const std::string& own = own_;
  const std::string& bytes = bytes_;
  const Case cases[] = {
      {"the running program", [&](const std::string&) { return own; }, true},
      {"a hard link to it",
       [&](const std::string& d) {
         // Hard links can't cross file systems, so the test folder must be on the program's own;
         // otherwise this throws and the test fails.
         fs::create_hard_link(own, d + "/pkzip");
         return d + "/pkzip";
       },
       true},
      {"a copy of it",
       [&](const std::string& d) {
         write_bytes(d + "/pkzip", bytes);
         return d + "/pkzip";
       },
       true},
      {"a copy with another build identity",
       [&](const std::string& d) {
         std::string other = bytes;
         // XOR with a nonzero value is sure to change the byte (0x00 becomes 0x5A). The length and
         // all other bytes stay equal, so the identity alone sets this copy apart.
         other[build_id_offset(other)] ^= 0x5A;
         write_bytes(d + "/pkzip", other);
         return d + "/pkzip";
       },
       false},
      {"a copy stripped of its debugging sections",
       [&](const std::string& d) {
         write_bytes(d + "/pkzip", bytes);
         EXPECT_EQ(testing_support::shell("strip '" + d + "/pkzip'").status, 0);
         // Shows that strip really removed something; the copy now differs in size and must be
         // known by its build identity.
         EXPECT_LT(fs::file_size(d + "/pkzip"), bytes.size());
         return d + "/pkzip";
       },
       true},
      {"a script as long as the program",
       [&](const std::string& d) {
         std::string script = "#!/bin/sh\nexit 0\n";
         // Padded to the program's exact length, so a comparison of sizes alone would wrongly
         // accept it.
         script.resize(bytes.size(), '#');
         write_bytes(d + "/pkzip", script);
         return d + "/pkzip";
       },
       false},
      {"another program", [](const std::string&) { return std::string("/bin/sh"); }, false},
      {"a folder", [](const std::string& d) { return d; }, false},
      {"a missing file", [](const std::string& d) { return d + "/nothing"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder per case, named by its index, keeps the repeated name "pkzip" apart. In a shared
    // folder the copy case would open the hard link left before it, which is the running program
    // itself.
    const std::string case_dir = dir_ + "/" + std::to_string(&c - cases);
    fs::create_directory(case_dir);
    EXPECT_EQ(dos::is_this_program(c.make(case_dir).c_str()), c.expected);
  }
}

// The answer for a file is kept with the file's identity, for the next
// question about it; a file rewritten in place, even to the same length,
// is asked about afresh, as is a file put in its place.
TEST_F(ThisProgram, AFileChangedSinceItWasAskedAboutIsReadAgain) {
  std::string other = bytes_;
  other[build_id_offset(other)] ^= 0x5A;
  const std::string path = dir_ + "/pkzip";
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(25)); };
  write_bytes(path, bytes_);
  settle();
  EXPECT_TRUE(dos::is_this_program(path.c_str()));
  EXPECT_TRUE(dos::is_this_program(path.c_str()));
  // In place: the same file, the same length, another build identity.
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(build_id_offset(bytes_)));
    f.put(other[build_id_offset(other)]);
  }
  EXPECT_FALSE(dos::is_this_program(path.c_str()));
  settle();
  EXPECT_FALSE(dos::is_this_program(path.c_str()));
  // Another file put in its place by a rename.
  write_bytes(path + ".new", bytes_);
  fs::rename(path + ".new", path);
  EXPECT_TRUE(dos::is_this_program(path.c_str()));
}

}  // namespace
