/*
 * Parses copy's arguments in two passes. tokenize cuts the text into words, pluses and switches
 * without judging them; parse_copy_args then walks the tokens, remembering the mode in force, the
 * file named last and whether a "+" is waiting for its source. Parsing goes on after an error, but
 * the first message is the one kept.
 */
#include "tools/command/copy_args.h"

#include "tools/command/line.h"

namespace command {

namespace {

enum class TokenKind { kWord, kPlus, kSwitch };

struct Token {
  TokenKind kind;
  std::string text;  // the word, or the switch's letters without "/"
};

// "a.txt/a+b" gives the word "a.txt", the switch "a", a plus and the word "b". A "/" inside a path
// also starts a switch.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_blank(c)) {
      ++i;
    } else if (c == '+') {
      tokens.push_back({TokenKind::kPlus, "+"});
      ++i;
    } else if (c == '/') {
      size_t start = ++i;
      while (i < text.size() && !is_blank(text[i]) && text[i] != '/' && text[i] != '+') ++i;
      tokens.push_back({TokenKind::kSwitch, std::string(text.substr(start, i - start))});
    } else {
      size_t start = i;
      while (i < text.size() && !is_blank(text[i]) && text[i] != '/' && text[i] != '+') ++i;
      tokens.push_back({TokenKind::kWord, std::string(text.substr(start, i - start))});
    }
  }
  return tokens;
}

// The mode a switch stands for; false for a switch copy does not know.
bool switch_mode(const std::string& sw, CopyMode* mode, bool* known) {
  *known = true;
  if (sw == "a" || sw == "A") {
    *mode = CopyMode::kAscii;
    return true;
  }
  if (sw == "b" || sw == "B") {
    *mode = CopyMode::kBinary;
    return true;
  }
  *known = sw == "v" || sw == "V";
  // For /V this is false with known true, which the caller passes over silently.
  return false;
}

}  // namespace

CopyArgs parse_copy_args(std::string_view text) {
  CopyArgs args;
  CopyMode current = CopyMode::kUnset;
  CopyFile* last_file = nullptr;  // the file a following switch also applies to
  bool joining = false;           // a "+" was seen after the last source
  for (const Token& t : tokenize(text)) {
    if (t.kind == TokenKind::kSwitch) {
      // Left unset on purpose: it is read only after switch_mode gives true, and then it has been
      // written.
      CopyMode mode;
      bool known;
      if (switch_mode(t.text, &mode, &known)) {
        current = mode;
        // In "a /b c" the switch reaches back to a here, and on to c through current.
        if (last_file != nullptr) last_file->mode = mode;
      } else if (!known) {
        if (args.error.empty()) args.error = "Invalid switch - /" + t.text;
      }
      continue;
    }
    if (t.kind == TokenKind::kPlus) {
      if (args.has_target || args.sources.empty()) {
        if (args.error.empty()) args.error = "Too many parameters";
        continue;
      }
      joining = true;
      // A switch after the "+" must not reach back over it: in "a + /b c", a keeps its mode.
      last_file = nullptr;
      continue;
    }
    // Without a waiting "+", the second word is the target and a third is an error.
    if (args.sources.empty() || joining) {
      args.sources.push_back({t.text, current});
      // Pointers into the vector are taken after it has grown.
      last_file = &args.sources.back();
      joining = false;
    } else if (!args.has_target) {
      args.has_target = true;
      args.target = {t.text, current};
      last_file = &args.target;
    } else {
      if (args.error.empty()) args.error = "Too many parameters";
    }
  }
  if (args.sources.empty() && args.error.empty()) args.error = "Required parameter missing";
  return args;
}

}  // namespace command
