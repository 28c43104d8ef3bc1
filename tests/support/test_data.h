// The test data of the archiver tests, made in one place: repeatable bytes
// of the shapes that steer each method (text that repeats, text of words,
// noise, runs, numbers, byte pairs that never repeat), the same on every
// machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_data {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text);
std::string text_of(const Bytes& bytes);

// "Line N of a message that repeats itself.\r\n", N counting from `seed`:
// deflates very well.
std::string repeated_lines(size_t len, int seed = 0);
// Bytes of a xorshift sequence, held in a string: does not deflate.
std::string noise_text(size_t len, uint32_t seed = 1);

// English-like words in lines of about 60 columns, ended by CR LF.
Bytes word_lines(size_t size, uint32_t seed);
// Words drawn from a mail vocabulary, with numbers among them: strings
// repeat, but not in a fixed cycle, so an LZW table fills up.
Bytes mail_words(size_t size, uint32_t seed);
// Bytes of a linear congruential generator: incompressible.
Bytes noise(size_t size, uint32_t seed);
// Runs of 3 to 602 equal bytes.
Bytes runs(size_t size, uint32_t seed);
// "1\n2\n...": skewed, few repeats.
Bytes number_lines(int count);
// A de Bruijn sequence of order 2 over all 256 byte values (65,536 bytes):
// no pair of neighbouring bytes occurs twice, so LZW finds no string longer
// than one byte and emits exactly one code per input byte. That puts the
// width changes and the table-full clear at known input sizes.
Bytes distinct_pairs();
// Bytes of std::mt19937: incompressible.
Bytes mt_noise(size_t len, uint32_t seed);
// Mail-like prose: words drawn from a vocabulary, lines of up to 70
// columns ended by CR LF.
Bytes prose(size_t len, uint32_t seed);

// The parts one after another.
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace test_data
