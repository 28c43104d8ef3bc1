// The interpreter runs an archiver that is itself (a copy of build/bin/command
// under the archiver's name) in its own process, and a program of the same
// name that is not ours, first on PATH, by starting it; both give the same
// results: console bytes, exit statuses, files and their times.
//
// Our copies have their entry address spoiled, so that starting one would
// crash at once: the results can only be right when the interpreter ran
// them in its own process. The foreign programs are scripts that note their
// start and hand over to the real archivers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TestMachine;

const char* const kArchivers[] = {"pkzip", "pkunzip", "pkarc", "pkxarc"};

void set_mtime(const std::string& path, time_t when) {
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// A machine with two text files to pack, and the archivers on PATH either
// as our own (copies of the interpreter that cannot be started) or as
// foreign programs ahead of ours.
class World {
 public:
  explicit World(bool foreign) {
    m_.mkdir("C/WORK");
    m_.mkdir("C/OUT");
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i) + " of a message.\r\n";
    m_.write("C/WORK/A.TXT", text);
    m_.write("C/WORK/B.TXT", "short\r\n");
    set_mtime(m_.host("C/WORK/A.TXT"), 1700000000);
    set_mtime(m_.host("C/WORK/B.TXT"), 1700003600);
    m_.env["DOSCLOCK"] = "2024-01-02 03:04:05";

    const std::string ours = m_.host("ours");
    m_.mkdir("ours");
    std::string program = read_file(testing_support::bin_dir() + "/command");
    // The ELF entry address (8 bytes at offset 24) set to 0: a start of
    // this file faults before it runs a single instruction of ours.
    std::memset(&program[24], 0, 8);
    for (const char* name : kArchivers) {
      m_.write("ours/" + std::string(name), program);
      ::chmod((ours + "/" + name).c_str(), 0755);
    }
    m_.env["PATH"] = ours + ":/usr/bin:/bin";
    if (foreign) {
      const std::string other = m_.host("foreign");
      m_.mkdir("foreign");
      for (const char* name : kArchivers) {
        m_.write("foreign/" + std::string(name),
                 "#!/bin/sh\necho " + std::string(name) + " >>'" + m_.host("started.log") +
                     "'\nexec '" + testing_support::bin_dir() + "/" + name + "' \"$@\"\n");
        ::chmod((other + "/" + name).c_str(), 0755);
      }
      m_.env["PATH"] = other + ":" + m_.env["PATH"];
    }
  }

  RunResult line(const std::string& text) const {
    return m_.run(testing_support::bin_dir() + "/command", {"/c", text});
  }
  RunResult lines(const std::string& input) const {
    return m_.run(testing_support::bin_dir() + "/command", {}, input);
  }

  // Every file of drive C: its bytes, and for the files the archivers took
  // out, their times (the others carry the time of the run, as does the
  // listing redirected into OUT\LIST.TXT).
  std::map<std::string, std::string> drive() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(m_.host("C"))) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), m_.host("C")).string();
      std::string seen = read_file(e.path().string());
      if (rel.rfind("OUT/", 0) == 0 && rel != "OUT/LIST.TXT") {
        struct stat st;
        ::stat(e.path().c_str(), &st);
        seen += " @" + std::to_string(st.st_mtime);
      }
      files[rel] = seen;
    }
    return files;
  }

  // Sets an environment variable for the runs that follow.
  void set_env(const std::string& name, const std::string& value) { m_.env[name] = value; }
  std::string host(const std::string& rel) const { return m_.host(rel); }
  std::string read_or_empty(const std::string& rel) const {
    return m_.exists(rel) ? m_.read(rel) : std::string();
  }

  std::string started() const {
    return m_.exists("started.log") ? m_.read("started.log") : std::string();
  }

 private:
  static std::string read_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (f == nullptr) return bytes;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
  }

  TestMachine m_;
};

TEST(InProcess, OursRunsInTheInterpreterAndAForeignOneIsStartedWithTheSameResults) {
  World ours(false);
  World foreign(true);
  // Each line as the whole of a "/c" run (the program would take the
  // interpreter's place), successes, failures and redirections among them.
  const char* const lines[] = {
      "pkzip -a C:\\WORK\\A.ZIP C:\\WORK\\A.TXT",
      "pkzip -a C:\\WORK\\A.ZIP C:\\WORK\\B.TXT",
      "pkzip -a C:\\WORK\\A.ZIP C:\\WORK\\MISSING.TXT",
      "pkunzip -v C:\\WORK\\A.ZIP >C:\\OUT\\LIST.TXT",
      "pkunzip -o C:\\WORK\\A.ZIP B.TXT C:\\OUT",
      "pkunzip -o C:\\WORK\\A.ZIP NOSUCH.TXT C:\\OUT",
      "pkarc -a C:\\WORK\\A.ARC C:\\WORK\\A.TXT",
      "pkxarc -v C:\\WORK\\A.ARC",
      "pkxarc -r C:\\WORK\\A.ARC A.TXT C:\\OUT",
      "pkzip",
      "pkxarc -x C:\\WORK\\A.ARC",
  };
  std::string expected_starts;
  for (const char* text : lines) {
    SCOPED_TRACE(text);
    const RunResult a = ours.line(text);
    const RunResult b = foreign.line(text);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.status, b.status);
    expected_starts += std::string(text, std::strcspn(text, " ")) + "\n";
  }
  // Lines read from standard input, after a change of folder: the programs
  // are waited for, in the current DOS folder, and the interpreter goes on.
  const std::string input =
      "cd \\WORK\r\npkzip -a C.ZIP B.TXT\r\npkunzip -v C.ZIP\r\npkunzip -o C.ZIP B.TXT\r\n"
      "pkarc -a C.ARC MISSING.TXT\r\npkxarc -r A.ARC A.TXT \\OUT\r\n";
  const RunResult a = ours.lines(input);
  const RunResult b = foreign.lines(input);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.status, b.status);
  expected_starts += "pkzip\npkunzip\npkunzip\npkarc\npkxarc\n";

  EXPECT_EQ(ours.drive(), foreign.drive());
  EXPECT_EQ(ours.started(), "");
  EXPECT_EQ(foreign.started(), expected_starts);
  // The runs did their work: the failures above are not all that happened.
  EXPECT_NE(ours.drive().count("OUT/LIST.TXT"), 0u);
  EXPECT_NE(ours.drive().count("WORK/C.ZIP"), 0u);
}

#ifdef DOS_FAULT_INJECTION
// The file-operation seam counts the operations of an archiver run in the
// interpreter's process afresh, under the archiver's name, as it does for
// one that was started: the Nth operation fails in both alike.
TEST(InProcess, TheFaultSeamSeesAnArchiverRunInProcessAsAProgramOfItsOwn) {
  bool failed_somewhere = false;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    World ours(false);
    World foreign(true);
    for (World* w : {&ours, &foreign}) {
      w->set_env("DOSFAULT", "pkzip:" + std::to_string(n) + ":5");
      w->set_env("DOSFAULT_NOTE", w->host("fault.txt"));
    }
    for (const char* text :
         {"pkzip -a C:\\WORK\\A.ZIP C:\\WORK\\A.TXT", "pkzip -a C:\\WORK\\A.ZIP C:\\WORK\\B.TXT"}) {
      const RunResult a = ours.line(text);
      const RunResult b = foreign.line(text);
      EXPECT_EQ(a.out, b.out) << text;
      EXPECT_EQ(a.status, b.status) << text;
    }
    EXPECT_EQ(ours.drive(), foreign.drive());
    EXPECT_EQ(ours.read_or_empty("fault.txt"), foreign.read_or_empty("fault.txt"));
    failed_somewhere = failed_somewhere || !ours.read_or_empty("fault.txt").empty();
  }
  EXPECT_TRUE(failed_somewhere);
}
#endif

}  // namespace
