// The judgement of whether a file will shrink, set against what deflate
// really makes of the same bytes: a file judged not to shrink must not be
// one deflate would make much smaller, and text, programs and runs must be
// judged worth compressing.
#include "tools/archive_io/shrinkage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_data.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes deflated(const Bytes& data) {
  uLongf room = compressBound(data.size());
  Bytes out(room);
  EXPECT_EQ(compress2(out.data(), &room, data.data(), data.size(), Z_DEFAULT_COMPRESSION), Z_OK);
  out.resize(room);
  return out;
}

// A bag as the router handles them: a ZIP archive of deflated messages.
Bytes zip_of_messages(int count, uint32_t seed) {
  Bytes archive;
  for (int i = 0; i < count; ++i) {
    const Bytes text = test_data::prose(600 + (i * 977 + seed) % 3000, seed + i);
    zipcore::EncodedMember encoded;
    EXPECT_TRUE(zipcore::encode_member(text.data(), text.size(), &encoded).ok());
    const std::string name = "M" + std::to_string(1000000 + i) + ".MSG";
    zipcore::NewMember added{name, 0x5a8c6b20, text.data(), text.size(), &encoded};
    archive_io::MemorySource old_source(archive);
    zipcore::Archive old;
    if (!archive.empty()) {
      EXPECT_TRUE(zipcore::Archive::open(old_source, &old).ok());
    }
    archive_io::VectorSink sink;
    EXPECT_TRUE(zipcore::write_updated_archive(archive.empty() ? nullptr : &old_source,
                                               archive.empty() ? nullptr : &old, added, sink)
                    .ok());
    archive = sink.bytes();
  }
  return archive;
}

Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What deflate saves on the whole file, as a share of its length.
double deflate_saving(const Bytes& data) {
  return 1.0 - static_cast<double>(deflated(data).size()) / static_cast<double>(data.size());
}

TEST(Shrinkage, JudgesAsDeflateWould) {
  const Bytes program = [] {
    // Machine code is not at hand as a fixture; a mix of small opcodes,
    // repeated stretches and numbers stands in for it.
    std::mt19937 rng(7);
    Bytes b;
    const Bytes stretch = test_data::mt_noise(48, 3);
    while (b.size() < 200000) {
      const unsigned kind = rng() % 4;
      if (kind == 0) b.insert(b.end(), stretch.begin(), stretch.end());
      for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(rng() % (kind + 2) * 8));
    }
    return b;
  }();
  const struct {
    const char* what;
    Bytes data;
    bool will_not_shrink;
  } cases[] = {
      {"noise", test_data::mt_noise(300000, 1), true},
      {"deflated prose", deflated(test_data::prose(400000, 2)), true},
      {"a bag of deflated messages", zip_of_messages(60, 3), true},
      {"a small bag of deflated messages", zip_of_messages(8, 4), true},
      {"prose", test_data::prose(300000, 5), false},
      {"a long message", test_data::prose(6000, 6), false},
      {"runs of one byte", Bytes(100000, 0), false},
      // Bytes of every value alike, but repeating: the repeats are found.
      {"a stretch of noise over and over", [] {
         Bytes b;
         const Bytes stretch = test_data::mt_noise(1000, 14);
         while (b.size() < 200000) b.insert(b.end(), stretch.begin(), stretch.end());
         return b;
       }(), false},
      {"program-like bytes", program, false},
      {"noise, then as much prose", joined(test_data::mt_noise(150000, 7), test_data::prose(150000, 8)), false},
      {"noise one window long", test_data::mt_noise(archive_io::kJudgedFrom, 12), true},
      {"prose one window long", test_data::prose(archive_io::kJudgedFrom, 13), false},
      // Too short to judge: compressed and compared.
      {"short noise", test_data::mt_noise(archive_io::kJudgedFrom - 1, 9), false},
      {"short prose", test_data::prose(archive_io::kJudgedFrom - 1, 10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(archive_io::will_not_shrink(c.data.data(), c.data.size()), c.will_not_shrink);
    archive_io::MemorySource source(c.data);
    bool judged = !c.will_not_shrink;
    ASSERT_TRUE(archive_io::will_not_shrink(source, &judged).ok());
    EXPECT_EQ(judged, c.will_not_shrink) << "read through a Source";
    if (c.data.size() < archive_io::kJudgedFrom) continue;
    // Kept as it is only when deflate would save little; judged worth
    // compressing only when it saves a good part.
    const double saving = deflate_saving(c.data);
    if (c.will_not_shrink) {
      EXPECT_LT(saving, 0.10);
    } else {
      EXPECT_GT(saving, 0.20);
    }
  }
}

TEST(Shrinkage, WindowsLieInsideTheFileApartAndStartAtItsStart) {
  constexpr size_t kWindow = archive_io::kSampleWindow;
  const struct {
    uint64_t length;
    int count;
    size_t window;
  } cases[] = {
      {archive_io::kJudgedFrom - 1, 0, 0},
      {archive_io::kJudgedFrom, 1, archive_io::kJudgedFrom},
      {kWindow, 1, kWindow},
      {kWindow * 2 - 1, 1, kWindow},
      {kWindow * 2, 2, kWindow},
      {kWindow * 4 + 1, 4, kWindow},
      {1000003, 4, kWindow},
      {uint64_t{5} << 30, 4, kWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const archive_io::SampleWindows w = archive_io::sample_windows(c.length);
    ASSERT_EQ(w.count, c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(w.length, c.window);
    EXPECT_EQ(w.offsets[0], 0u);
    for (int k = 0; k < w.count; ++k) {
      EXPECT_LE(w.offsets[k] + w.length, c.length) << k;
      if (k > 0) {
        EXPECT_GE(w.offsets[k], w.offsets[k - 1] + w.length) << k;
      }
    }
    // A long file's last eighth (where an archive keeps its directory) is
    // never sampled.
    if (c.length >= 8 * kWindow) {
      EXPECT_LE(w.offsets[w.count - 1] + w.length, c.length - c.length / 8);
    }
  }
}

// A file whose windows cannot be read gives the read's fault, not a
// judgement.
TEST(Shrinkage, AFailedReadIsReported) {
  class Failing : public archive_io::Source {
   public:
    uint64_t size() const override { return 100000; }
    archive_io::Status read_at(uint64_t, void*, size_t) override {
      return archive_io::Status::Make(archive_io::Fault::kIo, "cannot read");
    }
  } failing;
  bool judged = true;
  const archive_io::Status st = archive_io::will_not_shrink(failing, &judged);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.message, "cannot read");
}

}  // namespace
