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

// The longest code a tree of this method holds.
constexpr int kImplodeMaxCodeLength = 16;

// The codes the format gives values of these lengths (1 to 16 bits): the
// values sorted by length (stable) and that list walked from its end, the
// longest codes getting the smallest values and the values of one length
// consecutive codes, in the walk's order. *walk gets the values in that
// order, *codes each value's code. False when the lengths ask for more
// codes than 16 bits hold (a damaged tree).
bool tree_codes(const std::vector<int>& lengths, std::vector<uint32_t>* walk,
                std::vector<uint32_t>* codes);

// Implodes `len` bytes into *out (replacing what it held) in the form the
// flags (the two above, or'ed) give.
void implode(const uint8_t* data, size_t len, uint16_t flags, std::vector<uint8_t>* out);

}  // namespace zipmethods
