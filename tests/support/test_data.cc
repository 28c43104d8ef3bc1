/*
 * Builds byte sequences of chosen shapes from fixed arithmetic and seeds, so that equal arguments
 * give equal bytes. The generators draw on a xorshift step, a linear congruential generator or
 * std::mt19937, and keep their state local, so calls do not affect one another. Those that append
 * whole words, lines or runs overshoot the wanted length and are then cut to it, which can split
 * the last item.
 */
#include "test_data.h"

#include <functional>
#include <random>

namespace test_data {

Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string repeated_lines(size_t len, int seed) {
  std::string s;
  for (int line = 0; s.size() < len; ++line) {
    s += "Line " + std::to_string(line + seed) + " of a message that repeats itself.\r\n";
  }
  s.resize(len);
  return s;
}

std::string noise_text(size_t len, uint32_t seed) {
  std::string s(len, '\0');
  // The + 1 gives seed 0 a nonzero start; a xorshift state of 0 would stay 0 for good.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

namespace {

// A small linear congruential generator: the same bytes on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    // Drops the low 8 bits, which repeat after short periods in a generator that wraps at a power
    // of two.
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

}  // namespace

Bytes word_lines(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",    "mail",   "bag",   "route",  "node",   "message", "archive", "member",
      "from",   "to",     "of",    "and",    "a",      "is",      "net",     "origin",
      "packed", "crunch", "table", "header", "stored", "length",  "CRC",     "sysop",
      "board",  "echo",   "reply", "weekly", "uplink", "hub",     "zone",    "point"};
  Lcg lcg(seed);
  Bytes out;
  size_t column = 0;
  while (out.size() < size) {
    const std::string word = kWords[lcg.next() % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), word.begin(), word.end());
    column += word.size() + 1;
    // The column includes the separator after the word, and the break comes after the word that
    // passes 60: at 58, "mail" makes 63 and ends the line.
    if (column > 60) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

Bytes noise(size_t size, uint32_t seed) {
  Lcg lcg(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(lcg.next());
  return out;
}

Bytes runs(size_t size, uint32_t seed) {
  Lcg lcg(seed);
  Bytes out;
  while (out.size() < size) {
    // Value and length are drawn in separate statements to fix their order; swapping them would
    // change the data for every seed.
    const uint8_t value = static_cast<uint8_t>(lcg.next());
    const size_t run = 3 + lcg.next() % 600;
    out.insert(out.end(), run, value);
  }
  out.resize(size);
  return out;
}

Bytes number_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return bytes_of(text);
}

Bytes distinct_pairs() {
  // The classic construction: concatenate, in order, the Lyndon words over
  // the alphabet whose length divides 2.
  Bytes sequence;
  std::vector<int> a(3, 0);
  // Here t is the position being filled and p the length of the Lyndon word that the prefix
  // repeats; a[0] stays 0 to start the copying. The output begins 0, 0 1, 0 2, up to 0 255, then
  // 1, 1 2 and so on: 256 single bytes and 32,640 pairs, 65,536 bytes together.
  std::function<void(int, int)> build = [&](int t, int p) {
    if (t > 2) {
      if (2 % p == 0)
        for (int j = 1; j <= p; ++j) sequence.push_back(static_cast<uint8_t>(a[j]));
      return;
    }
    a[t] = a[t - p];
    build(t + 1, p);
    for (int j = a[t - p] + 1; j < 256; ++j) {
      a[t] = j;
      build(t + 1, t);
    }
  };
  build(1, 1);
  return sequence;
}

Bytes mail_words(size_t len, uint32_t seed) {
  static const char* const kWords[] = {"the ",     "bag ",   "router ", "node ",  "mail ",
                                       "packet ",  "net ",   "echo ",   "area ",  "sysop ",
                                       "zone ",    "point ", "hub ",    "\r\n",   "FidoNet ",
                                       "1:234/5 ", "sent ",  "kept ",   "stamp ", "M0000017.MSG "};
  Bytes out;
  uint32_t x = seed * 2654435761u + 7;
  while (out.size() < len) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const char* w = kWords[x % (sizeof kWords / sizeof *kWords)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    // The number comes from the same x as the word and has no space after it, so the next word
    // joins on directly.
    if (x % 7 == 0) {
      const std::string n = std::to_string(x % 100000);
      out.insert(out.end(), n.begin(), n.end());
    }
  }
  out.resize(len);
  return out;
}


Bytes mt_noise(size_t len, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(len);
  // Takes the engine's raw output, which the C++ standard fixes; a standard distribution could
  // differ between libraries.
  for (uint8_t& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

Bytes prose(size_t len, uint32_t seed) {
  static const char* const kWords[] = {
      "the",   "router", "bag",     "message", "of",     "and",    "node",  "net",
      "echo",  "mail",   "sent",    "reply",   "to",     "from",   "area",  "system",
      "night", "board",  "sysop",   "files",   "upload", "a",      "is",    "was",
      "we",    "you",    "archive", "packet",  "hub",    "origin", "route", "schedule"};
  std::mt19937 rng(seed);
  std::string s;
  size_t column = 0;
  while (s.size() < len) {
    const std::string word = kWords[rng() % (sizeof kWords / sizeof *kWords)];
    // Breaks before a word that would pass column 70: at 66, "mail" still fits, while "reply"
    // would reach 71 and starts a new line.
    if (column + word.size() > 70) {
      s += "\r\n";
      column = 0;
    }
    s += word + ' ';
    column += word.size() + 1;
  }
  s.resize(len);
  return Bytes(s.begin(), s.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace test_data
