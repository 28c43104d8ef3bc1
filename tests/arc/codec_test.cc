// The codecs on their own: CRC-16, RLE90, LZW (9-12 and 9-13 bits) and the
// squeeze decoder. Every decoding runs the programs' streaming decoder with
// its source cut into pieces of one byte, of odd sizes and of the programs'
// own size, and every cut must give the same outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "arc_test_support.h"
#include "tools/arc/crc16.h"
#include "tools/arc/decode_stream.h"
#include "tools/arc/lzw.h"
#include "tools/arc/methods.h"
#include "tools/arc/rle90.h"
#include "tools/archive_io/streams.h"

namespace {

using arc::Bytes;
using test_data::bytes_of;
using test_data::concat;

Bytes repeat(size_t n, uint8_t value) {
  return Bytes(n, value);
}

// What a decoder made of its source: its status and the bytes it handed on.
struct Decoded {
  arc::Status status;
  Bytes out;
};

// A decoder stage over its source, as the programs call it.
using Stage = std::function<arc::Status(const arc::StoredBytes&, arc::ByteOutput*)>;

// Runs `stage` over `stored`, read in pieces of one byte, of odd sizes (a
// run, a code or a tree node then straddles every cut) and of the
// programs' size. Each cut must give the status the first gave and, when
// that is success, the same bytes; that is returned. On a failure what was
// handed on before it depends on the cuts, so the longest is returned, for
// a test of a bound to see the worst.
Decoded decode_in_pieces(const Bytes& stored, const Stage& stage) {
  Decoded first;
  bool have_first = false;
  for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{31}, size_t{4097},
                       arc::kDecodePiece}) {
    archive_io::MemorySource source(stored);
    Decoded d;
    arc::BytesOutput output(&d.out);
    d.status = stage(arc::StoredBytes{source, 0, stored.size(), piece}, &output);
    if (!have_first) {
      first = d;
      have_first = true;
      continue;
    }
    EXPECT_EQ(d.status.fault, first.status.fault) << "in pieces of " << piece;
    EXPECT_EQ(d.status.message, first.status.message) << "in pieces of " << piece;
    if (!first.status.ok()) {
      if (d.out.size() > first.out.size()) first.out = d.out;
      continue;
    }
    EXPECT_TRUE(d.out == first.out) << "in pieces of " << piece << ": " << d.out.size()
                                    << " bytes against " << first.out.size();
  }
  return first;
}

Stage rle90(size_t limit, arc::PastLimit past = arc::PastLimit::kFail) {
  return [=](const arc::StoredBytes& in, arc::ByteOutput* out) {
    return arc::unpack_rle90(in, limit, past, out);
  };
}

Stage lzw(int max_bits, size_t limit) {
  return [=](const arc::StoredBytes& in, arc::ByteOutput* out) {
    return arc::lzw_decode(in, max_bits, limit, out);
  };
}

Stage squeeze(size_t limit) {
  return [=](const arc::StoredBytes& in, arc::ByteOutput* out) {
    return arc::unsqueeze(in, limit, out);
  };
}

Stage as_method(uint8_t number, size_t length) {
  return [=](const arc::StoredBytes& in, arc::ByteOutput* out) {
    return arc::decode_stream(number, in, length, out);
  };
}

TEST(Crc16, KnownVectors) {
  struct Case {
    std::string input;
    uint16_t crc;
  };
  for (const Case& c :
       std::vector<Case>{{"123456789", 0xBB3D}, {"", 0x0000}, {"Hello ARC\n", 0x5532}}) {
    const Bytes data = bytes_of(c.input);
    EXPECT_EQ(arc::crc16(data.data(), data.size()), c.crc) << c.input;
  }
}

TEST(Crc16, MatchesTheBitwiseDefinitionAtEveryLength) {
  // The fast path takes eight bytes a step; every length up to 40 and
  // every alignment of the rest must agree with the one-bit-at-a-time rule.
  const Bytes data = test_data::noise(48, 3);
  for (size_t start = 0; start < 8; ++start) {
    for (size_t n = 0; start + n <= 48 && n <= 40; ++n) {
      uint16_t expected = 0;
      for (size_t i = start; i < start + n; ++i) {
        expected ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
          expected = (expected >> 1) ^ ((expected & 1) ? 0xA001 : 0);
      }
      EXPECT_EQ(arc::crc16(data.data() + start, n), expected) << start << "+" << n;
    }
  }
}

// Long runs are folded by carry-less multiplication (16 bytes a step, 64
// over four lanes): every length around those steps, every alignment and
// several starting values must give what the tables give, and the tables
// what the bitwise rule gives on a long run.
TEST(Crc16, FoldedAgreesWithTheTablesAtEveryLengthAlignmentAndStart) {
  const Bytes data = test_data::noise(70000, 5);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023u, 4096u, 4097u, 65535u, 65536u, 69000u}) lengths.push_back(n);
  for (size_t n : lengths) {
    for (size_t align = 0; align < 16; ++align) {
      for (uint16_t start : {0x0000, 0x0001, 0x8000, 0xFFFF, 0xBB3D}) {
        const uint8_t* p = data.data() + align;
        ASSERT_EQ(arc::crc16(p, n, start), arc::crc16_by_table(p, n, start))
            << "length " << n << ", alignment " << align << ", start " << start;
      }
    }
  }
  uint16_t bitwise = 0;
  for (size_t i = 0; i < 5000; ++i) {
    bitwise ^= data[i];
    for (int bit = 0; bit < 8; ++bit) bitwise = (bitwise >> 1) ^ ((bitwise & 1) ? 0xA001 : 0);
  }
  EXPECT_EQ(arc::crc16_by_table(data.data(), 5000), bitwise);
  // Runs that fold to nothing but zeros and ones.
  for (const Bytes& run : {Bytes(4096, 0x00), Bytes(4096, 0xFF)}) {
    EXPECT_EQ(arc::crc16(run.data(), run.size()), arc::crc16_by_table(run.data(), run.size()));
  }
}

TEST(Crc16, ContinuesAcrossPieces) {
  const Bytes data = test_data::noise(1000, 7);
  const uint16_t whole = arc::crc16(data.data(), data.size());
  EXPECT_EQ(arc::crc16(data.data() + 333, 667, arc::crc16(data.data(), 333)), whole);
}

TEST(Rle90, EncodesAsArcDoes) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes encoded;
  };
  const std::vector<Case> cases = {
      {"short runs stay literal", bytes_of("ABBCC"), bytes_of("ABBCC")},
      {"a run of 3", bytes_of("AAA"), {0x41, 0x90, 0x03}},
      {"a run of 255", repeat(255, 'A'), {0x41, 0x90, 0xFF}},
      {"a run of 256", repeat(256, 'A'), {0x41, 0x90, 0xFF, 0x41}},
      {"a run of 257", repeat(257, 'A'), {0x41, 0x90, 0xFF, 0x41, 0x41}},
      {"a run of 300", repeat(300, 'A'), {0x41, 0x90, 0xFF, 0x41, 0x90, 0x2D}},
      {"a lone 0x90", {0x90}, {0x90, 0x00}},
      {"a run of 0x90", {0x90, 0x90, 0x90}, {0x90, 0x00, 0x90, 0x00, 0x90, 0x00}},
      {"0x90 between letters", {0x41, 0x90, 0x41}, {0x41, 0x90, 0x00, 0x41}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arc::rle90_encode(c.input), c.encoded) << c.what;
    const Decoded decoded = decode_in_pieces(c.encoded, rle90(c.input.size()));
    ASSERT_TRUE(decoded.status.ok()) << c.what;
    EXPECT_EQ(decoded.out, c.input) << c.what;
  }
}

TEST(Rle90, RoundTrips) {
  const std::vector<Bytes> inputs = {
      concat({repeat(255, 0x90), repeat(256, 'x'), repeat(300, 0)}),
      test_data::runs(50000, 3),
      test_data::noise(20000, 4),
      concat({bytes_of("A"), repeat(1, 0x90), repeat(299, 'A'), repeat(2, 0x90)}),
  };
  for (const Bytes& input : inputs) {
    const Bytes encoded = arc::rle90_encode(input);
    const Decoded decoded = decode_in_pieces(encoded, rle90(input.size()));
    ASSERT_TRUE(decoded.status.ok());
    EXPECT_EQ(decoded.out, input);
  }
}

TEST(Rle90, RepeatAfterLiteral0x90RepeatsIt) {
  // "90 00" makes 0x90 the previous byte, so a repeat after it repeats 0x90.
  const Decoded decoded = decode_in_pieces(Bytes{0x90, 0x00, 0x90, 0x04}, rle90(10));
  ASSERT_TRUE(decoded.status.ok());
  EXPECT_EQ(decoded.out, repeat(4, 0x90));
}

TEST(Rle90, RefusesDamage) {
  struct Case {
    Bytes input;
    size_t limit;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{0x41, 0x90}, 10, "packed data ends inside a repeat"},
      {{0x90, 0x05}, 10, "packed data repeats before its first byte"},
      {{0x41, 0x90, 0xFF}, 254, "data longer than stated"},
      {{0x41, 0x42}, 1, "data longer than stated"},
      // A member of length 0 with data: nothing may be written at all.
      {{0x41}, 0, "data longer than stated"},
      {{0x90, 0x00}, 0, "data longer than stated"},
  };
  for (const Case& c : cases) {
    const Decoded decoded = decode_in_pieces(c.input, rle90(c.limit));
    EXPECT_FALSE(decoded.status.ok());
    EXPECT_EQ(decoded.status.message, c.message);
    EXPECT_LE(decoded.out.size(), c.limit);
  }
}

TEST(Rle90, StopsQuietlyAtTheLimitWhenAsked) {
  const Decoded decoded =
      decode_in_pieces(Bytes{0x41, 0x90, 0xFF, 0x42}, rle90(100, arc::PastLimit::kStop));
  ASSERT_TRUE(decoded.status.ok());
  EXPECT_EQ(decoded.out, repeat(100, 'A'));
}

Bytes lzw_round_trip(const Bytes& input, int max_bits) {
  const Bytes encoded = arc::lzw_encode(input, max_bits);
  const Decoded decoded = decode_in_pieces(encoded, lzw(max_bits, input.size()));
  EXPECT_TRUE(decoded.status.ok()) << decoded.status.message;
  return decoded.out;
}

TEST(Lzw, OneCodePerByteGivesKnownSizes) {
  // With one code per byte: 256 codes of 9 bits fill whole groups (288
  // bytes); the 257th code is the first of 10 bits.
  const Bytes pairs = test_data::distinct_pairs();
  ASSERT_EQ(pairs.size(), 65536u);
  struct Case {
    size_t bytes;
    size_t encoded;
  };
  for (const Case& c : std::vector<Case>{{1, 2}, {8, 9}, {256, 288}, {257, 290}, {264, 298}}) {
    const Bytes input(pairs.begin(), pairs.begin() + static_cast<long>(c.bytes));
    EXPECT_EQ(arc::lzw_encode(input, 12).size(), c.encoded) << c.bytes << " bytes";
  }
}

TEST(Lzw, RoundTripsAcrossEveryWidthChangeAndClear) {
  // One code per byte, so these sizes end just before, at and after each
  // change of width (after codes 256, 768 and 1792), the 12-bit table
  // filling (3840 codes, then a clear), the 13-bit one (7936), and runs
  // through several clears.
  const Bytes pairs = test_data::distinct_pairs();
  const std::vector<size_t> sizes = {1,    2,    255,  256,  257,  258,  767,   768,
                                     769,  1791, 1792, 1793, 3839, 3840, 3841,  3842,
                                     4100, 7935, 7936, 7937, 7938, 8200, 20000, 65536};
  for (int max_bits : {12, 13}) {
    for (size_t size : sizes) {
      const Bytes input(pairs.begin(), pairs.begin() + static_cast<long>(size));
      EXPECT_EQ(lzw_round_trip(input, max_bits), input) << size << " bytes, " << max_bits;
    }
  }
}

TEST(Lzw, RoundTripsCompressibleData) {
  const std::vector<Bytes> inputs = {
      {},
      bytes_of("A"),
      repeat(10000, 'A'),  // each code one longer than the last: the KwKwK case throughout
      test_data::word_lines(300000, 1),
      concat({test_data::word_lines(40000, 2), test_data::noise(40000, 3),
              test_data::word_lines(40000, 4)}),
  };
  for (int max_bits : {12, 13}) {
    for (const Bytes& input : inputs) EXPECT_EQ(lzw_round_trip(input, max_bits), input);
  }
}

TEST(Lzw, EmptyInputHasNoCodes) {
  EXPECT_TRUE(arc::lzw_encode({}, 12).empty());
}

TEST(Lzw, RefusesACodeWithNoEntry) {
  // 9-bit codes, least significant bit first: 65 ('A'), then 300, two
  // entries past the next free one (258).
  const uint32_t bits = 65 | 300u << 9;
  const Bytes stream = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                        static_cast<uint8_t>(bits >> 16)};
  const Decoded decoded = decode_in_pieces(stream, lzw(12, 100));
  EXPECT_FALSE(decoded.status.ok());
  EXPECT_EQ(decoded.status.message, "compressed data holds a code with no entry");
}

TEST(Lzw, RefusesOutputPastTheLimit) {
  const Bytes input = repeat(5000, 'A');
  const Decoded decoded = decode_in_pieces(arc::lzw_encode(input, 12), lzw(12, 4999));
  EXPECT_FALSE(decoded.status.ok());
  EXPECT_EQ(decoded.status.message, "data longer than stated");
  EXPECT_LE(decoded.out.size(), 4999u);
}

TEST(Lzw, ClearAsFirstCodeIsHarmless) {
  // A clear code (256) at 9 bits, padded to its group of 8 codes (9
  // bytes), then 'A' at 9 bits.
  Bytes stream(9, 0);
  stream[0] = 0x00;
  stream[1] = 0x01;
  stream.push_back(65);
  stream.push_back(0);
  const Decoded decoded = decode_in_pieces(stream, lzw(12, 10));
  ASSERT_TRUE(decoded.status.ok());
  EXPECT_EQ(decoded.out, bytes_of("A"));
}

// A tree of two nodes: 0 -> 'A', 1 -> node 1; node 1: 0 -> 'B', 1 -> end.
const Bytes kTwoNodeTree = {0x02, 0x00, 0xBE, 0xFF, 0x01, 0x00, 0xBD, 0xFF, 0xFF, 0xFE};

TEST(Squeeze, DecodesBitsLeastSignificantFirst) {
  // "A A B end" is the bits 0 0 10 11, read from bit 0 up: 0b00110100.
  const Decoded decoded = decode_in_pieces(concat({kTwoNodeTree, {0x34}}), squeeze(100));
  ASSERT_TRUE(decoded.status.ok());
  EXPECT_EQ(decoded.out, bytes_of("AAB"));
}

TEST(Squeeze, EndOfDataEndsAStreamWithoutEndSymbol) {
  // "B A" and then zero padding, which decodes as more A's up to the end.
  const Decoded decoded = decode_in_pieces(concat({kTwoNodeTree, {0x01}}), squeeze(100));
  ASSERT_TRUE(decoded.status.ok());
  EXPECT_EQ(decoded.out, bytes_of("BAAAAAA"));
}

TEST(Squeeze, RefusesDamagedTrees) {
  struct Case {
    Bytes input;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{0x01}, "squeezed data ends before its tree"},
      {{0x01, 0x01}, "squeezed data has a tree of more than 256 nodes"},
      {{0x02, 0x00, 0xBE, 0xFF, 0x01}, "squeezed data ends inside its tree"},
      {{0x01, 0x00, 0x05, 0x00, 0xBE, 0xFF}, "squeezed data has a tree link out of range"},
      {{0x01, 0x00, 0xFE, 0xFE, 0xBE, 0xFF}, "squeezed data has a bad leaf"},
  };
  for (const Case& c : cases) {
    const Decoded decoded = decode_in_pieces(c.input, squeeze(100));
    EXPECT_FALSE(decoded.status.ok());
    EXPECT_EQ(decoded.status.message, c.message);
  }
}

TEST(Squeeze, ACycleInTheTreeEndsWithTheData) {
  // Node 0 points at itself for both bits: no symbol ever, but every bit is
  // consumed, so decoding ends.
  const Bytes looping = concat({{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, repeat(1000, 0xFF)});
  const Decoded decoded = decode_in_pieces(looping, squeeze(100));
  EXPECT_TRUE(decoded.status.ok());
  EXPECT_TRUE(decoded.out.empty());
}

TEST(Methods, CrunchedStartsWithWidth12AndRoundTrips) {
  const std::vector<Bytes> inputs = {test_data::word_lines(100000, 9), test_data::runs(30000, 5),
                                     concat({repeat(700, 0x90), test_data::noise(5000, 2)}),
                                     bytes_of("x")};
  for (const Bytes& input : inputs) {
    const Bytes crunched = arc::encode_crunched(input);
    ASSERT_FALSE(crunched.empty());
    EXPECT_EQ(crunched[0], 12);
    Bytes decoded;
    const arc::Status status = arc::decode_method(arc::kCrunched, crunched, input.size(), &decoded);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(decoded, input);
    EXPECT_EQ(decode_in_pieces(crunched, as_method(arc::kCrunched, input.size())).out, input);
  }
}

TEST(Methods, SquashedAndPackedRoundTrip) {
  const Bytes input = concat({test_data::word_lines(60000, 3), test_data::runs(10000, 1)});
  for (uint8_t number : {arc::kSquashed, arc::kPacked}) {
    const Bytes encoded =
        number == arc::kSquashed ? arc::encode_squashed(input) : arc::encode_packed(input);
    Bytes decoded;
    ASSERT_TRUE(arc::decode_method(number, encoded, input.size(), &decoded).ok());
    EXPECT_EQ(decoded, input);
    EXPECT_EQ(decode_in_pieces(encoded, as_method(number, input.size())).out, input);
  }
}

TEST(Methods, RefusesWhatItCannotDecode) {
  struct Case {
    uint8_t method;
    Bytes stored;
    size_t length;
    const char* message;
  };
  const Bytes crunched = arc::encode_crunched(test_data::word_lines(2000, 1));
  Bytes wide = crunched;
  wide[0] = 13;
  const std::vector<Case> cases = {
      {5, {1, 2, 3}, 3, "method 5 (old crunch) is not supported"},
      {6, {1, 2, 3}, 3, "method 6 (old crunch) is not supported"},
      {7, {1, 2, 3}, 3, "method 7 (old crunch) is not supported"},
      {12, {1, 2, 3}, 3, "unknown method 12"},
      {20, {1, 2, 3}, 3, "is an information item, not a file"},
      {arc::kCrunched, wide, 2000, "crunched data with a code width of 13, not 12"},
      {arc::kCrunched, {}, 0, "crunched data is empty"},
      {arc::kCrunched, crunched, 2001, "data shorter than stated"},
      {arc::kCrunched, crunched, 1999, "data longer than stated"},
      {arc::kStored, {1, 2, 3}, 4, "stored data differs in size from its length"},
  };
  for (const Case& c : cases) {
    Bytes decoded;
    const arc::Status status = arc::decode_method(c.method, c.stored, c.length, &decoded);
    EXPECT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.message, c.message);
  }
}

}  // namespace

namespace {

// Cuts `input` into pieces of the given sizes (the last size repeating)
// and feeds them to an encoder with feed(data, n, out) and finish(out).
template <typename Encoder>
Bytes encode_in_pieces(Encoder& encoder, const Bytes& input, const std::vector<size_t>& sizes) {
  Bytes out;
  size_t at = 0;
  for (size_t k = 0; at < input.size(); ++k) {
    const size_t n = std::min(sizes[std::min(k, sizes.size() - 1)], input.size() - at);
    encoder.feed(input.data() + at, n, &out);
    at += n;
  }
  encoder.finish(&out);
  return out;
}

// Inputs whose runs, 0x90 bytes and LZW strings straddle the cuts, and the
// cuts: single bytes, a run cut at 255 and 256, pieces of odd sizes.
std::vector<Bytes> piecewise_inputs() {
  return {Bytes{},
          bytes_of("x"),
          concat({repeat(300, 'A'), repeat(2, 'B'), repeat(5, 0x90), repeat(255, 'C'),
                  repeat(256, 'D'), bytes_of("AB")}),
          test_data::word_lines(150000, 4),
          test_data::runs(40000, 6),
          concat({repeat(700, 0x90), test_data::noise(70000, 8)})};
}
const std::vector<std::vector<size_t>> kCuts = {{1}, {255, 1}, {256, 3}, {4097, 65536, 7}};

TEST(PiecewiseEncoders, MatchTheWholeInputEncoders) {
  for (const Bytes& input : piecewise_inputs()) {
    for (const std::vector<size_t>& cuts : kCuts) {
      SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes, first cut " +
                   std::to_string(cuts[0]));
      arc::Rle90Encoder packer;
      EXPECT_EQ(encode_in_pieces(packer, input, cuts), arc::rle90_encode(input));
      arc::LzwEncoder squasher(13);
      EXPECT_EQ(encode_in_pieces(squasher, input, cuts), arc::encode_squashed(input));
      arc::Cruncher cruncher;
      EXPECT_EQ(encode_in_pieces(cruncher, input, cuts), arc::encode_crunched(input));
    }
  }
}

// A source that fails every read that reaches past `good` bytes.
class FailingSource : public archive_io::Source {
 public:
  FailingSource(const Bytes& bytes, size_t good) : bytes_(bytes), good_(good) {}
  uint64_t size() const override { return bytes_.size(); }
  arc::Status read_at(uint64_t offset, void* buf, size_t n) override {
    if (offset + n > good_) return arc::Status::Make(arc::Fault::kIo, "read failed");
    std::memcpy(buf, bytes_.data() + offset, n);
    return arc::Status::Ok();
  }

 private:
  const Bytes& bytes_;
  size_t good_;
};

// A read of the data that fails part way is told as a failed read, for
// every method, and not taken for damaged data or a short member.
TEST(PiecewiseDecoding, AFailedReadIsAnInputFault) {
  const Bytes raw = concat({test_data::word_lines(400000, 2), test_data::runs(100000, 3)});
  for (uint8_t method : {arc::kStored, arc::kPacked, arc::kCrunched, arc::kSquashed}) {
    SCOPED_TRACE(static_cast<int>(method));
    const Bytes stored = method == arc::kStored    ? raw
                         : method == arc::kPacked  ? arc::encode_packed(raw)
                         : method == arc::kCrunched ? arc::encode_crunched(raw)
                                                    : arc::encode_squashed(raw);
    ASSERT_GT(stored.size(), 100000u);
    {
      FailingSource whole(stored, stored.size());
      Bytes out;
      arc::BytesOutput output(&out);
      ASSERT_TRUE(
          arc::decode_stream(method, arc::StoredBytes{whole, 0, stored.size()}, raw.size(), &output)
              .ok());
      EXPECT_EQ(out, raw);
    }
    FailingSource failing(stored, 100000);
    Bytes out;
    arc::BytesOutput output(&out);
    const arc::Status status =
        arc::decode_stream(method, arc::StoredBytes{failing, 0, stored.size()}, raw.size(), &output);
    EXPECT_EQ(status.fault, arc::Fault::kIo) << status.message;
    EXPECT_EQ(status.message, "the archive cannot be read");
    EXPECT_LT(out.size(), raw.size());
  }
}

}  // namespace
