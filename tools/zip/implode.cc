#include "tools/zip/implode.h"

#include <algorithm>
#include <cstring>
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

// The whole input, held in memory.
struct HeldData {
  const uint8_t* data;
  bool ensure(uint64_t) { return true; }
  const uint8_t* at(uint64_t i) const { return data + i; }
};

// Greedy matching over hash chains of three-byte strings (two-byte
// matches, allowed without a literal tree, are not looked for), each token
// handed to `emit` with the position it starts at. `data` gives the bytes
// from a window before position i to the longest match after it once
// ensure(i) is true; false from ensure ends the matching (a failed read).
template <typename Data, typename Emit>
bool match(Data& data, uint64_t len, const Form& form, Emit emit) {
  std::vector<int64_t> head(kHashSize, -1);
  // The chains reach back one window at most, so a window's worth of links
  // is kept, each at its position modulo the window.
  std::vector<int64_t> prev(form.window, -1);
  auto insert = [&](uint64_t i) {
    if (i + kHashedBytes > len) return;
    const uint32_t h = hash3(data.at(i));
    prev[i % form.window] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  uint64_t i = 0;
  while (i < len) {
    if (!data.ensure(i)) return false;
    uint32_t best_len = 0;
    uint32_t best_dist = 0;
    if (i + kHashedBytes <= len) {
      const uint64_t most = std::min<uint64_t>(form.max_match(), len - i);
      const uint8_t* here = data.at(i);
      int64_t cand = head[hash3(here)];
      for (int chain = 0; cand >= 0 && i - cand <= form.window && chain < kMaxChain; ++chain) {
        const uint8_t* there = data.at(static_cast<uint64_t>(cand));
        uint32_t n = 0;
        while (n < most && there[n] == here[n]) ++n;
        if (n > best_len) {
          best_len = n;
          best_dist = static_cast<uint32_t>(i - cand);
          if (n == most) break;
        }
        cand = prev[static_cast<size_t>(cand) % form.window];
      }
    }
    if (best_len >= kHashedBytes) {
      emit(Token{best_len, best_dist}, i);
      for (uint32_t k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      emit(Token{0, *data.at(i)}, i);
      insert(i);
      ++i;
    }
  }
  return true;
}

std::vector<Token> find_matches(const uint8_t* data, size_t len, const Form& form) {
  std::vector<Token> tokens;
  HeldData held{data};
  match(held, len, form, [&tokens](const Token& t, uint64_t) { tokens.push_back(t); });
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

// How often each symbol of the three trees comes.
struct Counts {
  std::vector<uint64_t> literals = std::vector<uint64_t>(256, 0);
  std::vector<uint64_t> lengths = std::vector<uint64_t>(64, 0);
  std::vector<uint64_t> distances = std::vector<uint64_t>(64, 0);

  void add(const Token& t, const Form& form) {
    if (t.length == 0) {
      ++literals[t.value];
    } else {
      ++lengths[length_symbol(t.length, form)];
      ++distances[(t.value - 1) >> form.low_bits];
    }
  }
};

// The three trees made from the counts, and their codes.
struct Trees {
  Trees(const Counts& counts, const Form& form)
      : literal_lengths(code_lengths(counts.literals)),
        length_lengths(code_lengths(counts.lengths)),
        distance_lengths(code_lengths(counts.distances)),
        literal_codes(codes_for(literal_lengths)),
        length_codes(codes_for(length_lengths)),
        distance_codes(codes_for(distance_lengths)),
        form_(form) {}

  void write(std::vector<uint8_t>* out) const {
    if (form_.literal_tree) write_tree(literal_lengths, out);
    write_tree(length_lengths, out);
    write_tree(distance_lengths, out);
  }

  void write(const Token& t, BitWriter& bits) const {
    if (t.length == 0) {
      bits.bits(1, 1);
      if (form_.literal_tree) {
        bits.code(literal_codes[t.value], literal_lengths[t.value]);
      } else {
        bits.bits(t.value, 8);
      }
      return;
    }
    const uint32_t d = t.value - 1;
    const uint32_t high = d >> form_.low_bits;
    const uint32_t symbol = length_symbol(t.length, form_);
    bits.bits(0, 1);
    bits.bits(d & ((1u << form_.low_bits) - 1), form_.low_bits);
    bits.code(distance_codes[high], distance_lengths[high]);
    bits.code(length_codes[symbol], length_lengths[symbol]);
    if (symbol == 63) bits.bits(t.length - form_.min_match - 63, 8);
  }

  // The bits the tokens counted take, trees not included.
  uint64_t token_bits(const Counts& counts) const {
    uint64_t bits = 0;
    for (size_t v = 0; v < 256; ++v) {
      bits += counts.literals[v] *
              (1 + static_cast<uint64_t>(form_.literal_tree ? literal_lengths[v] : 8));
    }
    for (size_t s = 0; s < 64; ++s) {
      bits += counts.lengths[s] * (1 + static_cast<uint64_t>(form_.low_bits) +
                                   static_cast<uint64_t>(length_lengths[s]) + (s == 63 ? 8 : 0));
      bits += counts.distances[s] * static_cast<uint64_t>(distance_lengths[s]);
    }
    return bits;
  }

  std::vector<int> literal_lengths, length_lengths, distance_lengths;
  std::vector<uint32_t> literal_codes, length_codes, distance_codes;

 private:
  Form form_;
};

// Writes the trees and the tokens; returns how many bits of the last byte
// the stream uses (0: all 8).
int write_stream(const std::vector<Token>& tokens, const Form& form, std::vector<uint8_t>* out) {
  out->clear();
  Counts counts;
  for (const Token& t : tokens) counts.add(t, form);
  const Trees trees(counts, form);
  trees.write(out);
  BitWriter bits(out);
  for (const Token& t : tokens) trees.write(t, bits);
  return bits.finish();
}

// The tokens with the last `k` bytes of the data sent as literals instead.
// `tail` holds the data from `tail_at` to its end (`len`), which covers
// every token that can be taken back.
std::vector<Token> tail_as_literals(std::vector<Token> tokens, const uint8_t* tail,
                                    uint64_t tail_at, uint64_t len, size_t k, const Form& form) {
  uint64_t covered = len;
  while (covered > len - k) {
    const Token t = tokens.back();
    tokens.pop_back();
    const uint64_t span = t.length == 0 ? 1 : t.length;
    covered -= span;
    if (covered < len - k && t.length != 0) {
      const uint32_t keep = static_cast<uint32_t>(len - k - covered);
      if (keep >= form.min_match) {
        tokens.push_back({keep, t.value});
        covered += keep;
      }
    }
  }
  for (uint64_t i = covered; i < len; ++i) tokens.push_back({0, tail[i - tail_at]});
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
    used = write_stream(tail_as_literals(tokens, data, 0, len, k, form), form, out);
  }
}

namespace {

// The input of a long implode as the matcher sees it: a window behind the
// position and the longest match ahead of it, read a piece at a time.
class WindowData {
 public:
  WindowData(const LongImplode::Read& read, uint64_t len, const Form& form, size_t piece)
      : read_(read),
        len_(len),
        behind_(form.window),
        ahead_(form.max_match() + kHashedBytes),
        buf_(form.window + ahead_ + piece) {}

  bool ensure(uint64_t i) {
    if (std::min(len_, i + ahead_) <= end_) return true;
    const uint64_t keep = i > behind_ ? i - behind_ : 0;
    std::memmove(buf_.data(), buf_.data() + (keep - base_), static_cast<size_t>(end_ - keep));
    base_ = keep;
    const uint64_t want = std::min<uint64_t>(len_, base_ + buf_.size());
    status_ = read_(end_, buf_.data() + (end_ - base_), static_cast<size_t>(want - end_));
    end_ = want;
    return status_.ok();
  }
  // Valid from a window behind the last position ensured to its end.
  const uint8_t* at(uint64_t i) const { return buf_.data() + (i - base_); }
  const archive_io::Status& status() const { return status_; }

 private:
  const LongImplode::Read& read_;
  uint64_t len_;
  uint64_t behind_;
  uint64_t ahead_;
  std::vector<uint8_t> buf_;
  uint64_t base_ = 0;  // the position of buf_[0]
  uint64_t end_ = 0;   // the position after the last byte read
  archive_io::Status status_;
};

// The tokens of the data's last bytes are kept from the first pass, so
// that its end can be sent as literals as implode() sends it: the last
// kMostTailTries bytes and the longest match that reaches into them.
constexpr uint64_t kTailKept = kMostTailTries + 63 + 255 + 3;

// The bits of the last byte the tokens use, as write_stream() would give.
int bits_used(const Counts& head, const std::vector<Token>& tail, const Form& form) {
  Counts counts = head;
  for (const Token& t : tail) counts.add(t, form);
  return static_cast<int>(Trees(counts, form).token_bits(counts) % 8);
}

}  // namespace

struct LongImplode::State {
  State(uint16_t flags, uint64_t len, size_t piece)
      : form(flags), len(len), piece(piece), tail_at(len > kTailKept ? len - kTailKept : 0) {}
  Form form;
  uint64_t len;
  size_t piece;
  uint64_t tail_at;         // where the tokens kept from the first pass start
  std::vector<Token> tail;  // those tokens, the end sent as literals as it must be
  std::unique_ptr<Trees> trees;
};

LongImplode::LongImplode(uint16_t flags, uint64_t len, size_t piece)
    : state_(new State(flags, len, piece)) {}
LongImplode::~LongImplode() = default;

archive_io::Status LongImplode::measure(const Read& read, uint64_t* size) {
  State& st = *state_;
  Counts head;
  std::vector<Token> tail;
  WindowData data(read, st.len, st.form, st.piece);
  const bool matched = match(data, st.len, st.form, [&](const Token& t, uint64_t at) {
    if (at < st.tail_at) {
      head.add(t, st.form);
    } else {
      tail.push_back(t);
    }
  });
  if (!matched) return data.status();
  // The window still holds the last bytes: kTailKept is less than it.
  std::vector<uint8_t> tail_bytes(data.at(st.tail_at), data.at(st.tail_at) + (st.len - st.tail_at));
  st.tail = tail;
  int used = bits_used(head, st.tail, st.form);
  for (size_t k = 1; k <= std::min<uint64_t>(st.len, kMostTailTries) &&
                     (used < kLeastBitsInLastByte || used > kMostBitsInLastByte);
       ++k) {
    st.tail = tail_as_literals(tail, tail_bytes.data(), st.tail_at, st.len, k, st.form);
    used = bits_used(head, st.tail, st.form);
  }
  Counts counts = head;
  for (const Token& t : st.tail) counts.add(t, st.form);
  st.trees.reset(new Trees(counts, st.form));
  std::vector<uint8_t> trees;
  st.trees->write(&trees);
  *size = trees.size() + (st.trees->token_bits(counts) + 7) / 8;
  return archive_io::Status::Ok();
}

archive_io::Status LongImplode::write(const Read& read, const Out& out) {
  State& st = *state_;
  constexpr size_t kFlush = 64 * 1024;
  std::vector<uint8_t> bytes;
  st.trees->write(&bytes);
  BitWriter bits(&bytes);
  archive_io::Status written;
  const auto flush = [&]() {
    if (written.ok() && !bytes.empty()) written = out(bytes.data(), bytes.size());
    bytes.clear();
  };
  WindowData data(read, st.len, st.form, st.piece);
  const bool matched = match(data, st.len, st.form, [&](const Token& t, uint64_t at) {
    if (at >= st.tail_at) return;
    st.trees->write(t, bits);
    if (bytes.size() >= kFlush) flush();
  });
  if (!matched) return data.status();
  for (const Token& t : st.tail) st.trees->write(t, bits);
  bits.finish();
  flush();
  return written;
}

}  // namespace zipmethods
