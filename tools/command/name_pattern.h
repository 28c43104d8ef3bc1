// Wildcard patterns as targets: the names that "ren *.TXT *.BAK" and
// "copy A.* *.OLD" make, and the patterns that take every name.
#pragma once
#include <string>
#include <string_view>

namespace command {

// The name a pattern makes of an existing name, field by field (the base of
// 8 and the extension of 3 characters): a "?" keeps the name's character in
// that place, a "*" keeps the rest of the name's field, any other character
// replaces it. Blanks and a point with nothing after it are dropped, so
// ("*.BAK", "A.TXT") gives "A.BAK" and ("*.", "A.TXT") gives "A".
std::string apply_name_pattern(std::string_view pattern, std::string_view name);

// True when the pattern matches every name, with or without an extension
// ("*.*", "????????.???", "*.?*"), the case where del asks before it erases.
bool matches_every_name(std::string_view pattern);

}  // namespace command
