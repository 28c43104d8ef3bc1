/*
 * Checks the whole node table first, then walks it bit by bit from node 0, writing a byte at each
 * leaf and starting over at the root.
 */
#include "tools/arc/squeeze.h"

namespace arc {
namespace {

constexpr int kMaxNodes = 256;
constexpr int kEndSymbol = 256;

int16_t read_signed16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

}  // namespace

Status unsqueeze(ByteView in, size_t limit, Bytes* out) {
  if (in.size < 2) return damaged("squeezed data ends before its tree");
  const int node_count = in.data[0] | in.data[1] << 8;
  if (node_count > kMaxNodes) return damaged("squeezed data has a tree of more than 256 nodes");
  const size_t tree_end = 2 + 4 * static_cast<size_t>(node_count);
  if (in.size < tree_end) return damaged("squeezed data ends inside its tree");

  std::vector<int16_t> children(2 * static_cast<size_t>(node_count));
  for (size_t k = 0; k < children.size(); ++k) {
    children[k] = read_signed16(in.data + 2 + 2 * k);
    // With every link checked here, the decoding loop can index children without a bounds check.
    if (children[k] >= node_count) return damaged("squeezed data has a tree link out of range");
    if (children[k] < -(kEndSymbol + 1)) return damaged("squeezed data has a bad leaf");
  }
  // Without nodes there is no root to read, so the result is empty output.
  if (node_count == 0) return Status::Ok();

  int node = 0;
  for (size_t byte = tree_end; byte < in.size; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      const int value = children[2 * node + ((in.data[byte] >> bit) & 1)];
      if (value >= 0) {
        node = value;
        continue;
      }
      // For example, -66 gives byte 65 and -257 gives 256, the end symbol.
      const int symbol = -(value + 1);
      if (symbol == kEndSymbol) return Status::Ok();
      // Tested after the end symbol, so output of exactly limit bytes can still end properly.
      if (out->size() >= limit) return damaged("data longer than stated");
      out->push_back(static_cast<uint8_t>(symbol));
      node = 0;
    }
  }
  return Status::Ok();
}

}  // namespace arc
