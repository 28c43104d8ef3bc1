/*
 * Builds mail bags for the tests, runs the router over them and reads the results back, leaving
 * all archive work to host tools started through a shell. Each archive is built or unpacked in a
 * numbered folder of its own, so members of equal name in different bags never overwrite one
 * another. Building recurses from the innermost bag outward, while reading goes from the group bag
 * down one level. The tools are judged by exit status alone; their output is dropped, or sent to a
 * file when it is the member wanted.
 */
#include "bag_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace reliability {

using testing_support::make_dirs;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::sh_quoted;
using testing_support::write_file;

namespace {

// Atomic because tests build and read bags from several threads at once; two calls with the same
// number would collide on one folder.
std::atomic<unsigned> scratch_counter{0};

// A new, empty folder under `scratch`.
std::string fresh_folder(const std::string& scratch) {
  std::string dir = scratch + "/s" + std::to_string(scratch_counter++);
  // The scratch folder is reused from call to call, so EEXIST is fine here, but not for the
  // numbered folder, which must start empty.
  if (::mkdir(scratch.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("mkdir " + scratch);
  if (::mkdir(dir.c_str(), 0777) != 0) throw std::runtime_error("mkdir " + dir);
  return dir;
}

// A host command line through /bin/sh, its output thrown away; the status.
int sh(const std::string& command) {
  return testing_support::shell(command).status;
}

enum class Kind { kZip, kArc, kOther };

// Goes by leading bytes alone, never by name. In ARC a zero after the 0x1a marks the end of the
// archive, so an ARC without members counts as kOther.
Kind kind_of(const std::string& bytes) {
  if (bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0) return Kind::kZip;
  if (bytes.size() >= 2 && bytes[0] == '\x1a' && bytes[1] != '\0') return Kind::kArc;
  return Kind::kOther;
}

// Tests an archive with the reference tools and unpacks it into `into`.
bool test_and_unpack(const std::string& path, Kind kind, const std::string& into) {
  if (kind == Kind::kZip) {
    return sh("unzip -tqq " + sh_quoted(path) + " && unzip -qq -o " + sh_quoted(path) + " -d " +
              sh_quoted(into)) == 0;
  }
  // The path must be absolute: the last command opens it after the cd.
  return sh("arc t " + sh_quoted(path) + " && nomarch -t " + sh_quoted(path) + " && cd " +
            sh_quoted(into) + " && nomarch -U " + sh_quoted(path)) == 0;
}

// Adds what `path` holds to `into`, with `prefix` as the key so far. A failure marks the whole
// result invalid but keeps entries already gathered, and a later failure replaces the problem
// text.
void collect(const std::string& path, const std::string& prefix, int depth,
             const std::string& scratch, BagContents* into) {
  const std::string bytes = read_file(path);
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
    const std::string content = read_file(member);
    // Only members of the group bag are opened; an archive inside an interior bag stays one entry
    // with its raw bytes.
    if (depth == 0 && kind_of(content) != Kind::kOther) {
      collect(member, key, 1, scratch, into);
    } else {
      into->entries[key] = content;
    }
  }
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

std::string honest_message(const std::string& from) {
  return message(from, "", "300/007 Porch");
}

std::string stamped_message(const std::string& from) {
  std::string m = honest_message(from);
  // The find cannot miss, since honest_message always passes an origin; the route line lands
  // directly above it.
  return m.insert(m.find(".ORIGIN:"), "  Route: 300/7 */* 100/5th14 200/3\r\n");
}

std::string routed_lines(const std::string& member, const std::string& from) {
  return "    " + member + " - " + from + " -> All\r\n    Route: 300/7 */* 100/5th14 200/3\r\n";
}

// The result is len + 2 bytes: the text is cut at exactly len, perhaps inside a word, and then
// closed with a line end. Length 0 gives just the line end.
std::string filler_text(size_t len, unsigned seed) {
  static const char* const words[] = {"mail", "bag", "route", "node", "net",  "the",
                                      "of",   "and", "echo",  "zone", "host", "message"};
  std::string text;
  unsigned x = seed * 2654435761u + 1;
  size_t column = 0;
  while (text.size() < len) {
    // Unsigned arithmetic wraps, so a seed gives the same text on every run. The word is picked
    // from the upper bits because the low bits of such a generator repeat quickly.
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
    write_file(dir + "/" + name, bytes);
    names.push_back(name);
  }
  for (const Archive& interior : a.interiors) {
    // An interior bag is finished in its own folder first, then stored here as an ordinary file.
    write_file(dir + "/" + interior.name, build_archive(interior, scratch));
    names.push_back(interior.name);
  }
  std::string cmd = "cd " + sh_quoted(dir) + " && ";
  cmd += a.arc ? "arc as " + sh_quoted(a.name) : "zip -q -X " + sh_quoted(a.name);
  for (const std::string& n : names) cmd += " " + sh_quoted(n);
  if (sh(cmd) != 0) throw std::runtime_error("cannot build " + a.name);
  return read_file(dir + "/" + a.name);
}

BagContents read_bag(const std::string& host_path, const std::string& scratch) {
  BagContents contents;
  collect(host_path, "", 0, scratch, &contents);
  return contents;
}

// Each round extracts one member and makes it the archive for the next, so only the last name may
// be a non-archive. With no names the host file itself is returned.
std::string read_member(const std::string& host_path, const std::vector<std::string>& names,
                        const std::string& scratch) {
  std::string archive = host_path;
  for (const std::string& name : names) {
    const Kind kind = kind_of(read_file(archive));
    if (kind == Kind::kOther) return "<missing>";
    // The output has a fixed name, so a member name with folders in it cannot steer where the file
    // is written.
    const std::string out = fresh_folder(scratch) + "/member";
    const std::string tool = kind == Kind::kZip ? "unzip -p " : "nomarch -pU ";
    if (sh(tool + sh_quoted(archive) + " " + sh_quoted(name) + " > " + sh_quoted(out)) != 0)
      return "<missing>";
    archive = out;
  }
  return read_file(archive);
}

void set_up_node(testing_support::TestMachine& m) {
  m.write("C/GT/SCHEDULE.BBS", kSchedule);
  m.mkdir("C/MAILOUT");
  m.mkdir("scratch");
  m.env["GTPATH"] = "C:\\GT";
  m.env["COMSPEC"] = testing_support::programs::kCommand;
  m.env["DOSCLOCK"] = kClock;
}

RunResult run_router(const testing_support::TestMachine& machine,
                     const std::map<std::string, std::string>& extra_env,
                     const std::vector<std::string>& args) {
  testing_support::RunOptions options;
  options.env = extra_env;
  options.own_group = true;
  options.merge_err = true;
  // A run over hundreds of bags under the sanitizers, on a busy machine, can
  // take minutes; a hung one is still killed before the test's own limit.
  options.deadline_ms = 540000;
  return machine.run(testing_support::programs::kBaghaul, args, options);
}

std::map<std::string, std::string> snapshot(const std::string& host_dir) {
  std::map<std::string, std::string> entries;
  // The walk starts from an empty relative path, so every key begins with a slash, as in "/C/GT".
  std::vector<std::string> todo{""};
  while (!todo.empty()) {
    const std::string rel = todo.back();
    todo.pop_back();
    for (const std::string& name : names_in(host_dir + rel)) {
      const std::string child = rel + "/" + name;
      const std::string path = host_dir + child;
      struct stat st;
      // lstat keeps a link from being followed, so it is recorded as a link and the walk cannot
      // leave the tree or loop.
      if (::lstat(path.c_str(), &st) != 0) continue;
      // The mode is written in decimal: 0644 appears as 420.
      const std::string mode = std::to_string(st.st_mode & 07777);
      if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink adds no terminating NUL, so its count sets the length; a failure gives an empty
        // target.
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        entries[child] = "l " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
      } else if (S_ISDIR(st.st_mode)) {
        entries[child] = "d " + mode;
        todo.push_back(child);
      } else {
        entries[child] = "f " + mode + " " + read_file(path);
      }
    }
  }
  return entries;
}

// A record counts only once its NUL is there: "a\0b\0c" gives "a" and "b", and the unfinished "c"
// is dropped. Empty records are kept.
std::vector<std::string> recorded_lines(const std::string& log_path) {
  std::vector<std::string> lines;
  const std::string log = read_file(log_path);
  size_t start = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] != '\0') continue;
    lines.push_back(log.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

}  // namespace reliability
