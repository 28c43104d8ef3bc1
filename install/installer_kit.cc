#include "install/installer_kit.h"

#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/interpreter.h"
#include "dos/path.h"
#include "dos/process.h"
#include "dos/program_lookup.h"
#include "dos/program_search.h"
#include "dos/same_file.h"

namespace installer {

namespace {
// Only the pointer is kept, so the string must outlive later calls to say.
const char* source_mark = nullptr;
}  // namespace

void set_source_mark(const char* source) {
  source_mark = source;
}

// A console the installers cannot write has no one else to tell: the results
// of the writes are dropped.
void say(const char* text) {
  const char* run = text;
  for (const char* p = text;; ++p) {
    bool line_break = *p == '\n';
    bool source = source_mark != nullptr && p[0] == '%' && p[1] == 's';
    if (!line_break && !source && *p != '\0') continue;
    // Flushes the plain stretch before a break, mark or end: with the mark "a:", "in %s\n" goes
    // out as "in ", "a:", an empty stretch and CR LF.
    dos::con_write(run, static_cast<size_t>(p - run));
    if (*p == '\0') return;
    if (line_break) {
      dos::con_write("\r\n", 2);
    } else {
      dos::con_write(source_mark);
      ++p;
    }
    run = p + 1;
  }
}

void say_line(const char* opening, std::initializer_list<const char*> pieces) {
  dos::con_write(opening);
  for (const char* piece : pieces) dos::con_write(piece);
  dos::con_write("\r\n", 2);
}

void build_text(char* out, size_t cap, std::initializer_list<const char*> pieces) {
  out[0] = '\0';
  for (const char* piece : pieces) std::strncat(out, piece, cap - 1 - std::strlen(out));
}

bool folder_exists(const char* dos_path) {
  static dos::ResolvedPath folder;
  return dos::resolve_dir(dos_path, &folder) == dos::kOk;
}

bool current_folder_is(const char* dos_path) {
  return folder_exists(dos_path) && dos::same_file(".", dos_path);
}

namespace {

// Reads until `n` bytes are in or the file ends; the count read goes to *got.
bool read_fully(dos::File* file, char* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    size_t step = 0;
    if (dos::file_read(file, buf + *got, n - *got, &step) != dos::kOk) return false;
    if (step == 0) break;
    *got += step;
  }
  return true;
}

// True when the next bytes of `whole` are those of the file `part`, all of them.
bool continues_with(dos::File* whole, const char* part_path) {
  static char from_part[4096], from_whole[4096];
  dos::File part;
  if (dos::open_read(part_path, &part) != dos::kOk) return false;
  bool same = true;
  for (;;) {
    size_t got = 0, matched = 0;
    if (!read_fully(&part, from_part, sizeof from_part, &got) ||
        !read_fully(whole, from_whole, got, &matched) || matched != got ||
        std::memcmp(from_part, from_whole, got) != 0) {
      same = false;
      break;
    }
    if (got < sizeof from_part) break;
  }
  (void)dos::close_file(&part);  // read only: its close loses nothing
  return same;
}

}  // namespace

bool holds(const char* whole_path, std::initializer_list<const char*> parts) {
  dos::File whole;
  if (dos::open_read(whole_path, &whole) != dos::kOk) return false;
  bool same = true;
  for (const char* part : parts) same = same && continues_with(&whole, part);
  char beyond = 0;
  size_t extra = 0;
  same = same && read_fully(&whole, &beyond, 1, &extra) && extra == 0;
  (void)dos::close_file(&whole);  // read only: its close loses nothing
  return same;
}

bool command_starts(const char* name, const char* dos_path) {
  static dos::ResolvedPath here;
  static char found[dos::kHostPathMax];
  if (dos::resolve_dir(".", &here) != dos::kOk) return false;
  if (dos::find_program_in(here.host, name, found, sizeof found) == dos::ProgramKind::kNone)
    return false;
  // The program lies in the current folder: its own name leads to it there.
  const char* entry = std::strrchr(found, '/');
  return dos::same_file(entry == nullptr ? found : entry + 1, dos_path);
}

CommandBuffer::CommandBuffer(char* storage, size_t size, const char* fallback)
    : text_(storage), size_(size), fallback_(fallback) {
  text_[0] = '\0';
}

void CommandBuffer::read_comspec() {
  // The whole value, or "" when it is not set or too long to be a path here.
  if (dos::get_env("COMSPEC", comspec_, sizeof comspec_) >= static_cast<int>(sizeof comspec_))
    comspec_[0] = '\0';
}

void CommandBuffer::put(const char* piece) {
  std::strncpy(text_, piece, size_ - 1);
  text_[size_ - 1] = '\0';
}

void CommandBuffer::add(const char* piece) {
  size_t used = std::strlen(text_);
  std::strncat(text_, piece, size_ - 1 - used);
}

bool CommandBuffer::fits() const {
  // Text cut to fill a 125-byte buffer still has 124 characters, over the limit of 122, so a
  // truncated command is refused.
  return std::strlen(text_) <= kCommandMax;
}

bool CommandBuffer::run() const {
  if (!fits()) return false;
  if (comspec_[0] != '\0' && dos::run_interpreter(comspec_, text_) == dos::kOk) return true;
  if (fallback_ == nullptr) return false;
  static char found[dos::kHostPathMax];
  if (dos::find_program(fallback_, found, sizeof found) != dos::kOk) return false;
  return dos::run_interpreter(found, text_) == dos::kOk;
}

bool CommandBuffer::run_text(const char* command) {
  put(command);
  return run();
}

bool is_special(unsigned char c) {
  return c <= ' ' || c == 0x7F || std::strchr("<>|&^\";,=+", c) != nullptr;
}

bool plain_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (is_special(static_cast<unsigned char>(*p))) return false;
  return true;
}

// print_usage must not be null and has to return, or status never reaches exit.
void refuse(const char* error_line, const char* reason, void (*print_usage)(), int status) {
  say(error_line);
  if (reason != nullptr) say(reason);
  print_usage();
  std::exit(status);
}

}  // namespace installer
