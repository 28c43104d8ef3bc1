/*
 * Writes the archivers' console messages and returns the exit status that goes with each, so a run
 * function can end by returning usage, fail or fail_dos directly.
 */
#include "tools/archive_io/program.h"

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/names.h"
#include "tools/archive_io/dos_files.h"

namespace archive_io {

bool is_option(const Program& program, const char* arg, char letter) {
  const bool marked = arg[0] == '-' || (program.slash_options && arg[0] == '/');
  // The arg[1] test keeps a lone "-" from being read past its end. Only the argument is
  // upper-cased, so `letter` must be a capital.
  return marked && arg[1] != '\0' && dos::upper_char(arg[1]) == letter && arg[2] == '\0';
}

int usage(const Program& program) {
  for (const char* const* line = program.usage; *line != nullptr; ++line) dos::con_line(*line);
  return program.usage_status;
}

int fail(const Program& program, const std::string& text) {
  dos::con_line((std::string(program.name) + ": " + text).c_str());
  return program.failed_status;
}

int fail_dos(const Program& program, const char* what, const char* path, int code) {
  return fail(program, std::string(what) + " " + path + ": " + dos::error_text(code));
}

int run_program(const Program& program, int (*run)(int argc, char** argv), int argc, char** argv) {
  if (answers_version(program.name, argc, argv)) return 0;
  // run returns before hint_host_paths is entered, so the hint follows its report.
  return hint_host_paths(program.name, run(argc, argv), argc, argv);
}

}  // namespace archive_io
