// Text files as DOS programs read and write them.
//
// Writing: every line written gets CR LF, and what is written is held in the
// buffer and reaches the file when the buffer is full and at text_close, so
// a file is written in a few large writes, not one or two a line (an error
// of a held write shows at the write that sends it, or at text_close).
// Reading: CR LF and a lone LF end a
// line (a CR elsewhere is kept as a character), a Ctrl-Z (0x1A) ends the
// text, and nothing after it is read. text_read_line gives at most `max`
// characters of a line and skips the rest of a longer line; text_read_piece
// gives a long line in pieces for callers that must carry lines whole.
#pragma once
#include <cstddef>

#include "dos/files.h"

namespace dos {

// Every member has an initial value, so a TextFile in static storage is
// initialised at compile time, without the guard a function-local static
// otherwise needs (which would pull the C++ runtime's exception support,
// with its start-up heap pool, into programs that never use exceptions).
struct TextFile {
  File file;
  char buf[512] = {};
  // A larger buffer of the caller's own (static storage) used instead of buf
  // when set, by text_use_buffer.
  char* own = nullptr;
  size_t own_cap = 0;
  size_t pos = 0;
  size_t len = 0;
  bool ended = false;  // end of file or Ctrl-Z seen
  bool writing = false;
  bool held_cr = false;  // a lone CR read ahead, still to be given
};

// Opens an existing file for reading lines; `last` as for open_read.
[[nodiscard]] int text_open_read(const char* dos_path, TextFile* text,
                                 LastLink last = LastLink::kFollow);
// Creates the file, or empties it when it exists; `last` as for create_file.
[[nodiscard]] int text_create(const char* dos_path, TextFile* text,
                              LastLink last = LastLink::kFollow);
// Opens an existing file for adding lines at its end (creates it when missing).
[[nodiscard]] int text_append(const char* dos_path, TextFile* text);

// True when no character is left before the end (or a Ctrl-Z). A read error
// gives true and sets *error.
[[nodiscard]] bool text_eof(TextFile* text, int* error);
// Reads one line into out (terminated; at most max characters, the rest of a
// longer line skipped; out must hold max + 1 bytes). At the end of the text
// it gives an empty line.
[[nodiscard]] int text_read_line(TextFile* text, char* out, size_t max, size_t* len);
// Reads at most max characters of the current line. *line_ends tells whether
// the line ended with this piece; if not, the next call goes on with the same
// line. out must hold max + 1 bytes.
[[nodiscard]] int text_read_piece(TextFile* text, char* out, size_t max, size_t* len,
                                  bool* line_ends);

// Writes a line and CR LF.
[[nodiscard]] int text_write_line(TextFile* text, const char* s, size_t len);
// Writes characters without ending the line.
[[nodiscard]] int text_write(TextFile* text, const char* s, size_t len);

// Sends what is held to the file, then closes it; the first error is given.
[[nodiscard]] int text_close(TextFile* text);
// For a text written under the temporary name `temp` to replace `target`
// whole: sends what is held, puts the file on the disk (outside a scratch
// folder, dos/durable.h), closes it and renames it into the place of
// `target`. The first error is given; after one, `target` is as it was.
[[nodiscard]] int text_close_replacing(TextFile* text, const char* temp, const char* target);

// Gives an opened text a buffer of cap bytes (at least one) to read and
// write through instead of its own 512; call it before the first read or
// write. The buffer must outlive the text's use.
void text_use_buffer(TextFile* text, char* buffer, size_t cap);

}  // namespace dos
