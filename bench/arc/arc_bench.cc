// Times pkarc -a replacing one member and pkxarc -r extracting one against
// Debian's arc doing the same (`arc a`, `arc xo`) on the same archives: one
// of 1,000 small members and one of about 10 MB. Every run starts from a
// fresh copy of the archive, made before the clock starts. Each figure is
// the median of RUNS runs (default 11) with a warm cache. The sizes of the
// archives each tool builds from the same files are printed too.
//
//   arc_bench [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void die(const std::string& why) {
  std::fprintf(stderr, "arc_bench: %s\n", why.c_str());
  std::exit(1);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) die("cannot write " + path);
}

// Lines of mail-like text that vary from seed to seed.
std::string text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"route", "bag",   "node", "net",   "message", "the",
                                       "sysop", "reply", "echo", "hub",   "weekly",  "of",
                                       "and",   "to",    "from", "board", "origin",  "zone"};
  uint32_t x = seed * 2654435761u + 1;
  std::string s;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += kWords[(x >> 8) % (sizeof kWords / sizeof kWords[0])];
    s += (x >> 20) % 9 == 0 ? "\r\n" : " ";
  }
  s.resize(size);
  return s;
}

std::string noise(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 7;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Runs a program in `dir` with its output thrown away; the seconds it took.
double run(const std::vector<std::string>& args, const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    die("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " failed");
  return std::chrono::duration<double>(end - start).count();
}

// The median time of `runs` runs, each after `prepare` (untimed).
template <typename Prepare>
double median(int runs, Prepare prepare, const std::vector<std::string>& args,
              const std::string& dir) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    times.push_back(run(args, dir));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void fresh_copy(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void report(const char* what, double ours, double theirs) {
  std::printf("  %-34s ours %8.2f ms   arc %8.2f ms   ratio %5.2f\n", what, ours * 1e3,
              theirs * 1e3, ours / theirs);
}

struct Scenario {
  std::string title;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  std::vector<std::string> replaced;   // members pkarc -a replaces, one at a time
  std::vector<std::string> extracted;  // members pkxarc -r takes out
};

// Builds the archive with arc from the files in `dir`, then times both
// tools replacing and extracting one member of it.
void bench(const Scenario& s, const std::string& root, int runs) {
  const std::string dir = root + "/C/BENCH";
  const std::string out = root + "/C/OUT";
  fs::remove_all(dir);
  fs::remove_all(out);
  fs::create_directories(dir);
  fs::create_directories(out);
  for (const auto& [name, data] : s.files) write_file(dir + "/" + name, data);

  // Both archives from the same files, one member at a time for pkarc.
  run({"sh", "-c", "arc a ORIG.ARC *.* >/dev/null"}, dir);
  for (const auto& file : s.files)
    run({PKARC_PATH, "-a", "C:\\BENCH\\OURS.ARC", "C:\\BENCH\\" + file.first}, dir);
  const auto arc_size = fs::file_size(dir + "/ORIG.ARC");
  const auto our_size = fs::file_size(dir + "/OURS.ARC");
  std::printf("%s: %zu members, archive %.2f MB by arc, %.2f MB by pkarc (size ratio %.3f)\n",
              s.title.c_str(), s.files.size(), arc_size / 1e6, our_size / 1e6,
              static_cast<double>(our_size) / static_cast<double>(arc_size));

  const std::string original = dir + "/ORIG.ARC";
  const std::string work = dir + "/WORK.ARC";
  const auto copy_archive = [&] { fresh_copy(original, work); };
  for (const std::string& name : s.replaced) {
    const double ours = median(
        runs, copy_archive, {PKARC_PATH, "-a", "C:\\BENCH\\WORK.ARC", "C:\\BENCH\\" + name}, dir);
    const double theirs = median(runs, copy_archive, {"arc", "a", "WORK.ARC", name}, dir);
    report(("add, replacing " + name).c_str(), ours, theirs);
  }
  fresh_copy(original, work);
  for (const std::string& name : s.extracted) {
    const auto clear_out = [&] { fs::remove(out + "/" + name); };
    const double ours =
        median(runs, clear_out, {PKXARC_PATH, "-r", "C:\\BENCH\\WORK.ARC", name, "C:\\OUT"}, out);
    const double theirs = median(runs, clear_out, {"arc", "xo", "../BENCH/WORK.ARC", name}, out);
    report(("extract " + name).c_str(), ours, theirs);
  }
  const double copy = median(
      runs, [] {}, {"cp", original, work}, dir);
  std::printf("  %-34s      %8.2f ms\n", "copying the archive (cp)", copy * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  char pattern[] = "/tmp/arcbench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) die("cannot make a temporary folder");
  const std::string root = pattern;
  setenv("DOSROOT", root.c_str(), 1);
  fs::create_directories(root + "/C");

  Scenario small{"1,000 small members", {}, {"M0000500.MSG"}, {"M0000500.MSG"}};
  for (int i = 1; i <= 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.MSG", i);
    small.files.push_back({name, text(1000 + static_cast<size_t>(i * 37 % 3000), i)});
  }
  Scenario large{"about 10 MB",
                 {},
                 {"NOTE.TXT", "TEXT01.TXT", "DATA01.BIN"},
                 {"NOTE.TXT", "TEXT03.TXT", "DATA03.BIN"}};
  for (int i = 1; i <= 6; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "TEXT%02d.TXT", i);
    large.files.push_back({name, text(1 << 20, 100 + i)});
    std::snprintf(name, sizeof name, "DATA%02d.BIN", i);
    large.files.push_back({name, noise(1 << 20, 200 + i)});
  }
  large.files.push_back({"NOTE.TXT", text(3000, 7)});

  std::printf("median of %d runs each; ratio = ours / arc (below 1 is faster)\n", runs);
  bench(small, root, runs);
  bench(large, root, runs);
  fs::remove_all(root);
  return 0;
}
