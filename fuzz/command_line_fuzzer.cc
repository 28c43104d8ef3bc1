// Fuzz target: the interpreter's reading of one command line, every step
// that runs before anything is executed: batch parameters, redirection,
// the command word, the words, copy's arguments and wildcard targets.
//
// The input is the line. Besides the sanitizers it checks what line.h and
// copy_args.h promise of any line: no ">" is left in the command text,
// redirection targets hold no blank or ">", the command word and the rest
// give back the line, words hold no blanks and lose no character, and a
// pattern never makes a name longer than 8.3 or ending in a blank.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/dos_text.h"
#include "tools/command/copy_args.h"
#include "tools/command/line.h"
#include "tools/command/name_pattern.h"

namespace {

using namespace command;

bool has_blank(const std::string& s) {
  return s.find_first_of(" \t") != std::string::npos;
}

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!is_blank(c)) out.push_back(c);
  return out;
}

void check_words(std::string_view text) {
  std::string joined;
  for (const std::string& w : split_words(text)) {
    FUZZ_CHECK(!w.empty() && !has_blank(w));
    joined += w;
  }
  FUZZ_CHECK(joined == without_blanks(text));
}

void check_command(std::string_view text) {
  Command cmd = identify(text);
  std::string_view stripped = skip_blanks(text);
  if (!stripped.empty() && stripped[0] == '@') stripped = skip_blanks(stripped.substr(1));
  FUZZ_CHECK((cmd.kind == CommandKind::kEmpty) == stripped.empty());
  if (cmd.kind == CommandKind::kEmpty || cmd.kind == CommandKind::kLabel) return;
  FUZZ_CHECK(cmd.name + cmd.rest == stripped);
  FUZZ_CHECK(!cmd.name.empty() && !has_blank(cmd.name));
  if (cmd.kind == CommandKind::kBuiltin) {
    FUZZ_CHECK(builtin_named(cmd.name) == cmd.builtin);
  }
  if (cmd.kind == CommandKind::kBuiltin && cmd.builtin == Builtin::kCopy) {
    CopyArgs args = parse_copy_args(cmd.rest);
    FUZZ_CHECK(!args.error.empty() || !args.sources.empty());
    for (const CopyFile& f : args.sources)
      FUZZ_CHECK(!f.path.empty() && f.path.find_first_of(" \t/+") == std::string::npos);
  }
}

void check_patterns(std::string_view text) {
  std::vector<std::string> words = split_words(text);
  if (words.size() < 2) return;
  // At most 8 characters from the base field, a point and 3 from the extension.
  std::string made = apply_name_pattern(words[0], words[1]);
  FUZZ_CHECK(made.size() <= 12);
  FUZZ_CHECK(made.empty() || made.back() != ' ');
  matches_every_name(words[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // A batch line: the words of the line are its own parameters.
  std::vector<std::string> params = split_words(line);
  std::string substituted = substitute_params(line, params);
  if (line.find('%') == std::string_view::npos) FUZZ_CHECK(substituted == line);

  ParsedLine parsed = parse_line(substituted);
  FUZZ_CHECK(parsed.text.find('>') == std::string::npos);
  const Redirection& r = parsed.output;
  FUZZ_CHECK(r.present == (substituted.find('>') != std::string::npos));
  FUZZ_CHECK(r.missing_target == (r.present && r.target.empty()));
  FUZZ_CHECK(r.target.find('>') == std::string::npos && !has_blank(r.target));

  check_words(parsed.text);
  check_command(parsed.text);
  check_patterns(parsed.text);
  return 0;
}
