// The command line as the interpreter reads it, before anything is run.
//
// Pure text work, with no access to the machine, so that it can be tested
// and fuzzed on its own.
//
// Words are separated by blanks and tabs; runs of them count as one. There
// is no quoting: DOS has none, so a word never holds a blank and every other
// character, quotes included, is kept as it stands.
//
// Redirection: ">TARGET" sends the output to TARGET (created or emptied),
// ">>TARGET" adds it at the end. Blanks may stand between ">" and the target;
// the target ends at a blank, a tab or the next ">". As in DOS, a
// redirection is taken wherever it stands in the line, the last one of a line
// wins, and only the redirection itself is cut out: the blank before it stays
// part of the command ("echo hi >x" writes "hi " and CR LF). "<" and "|" are
// not special.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/command/builtin_table.h"

namespace command {

struct Redirection {
  bool present = false;
  bool append = false;          // ">>"
  bool missing_target = false;  // a ">" with nothing after it
  std::string target;
};

struct ParsedLine {
  std::string text;  // the line with every redirection cut out
  Redirection output;
};

ParsedLine parse_line(std::string_view line);

// The words of a text, split at blanks and tabs.
std::vector<std::string> split_words(std::string_view text);

bool is_blank(char c);
// The text without blanks and tabs at its start.
std::string_view skip_blanks(std::string_view text);

// A built-in command: one value per row of builtin_table.h.
enum class Builtin {
  kNone,
#define COMMAND_BUILTIN_ID(id, handler, ...) id,
  COMMAND_BUILTINS(COMMAND_BUILTIN_ID)
#undef COMMAND_BUILTIN_ID
};

enum class CommandKind {
  kEmpty,  // nothing but blanks
  kLabel,  // ":NAME", a batch label, which does nothing
  kBuiltin,
  kDrive,    // "C:" alone, which makes that drive current
  kProgram,  // anything else
};

struct Command {
  CommandKind kind = CommandKind::kEmpty;
  Builtin builtin = Builtin::kNone;
  std::string name;  // the command word as typed
  // For built-ins, what follows the command word: starting with the blank,
  // or with the "\", "." or "/" that ended the word ("cd..", "cd\", "copy/b",
  // "echo."), as DOS lets these follow a built-in's name directly. For
  // programs, what follows the command word.
  std::string rest;
};

// Takes a line without its redirections apart into the command word and the
// rest. Leading blanks and an "@" (which in DOS keeps a batch line from
// being shown) are dropped.
Command identify(std::string_view text);

// The name of a built-in in any letter case, kNone for anything else.
Builtin builtin_named(std::string_view word);

// Batch parameters: %0 to %9 are replaced by params[0..9] (empty when there
// are fewer), "%%" by "%"; any other "%" stays.
std::string substitute_params(std::string_view line, const std::vector<std::string>& params);

}  // namespace command
