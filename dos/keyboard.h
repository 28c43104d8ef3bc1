// One key press, without echo: a real key at a terminal, one byte from a
// pipe or a file.
#pragma once

namespace dos {

// The key's byte, or -1 at the end of the input.
[[nodiscard]] int read_key();

}  // namespace dos
