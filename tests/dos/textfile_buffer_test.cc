// Text files written and read through a buffer: what is written reaches the
// file whole and in order whatever the buffer's size, is held until the
// buffer is full or the text closed, and a held write that fails is told.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/textfile.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

class TextBufferTest : public TempMachine {};

// Pieces written in order: a line's text (written with text_write) and
// whether a line end follows it.
struct Piece {
  std::string text;
  bool line_end;
};

TEST_F(TextBufferTest, WritesComeOutWholeForEveryBufferSize) {
  const std::vector<Piece> pieces = {
      {"", true},
      {"A", true},
      {std::string(15, 'b'), false},
      {std::string(16, 'c'), true},
      {std::string(17, 'd'), true},
      {std::string(300, 'e'), false},
      {std::string(300, 'f'), true},
      {"  Route: 1/2 */* 3/4", true},
      {"tail", false},
  };
  std::string expected;
  for (const Piece& p : pieces) expected += p.text + (p.line_end ? "\r\n" : "");
  // 0: the text's own buffer.
  for (size_t cap : {size_t{0}, size_t{1}, size_t{7}, size_t{16}, size_t{17}, size_t{4096}}) {
    SCOPED_TRACE(cap);
    static char buffer[4096];
    dos::TextFile t;
    ASSERT_EQ(dos::text_create("C:\\OUT.TXT", &t), dos::kOk);
    if (cap > 0) dos::text_use_buffer(&t, buffer, cap);
    for (const Piece& p : pieces) {
      if (p.line_end) {
        ASSERT_EQ(dos::text_write_line(&t, p.text.data(), p.text.size()), dos::kOk);
      } else {
        ASSERT_EQ(dos::text_write(&t, p.text.data(), p.text.size()), dos::kOk);
      }
    }
    ASSERT_EQ(dos::text_close(&t), dos::kOk);
    EXPECT_EQ(machine.read("C/OUT.TXT"), expected);

    // Read back through a buffer of the same size, in pieces.
    ASSERT_EQ(dos::text_open_read("C:\\OUT.TXT", &t), dos::kOk);
    if (cap > 0) dos::text_use_buffer(&t, buffer, cap);
    std::string back;
    char piece[64];
    int error = dos::kOk;
    while (!dos::text_eof(&t, &error)) {
      size_t len = 0;
      bool line_ends = false;
      ASSERT_EQ(dos::text_read_piece(&t, piece, sizeof piece - 1, &len, &line_ends), dos::kOk);
      back.append(piece, len);
      if (line_ends) back += "\r\n";
    }
    EXPECT_EQ(error, dos::kOk);
    ASSERT_EQ(dos::text_close(&t), dos::kOk);
    EXPECT_EQ(back, expected + "\r\n");  // the last piece, "tail", ends the text
  }
}

long long length_on_disk(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST_F(TextBufferTest, WritesAreHeldUntilTheBufferIsFullOrTheTextClosed) {
  static char buffer[16];
  dos::TextFile t;
  ASSERT_EQ(dos::text_create("C:\\OUT.TXT", &t), dos::kOk);
  dos::text_use_buffer(&t, buffer, sizeof buffer);
  const std::string host = machine.host("C/OUT.TXT");
  ASSERT_EQ(dos::text_write_line(&t, "12345678", 8), dos::kOk);
  EXPECT_EQ(length_on_disk(host), 0);
  ASSERT_EQ(dos::text_write_line(&t, "12345678", 8), dos::kOk);  // 20 bytes: one full buffer
  EXPECT_EQ(length_on_disk(host), 16);
  const std::string big(40, 'z');  // more than a buffer: sent as it comes
  ASSERT_EQ(dos::text_write(&t, big.data(), big.size()), dos::kOk);
  EXPECT_EQ(length_on_disk(host), 60);  // 12 to fill the buffer, then 28 at once
  ASSERT_EQ(dos::text_close(&t), dos::kOk);
  EXPECT_EQ(machine.read("C/OUT.TXT"), "12345678\r\n12345678\r\n" + big);
}

// The write held in the buffer fails when it is sent, at close, and the
// failure is told there (the file's second operation is made to fail with a
// full disk: the first is the open, the writes before close only fill the
// buffer).
TEST_F(TextBufferTest, AHeldWriteThatFailsIsToldAtClose) {
#ifdef DOS_FAULT_INJECTION
  ScopedEnv fault("DOSFAULT", "heldwrite:2:39");
  dos::begin_program_scope("/held/heldwrite");
  dos::TextFile t;
  const int opened = dos::text_create("C:\\FULL.TXT", &t);
  const int written = dos::text_write_line(&t, "LOST", 4);
  const int closed = dos::text_close(&t);
  dos::end_program_scope();
  EXPECT_EQ(opened, dos::kOk);
  EXPECT_EQ(written, dos::kOk);
  EXPECT_EQ(closed, dos::kDiskFull);
#else
  GTEST_SKIP() << "needs the fault seam (DOS_FAULT_INJECTION)";
#endif
}

}  // namespace
}  // namespace dos_test
