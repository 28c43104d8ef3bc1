/*
 * Starts a program with posix_spawn, feeds its input and collects its output in one poll loop, and
 * records how it ended. run_program makes a Child, which fills the caller's RunResult as it goes:
 * start sets up handles and program, pump moves data until the outputs and the program have ended,
 * and reap_group waits for what is left of an own group. Poll picks between feeding, draining and
 * reaping, so a full pipe on one side does not stall the other. When the deadline passes the
 * program is killed; 2 seconds later the waiting for stragglers stops.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "built_programs.h"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int ms_until(Clock::time_point when) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Leaves -1 behind, the mark of a closed handle in Child, so closing twice cannot hit a number
// that has been reused.
void close_fd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// Programs orphaned inside a group (the interpreter, an archiver, after a
// kill) become this process's children, so a run can wait for its last one.
void become_subreaper() {
  static std::once_flag once;
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

// A file holding `bytes`, open for reading at its start, already unlinked.
int input_file(const std::string& bytes) {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/inXXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(name.c_str());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  // The rewind matters to the program too: it inherits this same file offset, and where it leaves
  // the offset tells run how much was read.
  return fd;
}

// Later layers win: inherited names, then `env`, then `unset`, so a name in both `env` and `unset`
// ends up absent.
std::vector<std::string> environment_of(const RunOptions& o) {
  std::map<std::string, std::string> merged;
  if (o.inherit_env) {
    for (char** e = environ; *e != nullptr; ++e) {
      // Splits at the first "=": "A=b=c" gives the name "A" and the value "b=c".
      const char* eq = std::strchr(*e, '=');
      if (eq != nullptr) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
  }
  for (const auto& [name, value] : o.env) merged[name] = value;
  for (const auto& name : o.unset) merged.erase(name);
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

// The I/O counts of a process that has ended but is not reaped yet.
IoCounts io_of(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  IoCounts counts;
  std::string name;
  unsigned long long value = 0;
  // Reads pairs such as "wchar: 123"; the colon stays in the name. If the file cannot be opened
  // the loop does not run and the counts stay 0.
  while (io >> name >> value) {
    if (name == "wchar:") counts.wchar = value;
    if (name == "write_bytes:") counts.write_bytes = value;
    if (name == "cancelled_write_bytes:") counts.cancelled_write_bytes = value;
  }
  return counts;
}

// One started program and the test's ends of its handles.
class Child {
 public:
  Child(const RunOptions& o, RunResult* r)
      : o_(o), r_(r), deadline_(Clock::now() + std::chrono::milliseconds(o.deadline_ms)) {}

  void run(const std::vector<std::string>& argv) {
    if (!start(argv)) return;
    pump();
    // The pump can also leave on a poll error or after the second deadline; the exit status is
    // still collected here, blocking.
    if (!reaped_) reap(true);
    if (o_.own_group) reap_group();
    if (file_in_ >= 0) r_->keys_read = static_cast<size_t>(::lseek(file_in_, 0, SEEK_CUR));
    close_fd(&file_in_);
  }

 private:
  bool start(const std::vector<std::string>& argv) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Exchanges take precedence over input_from_file, since keys must be held back until their
    // prompts show.
    const bool typed = !o_.exchanges.empty();
    if (o_.input_from_file && !typed) {
      file_in_ = input_file(o_.input);
      if (file_in_ < 0) return fail("cannot make the input file");
    } else if (::pipe2(in, O_CLOEXEC) != 0) {
      return fail("pipe");
    }
    if (o_.out_path.empty() && ::pipe2(out, O_CLOEXEC) != 0) return fail("pipe");
    if (o_.err_path.empty() && !o_.merge_err && ::pipe2(err, O_CLOEXEC) != 0) return fail("pipe");

    // The child carries out these actions in the order they are added, so their sequence matters.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, file_in_ >= 0 ? file_in_ : in[0], 0);
    if (out[1] >= 0)
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    else
      posix_spawn_file_actions_addopen(&fa, 1, o_.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    // Comes after handle 1 is in place, so that 2 becomes a copy of its final target, pipe or
    // file.
    if (o_.merge_err)
      posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else if (err[1] >= 0)
      posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    else
      posix_spawn_file_actions_addopen(&fa, 2, o_.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    // Must follow the dup2 actions, whose source handles it closes.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    // Comes after the opens, so a relative out_path or err_path is taken from this process's
    // folder, not from `dir`.
    if (!o_.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, o_.dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (o_.own_group) {
      become_subreaper();
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
      // Group 0 means a new group numbered like the program's own pid, which is why -pid_ names
      // the group in kill and waitpid.
      posix_spawnattr_setpgroup(&attr, 0);
    }
    const std::vector<std::string> env_s = environment_of(o_);
    std::vector<std::string> argv_s = argv;
    if (o_.max_open_files > 0) {
      // The program becomes $0 and its arguments "$@", so they need no quoting. exec keeps the
      // pid, so pid_ and the exit status are the program's own.
      argv_s = {"/bin/sh", "-c",
                "ulimit -n " + std::to_string(o_.max_open_files) + " && exec \"$0\" \"$@\""};
      argv_s.insert(argv_s.end(), argv.begin(), argv.end());
    }
    // These point into argv_s and env_s, which must stay unchanged until the spawn has returned.
    std::vector<char*> args, envp;
    for (const auto& a : argv_s) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env_s) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Writing to a program that has stopped reading must give an error here,
    // not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    const bool lookup = o_.search_path && argv_s[0].find('/') == std::string::npos;
    const int rc = lookup ? posix_spawnp(&pid_, args[0], &fa, &attr, args.data(), envp.data())
                          : posix_spawn(&pid_, args[0], &fa, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The program's ends must be closed here: while this process held a write end of an output
    // pipe, reading it would not come to an end.
    close_fd(&in[0]);
    close_fd(&out[1]);
    close_fd(&err[1]);
    in_ = in[1];
    // The input is fed only as far as the pipe takes it, so that the
    // outputs are drained meanwhile.
    if (in_ >= 0) ::fcntl(in_, F_SETFL, O_NONBLOCK);
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
      close_fd(&in_);
      close_fd(&out_);
      close_fd(&err_);
      r_->err = "cannot start " + argv[0];
      return fail("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    // A pidfd turns readable when the program ends, so poll can wait for that along with the
    // pipes. On failure it is -1 and pump looks every 10 ms instead.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (typed) {
      // Called before any output because an empty prompt matches at once.
      next_exchange();
    } else {
      // With input from a file in_ is -1, so this copy is not sent.
      pending_ = o_.input;
      if (pending_.empty()) close_fd(&in_);
    }
    return true;
  }

  bool fail(const std::string& why) {
    r_->problem += (r_->problem.empty() ? "" : "; ") + why;
    return false;
  }

  // Hands the key of every exchange whose prompt has shown to the input;
  // after the last one the input ends.
  void next_exchange() {
    while (exchange_ < o_.exchanges.size()) {
      const Exchange& e = o_.exchanges[exchange_];
      // Searching from seen_ makes a repeated prompt count once per showing: for "Go? Go? " and
      // two prompts "Go? ", the matches are at 0 and 4, and both keys are queued in one call.
      const size_t at = r_->out.find(e.prompt, seen_);
      if (at == std::string::npos) return;
      seen_ = at + e.prompt.size();
      // Done before the key is queued, so its effect is in place when the program reads the key.
      if (e.act) e.act();
      pending_ += e.key;
      typed_pending_ += e.key.size();
      ++exchange_;
    }
    if (pending_.empty()) close_fd(&in_);
  }

  bool waiting_for_prompt() const {
    return !o_.exchanges.empty() && exchange_ < o_.exchanges.size();
  }

  // Feeds the input and drains the outputs until the outputs end and the
  // program has ended, or the deadline passes.
  void pump() {
    for (;;) {
      // Once the output has ended no prompt can come. Clearing the exchanges keeps this from being
      // reported again on the next round.
      if (out_ < 0 && waiting_for_prompt()) {
        fail("the prompt never came: " + o_.exchanges[exchange_].prompt);
        o_.exchanges.clear();
        close_fd(&in_);
      }
      // A descendant that still holds an output pipe keeps the loop going after the program itself
      // has ended.
      if (out_ < 0 && err_ < 0 && reaped_) break;
      std::vector<pollfd> fds;
      if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
      if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
      // Polled for only with something to send; an idle pipe is writable nearly all the time and
      // would make the loop spin.
      if (in_ >= 0 && !pending_.empty()) fds.push_back({in_, POLLOUT, 0});
      if (!reaped_ && pidfd_ >= 0) fds.push_back({pidfd_, POLLIN, 0});
      int wait = o_.deadline_ms > 0 && !killed_ ? ms_until(deadline_) : 1000;
      if (!reaped_ && pidfd_ < 0 && wait > 10) wait = 10;  // no pidfd: look now and then
      const int n = ::poll(fds.data(), fds.size(), wait);
      if (n < 0 && errno != EINTR) break;
      for (const pollfd& p : fds) {
        // Hang-ups and errors count as events too; the read or write that follows then meets the
        // end or the error.
        if (p.revents == 0) continue;
        if (p.fd == in_) {
          feed();
        } else if (p.fd == pidfd_) {
          reap(false);
        } else {
          drain(p.fd == out_ ? &out_ : &err_, p.fd == out_ ? &r_->out : &r_->err);
        }
      }
      if (pidfd_ < 0 && !reaped_) reap(false);
      if (waiting_for_prompt()) next_exchange();
      if (o_.deadline_ms > 0 && Clock::now() >= deadline_) {
        if (!killed_) {
          kill_all();
          // Whatever else holds the outputs gets a moment to let go.
          deadline_ = Clock::now() + std::chrono::seconds(2);
        } else {
          break;
        }
      }
    }
    close_fd(&in_);
    close_fd(&out_);
    close_fd(&err_);
  }

  void feed() {
    const ssize_t n = ::write(in_, pending_.data(), pending_.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // With SIGPIPE ignored, a program that has stopped reading shows up as a failed write. The
    // rest of the input is dropped without a problem being noted.
    if (n <= 0) {
      close_fd(&in_);
      pending_.clear();
      return;
    }
    const size_t sent = static_cast<size_t>(n);
    // Keys count as typed once the program's input holds them.
    const size_t keys = sent < typed_pending_ ? sent : typed_pending_;
    r_->keys_typed += keys;
    typed_pending_ -= keys;
    pending_.erase(0, sent);
    if (pending_.empty() && !waiting_for_prompt()) close_fd(&in_);
  }

  // Reads once per poll event, because the handle blocks and a second read might hang.
  void drain(int* fd, std::string* sink) {
    char buf[65536];
    const ssize_t n = ::read(*fd, buf, sizeof buf);
    if (n > 0)
      sink->append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
      close_fd(fd);
  }

  void kill_all() {
    killed_ = true;
    r_->timed_out = true;
    fail(deadline_problem(o_.deadline_ms));
    ::kill(o_.own_group ? -pid_ : pid_, SIGKILL);
    if (o_.own_group) ::kill(pid_, SIGKILL);  // when it left its group
  }

  // Reaps the program once it has ended; `block` waits for it.
  void reap(bool block) {
    if (reaped_) return;
    siginfo_t info{};
    // WNOWAIT leaves the ended program unreaped, so its /proc entry can still be read; wait4 below
    // then reaps it and gives its usage.
    const int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    for (;;) {
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, flags) == 0) break;
      if (errno != EINTR) return;
    }
    if (info.si_pid != pid_) return;  // still running
    if (o_.read_io) r_->io = io_of(pid_);
    int ws = 0;
    rusage usage{};
    while (::wait4(pid_, &ws, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    close_fd(&pidfd_);
    // Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
    r_->status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r_->peak_rss_kib = usage.ru_maxrss;
    r_->cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }

  // Waits for every process left in the program's group.
  void reap_group() {
    for (;;) {
      int ws;
      // Covers only children of this process; group members further down arrive here as orphans
      // once their parents have ended. A result of 0 means some are still running.
      const pid_t got = ::waitpid(-pid_, &ws, WNOHANG);
      if (got > 0) continue;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return;  // none left
      if (o_.deadline_ms > 0 && Clock::now() >= deadline_) {
        if (killed_) return;
        kill_all();
        deadline_ = Clock::now() + std::chrono::seconds(2);
      }
      ::usleep(2000);
    }
  }

  // A copy, because pump clears the exchanges when a prompt fails to come.
  RunOptions o_;
  RunResult* r_;
  // Moved 2 seconds ahead at the kill, and from then on the limit for stragglers.
  Clock::time_point deadline_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1, out_ = -1, err_ = -1, file_in_ = -1;
  std::string pending_;       // input not yet written
  size_t typed_pending_ = 0;  // of which keys typed at prompts
  size_t exchange_ = 0;       // the next exchange
  size_t seen_ = 0;           // output up to here has been matched
  bool reaped_ = false;
  bool killed_ = false;
};

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  if (argv.empty()) {
    result.problem = "nothing to run";
    return result;
  }
  Child child(options, &result);
  child.run(argv);
  return result;
}

// to_string gives six decimals, of which six characters in all are kept: 120000 becomes "120.00"
// and 1500 becomes "1.5000".
std::string deadline_problem(int deadline_ms) {
  return "killed: no end within " + std::to_string(deadline_ms / 1000.0).substr(0, 6) +
         " s of the start";
}

std::string bin_dir() {
  return programs::kBinDir;
}

// A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. Empty text gives ''.
std::string sh_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace testing_support
