// Entries in the outbound folder that are named like bags but are no files:
// a named pipe (which nobody writes), a link to one, a socket. The run passes
// them over as it passes over folders, routes the bags beside them and ends;
// the entries are left as they were. A run still going after 60 seconds is
// taken for blocked: the test fails and lets the run go on by opening the
// pipes for writing (a reader waiting on one then sees its end).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "bag_world.h"

namespace reliability {
namespace {

using testing_support::TestMachine;

TEST(SpecialEntries, PipesAndSocketsNamedLikeBagsArePassedOver) {
  TestMachine m;
  m.write("C/GT/SCHEDULE.BBS", kSchedule);
  m.mkdir("C/MAILOUT");
  m.env["GTPATH"] = "C:\\GT";
  m.env["COMSPEC"] = testing_support::programs::kCommand;
  m.env["DOSCLOCK"] = kClock;
  const std::string scratch = m.root() + "/scratch";
  Archive bag{
      "G0000003.200",
      false,
      {},
      {Archive{
          "B0000001.ZIP", false, {{"M0000001.MSG", message("Ann", "", "300/007 Porch")}}, {}}}};
  m.write("C/MAILOUT/G0000003.200", build_archive(bag, scratch));
  ASSERT_EQ(::mkfifo(m.host("C/MAILOUT/G0000001.200").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(m.host("C/MAILOUT/b0000002.zip").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("G0000001.200", m.host("C/MAILOUT/G0000004.300").c_str()), 0);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = m.host("C/MAILOUT/G0000005.200");
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  std::atomic<bool> done{false}, blocked{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (!done) {
      blocked = true;
      for (const char* name : {"C/MAILOUT/G0000001.200", "C/MAILOUT/b0000002.zip"}) {
        int w = ::open(m.host(name).c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  testing_support::RunResult run = run_router(m, {}, {});
  done = true;
  watchdog.join();
  EXPECT_FALSE(blocked) << "the run waited on a pipe";
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Route: 300/7 */* 100/5th14 200"), std::string::npos) << run.out;
  for (const char* name : {"G0000001", "B0000002", "G0000004", "G0000005"})
    EXPECT_EQ(run.out.find(name), std::string::npos) << run.out;
  BagContents after = read_bag(m.host("C/MAILOUT/G0000003.200"), scratch);
  EXPECT_TRUE(after.valid) << after.problem;
  EXPECT_NE(after.entries["B0000001.ZIP/M0000001.MSG"].find("100/5th14"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::lstat(m.host("C/MAILOUT/G0000001.200").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(m.host("C/MAILOUT/G0000005.200").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

}  // namespace
}  // namespace reliability
