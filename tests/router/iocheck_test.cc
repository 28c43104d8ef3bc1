// The router's automatic I/O check: one console line and the error number
// as exit status.
#include "router/iocheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dos/errors.h"

namespace {

TEST(IoCheck, FailureEndsTheRunWithOneLineAndTheErrorAsStatus) {
  // Each code is below 256, so the exit status can carry it whole. An empty and a null path must
  // give the same form: the period follows the place directly, with no blank between.
  const struct {
    int code;
    const char* place;
    const char* path;
    const char* line;
  } cases[] = {
      {2, "read_schedule", "C:\\GT\\SCHEDULE.BBS",
       "Runtime error 002 at read_schedule C:\\GT\\SCHEDULE.BBS.\r\n"},
      {152, "open_bag", "A:\\G0001003.200", "Runtime error 152 at open_bag A:\\G0001003.200.\r\n"},
      {29, "console", "", "Runtime error 029 at console.\r\n"},
      {5, "close", nullptr, "Runtime error 005 at close.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    char path[] = "/tmp/dostest-out.XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // The failing io_check ends its process, so it runs in a child whose standard output goes to
    // the temporary file. The "^$" pattern demands an empty standard error.
    EXPECT_EXIT(
        {
          ::dup2(fd, 1);
          io_check(dos::kOk, "never", "C:\\X");  // success goes on
          io_check(c.code, c.place, c.path);
        },
        ::testing::ExitedWithCode(c.code), "^$");
    std::string out;
    char buf[512];
    ::lseek(fd, 0, SEEK_SET);  // the child moved the shared offset
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    ::unlink(path);
    // Comparing the whole file also proves that the kOk call printed nothing.
    EXPECT_EQ(out, c.line);
  }
}

}  // namespace
