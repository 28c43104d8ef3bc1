/*
 * Gives a test a temporary folder whose subfolders stand for drives, runs programs against it, and
 * has helpers that put back what a test changes in its own process. TestMachine turns relative
 * names into host paths with host(), and its runs go through run_program with the machine's
 * environment laid under the caller's options. A run that went wrong on the test's side is
 * reported as a test failure, while a bad exit status is left to the caller. The scoped helpers
 * undo their change in their destructors, so nested ones must end in reverse order.
 */
#include "test_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace testing_support {

TestMachine::TestMachine(const std::string& drives, const std::string& parent)
    : root_(make_temp_dir("dos", parent)) {
  for (char d : drives) mkdir(std::string(1, d));
  env["DOSROOT"] = root_;
  // The built programs come first, so they win over system programs of the same name.
  env["PATH"] = bin_dir() + ":/usr/bin:/bin";
}

TestMachine::~TestMachine() {
  // Any value keeps the folder, even an empty one.
  if (std::getenv("KEEP_TEST_MACHINE") == nullptr) remove_tree(root_);
}

void TestMachine::mkdir(const std::string& rel) const {
  make_dirs(host(rel));
}

void TestMachine::write(const std::string& rel, const std::string& bytes) const {
  // Makes the parent folders first: "A/B/C.TXT" creates "A/B".
  const auto slash = rel.rfind('/');
  if (slash != std::string::npos) mkdir(rel.substr(0, slash));
  write_file(host(rel), bytes);
}

void TestMachine::write(const std::string& rel, const std::string& bytes, unsigned mode) const {
  // The mode is set after writing, so a mode without write permission does not get in the way, and
  // chmod, unlike file creation, is not narrowed by the umask.
  write(rel, bytes);
  chmod(rel, mode);
}

std::string TestMachine::read(const std::string& rel) const {
  // Returns a marker instead of throwing, so a comparison in a test fails with the file's name in
  // view.
  if (!file_exists(host(rel))) return "<missing " + rel + ">";
  return read_file(host(rel));
}

bool TestMachine::exists(const std::string& rel) const {
  return file_exists(host(rel));
}

bool TestMachine::is_dir(const std::string& rel) const {
  // Qualified, because the plain name would find this member instead of the free function.
  return testing_support::is_dir(host(rel));
}

std::vector<std::string> TestMachine::list(const std::string& rel) const {
  return names_in(host(rel));
}

std::vector<std::string> TestMachine::tree(const std::string& rel) const {
  return tree_of(host(rel), true);
}

void TestMachine::chmod(const std::string& rel, unsigned mode) const {
  if (::chmod(host(rel).c_str(), static_cast<mode_t>(mode)) != 0)
    throw std::runtime_error("cannot chmod " + rel);
}

void TestMachine::set_mtime(const std::string& rel, long long seconds) const {
  if (!testing_support::set_mtime(host(rel), seconds))
    throw std::runtime_error("cannot set the time of " + rel);
}

void TestMachine::place_program(const std::string& from, const std::string& rel) const {
  write(rel, read_file(from), 0744);
}

void TestMachine::replace_files(const std::string& rel,
                                const std::map<std::string, std::string>& files) const {
  for (const std::string& name : list(rel)) remove_tree(host(rel + "/" + name));
  for (const auto& [name, bytes] : files) write(rel + "/" + name, bytes);
}

std::string TestMachine::state() const {
  return read_file(host("CURDIR.DAT"));
}

RunResult TestMachine::run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input) const {
  RunOptions options;
  options.input = input;
  return run(program, args, options);
}

RunResult TestMachine::run(const std::string& program, const std::vector<std::string>& args,
                           RunOptions options, bool expect_problem) const {
  std::map<std::string, std::string> merged = env;
  if (!options.inherit_env) {
    // emplace adds a name only when it is absent, so a HOME or TZ set in `env` stays. With
    // inherit_env these two come from this process unless set; options.env wins over both.
    merged.emplace("HOME", "/tmp");
    merged.emplace("TZ", "UTC");
  }
  for (const auto& [name, value] : options.env) merged[name] = value;
  options.env = merged;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult result = run_program(argv, options);
  // ADD_FAILURE does not end the test, so the caller still gets the result.
  if (!result.problem.empty() && !expect_problem)
    ADD_FAILURE() << program << ": " << result.problem << "\nstandard output:\n"
                  << result.out << "\nstandard error:\n"
                  << result.err;
  return result;
}

RunResult shell(const std::string& command, const std::string& dir) {
  RunOptions options;
  options.inherit_env = true;
  options.dir = dir;
  RunResult result = run_program({"/bin/sh", "-c", command}, options);
  // Only a timeout fails the test here; other trouble shows in the returned result.
  if (result.timed_out) ADD_FAILURE() << command << ": " << result.problem;
  return result;
}

bool have_dosbox() {
  return shell("command -v dosbox >/dev/null").status == 0;
}

int run_dosbox(const TestMachine& m, const std::string& drives,
               const std::vector<std::string>& autoexec, int deadline_s) {
  std::string conf =
      "[sdl]\nfullscreen=false\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n"
      "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n";
  for (char letter : drives) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // The drive folder is named by the upper-case letter: "c" mounts the machine's folder "C" as
    // c.
    conf += std::string("mount ") + lower + " \"" + m.host(std::string(1, upper)) + "\"\n";
  }
  for (const std::string& line : autoexec) conf += line + "\n";
  // Ends DOSBox after the caller's lines; without it the run could last until the timeout.
  conf += "exit\n";
  m.write("dosbox.conf", conf);
  // Serves as HOME below, which keeps a user's own DOSBox settings out of the run.
  m.mkdir("H");
  return shell("HOME='" + m.host("H") + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                   std::to_string(deadline_s) + " dosbox -conf '" + m.host("dosbox.conf") +
                   "' -noconsole -exit >/dev/null 2>&1",
               m.root())
      .status;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  // Tells a variable that was unset from one that was empty, so the destructor can restore either.
  had_old_ = old != nullptr;
  // Copied before the change, since setenv or unsetenv may invalidate the pointer from getenv.
  if (had_old_) old_ = old;
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
  // Makes the C library read TZ again, in case that is the variable changed.
  tzset();
}

ScopedEnv::~ScopedEnv() {
  if (had_old_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
  tzset();
}

CapturedOutput::CapturedOutput(int fd) : fd_(fd) {
  // Sends text buffered so far to the old target, so it does not land in the capture.
  std::fflush(nullptr);
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/outXXXXXX";
  file_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (file_ < 0) throw std::runtime_error("cannot make a file to catch output in");
  ::unlink(name.c_str());
  // Keeps the old target for take to put back. The switch is made on the handle itself, so output
  // from child programs that inherit it is caught as well.
  saved_ = ::dup(fd_);
  ::dup2(file_, fd_);
}

CapturedOutput::~CapturedOutput() {
  take();
}

std::string CapturedOutput::take() {
  // Only the first call gives the text; saved_ is -1 afterwards, which also lets the destructor
  // call this again.
  if (saved_ < 0) return "";
  // Must come before the handle is switched back, or text still buffered would miss the capture.
  std::fflush(nullptr);
  ::dup2(saved_, fd_);
  ::close(saved_);
  saved_ = -1;
  std::string text;
  char buf[65536];
  ssize_t n;
  ::lseek(file_, 0, SEEK_SET);
  while ((n = ::read(file_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(file_);
  file_ = -1;
  return text;
}

// MNT_DETACH takes the mount out of the tree at once, even while something still uses it.
Unmount::~Unmount() {
  (void)::umount2(dir.c_str(), MNT_DETACH);  // fails, harmlessly, once the test has unmounted it
}

}  // namespace testing_support
