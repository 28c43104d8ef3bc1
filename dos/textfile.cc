#include "dos/textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/errors.h"

namespace dos {

namespace {

constexpr char kCtrlZ = 0x1A;

// Makes sure a character is buffered, unless the text has ended.
int fill(TextFile* t) {
  if (t->pos < t->len || t->ended) return kOk;
  size_t got = 0;
  int rc = file_read(&t->file, t->buf, sizeof t->buf, &got);
  if (rc != kOk) {
    t->ended = true;
    return rc;
  }
  t->pos = 0;
  t->len = got;
  if (got == 0) t->ended = true;
  return kOk;
}

// The next character without taking it; -1 at the end of the text.
int peek(TextFile* t, int* error) {
  int rc = fill(t);
  if (rc != kOk) {
    *error = rc;
    return -1;
  }
  if (t->ended) return -1;
  char c = t->buf[t->pos];
  if (c == kCtrlZ) {
    t->ended = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

}  // namespace

int text_open_read(const char* dos_path, TextFile* text) {
  *text = TextFile{};
  return open_read(dos_path, &text->file);
}

int text_create(const char* dos_path, TextFile* text) {
  *text = TextFile{};
  text->writing = true;
  return create_file(dos_path, &text->file);
}

int text_append(const char* dos_path, TextFile* text) {
  *text = TextFile{};
  text->writing = true;
  int rc = open_update(dos_path, &text->file);
  if (rc == kFileNotFound) return create_file(dos_path, &text->file);
  if (rc != kOk) return rc;
  if (::lseek(text->file.fd, 0, SEEK_END) < 0) return error_from_errno(errno);
  return kOk;
}

bool text_eof(TextFile* text, int* error) {
  if (text->held_cr) return false;
  int rc = kOk;
  bool at_end = peek(text, &rc) < 0;
  if (rc != kOk && error != nullptr) *error = rc;
  return at_end;
}

int text_read_piece(TextFile* text, char* out, size_t max, size_t* len, bool* line_ends) {
  size_t n = 0;
  *line_ends = true;
  int rc = kOk;
  for (;;) {
    if (text->held_cr) {
      // A CR that did not start a CR LF is an ordinary character.
      if (n == max) {
        *line_ends = false;
        break;
      }
      out[n++] = '\r';
      text->held_cr = false;
      continue;
    }
    int c = peek(text, &rc);
    if (c < 0) break;
    if (c == '\n') {
      ++text->pos;
      break;
    }
    if (c == '\r') {
      ++text->pos;
      if (peek(text, &rc) == '\n') {
        ++text->pos;
        break;
      }
      text->held_cr = true;
      continue;
    }
    if (n == max) {
      *line_ends = false;
      break;
    }
    out[n++] = static_cast<char>(c);
    ++text->pos;
  }
  out[n] = '\0';
  *len = n;
  return rc;
}

int text_read_line(TextFile* text, char* out, size_t max, size_t* len) {
  bool line_ends = false;
  int rc = text_read_piece(text, out, max, len, &line_ends);
  static char skip[256];
  while (rc == kOk && !line_ends) {
    size_t skipped;
    rc = text_read_piece(text, skip, sizeof skip - 1, &skipped, &line_ends);
  }
  return rc;
}

int text_write(TextFile* text, const char* s, size_t len) {
  return file_write(&text->file, s, len);
}

int text_write_line(TextFile* text, const char* s, size_t len) {
  int rc = file_write(&text->file, s, len);
  return rc != kOk ? rc : file_write(&text->file, "\r\n", 2);
}

int text_close(TextFile* text) {
  return close_file(&text->file);
}

}  // namespace dos
