// Whether two DOS paths name one and the same existing file, also when two
// drives or two names lead to it (a drive folder may be a symlink).
#pragma once

namespace dos {

// True when both paths exist and are the same file or folder on the host.
[[nodiscard]] bool same_file(const char* dos_a, const char* dos_b);

}  // namespace dos
