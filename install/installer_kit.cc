#include "install/installer_kit.h"

#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/interpreter.h"
#include "dos/path.h"
#include "dos/program_search.h"

namespace installer {

namespace {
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
  return std::strlen(text_) <= kCommandMax;
}

void CommandBuffer::run() const {
  if (!fits()) return;
  if (comspec_[0] != '\0' && dos::run_interpreter(comspec_, text_) == dos::kOk) return;
  if (fallback_ == nullptr) return;
  static char found[dos::kHostPathMax];
  if (dos::find_program(fallback_, found, sizeof found) != dos::kOk) return;
  (void)dos::run_interpreter(found, text_);  // its outcome is not looked at either
}

void CommandBuffer::run_text(const char* command) {
  put(command);
  run();
}

bool is_special(unsigned char c) {
  return c <= ' ' || c == 0x7F || std::strchr("<>|&^\";,=+", c) != nullptr;
}

bool plain_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (is_special(static_cast<unsigned char>(*p))) return false;
  return true;
}

void refuse(const char* error_line, const char* reason, void (*print_usage)(), int status) {
  say(error_line);
  if (reason != nullptr) say(reason);
  print_usage();
  std::exit(status);
}

}  // namespace installer
