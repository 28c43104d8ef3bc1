// Takes one member out of an archive, or puts one file into it, through the
// archiver for the archive's kind. Kinds other than "ZIP" and "ARC" run
// nothing.
#include "router/router.h"

void extract_member(const Text& kind, const Text& archive, const Text& member,
                    const Text& target_dir) {
  Text tail;
  if (equals(kind, "ZIP"))
    tail = make_text("/c pkunzip -o ");
  else if (equals(kind, "ARC"))
    tail = make_text("/c pkxarc -r ");
  else
    return;
  tail = tail + archive + " " + member + " " + target_dir + " >nul";
  run_command(tail);
}

void add_to_archive(const Text& kind, const Text& archive, const Text& file) {
  Text tail;
  if (equals(kind, "ZIP"))
    tail = make_text("/c pkzip -a ");
  else if (equals(kind, "ARC"))
    tail = make_text("/c pkarc -a ");
  else
    return;
  tail = tail + archive + " " + file + " >nul";
  run_command(tail);
}
