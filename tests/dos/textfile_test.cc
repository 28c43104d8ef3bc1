// Text files: line ends, Ctrl-Z, long lines, the end of the text, and writing.
#include "dos/textfile.h"

#include <string>
#include <vector>

#include "dos/errors.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

using Lines = std::vector<std::string>;

class TextFileTest : public TempMachine {
 protected:
  // Every line of a file with the given bytes, read as callers do: while not eof.
  Lines read_lines(const std::string& bytes, size_t max = 255) {
    machine.write("C/TEXT.TXT", bytes);
    dos::TextFile t;
    EXPECT_EQ(dos::text_open_read("C:\\TEXT.TXT", &t), dos::kOk);
    Lines lines;
    int error = dos::kOk;
    // Room for max characters and the closing NUL.
    std::string buf(max + 1, '\0');
    // The limit on lines ends the loop even if the end of the text were never reported. A read
    // error comes back through error, so it is not mistaken for a normal end.
    while (!dos::text_eof(&t, &error) && lines.size() < 10000) {
      size_t len = 0;
      EXPECT_EQ(dos::text_read_line(&t, &buf[0], max, &len), dos::kOk);
      EXPECT_EQ(buf[len], '\0');
      // Taken by length and not up to the first NUL, since a NUL can be part of a line.
      lines.push_back(buf.substr(0, len));
    }
    EXPECT_EQ(error, dos::kOk);
    EXPECT_EQ(dos::text_close(&t), dos::kOk);
    return lines;
  }
};

const std::string k300(300, 'x');
const std::string k255(255, 'x');

TEST_F(TextFileTest, TableOfLineEnds) {
  // Only a CR directly before LF belongs to the line end: "A\r\r\nB" gives "A\r" and "B". Ctrl-Z
  // ends the text without adding an empty line, so "A\r\n\x1A\r\nB" gives just "A". Of a line of
  // 300 characters the last 45 are skipped up to its end, and a lone CR among the skipped ones
  // does not stop that. Literals are split after \x1A where a hex digit such as C or A follows,
  // which would otherwise be read as part of the escape.
  const struct {
    const char* label;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"lone LF", "A\nB\n", {"A", "B"}},
      {"mixed", "A\r\nB\nC", {"A", "B", "C"}},
      {"no end on the last line", "A\r\nB", {"A", "B"}},
      {"empty lines", "\r\n\n\r\nX", {"", "", "", "X"}},
      {"lone CR kept", "A\rB\r\n", {"A\rB"}},
      {"CR before CR LF", "A\r\r\nB", {"A\r", "B"}},
      {"CR at the very end", "A\r", {"A\r"}},
      {"LF CR", "A\n\rB\n", {"A", "\rB"}},
      {"Ctrl-Z ends the text",
       "A\r\nB\x1A"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"Ctrl-Z after a line end", "A\r\n\x1A\r\nB", {"A"}},
      {"Ctrl-Z first",
       "\x1A"
       "A\r\n",
       {}},
      {"CR then Ctrl-Z", "A\r\x1A", {"A\r"}},
      {"empty file", "", {}},
      {"300 characters cut to 255", k300 + "\r\nNEXT\r\n", {k255, "NEXT"}},
      {"300 characters, lone LF", k300 + "\nNEXT", {k255, "NEXT"}},
      {"exactly 255", k255 + "\r\nNEXT", {k255, "NEXT"}},
      {"256 with a CR inside the cut part", k255 + "\rX\r\nNEXT", {k255, "NEXT"}},
      {"300 characters ended by Ctrl-Z",
       k300 + "\x1A"
              "NEXT",
       {k255}},
      {"NUL and high bytes are characters",
       std::string("A\0\xFF", 3) + "\n",
       {std::string("A\0\xFF", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_lines(c.bytes), c.lines);
  }
}

TEST_F(TextFileTest, LineEndsAcrossTheReadBuffer) {
  // Line ends and a Ctrl-Z falling on the edge of the layer's 512-byte buffer
  // and around it.
  for (size_t first = 505; first <= 515; ++first) {
    SCOPED_TRACE(first);
    std::string a(first, 'a');
    // With first = 511 the CR is the last byte of one buffer and its LF the first of the next. The
    // Ctrl-Z stands at offset 2 * first + 5, so it is the last byte of the second buffer for 509
    // (1023) and lies in the third for 510 (1025).
    std::string bytes = a + "\r\n" + "B" + "\r\n" + std::string(first, 'c') + "\x1A" + "D\r\n";
    Lines lines = read_lines(bytes, 1000);
    EXPECT_EQ(lines, (Lines{a, "B", std::string(first, 'c')}));
  }
}

TEST_F(TextFileTest, CtrlZAndLoneCrOnTheBufferEdge) {
  // 1024 is two buffers of 512. With n = 1023 the byte after the x's is the last of the second
  // buffer, so the next buffer must be read to tell whether a LF follows the CR. With 1024 it is
  // the first byte of the third.
  for (size_t n = 1020; n <= 1028; ++n) {
    SCOPED_TRACE(n);
    std::string x(n, 'x');
    EXPECT_EQ(read_lines(x + "\x1A" + "Y\r\n", 2000), (Lines{x}));
    EXPECT_EQ(read_lines(x + "\rY\r\nZ", 2000), (Lines{x + "\rY", "Z"}));
    // Cut to 255: the rest, a lone CR on the edge included, is skipped.
    EXPECT_EQ(read_lines(x + "\rY\r\nZ"), (Lines{k255, "Z"}));
  }
}

TEST_F(TextFileTest, ManyLinesReadInOrder) {
  std::string bytes;
  Lines expected;
  for (int i = 0; i < 500; ++i) {
    expected.push_back("line " + std::to_string(i));
    // Odd lines end in CR LF and even ones in a lone LF. The 4640 bytes take ten fills of a
    // 512-byte buffer.
    bytes += expected.back() + (i % 2 != 0 ? "\r\n" : "\n");
  }
  EXPECT_EQ(read_lines(bytes), expected);
}

TEST_F(TextFileTest, EmptyFileIsAtItsEndAtOnceAndGivesAnEmptyLine) {
  machine.write("C/EMPTY.TXT", "");
  dos::TextFile t;
  ASSERT_EQ(dos::text_open_read("C:\\EMPTY.TXT", &t), dos::kOk);
  EXPECT_TRUE(dos::text_eof(&t, nullptr));
  // Junk in the line and 99 in len show that the read sets both, even with nothing to give.
  char line[256] = "junk";
  size_t len = 99;
  EXPECT_EQ(dos::text_read_line(&t, line, 255, &len), dos::kOk);
  EXPECT_EQ(len, 0u);
  EXPECT_STREQ(line, "");
  EXPECT_TRUE(dos::text_eof(&t, nullptr));
  EXPECT_EQ(dos::text_close(&t), dos::kOk);
}

TEST_F(TextFileTest, ReadingPastTheLastLineGivesEmptyLines) {
  machine.write("C/ONE.TXT", "ONLY\r\n");
  dos::TextFile t;
  ASSERT_EQ(dos::text_open_read("C:\\ONE.TXT", &t), dos::kOk);
  char line[256];
  size_t len = 0;
  EXPECT_FALSE(dos::text_eof(&t, nullptr));
  ASSERT_EQ(dos::text_read_line(&t, line, 255, &len), dos::kOk);
  EXPECT_STREQ(line, "ONLY");
  // The end is told as soon as the last line has been read, because its CR LF was taken with it.
  // Loops that test for the end first therefore get no extra empty line.
  EXPECT_TRUE(dos::text_eof(&t, nullptr));
  // A read past the end still gives kOk with length 0, so callers must ask text_eof; the result
  // alone does not tell them to stop.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(dos::text_read_line(&t, line, 255, &len), dos::kOk);
    EXPECT_EQ(len, 0u);
  }
  EXPECT_EQ(dos::text_close(&t), dos::kOk);
}

TEST_F(TextFileTest, PiecesCarryALongLineWhole) {
  std::string longline = std::string(255, 'a') + std::string(255, 'b') + std::string(90, 'c');
  // The first line has 600 characters and comes as 255, 255 and 90. In the second, CR CR LF
  // follows the 255 characters: the first CR is text, so that piece does not end the line and the
  // CR comes alone in the next one.
  machine.write("C/LONG.TXT", longline + "\r\n" + k255 + "\r" + "\r\nB");
  dos::TextFile t;
  ASSERT_EQ(dos::text_open_read("C:\\LONG.TXT", &t), dos::kOk);
  const struct {
    std::string piece;
    bool line_ends;
  } expected[] = {
      {std::string(255, 'a'), false},
      {std::string(255, 'b'), false},
      {std::string(90, 'c'), true},
      {k255, false},  // a lone CR follows the 255 characters
      {"\r", true},
      {"B", true},
  };
  char out[256];
  for (const auto& e : expected) {
    size_t len = 0;
    // This flag is what tells a full piece from a finished line. It is also set for "B", which the
    // end of the text closes without a line end.
    bool ends = false;
    ASSERT_EQ(dos::text_read_piece(&t, out, 255, &len, &ends), dos::kOk);
    EXPECT_EQ(std::string(out, len), e.piece);
    EXPECT_EQ(ends, e.line_ends);
  }
  EXPECT_TRUE(dos::text_eof(&t, nullptr));
  EXPECT_EQ(dos::text_close(&t), dos::kOk);
}

TEST_F(TextFileTest, OpeningFailsAsFilesDo) {
  dos::TextFile t;
  // The error tells what is missing: the file, its folder, or the drive, as the machine has only C
  // and D.
  EXPECT_EQ(dos::text_open_read("C:\\MISSING.TXT", &t), dos::kFileNotFound);
  EXPECT_EQ(dos::text_open_read("C:\\NOPE\\X.TXT", &t), dos::kPathNotFound);
  EXPECT_EQ(dos::text_open_read("E:\\X.TXT", &t), dos::kDriveNotReady);
}

TEST_F(TextFileTest, WrittenLinesEndWithCrLf) {
  dos::TextFile t;
  // The name is given in lower case, but the host file made is OUT.TXT.
  ASSERT_EQ(dos::text_create("c:\\out.txt", &t), dos::kOk);
  ASSERT_EQ(dos::text_write_line(&t, "FIRST", 5), dos::kOk);
  // text_write adds no line end, so "SEC" and the "OND" after it form one line. An empty
  // text_write_line writes just CR LF.
  ASSERT_EQ(dos::text_write(&t, "SEC", 3), dos::kOk);
  ASSERT_EQ(dos::text_write_line(&t, "OND", 3), dos::kOk);
  ASSERT_EQ(dos::text_write_line(&t, "", 0), dos::kOk);
  // The file is read only after the close, as written text may be held in the buffer until then.
  ASSERT_EQ(dos::text_close(&t), dos::kOk);
  EXPECT_EQ(machine.read("C/OUT.TXT"), "FIRST\r\nSECOND\r\n\r\n");

  // Appending adds at the end; creating again starts afresh.
  ASSERT_EQ(dos::text_append("C:\\OUT.TXT", &t), dos::kOk);
  ASSERT_EQ(dos::text_write_line(&t, "MORE", 4), dos::kOk);
  ASSERT_EQ(dos::text_close(&t), dos::kOk);
  EXPECT_EQ(machine.read("C/OUT.TXT"), "FIRST\r\nSECOND\r\n\r\nMORE\r\n");
  ASSERT_EQ(dos::text_create("C:\\OUT.TXT", &t), dos::kOk);
  ASSERT_EQ(dos::text_close(&t), dos::kOk);
  EXPECT_EQ(machine.read("C/OUT.TXT"), "");
}

TEST_F(TextFileTest, AppendCreatesAMissingFile) {
  dos::TextFile t;
  ASSERT_EQ(dos::text_append("C:\\LOG.TXT", &t), dos::kOk);
  ASSERT_EQ(dos::text_write_line(&t, "ONE", 3), dos::kOk);
  ASSERT_EQ(dos::text_close(&t), dos::kOk);
  EXPECT_EQ(machine.read("C/LOG.TXT"), "ONE\r\n");
  // Appending makes a missing file but not a missing folder.
  EXPECT_EQ(dos::text_append("C:\\NOPE\\LOG.TXT", &t), dos::kPathNotFound);
}

}  // namespace
}  // namespace dos_test
