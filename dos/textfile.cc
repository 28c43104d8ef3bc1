/*
 * Buffers text between callers and a DOS file, with one buffer and one pos/len pair serving either
 * direction. Reading refills the buffer through fill, looks ahead through peek, and builds lines
 * from pieces; once ended is set, nothing more is read. Writing gathers characters in the same
 * buffer and sends them when it fills or when the text is closed. A text is therefore opened for
 * one direction, and a written one must be closed through here or its held tail is lost.
 */
#include "dos/textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "dos/durable.h"
#include "dos/errors.h"

namespace dos {

namespace {

constexpr char kCtrlZ = 0x1A;

char* buffer_of(TextFile* t) {
  return t->own != nullptr ? t->own : t->buf;
}

size_t capacity_of(const TextFile* t) {
  return t->own != nullptr ? t->own_cap : sizeof t->buf;
}

// Sends the written characters held in the buffer to the file.
int flush(TextFile* t) {
  if (t->len == 0) return kOk;
  const size_t n = t->len;
  // Emptied before the write, so a failed write is reported once and not tried again: a later
  // close does not repeat the error.
  t->len = 0;
  return file_write(&t->file, buffer_of(t), n);
}

// Makes sure a character is buffered, unless the text has ended.
int fill(TextFile* t) {
  if (t->pos < t->len || t->ended) return kOk;
  size_t got = 0;
  int rc = file_read(&t->file, buffer_of(t), capacity_of(t), &got);
  if (rc != kOk) {
    // A read error also ends the text, so loops over pieces or lines stop.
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
  char c = buffer_of(t)[t->pos];
  if (c == kCtrlZ) {
    // pos stays on the Ctrl-Z; the flag alone keeps later calls from reading past it.
    t->ended = true;
    return -1;
  }
  // Unsigned, so that byte 0xFF is not taken for the -1 of the end.
  return static_cast<unsigned char>(c);
}

}  // namespace

int text_open_read(const char* dos_path, TextFile* text, LastLink last) {
  *text = TextFile{};
  return open_read(dos_path, &text->file, last);
}

int text_create(const char* dos_path, TextFile* text, LastLink last) {
  *text = TextFile{};
  text->writing = true;
  return create_file(dos_path, &text->file, last);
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
  // A held CR is still to be given, even when the file behind it has ended.
  if (text->held_cr) return false;
  int rc = kOk;
  bool at_end = peek(text, &rc) < 0;
  if (rc != kOk && error != nullptr) *error = rc;
  return at_end;
}

// Line ends are looked for before the room is checked, so a line of exactly max characters ends
// with its piece. With max 3, "abc" CR LF gives "abc" with line_ends true, while "abcd" gives
// "abc" with false, then "d".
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
      // This look ahead may refill the buffer and overwrite the CR, so stepping pos back could not
      // return it; held_cr remembers it instead.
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
    // An ordinary character, and the ones after it up to a line end, a
    // Ctrl-Z, the end of what is buffered or the room left, taken at once
    // rather than a character a call.
    const char* from = buffer_of(text) + text->pos;
    size_t take = text->len - text->pos;
    if (take > max - n) take = max - n;
    size_t run = take;
    for (const char stop : {'\n', '\r', kCtrlZ}) {
      // The search starts one further on because peek has already cleared the first character; run
      // is at least 1 here.
      const void* at = std::memchr(from + 1, stop, run - 1);
      if (at != nullptr) run = static_cast<size_t>(static_cast<const char*>(at) - from);
    }
    std::memcpy(out + n, from, run);
    n += run;
    text->pos += run;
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
  const size_t cap = capacity_of(text);
  char* buf = buffer_of(text);
  while (len > 0) {
    // Large text skips the buffer, but only when nothing older is held, which keeps the order.
    // With 512 bytes of room and 100 held, writing 1000 sends 412 with the held ones, then the
    // other 588 directly.
    if (text->len == 0 && len >= cap) return file_write(&text->file, s, len);
    size_t n = cap - text->len;
    if (n > len) n = len;
    std::memmove(buf + text->len, s, n);
    text->len += n;
    s += n;
    len -= n;
    if (text->len == cap) {
      int rc = flush(text);
      if (rc != kOk) return rc;
    }
  }
  return kOk;
}

int text_write_line(TextFile* text, const char* s, size_t len) {
  int rc = text_write(text, s, len);
  return rc != kOk ? rc : text_write(text, "\r\n", 2);
}

int text_close(TextFile* text) {
  int rc = text->writing ? flush(text) : kOk;
  int closed = close_file(&text->file);
  return rc != kOk ? rc : closed;
}

int text_close_replacing(TextFile* text, const char* temp, const char* target) {
  int rc = text->writing ? flush(text) : kOk;
  if (rc == kOk && replacement_needs_flush(target)) rc = flush_file(&text->file);
  const int closed = close_file(&text->file);
  if (rc == kOk) rc = closed;
  // The rename comes last, and only after every earlier step succeeded.
  return rc != kOk ? rc : replace_file(temp, target);
}

void text_use_buffer(TextFile* text, char* buffer, size_t cap) {
  if (buffer == nullptr || cap == 0) return;
  text->own = buffer;
  text->own_cap = cap;
}

}  // namespace dos
