/*
 * Builds the machine the bridge tests work on and starts the programs that meet there. lay_out
 * writes the bags and sets the environment in the TestMachine. run_native and Bridge then start
 * host programs from that machine, and run_dosbox runs a batch file on the same C tree. Bridge
 * copies the environment when it is constructed, so later changes to the machine's environment do
 * not reach it.
 */
#include "bridge_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bag_world.h"
#include "handmade_archives.h"

namespace bridge_test {

using reliability::Member;
using testing_support::RunResult;
using testing_support::TestMachine;

namespace {

std::string zip_group() {
  std::vector<Member> first{{"M0000001.MSG", reliability::honest_message("Alice")},
                            {"M0000002.MSG", reliability::honest_message("Bob")}};
  std::vector<Member> second{{"M0000003.MSG", reliability::honest_message("Carol")}};
  return reliability::make_zip({{"B0000001.ZIP", reliability::make_zip(first).bytes},
                                {"B0000002.ZIP", reliability::make_zip(second).bytes}})
      .bytes;
}

std::string arc_group() {
  std::vector<Member> messages{{"M0000004.MSG", reliability::honest_message("Dave")}};
  return reliability::make_arc({{"B0000003.ARC", reliability::make_arc(messages)}});
}

std::string bin(const std::string& program) {
  return std::string(testing_support::programs::kBinDir) + "/" + program;
}

}  // namespace

// lay_out spells these names out again, so a renamed bag must be changed in both places.
std::vector<std::string> bag_names() {
  return {"G0001003.200", "G0001004.300"};
}

void lay_out(TestMachine& m) {
  m.write("C/GT/SCHEDULE.BBS", reliability::kSchedule);
  m.write("C/MAILOUT/G0001003.200", zip_group());
  m.write("C/MAILOUT/G0001004.300", arc_group());
  m.mkdir("C/BAGHAUL");
  m.env["GTPATH"] = "C:\\GT";
  m.env["COMSPEC"] = testing_support::programs::kCommand;
  m.env["DOSCLOCK"] = reliability::kClock;
}

RunResult run_native(const TestMachine& m, const std::vector<std::string>& args) {
  testing_support::RunOptions options;
  options.own_group = true;
  return m.run(testing_support::programs::kBaghaul, args, options);
}

Bridge::Bridge(const TestMachine& m, const std::vector<std::string>& extra) {
  std::map<std::string, std::string> env = m.env;
  // emplace leaves an existing entry alone, so a HOME or TZ set on the machine wins over these
  // defaults.
  env.emplace("HOME", "/tmp");
  env.emplace("TZ", "UTC");
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  std::vector<std::string> args{bin("baghaul-bridge")};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(m.root());
  std::vector<char*> argv, envp;
  // argv and envp point into args and strings, so neither vector may change from here until
  // execve.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string log = m.host("bridge.log");
  pid_ = ::fork();
  if (pid_ == 0) {
    // O_APPEND lets a second bridge on the same machine add to the log instead of overwriting it.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) ::dup2(fd, 2);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  EXPECT_GT(pid_, 0) << "fork";
}

Bridge::~Bridge() {
  // After a failed fork pid_ is -1, and kill would take that as every process it may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string baghaul_com() {
  return bin("BAGHAUL.COM");
}

int run_dosbox(const TestMachine& m, const std::vector<std::string>& batch,
               const std::vector<std::string>& env_lines, int deadline_s) {
  m.place_program(baghaul_com(), "C/GT/BAGHAUL.COM");
  std::string bat;
  for (const std::string& line : batch) bat += line + "\r\n";
  m.write("C/EVENT.BAT", bat);
  // env_lines follow these settings, so a test can replace them, and come before the call, so the
  // batch file sees them.
  std::vector<std::string> autoexec = {"c:", "set GTPATH=C:\\GT", "set PATH=Z:\\;C:\\GT"};
  autoexec.insert(autoexec.end(), env_lines.begin(), env_lines.end());
  autoexec.push_back("call C:\\EVENT.BAT");
  return testing_support::run_dosbox(m, "C", autoexec, deadline_s);
}

// IF ERRORLEVEL n holds for n and anything above, so the tests go downwards. With 33, the lines
// for 255 to 34 fail, 33 jumps to its label, writes the number and leaves through the D label.
// Level 0 matches whatever is left.
std::vector<std::string> errorlevel_into(const std::string& file) {
  // Labels are told apart by their first eight characters only.
  static int block = 0;
  // A fresh tag for each call keeps labels distinct when one batch file holds several blocks.
  // E999L255 just fills eight characters, so tags stay distinct up to block 999.
  const std::string tag = "E" + std::to_string(block++);
  std::vector<std::string> lines;
  for (int level = 255; level >= 0; --level)
    lines.push_back("IF ERRORLEVEL " + std::to_string(level) + " GOTO " + tag + "L" +
                    std::to_string(level));
  for (int level = 255; level >= 0; --level) {
    lines.push_back(":" + tag + "L" + std::to_string(level));
    lines.push_back("ECHO " + std::to_string(level) + " > " + file);
    lines.push_back("GOTO " + tag + "D");
  }
  lines.push_back(":" + tag + "D");
  return lines;
}

}  // namespace bridge_test
