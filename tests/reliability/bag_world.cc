#include "bag_world.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace reliability {

namespace {

std::atomic<unsigned> scratch_counter{0};

// A new, empty folder under `scratch`.
std::string fresh_folder(const std::string& scratch) {
  std::string dir = scratch + "/s" + std::to_string(scratch_counter++);
  if (::mkdir(scratch.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("mkdir " + scratch);
  if (::mkdir(dir.c_str(), 0777) != 0) throw std::runtime_error("mkdir " + dir);
  return dir;
}

// Starts a program with its standard handles on files (never pipes, so that
// programs started at once from several threads cannot hold each other's
// pipe ends open) and waits for it. `group` puts it in a process group of
// its own.
int spawn_wait(const std::vector<std::string>& argv_s, const std::vector<std::string>* env_s,
               const std::string& out_path, bool group, pid_t* leader = nullptr) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (env_s != nullptr) {
    for (auto& e : *env_s) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid;
  int rc =
      posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), env_s != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start " + argv_s[0]);
  if (leader != nullptr) *leader = pid;
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// A host command line through /bin/sh, its output thrown away; the status.
int sh(const std::string& command) {
  return spawn_wait({"/bin/sh", "-c", command}, nullptr, "/dev/null", false);
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

enum class Kind { kZip, kArc, kOther };

Kind kind_of(const std::string& bytes) {
  if (bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0) return Kind::kZip;
  if (bytes.size() >= 2 && bytes[0] == '\x1a' && bytes[1] != '\0') return Kind::kArc;
  return Kind::kOther;
}

// Tests an archive with the reference tools and unpacks it into `into`.
bool test_and_unpack(const std::string& path, Kind kind, const std::string& into) {
  if (kind == Kind::kZip) {
    return sh("unzip -tqq " + quoted(path) + " && unzip -qq -o " + quoted(path) + " -d " +
              quoted(into)) == 0;
  }
  return sh("arc t " + quoted(path) + " && nomarch -t " + quoted(path) + " && cd " + quoted(into) +
            " && nomarch -U " + quoted(path)) == 0;
}

void collect(const std::string& path, const std::string& prefix, int depth,
             const std::string& scratch, BagContents* into) {
  const std::string bytes = read_host_file(path);
  const Kind kind = kind_of(bytes);
  if (kind == Kind::kOther) {
    into->valid = false;
    into->problem = prefix + ": not an archive";
    return;
  }
  const std::string dir = fresh_folder(scratch);
  if (!test_and_unpack(path, kind, dir)) {
    into->valid = false;
    into->problem = prefix + ": the reference tool's test fails";
    return;
  }
  for (const std::string& name : names_in(dir)) {
    const std::string member = dir + "/" + name;
    const std::string key = prefix.empty() ? name : prefix + "/" + name;
    const std::string content = read_host_file(member);
    if (depth == 0 && kind_of(content) != Kind::kOther) {
      collect(member, key, 1, scratch, into);
    } else {
      into->entries[key] = content;
    }
  }
}

void become_subreaper() {
  static std::once_flag once;
  // Programs orphaned by a kill (the interpreter, the archiver) become this
  // process's children, so a run can be waited for down to its last process.
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

}  // namespace

std::string message(const std::string& from, const std::string& route, const std::string& origin,
                    const std::string& body) {
  std::string m = "FROM: " + from + "\r\n  TO: All\r\nSUBJ: Test\r\n";
  if (!route.empty()) m += "  Route: " + route + "\r\n";
  m += "\r\n" + body + "\r\n";
  if (!origin.empty()) m += ".ORIGIN: " + origin + "\r\n";
  return m;
}

std::string filler_text(size_t len, unsigned seed) {
  static const char* const words[] = {"mail", "bag", "route", "node", "net",  "the",
                                      "of",   "and", "echo",  "zone", "host", "message"};
  std::string text;
  unsigned x = seed * 2654435761u + 1;
  size_t column = 0;
  while (text.size() < len) {
    x = x * 1103515245u + 12345u;
    const std::string w = words[(x >> 16) % 12];
    text += w;
    column += w.size() + 1;
    if (column > 60) {
      text += "\r\n";
      column = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(len);
  return text + "\r\n";
}

std::string build_archive(const Archive& a, const std::string& scratch) {
  const std::string dir = fresh_folder(scratch);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a.files) {
    write_host_file(dir + "/" + name, bytes);
    names.push_back(name);
  }
  for (const Archive& interior : a.interiors) {
    write_host_file(dir + "/" + interior.name, build_archive(interior, scratch));
    names.push_back(interior.name);
  }
  std::string cmd = "cd " + quoted(dir) + " && ";
  cmd += a.arc ? "arc as " + quoted(a.name) : "zip -q -X " + quoted(a.name);
  for (const std::string& n : names) cmd += " " + quoted(n);
  if (sh(cmd) != 0) throw std::runtime_error("cannot build " + a.name);
  return read_host_file(dir + "/" + a.name);
}

BagContents read_bag(const std::string& host_path, const std::string& scratch) {
  BagContents contents;
  collect(host_path, "", 0, scratch, &contents);
  return contents;
}

std::string read_member(const std::string& host_path, const std::vector<std::string>& names,
                        const std::string& scratch) {
  std::string archive = host_path;
  for (const std::string& name : names) {
    const Kind kind = kind_of(read_host_file(archive));
    if (kind == Kind::kOther) return "<missing>";
    const std::string out = fresh_folder(scratch) + "/member";
    const std::string tool = kind == Kind::kZip ? "unzip -p " : "nomarch -pU ";
    if (sh(tool + quoted(archive) + " " + quoted(name) + " > " + quoted(out)) != 0)
      return "<missing>";
    archive = out;
  }
  return read_host_file(archive);
}

RouterRun run_router(const testing_support::TestMachine& machine,
                     const std::map<std::string, std::string>& extra_env,
                     const std::vector<std::string>& args, const std::string& scratch) {
  become_subreaper();
  std::map<std::string, std::string> env = machine.env;
  env.emplace("HOME", "/tmp");
  env.emplace("TZ", "UTC");
  for (const auto& [k, v] : extra_env) env[k] = v;
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<std::string> argv{baghaul_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = fresh_folder(scratch) + "/out";
  RouterRun run;
  pid_t leader = 0;
  run.status = spawn_wait(argv, &env_s, out, true, &leader);
  // Whatever the kill left of the group (the interpreter, an archiver) is
  // waited for too, so nothing is still writing when the bags are read.
  int ws;
  while (::waitpid(-leader, &ws, 0) > 0 || errno == EINTR) {
  }
  run.out = read_host_file(out);
  return run;
}

std::map<std::string, std::string> snapshot(const std::string& host_dir) {
  std::map<std::string, std::string> entries;
  std::vector<std::string> todo{""};
  while (!todo.empty()) {
    const std::string rel = todo.back();
    todo.pop_back();
    for (const std::string& name : names_in(host_dir + rel)) {
      const std::string child = rel + "/" + name;
      const std::string path = host_dir + child;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) continue;
      const std::string mode = std::to_string(st.st_mode & 07777);
      if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        entries[child] = "l " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
      } else if (S_ISDIR(st.st_mode)) {
        entries[child] = "d " + mode;
        todo.push_back(child);
      } else {
        entries[child] = "f " + mode + " " + read_host_file(path);
      }
    }
  }
  return entries;
}

std::vector<std::string> recorded_lines(const std::string& log_path) {
  std::vector<std::string> lines;
  const std::string log = read_host_file(log_path);
  size_t start = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] != '\0') continue;
    lines.push_back(log.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

std::string baghaul_program() {
  return testing_support::bin_dir() + "/BAGHAUL";
}
std::string command_program() {
  return testing_support::bin_dir() + "/command";
}
std::string trap_program() {
  return testing_support::bin_dir() + "/trap_interpreter";
}

std::string read_host_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_host_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace reliability
