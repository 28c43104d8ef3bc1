/*
 * Makes repeatable test data, from word text and noise to long runs, and carries bytes to and from
 * files through strings. The seeded makers each start their own generator, so the same size and
 * seed give the same bytes whatever ran before.
 */
#include "arc_test_support.h"

#include <functional>

namespace arc_test {

void write_file(const std::string& path, const arc::Bytes& bytes) {
  testing_support::write_file(path, std::string(bytes.begin(), bytes.end()));
}

void write_file(const std::string& path, const std::string& text) {
  testing_support::write_file(path, text);
}

arc::Bytes read_file(const std::string& path) {
  const std::string text = testing_support::read_file(path);
  return arc::Bytes(text.begin(), text.end());
}

namespace {

// A small linear congruential generator: the same bytes on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^32. The low 8 bits, which repeat soonest in such a
    // generator, are dropped from the result.
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

}  // namespace

arc::Bytes text_data(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",    "mail",   "bag",   "route",  "node",   "message", "archive", "member",
      "from",   "to",     "of",    "and",    "a",      "is",      "net",     "origin",
      "packed", "crunch", "table", "header", "stored", "length",  "CRC",     "sysop",
      "board",  "echo",   "reply", "weekly", "uplink", "hub",     "zone",    "point"};
  Lcg lcg(seed);
  arc::Bytes out;
  size_t column = 0;
  while (out.size() < size) {
    const std::string word = kWords[lcg.next() % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), word.begin(), word.end());
    // The separator is counted too, so a line breaks once its words and blanks pass 60 columns.
    column += word.size() + 1;
    if (column > 60) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else {
      out.push_back(' ');
    }
  }
  // Cuts the last word, or a CR LF pair, to reach the exact size.
  out.resize(size);
  return out;
}

arc::Bytes random_data(size_t size, uint32_t seed) {
  Lcg lcg(seed);
  arc::Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(lcg.next());
  return out;
}

arc::Bytes runs_data(size_t size, uint32_t seed) {
  Lcg lcg(seed);
  arc::Bytes out;
  while (out.size() < size) {
    const uint8_t value = static_cast<uint8_t>(lcg.next());
    // Runs are 3 to 602 bytes; neighbours with equal values merge, and the final cut may shorten
    // the last.
    const size_t run = 3 + lcg.next() % 600;
    out.insert(out.end(), run, value);
  }
  out.resize(size);
  return out;
}

arc::Bytes number_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return bytes_of(text);
}

// Gives 65536 bytes in which each ordered pair of byte values occurs once, counting the pair from
// the last byte back to the first. The order is 0, 0 1, 0 2 up to 0 255, then 1, 1 2 and so on,
// ending in 255.
arc::Bytes distinct_pairs() {
  // The classic construction: concatenate, in order, the Lyndon words over
  // the alphabet whose length divides 2.
  arc::Bytes sequence;
  std::vector<int> a(3, 0);
  std::function<void(int, int)> build = [&](int t, int p) {
    if (t > 2) {
      if (2 % p == 0)
        for (int j = 1; j <= p; ++j) sequence.push_back(static_cast<uint8_t>(a[j]));
      return;
    }
    a[t] = a[t - p];
    build(t + 1, p);
    // The counter is an int because a byte could never reach 256. Starting above the copied value
    // makes a word of length 2 rise, such as 0 1.
    for (int j = a[t - p] + 1; j < 256; ++j) {
      a[t] = j;
      build(t + 1, t);
    }
  };
  build(1, 1);
  return sequence;
}

arc::Bytes bytes_of(const std::string& text) {
  return arc::Bytes(text.begin(), text.end());
}

}  // namespace arc_test
