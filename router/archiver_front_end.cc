// Takes one member out of an archive, or puts one file into it, through the
// archiver for the archive's kind. Kinds other than "ZIP" and "ARC" run
// nothing.
//
// The command tails are built by appending to one text rather than by a
// chain of "+", whose every step is a 257-byte temporary on the stack: these
// run at the deepest point of a run, under the stamping of a message.
#include "router/router.h"

void extraction_line(const Text& kind, const Text& archive, const Text& member,
                     const Text& target_dir, Text* tail) {
  if (text_equals(kind, "ZIP"))
    *tail = make_text("/c pkunzip -o ");
  else if (text_equals(kind, "ARC"))
    *tail = make_text("/c pkxarc -r ");
  else {
    *tail = Text{};
    return;
  }
  text_append(*tail, archive);
  text_append(*tail, " ");
  text_append(*tail, member);
  text_append(*tail, " ");
  text_append(*tail, target_dir);
  text_append(*tail, " >nul");
}

void addition_line(const Text& kind, const Text& archive, const Text& file, Text* tail) {
  if (text_equals(kind, "ZIP"))
    *tail = make_text("/c pkzip -a ");
  else if (text_equals(kind, "ARC"))
    *tail = make_text("/c pkarc -a ");
  else {
    *tail = Text{};
    return;
  }
  text_append(*tail, archive);
  text_append(*tail, " ");
  text_append(*tail, file);
  text_append(*tail, " >nul");
}

bool extract_member(const Text& kind, const Text& archive, const Text& member,
                    const Text& target_dir) {
  static Text tail;
  extraction_line(kind, archive, member, target_dir, &tail);
  return tail.len == 0 || run_command(tail);
}

bool add_to_archive(const Text& kind, const Text& archive, const Text& file) {
  static Text tail;
  addition_line(kind, archive, file, &tail);
  return tail.len == 0 || run_command(tail);
}
