// The decoders of the 1.x line's methods (shrink, reduce, implode), through
// the container library: vectors worked out by hand from the format, data
// made by our encoders and checked by Debian's unzip, 7z and lsar (none of
// which decodes reduce, so reduce rests on the hand vectors and on the
// test encoder alone), and damaged data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "old_method_encoders.h"
#include "test_machine.h"
#include "tools/zip/byte_io.h"
#include "tools/zip/implode.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_extract.h"
#include "zip_test_util.h"

namespace {

using testing_support::TestMachine;
using zipcore::Fault;
using zipcore::Status;
using ziptest::BitWriter;
using ziptest::Bytes;
using ziptest::OldMember;

constexpr uint16_t kShrunk = 1;
constexpr uint16_t kImploded = 6;

// Decodes the archive's only member with our library.
Status decode(const Bytes& archive_bytes, Bytes* data) {
  zipcore::MemorySource source(archive_bytes);
  zipcore::Archive archive;
  Status st = zipcore::Archive::open(source, &archive);
  if (!st.ok()) return st;
  EXPECT_EQ(archive.members().size(), 1u);
  zipcore::VectorSink sink;
  st = zipcore::extract_member(source, archive, archive.members()[0], sink);
  *data = sink.bytes();
  return st;
}

Bytes one_member(uint16_t method, uint16_t flags, const Bytes& data, const Bytes& compressed) {
  return ziptest::make_old_zip({{"DATA.BIN", method, flags, data, compressed}});
}

// Contents that reach the decoders' corners: empty, one byte, long runs
// (the code just being defined, long copies), text, noise (every code new,
// the shrink table filled and partly cleared again and again).
struct Content {
  const char* label;
  Bytes data;
  bool clears = false;  // shrunk, it fills the table, which is then partly cleared
};

std::vector<Content> contents() {
  return {
      {"empty", {}},
      {"one byte", {'x'}},
      {"run of one byte", Bytes(5000, 'a')},
      {"runs of 144 and 0",
       [] {
         Bytes b;
         for (int i = 0; i < 40; ++i) b.insert(b.end(), i % 5 + 1, i % 2 ? 144 : 0);
         return b;
       }()},
      {"repeating text", test_data::bytes_of(test_data::repeated_lines(20000))},
      {"word text", test_data::mail_words(120000, 3), true},
      {"noise", test_data::bytes_of(test_data::noise_text(30000)), true},
  };
}

// ---------------------------------------------------------------------------
// Vectors worked out by hand.

struct Vector {
  const char* label;
  uint16_t method;
  uint16_t flags;
  Bytes stream;
  std::string expected;
};

Bytes bits_of(void (*build)(BitWriter&)) {
  BitWriter w;
  build(w);
  return w.finish();
}

// 256 empty follower sets: 256 six-bit zeros.
void no_followers(BitWriter& w) {
  for (int i = 0; i < 256; ++i) w.bits(0, 6);
}

// Every value of a 64-value tree 6 bits long: 4 bytes of "16 values of
// length 6". Value s then has code 63 - s.
void flat_64_tree(BitWriter& w) {
  w.bytes({3, 0xF5, 0xF5, 0xF5, 0xF5});
}

std::vector<Vector> hand_vectors() {
  std::vector<Vector> v;
  // Reduce, factor 1, no followers: the bytes are sent as they are.
  // "a b c" then 144 01 02: Len 1 (copy 4), distance 0 * 256 + 2 + 1 = 3.
  v.push_back({"reduce: a copy overlapping itself", 2, 0, bits_of([](BitWriter& w) {
                 no_followers(w);
                 w.bytes({'a', 'b', 'c', 144, 0x01, 0x02});
               }),
               "abcabca"});
  // 144 0 is 144 itself.
  v.push_back({"reduce: 144 0 is a literal 144", 2, 0, bits_of([](BitWriter& w) {
                 no_followers(w);
                 w.bytes({'x', 144, 0, 'y'});
               }),
               "x\x90y"});
  // Factor 4: V = 0x2F, Len 15 is all ones, so the next byte (1) is added:
  // copy 16 + 3 = 19 bytes from (0x2F >> 4 = 2) * 256 + 0xFF + 1 = 768
  // back, all before the start: zeros.
  v.push_back({"reduce: long copy from before the start", 5, 0, bits_of([](BitWriter& w) {
                 no_followers(w);
                 w.bytes({'Q', 144, 0x2F, 0x01, 0xFF});
               }),
               "Q" + std::string(19, '\0')});
  // Factor 2: V = 0x41 gives Len 1 and distance (0x41 >> 6 = 1) * 256 +
  // 0 + 1 = 257: "ab" then 255 x's, then copy 4 from 257 back: "abxx".
  v.push_back({"reduce: distance with upper bits", 3, 0, bits_of([](BitWriter& w) {
                 no_followers(w);
                 w.bytes({'a', 'b'});
                 for (int i = 0; i < 255; ++i) w.bits('x', 8);
                 w.bytes({144, 0x41, 0x00});
               }),
               "ab" + std::string(255, 'x') + "abxx"});
  // Followers: byte 'x' (120) has the set {'y', 'z'} (1-bit index), byte 0
  // (the "last byte" at the start) has {'x'}; all other sets are empty.
  // Stream: 0 0 -> set of 0, index 0: 'x'; 0 1 -> set of 'x', index 1:
  // 'z'; 'z' has no set: 8 bits 'q'; 'q' has none: 8 bits 'x'; 1 + 8 bits
  // 'w' -> sent as is although 'x' has a set.
  v.push_back({"reduce: follower sets", 4, 0, bits_of([](BitWriter& w) {
                 for (int b = 255; b >= 0; --b) {
                   if (b == 'x') {
                     w.bits(2, 6);
                     w.bytes({'y', 'z'});
                   } else if (b == 0) {
                     w.bits(1, 6);
                     w.bytes({'x'});
                   } else {
                     w.bits(0, 6);
                   }
                 }
                 w.bits(0, 1);
                 w.bits(0, 1);
                 w.bits(0, 1);
                 w.bits(1, 1);
                 w.bits('q', 8);
                 w.bits('x', 8);
                 w.bits(1, 1);
                 w.bits('w', 8);
               }),
               "xzqxw"});
  // Shrink: A B 257 259, 9 bits each. 257 is AB; 259 is not defined yet
  // when it comes (258 is BA), so it is AB + A.
  v.push_back({"shrink: a code used as it is defined", kShrunk, 0, bits_of([](BitWriter& w) {
                 for (uint32_t code : {65u, 66u, 257u, 259u}) w.bits(code, 9);
               }),
               "ABABABA"});
  // Shrink: A, widen (256 1), then 10 bits: B (257 = AB is added), a
  // partial clear (256 2) frees the leaf 257, and 257 comes next: not
  // defined, so B + B.
  v.push_back({"shrink: widening and a partial clear", kShrunk, 0, bits_of([](BitWriter& w) {
                 w.bits(65, 9);
                 w.bits(256, 9);
                 w.bits(1, 9);
                 w.bits(66, 10);
                 w.bits(256, 10);
                 w.bits(2, 10);
                 w.bits(257, 10);
               }),
               "ABBB"});
  // Implode, 4 KiB window, two trees, all codes 6 bits (value s as 63 - s):
  // a literal 'A' (1, 8 bits), then a match (0): 6 low distance bits 0,
  // upper distance 0 (code 63), length value 3 (code 60) + 2 = 5, from 1
  // back.
  v.push_back({"implode: two trees, 4K", kImploded, 0, bits_of([](BitWriter& w) {
                 flat_64_tree(w);
                 flat_64_tree(w);
                 w.bits(1, 1);
                 w.bits('A', 8);
                 w.bits(0, 1);
                 w.bits(0, 6);
                 w.code(63, 6);
                 w.code(60, 6);
               }),
               "AAAAAA"});
  // Implode, 8 KiB window, three trees: literals all 8 bits (value c as
  // 255 - c), minimum match 3. 'a' 'b', then a match of length value 63
  // (code 0) plus 8 more bits (1): 63 + 1 + 3 = 67 bytes, from distance
  // low 7 bits 1 + upper 0 -> 2 back.
  v.push_back({"implode: three trees, 8K, long length", kImploded, 6, bits_of([](BitWriter& w) {
                 w.bytes({15});
                 for (int i = 0; i < 16; ++i) w.bytes({0xF7});
                 flat_64_tree(w);
                 flat_64_tree(w);
                 w.bits(1, 1);
                 w.code(255 - 'a', 8);
                 w.bits(1, 1);
                 w.code(255 - 'b', 8);
                 w.bits(0, 1);
                 w.bits(1, 7);
                 w.code(63, 6);
                 w.code(0, 6);
                 w.bits(1, 8);
               }),
               [] {
                 std::string s;
                 while (s.size() < 69) s += "ab";
                 return s.substr(0, 69);
               }()});
  // Implode with a length tree of unequal lengths, complete: value 0 has 1
  // bit, 1 has 2, ... 5 has 6, values 6-11 have 11 and 12-63 have 12
  // (1/2 + ... + 1/64 + 6/2048 + 52/4096 = 1). Walking back from value 63:
  // values 63..12 get the 12-bit codes 0..51, 11..6 the 11-bit codes
  // 26..31, then 5 gets 000001, 4 00001, 3 0001, 2 001, 1 01, 0 1.
  // 'Z', then matches from 1 back of length value 1 (01: 3 bytes), value 0
  // (1: 2 bytes) and value 12 (code 51 in 12 bits: 14 bytes).
  v.push_back({"implode: codes of several lengths", kImploded, 0, bits_of([](BitWriter& w) {
                 w.bytes({10, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x5A, 0xFB, 0xFB, 0xFB, 0x3B});
                 flat_64_tree(w);
                 w.bits(1, 1);
                 w.bits('Z', 8);
                 for (const auto& [code, len] : {std::pair<int, int>{1, 2}, {1, 1}, {51, 12}}) {
                   w.bits(0, 1);
                   w.bits(0, 6);
                   w.code(63, 6);
                   w.code(code, len);
                 }
               }),
               std::string(20, 'Z')});
  return v;
}

TEST(OldMethodsTest, HandWorkedVectorsDecode) {
  for (const Vector& v : hand_vectors()) {
    const Bytes expected = test_data::bytes_of(v.expected);
    Bytes data;
    const Status st = decode(one_member(v.method, v.flags, expected, v.stream), &data);
    EXPECT_TRUE(st.ok()) << v.label << ": " << st.message;
    EXPECT_EQ(test_data::text_of(data), v.expected) << v.label;
  }
}

// ---------------------------------------------------------------------------
// Our encoders, decoded by us and by the outside tools.
//
// After a partial clear of the shrink table, unzip and 7z give new strings
// the freed codes lowest first, as the format has it; lsar goes on above the
// highest code first, and so reads such data wrong. lsar is asked only about
// shrunk data that never clears.

struct Form {
  const char* label;
  uint16_t method;
  uint16_t flags;
};

const Form kCheckedForms[] = {
    {"shrink", kShrunk, 0},
    {"implode 4K, two trees", kImploded, 0},
    {"implode 8K, two trees", kImploded, 2},
    {"implode 4K, three trees", kImploded, 4},
    {"implode 8K, three trees", kImploded, 6},
};

Bytes encode(const Form& form, const Bytes& data) {
  if (form.method == kShrunk) return ziptest::shrink(data);
  Bytes out;
  zipmethods::implode(data.data(), data.size(), form.flags, &out);
  return out;
}

TEST(OldMethodsTest, ShrunkAndImplodedDataDecodesHereAndInTheOutsideTools) {
  TestMachine box;
  box.mkdir("W");
  for (const Form& form : kCheckedForms) {
    std::vector<OldMember> members;
    std::vector<OldMember> no_clears;
    int n = 0;
    for (const Content& c : contents()) {
      const Bytes packed = encode(form, c.data);
      Bytes back;
      const Status st = decode(one_member(form.method, form.flags, c.data, packed), &back);
      EXPECT_TRUE(st.ok()) << form.label << ", " << c.label << ": " << st.message;
      EXPECT_TRUE(back == c.data) << form.label << ", " << c.label;
      members.push_back(
          {"M" + std::to_string(++n) + ".BIN", form.method, form.flags, c.data, packed});
      if (form.method != kShrunk || !c.clears) no_clears.push_back(members.back());
    }
    // One archive of all contents for the outside tools, which check each
    // member's CRC.
    box.write("W/T.ZIP", test_data::text_of(ziptest::make_old_zip(members)));
    box.write("W/L.ZIP", test_data::text_of(ziptest::make_old_zip(no_clears)));
    const std::string dir = box.host("W");
    SCOPED_TRACE(form.label);
    ziptest::run_ok("unzip -tq T.ZIP", dir);
    ziptest::run_ok("7z t -bd T.ZIP >/dev/null", dir);
    ziptest::run_ok("lsar -t L.ZIP >/dev/null", dir);
  }
}

// Imploded in two passes over pieces read one after another, data comes
// out byte for byte as implode() makes it of the data held, in every form,
// whatever the size of the pieces (a window then lies across the cuts),
// the last bytes sent as literals where the end needs it; and each pass
// reads every byte once, in order.
TEST(OldMethodsTest, ALongImplodeGivesWhatImplodeGives) {
  std::vector<Bytes> inputs;
  for (const Content& c : contents()) inputs.push_back(c.data);
  for (size_t len : {2, 3, 5, 33, 40}) inputs.push_back(test_data::mail_words(len, 9));
  inputs.push_back(test_data::concat({test_data::mail_words(70000, 4), test_data::runs(9000, 2)}));
  for (const Form& form : kCheckedForms) {
    if (form.method != kImploded) continue;
    for (const Bytes& data : inputs) {
      for (size_t piece : {size_t{64}, size_t{8191}, zipmethods::LongImplode::kPiece}) {
        SCOPED_TRACE(std::string(form.label) + ", " + std::to_string(data.size()) +
                     " bytes in pieces of " + std::to_string(piece));
        Bytes whole;
        zipmethods::implode(data.data(), data.size(), form.flags, &whole);
        uint64_t next = 0;  // where the next read must start
        const zipmethods::LongImplode::Read read = [&](uint64_t offset, uint8_t* buf, size_t n) {
          EXPECT_EQ(offset, next);
          std::copy_n(data.begin() + static_cast<long>(offset), n, buf);
          next = offset + n;
          return Status::Ok();
        };
        zipmethods::LongImplode imploder(form.flags, data.size(), piece);
        uint64_t size = 0;
        ASSERT_TRUE(imploder.measure(read, &size).ok());
        EXPECT_EQ(size, whole.size());
        EXPECT_EQ(next, data.size());
        next = 0;
        Bytes pieces;
        ASSERT_TRUE(imploder
                        .write(read,
                               [&pieces](const uint8_t* p, size_t n) {
                                 pieces.insert(pieces.end(), p, p + n);
                                 return Status::Ok();
                               })
                        .ok());
        EXPECT_EQ(next, data.size());
        EXPECT_TRUE(pieces == whole);
      }
    }
  }
}

TEST(OldMethodsTest, OutsideToolsGiveBackTheBytes) {
  // Their CRC checks above are strong; this compares the bytes themselves
  // for one text member of each form.
  TestMachine box;
  box.mkdir("W");
  const std::string dir = box.host("W");
  const Bytes text = test_data::mail_words(40000, 11);
  const Bytes short_text = test_data::mail_words(3000, 12);  // shrunk, it never clears
  for (const Form& form : kCheckedForms) {
    SCOPED_TRACE(form.label);
    box.write("W/T.ZIP",
              test_data::text_of(one_member(form.method, form.flags, text, encode(form, text))));
    EXPECT_TRUE(test_data::bytes_of(ziptest::run_ok("unzip -p T.ZIP", dir).out) == text);
    EXPECT_TRUE(test_data::bytes_of(ziptest::run_ok("7z e -so T.ZIP 2>/dev/null", dir).out) ==
                text);
    const Bytes& for_unar = form.method == kShrunk ? short_text : text;
    box.write("W/T.ZIP", test_data::text_of(one_member(form.method, form.flags, for_unar,
                                                       encode(form, for_unar))));
    ziptest::run_ok("rm -rf U && unar -q -o U T.ZIP", dir);
    EXPECT_TRUE(test_data::bytes_of(box.read("W/U/DATA.BIN")) == for_unar);
  }
}

TEST(OldMethodsTest, ReducedDataOfEveryFactorDecodes) {
  // No outside tool decodes reduce: the test encoder is the other side.
  // The follower limits reach every index width (1 to 5 bits) and sets
  // that miss, and a limit of 0 leaves every byte sent as it is.
  for (int factor = 1; factor <= 4; ++factor) {
    for (int followers : {0, 1, 2, 3, 5, 9, 17, 32}) {
      for (const Content& c : contents()) {
        if (c.data.size() > 30000) continue;  // the test encoder's search is slow
        const Bytes packed = ziptest::reduce(c.data, factor, followers);
        Bytes back;
        const Status st =
            decode(one_member(static_cast<uint16_t>(factor + 1), 0, c.data, packed), &back);
        EXPECT_TRUE(st.ok()) << factor << "/" << followers << ", " << c.label << ": " << st.message;
        EXPECT_TRUE(back == c.data) << factor << "/" << followers << ", " << c.label;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Damage.

TEST(OldMethodsTest, DamagedDataIsReportedNeverTrusted) {
  const Bytes text = test_data::mail_words(20000, 5);
  const struct {
    const char* label;
    uint16_t method;
    uint16_t flags;
    Bytes packed;
  } forms[] = {
      {"shrink", kShrunk, 0, ziptest::shrink(text)},
      {"reduce 3", 4, 0, ziptest::reduce(text, 3)},
      {"implode", kImploded, 6, encode(kCheckedForms[4], text)},
      {"implode, two trees", kImploded, 0, encode(kCheckedForms[1], text)},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.label);
    // Cut short: the data ends before the recorded length is reached.
    for (size_t keep :
         {size_t{0}, size_t{1}, size_t{40}, f.packed.size() / 2, f.packed.size() - 2}) {
      Bytes data;
      const Status st = decode(
          one_member(f.method, f.flags, text, Bytes(f.packed.begin(), f.packed.begin() + keep)),
          &data);
      EXPECT_EQ(st.fault, Fault::kDamaged) << keep << ": " << st.message;
      EXPECT_LT(data.size(), text.size()) << keep;
    }
    // Bytes changed: a bad code, a bad tree, or a CRC that does not match;
    // never success and never more than the recorded length.
    for (size_t at : {size_t{0}, size_t{3}, size_t{30}, size_t{200}, f.packed.size() / 3}) {
      for (uint8_t x : {0x01, 0x80, 0xFF}) {
        Bytes bad = f.packed;
        bad[at] ^= x;
        Bytes data;
        const Status st = decode(one_member(f.method, f.flags, text, bad), &data);
        EXPECT_EQ(st.fault, Fault::kDamaged) << at << "^" << int(x) << ": " << st.message;
        EXPECT_LE(data.size(), text.size());
      }
    }
  }
}

TEST(OldMethodsTest, MalformedStreamsNameTheFault) {
  const struct {
    const char* label;
    uint16_t method;
    uint16_t flags;
    Bytes stream;
    const char* words;
  } cases[] = {
      {"shrink: unknown code", kShrunk, 0, bits_of([](BitWriter& w) {
         w.bits(65, 9);
         w.bits(300, 9);
       }),
       "unknown code"},
      {"shrink: first code not yet defined", kShrunk, 0,
       bits_of([](BitWriter& w) { w.bits(257, 9); }), "unknown code"},
      {"shrink: bad control code", kShrunk, 0, bits_of([](BitWriter& w) {
         w.bits(65, 9);
         w.bits(256, 9);
         w.bits(3, 9);
       }),
       "control code"},
      {"shrink: widened past 13 bits", kShrunk, 0, bits_of([](BitWriter& w) {
         int width = 9;
         w.bits(65, width);
         for (int i = 0; i < 5; ++i, ++width) {
           w.bits(256, width);
           w.bits(1, width);
         }
       }),
       "control code"},
      {"reduce: follower set over 32", 2, 0, bits_of([](BitWriter& w) { w.bits(33, 6); }),
       "follower set"},
      {"reduce: index past the set", 2, 0, bits_of([](BitWriter& w) {
         for (int b = 255; b >= 0; --b) {
           w.bits(b == 0 ? 3 : 0, 6);
           if (b == 0) w.bytes({'a', 'b', 'c'});
         }
         w.bits(0, 1);
         w.bits(3, 2);  // index 3 of a set of 3
       }),
       "follower set"},
      {"implode: tree with too many values", kImploded, 0, bits_of([](BitWriter& w) {
         w.bytes({4, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5});
       }),
       "too many"},
      {"implode: tree with too few values", kImploded, 0, bits_of([](BitWriter& w) {
         w.bytes({2, 0xF5, 0xF5, 0xF5});
       }),
       "too few"},
      {"implode: more codes than fit", kImploded, 0, bits_of([](BitWriter& w) {
         w.bytes({3, 0xF0, 0xF5, 0xF5, 0xF5});
       }),
       "more codes"},
  };
  for (const auto& c : cases) {
    Bytes data;
    const Status st = decode(one_member(c.method, c.flags, Bytes(10, 'a'), c.stream), &data);
    EXPECT_EQ(st.fault, Fault::kDamaged) << c.label;
    EXPECT_NE(st.message.find(c.words), std::string::npos) << c.label << ": " << st.message;
    EXPECT_NE(st.message.find("DATA.BIN"), std::string::npos) << c.label << ": " << st.message;
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// pkunzip -o on a bag of the 1.x line.

TEST(OldMethodsTest, PkunzipTakesOutMembersOfEveryOldMethod) {
  TestMachine m;
  m.mkdir("C/IN");
  m.mkdir("C/OUT");
  const Bytes text = test_data::mail_words(9000, 21);
  Bytes imploded_small;
  Bytes imploded_big;
  zipmethods::implode(text.data(), text.size(), 0, &imploded_small);
  zipmethods::implode(text.data(), text.size(), 6, &imploded_big);
  const struct {
    OldMember member;
    const char* line;
  } cases[] = {
      {{"SHRUNK.MSG", kShrunk, 0, text, ziptest::shrink(text)}, "Unshrinking: C:\\OUT\\SHRUNK.MSG"},
      {{"REDUCED.MSG", 3, 0, text, ziptest::reduce(text, 2)}, "  Expanding: C:\\OUT\\REDUCED.MSG"},
      {{"IMPL4K.MSG", kImploded, 0, text, imploded_small}, "  Exploding: C:\\OUT\\IMPL4K.MSG"},
      {{"IMPL8K.MSG", kImploded, 6, text, imploded_big}, "  Exploding: C:\\OUT\\IMPL8K.MSG"},
  };
  std::vector<OldMember> members;
  for (const auto& c : cases) members.push_back(c.member);
  m.write("C/IN/BAG.ZIP", test_data::text_of(ziptest::make_old_zip(members)));
  for (const auto& c : cases) {
    const auto r = m.run(testing_support::bin_dir() + "/pkunzip",
                         {"-o", "C:\\IN\\BAG.ZIP", c.member.name, "C:\\OUT"});
    EXPECT_EQ(r.status, 0) << c.member.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_TRUE(test_data::bytes_of(m.read("C/OUT/" + c.member.name)) == text) << c.member.name;
  }
}

TEST(OldMethodsTest, PkunzipLeavesNothingOfADamagedOldMember) {
  TestMachine m;
  m.mkdir("C/IN");
  m.mkdir("C/OUT");
  const Bytes text = test_data::mail_words(5000, 22);
  Bytes packed;
  zipmethods::implode(text.data(), text.size(), 6, &packed);
  packed[packed.size() / 2] ^= 0x10;
  m.write("C/IN/BAG.ZIP",
          test_data::text_of(ziptest::make_old_zip({{"M.MSG", kImploded, 6, text, packed}})));
  const auto r =
      m.run(testing_support::bin_dir() + "/pkunzip", {"-o", "C:\\IN\\BAG.ZIP", "M.MSG", "C:\\OUT"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("M.MSG"), std::string::npos) << r.out;
  EXPECT_TRUE(m.list("C/OUT").empty());
}

}  // namespace
