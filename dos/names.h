// DOS file names: the 8.3 form, letter case, and wildcard matching.
//
// A valid name has 1 to 8 characters, optionally a point and 1 to 3 more.
// Allowed characters are letters, digits, bytes 128-255 and
//   $ % ' - _ @ ~ ` ! ( ) { } ^ # &
// Blanks, control characters and  " * + , . / : ; < = > ? [ \ ] |  are not.
// "." and ".." are not names; path code treats them on its own.
#pragma once
#include <cstddef>

namespace dos {

// Letters a-z to A-Z; every other byte is kept.
[[nodiscard]] char upper_char(char c);
// Copies `name` upper-cased into `out` (cap bytes, always terminated).
void upper_copy(const char* name, char* out, size_t cap);

// True for a valid 8.3 name in either letter case (see above).
[[nodiscard]] bool is_valid_name(const char* name);
// Like is_valid_name, for the first `len` bytes of `name`.
[[nodiscard]] bool is_valid_name_n(const char* name, size_t len);

// The name DOS makes of a name component (the first `len` bytes of `name`)
// when it is made or opened: upper case, the base cut to 8 characters and the
// extension to 3, a closing point dropped, so "fromaroot.txt" is
// "FROMAROO.TXT" and "abc." is "ABC". False when even the cut form is no
// valid name: an empty base, more than one point, or a character no name may
// hold anywhere in it, the part cut off included. "." and ".." are refused:
// path code treats them on its own. `out` takes 13 bytes.
[[nodiscard]] bool cut_name(const char* name, size_t len, char* out);

// Like cut_name, for a search pattern: "*" and "?" count as name characters,
// so "fromarootbeer*.text" is "FROMAROO.TEX" (a "*" cut off is gone).
[[nodiscard]] bool cut_pattern(const char* pattern, size_t len, char* out);

// True when the text holds "*" or "?".
[[nodiscard]] bool has_wildcards(const char* text);

// DOS wildcard matching on the 8.3 fields: pattern and name are each split
// at their last point into a base of 8 and an extension of 3 characters,
// padded with blanks; "?" matches any one character (padding included) and
// "*" makes the rest of its field match anything. So "?0*.*" takes every
// name whose second character is "0", with or without an extension, and "*"
// alone takes only names without an extension. Letter case does not count.
// The entries "." and ".." match only patterns that match every name.
[[nodiscard]] bool wildcard_match(const char* pattern, const char* name);

}  // namespace dos
