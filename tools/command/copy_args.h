// The arguments of the copy command, taken apart.
//
//   copy [/A|/B] SOURCE [/A|/B] [+ SOURCE [/A|/B] ...] [TARGET [/A|/B]] [/V]
//
// Sources are joined by "+", with or without blanks around it. A switch may
// stand alone or be glued to a word ("copy/b", "a.txt/a"). As in DOS, /A or
// /B applies to the file right before it and to every file after it, until
// the next such switch; files that no switch reaches are left kUnset for the
// command to decide (binary for a plain copy, ASCII when joining). /V
// (verify) is accepted and changes nothing.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace command {

enum class CopyMode { kUnset, kAscii, kBinary };

struct CopyFile {
  std::string path;
  CopyMode mode = CopyMode::kUnset;
};

struct CopyArgs {
  std::vector<CopyFile> sources;
  bool has_target = false;
  CopyFile target;
  // Empty when the arguments are sound, else DOS's message
  // ("Required parameter missing", "Too many parameters", "Invalid switch - /X").
  std::string error;
};

CopyArgs parse_copy_args(std::string_view text);

}  // namespace command
