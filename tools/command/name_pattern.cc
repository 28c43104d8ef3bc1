/*
 * Base and extension are handled apart, cut at 8 and 3 characters, both when a new name is built
 * and when a pattern is tested for taking everything.
 */
#include "tools/command/name_pattern.h"

namespace command {

namespace {

struct Fields {
  std::string_view base;
  std::string_view ext;
  bool has_point;
};

// The last point divides, so "A.B.TXT" has the base "A.B"; has_point tells "*." from "*", whose
// extensions are both empty.
Fields split_fields(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

std::string apply_field(std::string_view pattern, std::string_view source, size_t width) {
  std::string out;
  for (size_t i = 0; i < pattern.size() && i < width; ++i) {
    char c = pattern[i];
    if (c == '*') {
      // Resumes at the star's own index: "X*" over "README" appends "EADME". The check above keeps
      // substr from throwing on a shorter source.
      if (i < source.size()) out.append(source.substr(i, width - i));
      break;
    }
    if (c == '?') {
      if (i < source.size()) out.push_back(source[i]);
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A field pattern that takes every field of the given width.
bool takes_every_field(std::string_view pattern, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    // Seven "?" would miss a base of eight.
    if (i >= pattern.size()) return false;
    if (pattern[i] == '*') return true;
    if (pattern[i] != '?') return false;
  }
  return true;
}

}  // namespace

std::string apply_name_pattern(std::string_view pattern, std::string_view name) {
  Fields p = split_fields(pattern);
  Fields n = split_fields(name);
  std::string out = apply_field(p.base, n.base, 8);
  std::string ext = apply_field(p.ext, n.ext, 3);
  if (!ext.empty()) out += "." + ext;
  return out;
}

bool matches_every_name(std::string_view pattern) {
  Fields p = split_fields(pattern);
  // "*" alone takes only names without an extension.
  return p.has_point && takes_every_field(p.base, 8) && takes_every_field(p.ext, 3);
}

}  // namespace command
