#include "tools/zip/implode.h"

#include <algorithm>
#include <queue>

namespace zipmethods {
namespace {

// What the flags choose: the window, the distance bits sent raw, the
// shortest match.
struct Form {
  explicit Form(uint16_t flags)
      : window((flags & kImplodeBigWindow) ? 8192 : 4096),
        low_bits((flags & kImplodeBigWindow) ? 7 : 6),
        literal_tree((flags & kImplodeLiteralTree) != 0),
        min_match(literal_tree ? 3 : 2) {}
  uint32_t window;
  int low_bits;
  bool literal_tree;
  uint32_t min_match;
  uint32_t max_match() const { return min_match + 63 + 255; }
};

constexpr uint32_t kHashedBytes = 3;
constexpr int kMaxCodeLength = kImplodeMaxCodeLength;
constexpr uint32_t kHashSize = 1 << 14;
constexpr int kMaxChain = 64;

// Bits from the low end of each byte first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
  void bits(uint32_t value, int n) {
    acc_ |= static_cast<uint64_t>(value & ((1u << n) - 1)) << count_;
    count_ += n;
    while (count_ >= 8) {
      out_->push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // A code goes out with its top bit first.
  void code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) bits((code >> i) & 1, 1);
  }
  // Pads the last byte with zeros; returns how many of its bits are used
  // (0: all 8, or no bits at all).
  int finish() {
    const int used = count_;
    if (count_ > 0) out_->push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    count_ = 0;
    return used;
  }

 private:
  std::vector<uint8_t>* out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

struct Token {
  uint32_t length;  // 0 for a literal
  uint32_t value;   // the literal, or the distance (1 to the window)
};

uint32_t hash3(const uint8_t* p) {
  return ((p[0] << 6) ^ (p[1] << 3) ^ p[2]) & (kHashSize - 1);
}

// Greedy matching over hash chains of three-byte strings (two-byte
// matches, allowed without a literal tree, are not looked for).
std::vector<Token> find_matches(const uint8_t* data, size_t len, const Form& form) {
  std::vector<Token> tokens;
  std::vector<int64_t> head(kHashSize, -1);
  // The chains reach back one window at most, so a window's worth of links
  // is kept, each at its position modulo the window.
  std::vector<int64_t> prev(form.window, -1);
  auto insert = [&](size_t i) {
    if (i + kHashedBytes > len) return;
    const uint32_t h = hash3(data + i);
    prev[i % form.window] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  size_t i = 0;
  while (i < len) {
    uint32_t best_len = 0;
    uint32_t best_dist = 0;
    if (i + kHashedBytes <= len) {
      const size_t most = std::min<size_t>(form.max_match(), len - i);
      int64_t cand = head[hash3(data + i)];
      for (int chain = 0; cand >= 0 && i - cand <= form.window && chain < kMaxChain; ++chain) {
        uint32_t n = 0;
        while (n < most && data[cand + n] == data[i + n]) ++n;
        if (n > best_len) {
          best_len = n;
          best_dist = static_cast<uint32_t>(i - cand);
          if (n == most) break;
        }
        cand = prev[static_cast<size_t>(cand) % form.window];
      }
    }
    if (best_len >= kHashedBytes) {
      tokens.push_back({best_len, best_dist});
      for (uint32_t k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      tokens.push_back({0, data[i]});
      insert(i);
      ++i;
    }
  }
  return tokens;
}

// Huffman code lengths for every value (each counted at least once, so
// each gets a code and the code is complete), at most 16 bits: counts are
// halved until the longest code fits.
std::vector<int> code_lengths(std::vector<uint64_t> counts) {
  const size_t n = counts.size();
  for (uint64_t& c : counts) ++c;
  for (;;) {
    // Nodes 0..n-1 are the values; parents follow.
    std::vector<int64_t> parent(2 * n, -1);
    using Entry = std::pair<uint64_t, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (size_t v = 0; v < n; ++v) queue.push({counts[v], v});
    size_t next = n;
    while (queue.size() > 1) {
      const Entry a = queue.top();
      queue.pop();
      const Entry b = queue.top();
      queue.pop();
      parent[a.second] = static_cast<int64_t>(next);
      parent[b.second] = static_cast<int64_t>(next);
      queue.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(n, 0);
    int longest = 0;
    for (size_t v = 0; v < n; ++v) {
      for (int64_t p = parent[v]; p >= 0; p = parent[p]) ++lengths[v];
      longest = std::max(longest, lengths[v]);
    }
    if (longest <= kMaxCodeLength) return lengths;
    for (uint64_t& c : counts) c = (c >> 1) + 1;
  }
}

// The codes of lengths this encoder made, which always fit.
std::vector<uint32_t> codes_for(const std::vector<int>& lengths) {
  std::vector<uint32_t> walk;
  std::vector<uint32_t> codes;
  (void)tree_codes(lengths, &walk, &codes);
  return codes;
}

// A tree as stored: a byte for the number of bytes that follow, less one,
// then each run of equal lengths (up to 16 values) as one byte.
void write_tree(const std::vector<int>& lengths, std::vector<uint8_t>* out) {
  std::vector<uint8_t> runs;
  for (size_t v = 0; v < lengths.size();) {
    size_t end = v + 1;
    while (end < lengths.size() && end - v < 16 && lengths[end] == lengths[v]) ++end;
    runs.push_back(static_cast<uint8_t>(((end - v - 1) << 4) | (lengths[v] - 1)));
    v = end;
  }
  out->push_back(static_cast<uint8_t>(runs.size() - 1));
  out->insert(out->end(), runs.begin(), runs.end());
}

uint32_t length_symbol(uint32_t length, const Form& form) {
  return std::min<uint32_t>(length - form.min_match, 63);
}

// Writes the trees and the tokens; returns how many bits of the last byte
// the stream uses (0: all 8).
int write_stream(const std::vector<Token>& tokens, const Form& form, std::vector<uint8_t>* out) {
  out->clear();
  std::vector<uint64_t> literal_counts(256, 0);
  std::vector<uint64_t> length_counts(64, 0);
  std::vector<uint64_t> distance_counts(64, 0);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++literal_counts[t.value];
    } else {
      ++length_counts[length_symbol(t.length, form)];
      ++distance_counts[(t.value - 1) >> form.low_bits];
    }
  }
  const std::vector<int> literal_lengths = code_lengths(literal_counts);
  const std::vector<int> length_lengths = code_lengths(length_counts);
  const std::vector<int> distance_lengths = code_lengths(distance_counts);
  if (form.literal_tree) write_tree(literal_lengths, out);
  write_tree(length_lengths, out);
  write_tree(distance_lengths, out);
  const std::vector<uint32_t> literal_codes = codes_for(literal_lengths);
  const std::vector<uint32_t> length_codes = codes_for(length_lengths);
  const std::vector<uint32_t> distance_codes = codes_for(distance_lengths);
  BitWriter bits(out);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      bits.bits(1, 1);
      if (form.literal_tree) {
        bits.code(literal_codes[t.value], literal_lengths[t.value]);
      } else {
        bits.bits(t.value, 8);
      }
      continue;
    }
    const uint32_t d = t.value - 1;
    const uint32_t high = d >> form.low_bits;
    const uint32_t symbol = length_symbol(t.length, form);
    bits.bits(0, 1);
    bits.bits(d & ((1u << form.low_bits) - 1), form.low_bits);
    bits.code(distance_codes[high], distance_lengths[high]);
    bits.code(length_codes[symbol], length_lengths[symbol]);
    if (symbol == 63) bits.bits(t.length - form.min_match - 63, 8);
  }
  return bits.finish();
}

// The tokens with the last `k` bytes of the data sent as literals instead.
std::vector<Token> tail_as_literals(std::vector<Token> tokens, const uint8_t* data, size_t len,
                                    size_t k, const Form& form) {
  size_t covered = len;
  while (covered > len - k) {
    const Token t = tokens.back();
    tokens.pop_back();
    const size_t span = t.length == 0 ? 1 : t.length;
    covered -= span;
    if (covered < len - k && t.length != 0) {
      const uint32_t keep = static_cast<uint32_t>(len - k - covered);
      if (keep >= form.min_match) {
        tokens.push_back({keep, t.value});
        covered += keep;
      }
    }
  }
  for (size_t i = covered; i < len; ++i) tokens.push_back({0, data[i]});
  return tokens;
}

// Readers differ at the stream's end: some refuse bytes after the last
// code, and some look a few bits past it. A stream that ends with 1 to 4
// bits in its last byte suits both, so when it does not, the last bytes
// are sent as literals, one more each time, until it does (or, for very
// short data, no more can be).
constexpr int kLeastBitsInLastByte = 1;
constexpr int kMostBitsInLastByte = 4;
constexpr size_t kMostTailTries = 32;

}  // namespace

bool tree_codes(const std::vector<int>& lengths, std::vector<uint32_t>* walk,
                std::vector<uint32_t>* codes) {
  std::vector<uint32_t> sorted(lengths.size());
  for (uint32_t v = 0; v < sorted.size(); ++v) sorted[v] = v;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](uint32_t a, uint32_t b) { return lengths[a] < lengths[b]; });
  walk->assign(sorted.rbegin(), sorted.rend());
  codes->assign(lengths.size(), 0);
  uint32_t code = 0;
  uint32_t increment = 0;
  int previous = 0;
  for (const uint32_t v : *walk) {
    const int len = lengths[v];
    code += increment;
    if (code > 0xFFFF) return false;
    if (len != previous) {
      increment = 1u << (kImplodeMaxCodeLength - len);
      previous = len;
    }
    (*codes)[v] = code >> (kImplodeMaxCodeLength - len);
  }
  return true;
}

void implode(const uint8_t* data, size_t len, uint16_t flags, std::vector<uint8_t>* out) {
  const Form form(flags);
  const std::vector<Token> tokens = find_matches(data, len, form);
  int used = write_stream(tokens, form, out);
  for (size_t k = 1; k <= std::min(len, kMostTailTries) &&
                     (used < kLeastBitsInLastByte || used > kMostBitsInLastByte);
       ++k) {
    used = write_stream(tail_as_literals(tokens, data, len, k, form), form, out);
  }
}

}  // namespace zipmethods
