/*
 * Builds a throw-away machine under /tmp with a host folder for each of the drives C and D, points
 * DOSROOT at it and has the layer read it. The helpers take paths relative to that root and work
 * on the host files directly, so a test can prepare or check them without the DOS layer. They all
 * build on root_, so SetUp has to come first. ScopedEnv changes one environment variable and puts
 * it back when it goes out of scope.
 */
#include "tests/dos/temp_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dos/machine.h"

namespace dos_test {

namespace fs = std::filesystem;

void TempMachine::SetUp() {
  char tmpl[] = "/tmp/dostest.XXXXXX";
  // mkdtemp fills in the name in place, so root_ is copied from tmpl only afterwards.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  make_host_dir("C");
  make_host_dir("D");
  ::setenv("DOSROOT", root_.c_str(), 1);
  ASSERT_TRUE(dos::machine_init());
}

void TempMachine::TearDown() {
  // An empty root means that no folder was made, so there is nothing to remove.
  if (root_.empty()) return;
  // Give back write permission first, so that a non-root run can clean up too.
  std::error_code ec;
  // Each folder gets its permissions back before the iterator enters it. Links are left out
  // because chmod follows them and could change a file outside the machine.
  for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::end(it); it.increment(ec))
    if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
  fs::remove_all(root_, ec);
  ::unsetenv("DOSROOT");
}

std::string TempMachine::host(const std::string& rel) const {
  return root_ + "/" + rel;
}

void TempMachine::write_host(const std::string& rel, const std::string& bytes) const {
  std::ofstream out(host(rel), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << rel;
}

std::string TempMachine::read_host(const std::string& rel) const {
  std::ifstream in(host(rel), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempMachine::make_host_dir(const std::string& rel) const {
  ASSERT_EQ(::mkdir(host(rel).c_str(), 0755), 0) << rel;
}

bool TempMachine::host_exists(const std::string& rel) const {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(host(rel).c_str(), &st) == 0;
}

std::vector<std::string> TempMachine::host_names(const std::string& rel) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(host(rel))) names.push_back(e.path().filename());
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void TempMachine::chmod_host(const std::string& rel, unsigned mode) const {
  ASSERT_EQ(::chmod(host(rel).c_str(), mode), 0) << rel;
}

void TempMachine::set_host_mtime(const std::string& rel, long long t) const {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, host(rel).c_str(), times, 0), 0) << rel;
}

void TempMachine::restart_machine() const {
  ASSERT_TRUE(dos::machine_init());
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before setenv can overwrite it, and had_old_ keeps unset apart from
  // empty.
  const char* old = std::getenv(name);
  had_old_ = old != nullptr;
  if (had_old_) old_ = old;
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
  // Makes a change to TZ take effect at once.
  tzset();
}

ScopedEnv::~ScopedEnv() {
  if (had_old_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
  tzset();
}

}  // namespace dos_test
