// Host entries DOS has no notion of: named pipes, sockets, devices and links
// to them. A directory search passes them over, and opening one as a file is
// refused at once: a pipe without a writer must never hold a program up.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/textfile.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

// An operation that blocks ends the test program with SIGALRM, which fails
// the test instead of hanging the suite.
class SpecialFilesTest : public TempMachine {
 protected:
  void SetUp() override {
    TempMachine::SetUp();
    ::alarm(20);
    machine.mkdir("C/MAILOUT");
    machine.write("C/MAILOUT/B0000001.ZIP", "PK");
    ASSERT_EQ(::mkfifo(machine.host("C/MAILOUT/G0000002.ZIP").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(machine.host("C/MAILOUT/b0000003.arc").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("G0000002.ZIP", machine.host("C/MAILOUT/G0000004.ZIP").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", machine.host("C/MAILOUT/B0000005.ZIP").c_str()), 0);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = machine.host("C/MAILOUT/G0000006.ZIP");
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  void TearDown() override {
    ::alarm(0);
    TempMachine::TearDown();
  }
};

const char* const kSpecial[] = {
    "C:\\MAILOUT\\G0000002.ZIP",  // a named pipe
    "C:\\MAILOUT\\B0000003.ARC",  // a named pipe with a lower-case host name
    "C:\\MAILOUT\\G0000004.ZIP",  // a link to a named pipe
    "C:\\MAILOUT\\B0000005.ZIP",  // a link to a character device
    "C:\\MAILOUT\\G0000006.ZIP",  // a socket
};

std::vector<std::string> search(const char* pattern, uint8_t mask) {
  std::vector<std::string> out;
  dos::Search s;
  dos::DirEntry e;
  for (int rc = dos::find_first(pattern, mask, &s, &e); rc == dos::kOk; rc = dos::find_next(&s, &e))
    out.push_back(e.name);
  return out;
}

TEST_F(SpecialFilesTest, DirectorySearchPassesThemOver) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(search("C:\\MAILOUT\\?0*.*", 63), (Names{"B0000001.ZIP"}));
  EXPECT_EQ(search("C:\\MAILOUT\\*.*", 0), (Names{"B0000001.ZIP"}));
  for (const char* path : kSpecial) {
    SCOPED_TRACE(path);
    EXPECT_EQ(search(path, 63), Names{});
  }
}

TEST_F(SpecialFilesTest, OpeningOneAsAFileIsRefusedWithoutWaiting) {
  for (const char* path : kSpecial) {
    SCOPED_TRACE(path);
    dos::File f;
    EXPECT_EQ(dos::open_read(path, &f), dos::kAccessDenied);
    EXPECT_EQ(f.fd, -1);
    EXPECT_EQ(dos::open_update(path, &f), dos::kAccessDenied);
    EXPECT_EQ(dos::create_file(path, &f), dos::kAccessDenied);
    EXPECT_EQ(dos::create_new_file(path, &f), dos::kFileExists);
    dos::TextFile t;
    EXPECT_EQ(dos::text_open_read(path, &t), dos::kAccessDenied);
    EXPECT_EQ(dos::text_create(path, &t), dos::kAccessDenied);
  }
  // The pipe is still a pipe, the device still the device.
  struct stat st;
  ASSERT_EQ(::lstat(machine.host("C/MAILOUT/G0000002.ZIP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // An ordinary file beside them still opens.
  dos::File f;
  EXPECT_EQ(dos::open_read("C:\\MAILOUT\\B0000001.ZIP", &f), dos::kOk);
  EXPECT_EQ(dos::close_file(&f), dos::kOk);
}

}  // namespace
}  // namespace dos_test
