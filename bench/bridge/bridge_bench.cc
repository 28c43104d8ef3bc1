// bridge_bench: what the bridge into a DOS emulator costs.
//
//   bridge_bench [CALLS]      (CALLS calls of each kind, 20 by default)
//
//  - BAGHAUL.COM's size, and the conventional memory it keeps while it
//    waits: the paragraphs it shrinks its block to, read from its first
//    instructions (mov sp, TOP; mov bx, PARAGRAPHS), plus the environment
//    copy and the block headers DOS gives every program;
//  - the host side's round trip: the time from a request left in C:\BAGHAUL
//    as BAGHAUL.COM leaves it to its whole reply, against a native run of
//    the router on the same machine (nothing to route, so the router's own
//    work is small and the difference shows);
//  - the whole call from DOSBox: a session of CALLS calls against one of
//    none, per call, less a native run. BAGHAUL.COM looks for the reply at
//    every tick of the BIOS clock (55 ms), so this is the figure a host
//    inside DOSBox sees.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"

namespace {

using bench::RunOptions;

std::string bin(const std::string& name) {
  return std::string(bench::programs::kBinDir) + "/" + name;
}

// The machine: the schedule file, an empty outbound folder, C:\BAGHAUL.
std::string make_machine() {
  const std::string root = bench::make_temp_dir("bridge_bench");
  bench::make_dirs(root + "/C/GT");
  bench::make_dirs(root + "/C/MAILOUT");
  bench::make_dirs(root + "/C/BAGHAUL");
  bench::copy_file(bin("BAGHAUL.COM"), root + "/C/GT/BAGHAUL.COM");
  bench::write_file(root + "/C/GT/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
  return root;
}

void report_size_and_memory() {
  const std::string com = bench::read_file(bin("BAGHAUL.COM"));
  if (com.size() < 6 || static_cast<unsigned char>(com[0]) != 0xBC ||
      static_cast<unsigned char>(com[3]) != 0xBB)
    bench::die("BAGHAUL.COM does not begin with mov sp, TOP; mov bx, PARAGRAPHS");
  const unsigned paragraphs = static_cast<unsigned char>(com[4]) |
                              static_cast<unsigned>(static_cast<unsigned char>(com[5])) << 8;
  std::printf("BAGHAUL.COM: %zu bytes on disk\n", com.size());
  std::printf(
      "  memory kept while it waits: %u paragraphs = %u bytes (program, its PSP,\n"
      "  buffers and stack), plus its environment copy and 16 bytes of block header\n",
      paragraphs, paragraphs * 16);
}

pid_t start_bridge(const std::string& root, const std::map<std::string, std::string>& env) {
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = bin("baghaul-bridge");
  std::string machine = root;
  char* argv[] = {program.data(), machine.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) bench::die("fork");
  return pid;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
}

off_t size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// One call as BAGHAUL.COM makes it, from the host: the seconds to its reply.
double host_call(const std::string& root, int n) {
  const std::string base = root + "/C/BAGHAUL/B" + std::to_string(1000000 + n);
  const double start = bench::now();
  bench::write_file(base + ".RPY", "");
  bench::write_file(base,
                    "BAGHAUL REQUEST 1\r\nDRIVE C\r\nGTPATH C:\\GT\r\nCOMSPEC Z:\\COMMAND.COM\r\n"
                    "TAIL \r\n");
  if (::rename(base.c_str(), (base + ".REQ").c_str()) != 0) bench::die("rename " + base);
  while (size_of(base + ".RPY") <= 0) {
    if (bench::now() - start > 60) bench::die("no reply from the bridge in a minute");
    ::usleep(200);
  }
  const double seconds = bench::now() - start;
  ::unlink((base + ".RPY").c_str());
  return seconds;
}

// Seconds of one DOSBox session on the machine making `calls` calls.
double dosbox_session(const std::string& root, int calls) {
  std::string bat = "@ECHO OFF\r\n";
  for (int i = 0; i < calls; ++i) bat += "BAGHAUL > C:\\LAST.TXT\r\n";
  bench::write_file(root + "/C/EVENT.BAT", bat);
  bench::make_dirs(root + "/H");
  bench::write_file(root + "/dosbox.conf",
                    "[sdl]\nfullscreen=false\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n"
                    "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\nmount c \"" +
                        root + "/C\"\nc:\nset GTPATH=C:\\GT\ncd \\GT\ncall C:\\EVENT.BAT\nexit\n");
  RunOptions options;
  options.inherit_env = true;
  options.env = {{"HOME", root + "/H"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  options.out_path = "/dev/null";
  options.err_path = "/dev/null";
  ::unlink((root + "/C/LAST.TXT").c_str());
  const double seconds = bench::timed_run(
      {"timeout", "300", "dosbox", "-conf", root + "/dosbox.conf", "-noconsole", "-exit"}, options);
  // The calls were made and answered: the last one's console shows the router's banner.
  if (calls > 0 &&
      bench::read_file(root + "/C/LAST.TXT").find("BAGHAUL version") == std::string::npos)
    bench::die("the calls from DOSBox got no answer from the router");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 20;
  if (calls < 1) bench::die("CALLS must be a number above 0");
  report_size_and_memory();

  const std::string root = make_machine();
  const auto env = bench::machine_env(root, bench::programs::kBinDir, bench::programs::kCommand);
  RunOptions native_options;
  native_options.env = env;
  native_options.out_path = "/dev/null";
  std::vector<double> native;
  for (int i = 0; i < calls; ++i)
    native.push_back(bench::timed_run({bench::programs::kBaghaul}, native_options));
  const double native_s = bench::median(native);

  const pid_t bridge = start_bridge(root, env);
  ::usleep(200000);
  std::vector<double> round_trips;
  for (int i = 0; i < calls; ++i) round_trips.push_back(host_call(root, i));
  const double trip_s = bench::median(round_trips);
  std::printf("\nnative run, nothing to route: median %.1f ms of %d\n", native_s * 1e3, calls);
  std::printf("the same through the bridge's files: median %.1f ms, %.1f ms more\n", trip_s * 1e3,
              (trip_s - native_s) * 1e3);

  if (bench::on_path("dosbox")) {
    const double none = dosbox_session(root, 0);
    const double some = dosbox_session(root, calls);
    const double per_call = (some - none) / calls;
    std::printf(
        "from DOSBox: %.1f ms per call (sessions of %d calls and of none), %.1f ms more\n"
        "  than a native run\n",
        per_call * 1e3, calls, (per_call - native_s) * 1e3);
  } else {
    std::printf("dosbox is not installed: the calls from DOSBox are not timed\n");
  }
  stop(bridge);
  bench::remove_tree(root);
  return 0;
}
