// Times pkzip -a replacing one member and pkunzip -o extracting one against
// Debian's zip and unzip doing the same to the same archives: one of 1,000
// small members and one of about 10 MB. Each figure is the median of RUNS
// runs (default 25) with a warm cache; a copy of the 10 MB archive is timed
// too, since replacing a member cannot cost less than that.
//
//   zip_bench [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string g_root;  // the machine's host folder; drive C: is g_root/C

void die(const std::string& why) {
  std::fprintf(stderr, "zip_bench: %s\n", why.c_str());
  std::exit(1);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) die("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string text(size_t len, int seed) {
  std::string s;
  for (int i = 0; s.size() < len; ++i) {
    s += "Message line " + std::to_string(seed * 131 + i) + ": the quick brown fox.\r\n";
  }
  s.resize(len);
  return s;
}

std::string noise(size_t len, uint32_t seed) {
  std::string s(len, '\0');
  uint32_t x = seed * 2654435761u + 7;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Runs a program with its output thrown away and returns the seconds it took.
double run(const std::vector<std::string>& args, const std::string& dir) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    die("cannot start " + args[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " failed");
  return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One archive to work on: its host folder, file names and pristine bytes.
struct Subject {
  const char* label;
  std::string archive;   // e.g. "SMALL.ZIP" in C:\BENCH
  std::string member;    // the member replaced and extracted
  std::string pristine;  // the archive's bytes before any run
};

std::string bench_dir() {
  return g_root + "/C/BENCH";
}

// Times one operation for both tools, runs alternating, the archive
// restored (untimed) before each replacing run.
void compare(const char* what, const Subject& s, int runs, const std::vector<std::string>& ours,
             const std::vector<std::string>& theirs, bool restore) {
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    if (restore) write_file(bench_dir() + "/" + s.archive, s.pristine);
    a.push_back(run(ours, bench_dir()));
    if (restore) write_file(bench_dir() + "/" + s.archive, s.pristine);
    b.push_back(run(theirs, bench_dir()));
  }
  const double ma = median(a) * 1000, mb = median(b) * 1000;
  std::printf("%-34s %-22s %9.2f ms %9.2f ms %7.2f\n", what, s.label, ma, mb, ma / mb);
}

Subject make_small() {
  Subject s{"1,000 small members", "SMALL.ZIP", "M0500.TXT", ""};
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.TXT", i);
    write_file(bench_dir() + "/" + name, text(500 + (i * 37) % 3000, i));
  }
  if (std::system(("cd '" + bench_dir() + "' && zip -q -X SMALL.ZIP M*.TXT").c_str()) != 0) {
    die("zip failed");
  }
  s.pristine = read_file(bench_dir() + "/" + s.archive);
  return s;
}

Subject make_large() {
  Subject s{"10 MB archive", "LARGE.ZIP", "NOTE.TXT", ""};
  std::string names;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "BLOB" + std::to_string(i) + ".BIN";
    write_file(bench_dir() + "/" + name, noise(1000 * 1000, i + 1));
    names += " " + name;
  }
  write_file(bench_dir() + "/NOTE.TXT", text(4000, 99));
  if (std::system(
          ("cd '" + bench_dir() + "' && zip -q -X LARGE.ZIP" + names + " NOTE.TXT").c_str()) != 0) {
    die("zip failed");
  }
  s.pristine = read_file(bench_dir() + "/" + s.archive);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zipbenchXXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) die("mkdtemp failed");
  g_root = tmpl;
  mkdir((g_root + "/C").c_str(), 0777);
  mkdir(bench_dir().c_str(), 0777);
  mkdir((g_root + "/C/OUT").c_str(), 0777);
  setenv("DOSROOT", g_root.c_str(), 1);
  const std::string bin = ZIP_BENCH_BIN_DIR;

  const Subject subjects[] = {make_small(), make_large()};
  std::printf("Median of %d runs each; ratio = ours / Debian's (below 1: ours is faster)\n", runs);
  std::printf("%-34s %-22s %12s %12s %7s\n", "operation", "archive", "ours", "Debian", "ratio");
  for (const Subject& s : subjects) {
    // The replaced member changes, so both tools really rewrite the archive.
    write_file(bench_dir() + "/" + s.member, text(4200, 7));
    compare("replace one member (zip -a)", s, runs,
            {bin + "/pkzip", "-a", "C:\\BENCH\\" + s.archive, "C:\\BENCH\\" + s.member},
            {"zip", "-q", "-X", s.archive, s.member}, true);
    compare("extract one member (unzip -o)", s, runs,
            {bin + "/pkunzip", "-o", "C:\\BENCH\\" + s.archive, s.member, "C:\\OUT"},
            {"unzip", "-q", "-o", s.archive, s.member, "-d", g_root + "/C/OUT"}, false);
  }
  std::vector<double> copy;
  for (int i = 0; i < runs; ++i) copy.push_back(run({"cp", "LARGE.ZIP", "COPY.ZIP"}, bench_dir()));
  std::printf("%-34s %-22s %9.2f ms   (for scale)\n", "cp of the 10 MB archive", "",
              median(copy) * 1000);
  std::system(("rm -rf '" + g_root + "'").c_str());
  return 0;
}
