#include "arc_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

extern char** environ;

namespace arc_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/arctest.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must take the removal too.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::end(it); it.increment(ec))
    if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const arc::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

void write_file(const std::string& path, const std::string& text) {
  write_file(path, bytes_of(text));
}

arc::Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  return arc::Bytes(text.begin(), text.end());
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string& path) {
  fs::create_directories(path);
}

void set_mtime(const std::string& path, long long seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

long long mtime_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtime);
}

std::vector<std::string> tree_of(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    paths.push_back(fs::relative(entry.path(), dir).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

namespace {

std::string slurp_fd(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

int temp_fd() {
  char name[] = "/tmp/arcout.XXXXXX";
  const int fd = ::mkstemp(name);
  ::unlink(name);
  return fd;
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : merged) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const int out_fd = temp_fd();
  const int err_fd = temp_fd();
  RunResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp_fd(out_fd);
  result.err = slurp_fd(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  return result;
}

RunResult shell(const std::string& command, const std::string& dir) {
  return run("/bin/sh", {"-c", command}, dir);
}

bool have_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

namespace {

// A small linear congruential generator: the same bytes on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

}  // namespace

arc::Bytes text_data(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",    "mail",   "bag",   "route",  "node",   "message", "archive", "member",
      "from",   "to",     "of",    "and",    "a",      "is",      "net",     "origin",
      "packed", "crunch", "table", "header", "stored", "length",  "CRC",     "sysop",
      "board",  "echo",   "reply", "weekly", "uplink", "hub",     "zone",    "point"};
  Lcg lcg(seed);
  arc::Bytes out;
  size_t column = 0;
  while (out.size() < size) {
    const std::string word = kWords[lcg.next() % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), word.begin(), word.end());
    column += word.size() + 1;
    if (column > 60) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

arc::Bytes random_data(size_t size, uint32_t seed) {
  Lcg lcg(seed);
  arc::Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(lcg.next());
  return out;
}

arc::Bytes runs_data(size_t size, uint32_t seed) {
  Lcg lcg(seed);
  arc::Bytes out;
  while (out.size() < size) {
    const uint8_t value = static_cast<uint8_t>(lcg.next());
    const size_t run = 3 + lcg.next() % 600;
    out.insert(out.end(), run, value);
  }
  out.resize(size);
  return out;
}

arc::Bytes number_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return bytes_of(text);
}

arc::Bytes distinct_pairs() {
  // The classic construction: concatenate, in order, the Lyndon words over
  // the alphabet whose length divides 2.
  arc::Bytes sequence;
  std::vector<int> a(3, 0);
  std::function<void(int, int)> build = [&](int t, int p) {
    if (t > 2) {
      if (2 % p == 0)
        for (int j = 1; j <= p; ++j) sequence.push_back(static_cast<uint8_t>(a[j]));
      return;
    }
    a[t] = a[t - p];
    build(t + 1, p);
    for (int j = a[t - p] + 1; j < 256; ++j) {
      a[t] = j;
      build(t + 1, t);
    }
  };
  build(1, 1);
  return sequence;
}

arc::Bytes bytes_of(const std::string& text) {
  return arc::Bytes(text.begin(), text.end());
}

}  // namespace arc_test
