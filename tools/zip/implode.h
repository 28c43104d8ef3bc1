// Encoding for method 6 (implode), which the 1.x line of ZIP programs can
// take out: an archive whose members all need version 1.0 stays readable
// by them when what is added to it is imploded (or stored).
//
// implode() writes any of the four forms the format has: a 4 or 8 KiB
// window, with or without a literal tree; pkzip uses the 8 KiB window and
// three trees (general purpose flags 0x0006). Matches are found greedily
// through hash chains.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zipmethods {

// General purpose flags of an imploded member: an 8 KiB window, a literal
// tree.
constexpr uint16_t kImplodeBigWindow = 0x0002;
constexpr uint16_t kImplodeLiteralTree = 0x0004;

// Implodes `len` bytes into *out (replacing what it held) in the form the
// flags (the two above, or'ed) give.
void implode(const uint8_t* data, size_t len, uint16_t flags, std::vector<uint8_t>* out);

}  // namespace zipmethods
