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
#include <functional>
#include <memory>
#include <vector>

#include "tools/archive_io/status.h"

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

// The same for data too long to hold, read a piece at a time, twice, with
// memory that does not grow with its length: the code trees come before
// the codes and are made from them all. measure() reads the `len` bytes
// once, through `read` (which fills `n` bytes from `offset`), and gives
// the imploded length; write() reads them again, in the same order, and
// hands the imploded bytes, those implode() gives, to `out` in pieces.
// Each pass reads every byte once, from the first to the last. A fault of
// `read` or `out` is given back as it came; data that reads differently
// the second time gives other bytes, which the caller sees by its CRC.
class LongImplode {
 public:
  using Read = std::function<archive_io::Status(uint64_t offset, uint8_t* buf, size_t n)>;
  using Out = std::function<archive_io::Status(const uint8_t* data, size_t n)>;
  static constexpr size_t kPiece = 256 * 1024;

  LongImplode(uint16_t flags, uint64_t len, size_t piece = kPiece);
  ~LongImplode();
  LongImplode(const LongImplode&) = delete;
  LongImplode& operator=(const LongImplode&) = delete;

  archive_io::Status measure(const Read& read, uint64_t* size);
  // After a measure() that succeeded.
  archive_io::Status write(const Read& read, const Out& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zipmethods
