#include "tools/command/line.h"

namespace command {

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lengths must agree, so a mere beginning of a name is no match.
bool equal_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters that may end a built-in's name without a blank: "cd\", "cd..",
// "copy/b", "echo.".
bool ends_builtin_name(char c) {
  return c == '\\' || c == '.' || c == '/';
}

struct BuiltinNames {
  Builtin builtin;
  const char* names[COMMAND_BUILTIN_NAMES_MAX];  // unused places stay null
};

constexpr BuiltinNames kBuiltins[] = {
#define COMMAND_BUILTIN_NAMES(id, handler, ...) {Builtin::id, {__VA_ARGS__}},
    COMMAND_BUILTINS(COMMAND_BUILTIN_NAMES)
#undef COMMAND_BUILTIN_NAMES
};

}  // namespace

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skip_blanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

// Quotation marks do not shield a ">". Text after the target stays in the command: "echo hi >out
// there" leaves "echo hi  there".
ParsedLine parse_line(std::string_view line) {
  ParsedLine parsed;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '>') {
      parsed.text.push_back(line[i++]);
      continue;
    }
    Redirection r;
    r.present = true;
    ++i;
    if (i < line.size() && line[i] == '>') {
      r.append = true;
      ++i;
    }
    while (i < line.size() && is_blank(line[i])) ++i;
    while (i < line.size() && !is_blank(line[i]) && line[i] != '>') r.target.push_back(line[i++]);
    r.missing_target = r.target.empty();
    // A later redirection replaces an earlier one, so with ">a >b" the output is b.
    parsed.output = r;
  }
  return parsed;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    // Trailing blanks end the text with nothing collected; the test keeps an empty word out.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

Builtin builtin_named(std::string_view word) {
  for (const auto& b : kBuiltins)
    for (const char* name : b.names)
      if (name != nullptr && equal_blind(word, name)) return b.builtin;
  return Builtin::kNone;
}

Command identify(std::string_view text) {
  Command cmd;
  text = skip_blanks(text);
  // "@" only keeps a batch line from being shown; the interpreter shows none.
  if (!text.empty() && text[0] == '@') text = skip_blanks(text.substr(1));
  if (text.empty()) return cmd;
  if (text[0] == ':') {
    cmd.kind = CommandKind::kLabel;
    cmd.name = std::string(text);
    return cmd;
  }
  size_t end = 0;
  while (end < text.size() && !is_blank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  cmd.name = std::string(word);
  cmd.rest = std::string(text.substr(end));

  if (word.size() == 2 && word[1] == ':' && is_letter(word[0])) {
    cmd.kind = CommandKind::kDrive;
    return cmd;
  }
  Builtin b = builtin_named(word);
  if (b != Builtin::kNone) {
    cmd.kind = CommandKind::kBuiltin;
    cmd.builtin = b;
    return cmd;
  }
  // A built-in's name followed directly by "\", "." or "/"; the longest name wins.
  size_t best_len = 0;
  for (const auto& entry : kBuiltins) {
    for (const char* entry_name : entry.names) {
      if (entry_name == nullptr) continue;
      std::string_view name(entry_name);
      if (name.size() <= best_len || name.size() >= word.size()) continue;
      if (!ends_builtin_name(word[name.size()]) || !equal_blind(word.substr(0, name.size()), name))
        continue;
      best_len = name.size();
      b = entry.builtin;
    }
  }
  if (b != Builtin::kNone) {
    cmd.kind = CommandKind::kBuiltin;
    cmd.builtin = b;
    cmd.name = std::string(word.substr(0, best_len));
    cmd.rest = std::string(text.substr(best_len));
    return cmd;
  }
  cmd.kind = CommandKind::kProgram;
  return cmd;
}

std::string substitute_params(std::string_view line, const std::vector<std::string>& params) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // A "%" that ends the line has nothing to combine with and is kept.
    if (c != '%' || i + 1 >= line.size()) {
      out.push_back(c);
      continue;
    }
    char next = line[i + 1];
    if (next == '%') {
      out.push_back('%');
      // Skipping the second "%" keeps it from starting a parameter: "%%1" becomes "%1".
      ++i;
    } else if (next >= '0' && next <= '9') {
      size_t n = static_cast<size_t>(next - '0');
      // One digit is taken, so "%10" is parameter 1 followed by "0". A parameter that was not
      // given leaves nothing behind.
      if (n < params.size()) out += params[n];
      ++i;
    } else {
      // The "%" stands for itself here, and the next round handles the character after it.
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace command
