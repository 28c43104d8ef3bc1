// Copying a stretch of one file into another: the bytes come out as they
// were, at the target's position, and a hole in the source (a sparse file's
// unwritten stretch) stays a hole in the target instead of taking room.
#include "dos/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/files.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

constexpr uint64_t kHole = 16u << 20;

// Writes `pieces` (offset, bytes) into a new host file of `length` bytes;
// what no piece covers is left unwritten, a hole.
void write_sparse(const std::string& path, uint64_t length,
                  const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (const auto& [offset, bytes] : pieces) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
  ::close(fd);
}

// The bytes a sparse file of `length` bytes holds.
std::string expanded(uint64_t length, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  std::string out(length, '\0');
  for (const auto& [offset, bytes] : pieces) out.replace(offset, bytes.size(), bytes);
  return out;
}

uint64_t room_taken(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

class FileCopyTest : public TempMachine {};

TEST_F(FileCopyTest, StretchesComeOutWholeAndHolesStayHoles) {
  const std::string head(5000, 'h');
  const std::string tail(7000, 't');
  // A header, a long hole, an archive: a stub before a group bag.
  const std::vector<std::pair<uint64_t, std::string>> pieces = {{0, head},
                                                                {head.size() + kHole, tail}};
  const uint64_t length = head.size() + kHole + tail.size() + kHole;  // ends in a hole too
  const std::string whole = expanded(length, pieces);
  struct Case {
    const char* what;
    uint64_t offset;
    uint64_t size;
  };
  const Case cases[] = {
      {"the whole file", 0, length},
      {"from inside the header into the hole", 100, head.size() + 4096},
      {"from inside the hole through the data", head.size() + 12345, kHole},
      {"ending inside the trailing hole", head.size() + kHole, tail.size() + 99999},
      {"inside the hole alone", head.size() + 1, 70000},
      {"one byte of data", head.size() + kHole + 3, 1},
  };
  write_sparse(machine.host("C/SPARSE.BIN"), length, pieces);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos::File from;
    dos::File to;
    ASSERT_EQ(dos::open_read("C:\\SPARSE.BIN", &from), dos::kOk);
    ASSERT_EQ(dos::create_file("C:\\COPY.BIN", &to), dos::kOk);
    // The copy goes after what the target holds already.
    ASSERT_EQ(dos::file_write(&to, "front", 5), dos::kOk);
    ASSERT_EQ(dos::copy_range(&from, c.offset, c.size, &to), dos::kOk);
    ASSERT_EQ(dos::file_write(&to, "back", 4), dos::kOk);
    ASSERT_EQ(dos::close_file(&to), dos::kOk);
    ASSERT_EQ(dos::close_file(&from), dos::kOk);
    const std::string copy = machine.read("C/COPY.BIN");
    EXPECT_TRUE(copy == "front" + whole.substr(c.offset, c.size) + "back")
        << copy.size() << " bytes";
    EXPECT_LT(room_taken(machine.host("C/COPY.BIN")), 1u << 20) << "a hole was written out";
  }
}

TEST_F(FileCopyTest, AStretchPastTheEndIsAReadFault) {
  machine.write("C/SHORT.BIN", std::string(100, 'x'));
  dos::File from;
  dos::File to;
  ASSERT_EQ(dos::open_read("C:\\SHORT.BIN", &from), dos::kOk);
  ASSERT_EQ(dos::create_file("C:\\COPY.BIN", &to), dos::kOk);
  EXPECT_EQ(dos::copy_range(&from, 50, 51, &to), dos::kReadFault);
  EXPECT_EQ(dos::close_file(&to), dos::kOk);
  EXPECT_EQ(dos::close_file(&from), dos::kOk);
}

}  // namespace
}  // namespace dos_test
