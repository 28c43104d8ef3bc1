// Archives with something around them, made by Debian's zip and then
// wrapped as transfers and tools wrap them: read by pkunzip, rewritten
// clean by pkzip -a, and checked by unzip, 7z and lsar. And ZIP64 archives,
// which Info-ZIP's zip writes when it zips from a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_machine.h"
#include "tools/zip/byte_io.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_extract.h"
#include "tools/zip/zip_writer.h"
#include "zip_test_util.h"

namespace {

using testing_support::RunResult;
using testing_support::TestMachine;
using ziptest::Bytes;

const std::string kStub = [] {
  // Something like the front of a DOS program: a self-extractor's stub.
  std::string s = "MZ\x90";
  s += std::string(61, '\0');
  s += test_data::repeated_lines(3000, 40);
  return s;
}();

std::string padded(const std::string& bytes, char pad, size_t block) {
  std::string out = bytes;
  out.append((block - out.size() % block) % block, pad);
  return out;
}

struct Wrapping {
  const char* label;
  std::string (*wrap)(const std::string& archive);
  size_t stub;  // bytes in front that the archive's offsets do not count
};

const Wrapping kWrappings[] = {
    {"as made", [](const std::string& a) { return a; }, 0},
    {"junk after it", [](const std::string& a) { return a + "\r\n--- end of transfer ---\r\n"; },
     0},
    {"Ctrl-Z to a 128-byte block", [](const std::string& a) { return padded(a, 0x1A, 128); }, 0},
    {"NULs to a 128-byte block", [](const std::string& a) { return padded(a, '\0', 128); }, 0},
    {"Ctrl-Z to a 1 KiB block", [](const std::string& a) { return padded(a + '\x1A', 0x1A, 1024); },
     0},
    {"NULs to a 1 KiB block", [](const std::string& a) { return padded(a + '\0', '\0', 1024); }, 0},
    {"a tar-style block tail",
     [](const std::string& a) {
       return padded(padded(a, '\0', 512) + std::string(1024, '\0'), '\0', 10240);
     },
     0},
    {"a stub in front, offsets not adjusted", [](const std::string& a) { return kStub + a; }, 3064},
    {"a stub in front and junk after",
     [](const std::string& a) { return kStub + a + std::string(300, '\x1A'); }, 3064},
};

class WrappedArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_.mkdir("C/WORK");
    m_.mkdir("C/OUT");
    m_.mkdir("C/NEW");
    m_.write("C/WORK/M0000001.MSG", test_data::repeated_lines(4000, 1));
    m_.write("C/WORK/M0000002.MSG", test_data::noise_text(900, 2));
    m_.write("C/WORK/comment", "bag of 1:2/3\n");
    ziptest::run_ok("zip -q -X -z PLAIN.ZIP M0000001.MSG M0000002.MSG < comment", work());
    plain_ = m_.read("C/WORK/PLAIN.ZIP");
    // A comment that holds the end record's signature itself, which lsar
    // takes for the record and so cannot read: asked of unzip and 7z only.
    m_.write("C/WORK/comment", std::string("bag PK\x05\x06 fake\n"));
    ziptest::run_ok("zip -q -X -z SIGNED.ZIP M0000001.MSG M0000002.MSG < comment", work());
    signed_ = m_.read("C/WORK/SIGNED.ZIP");
  }

  std::string work() const { return m_.host("C/WORK"); }
  RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return m_.run(testing_support::bin_dir() + "/" + program, args);
  }

  // Adds C:\NEW\M0000001.MSG to BAG.ZIP (in the wrapping given) and checks
  // the archive written is clean: the stub kept, the bytes after the
  // comment gone, the untouched member byte for byte, every offset right,
  // and unzip and 7z (and lsar when asked) content with it.
  void check_clean_update(const std::string& wrapped, size_t stub, const std::string& comment,
                          bool ask_lsar);

  TestMachine m_;
  std::string plain_;
  std::string signed_;
};

void WrappedArchivesTest::check_clean_update(const std::string& wrapped, size_t stub,
                                             const std::string& comment, bool ask_lsar) {
  const std::string fresh = "stamped message\r\n";
  m_.write("C/NEW/M0000001.MSG", fresh);
  m_.write("C/WORK/BAG.ZIP", wrapped);
  const Bytes bytes = test_data::bytes_of(wrapped);
  zipcore::MemorySource source(bytes);
  zipcore::Archive archive;
  const zipcore::Status st = zipcore::Archive::open(source, &archive);
  ASSERT_TRUE(st.ok()) << st.message;
  EXPECT_EQ(archive.offset_shift(), stub);
  EXPECT_EQ(archive.comment(), comment);

  RunResult r = run("pkunzip", {"-o", "C:\\WORK\\BAG.ZIP", "M0000002.MSG", "C:\\OUT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(m_.read("C/OUT/M0000002.MSG"), test_data::noise_text(900, 2));

  r = run("pkzip", {"-a", "C:\\WORK\\BAG.ZIP", "C:\\NEW\\M0000001.MSG"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string after = m_.read("C/WORK/BAG.ZIP");
  EXPECT_EQ(after.substr(0, stub), kStub.substr(0, stub));
  const Bytes after_bytes = test_data::bytes_of(after);
  zipcore::MemorySource again(after_bytes);
  zipcore::Archive updated;
  ASSERT_TRUE(zipcore::Archive::open(again, &updated).ok());
  EXPECT_EQ(updated.offset_shift(), 0u) << "offsets were not made right";
  EXPECT_EQ(updated.comment(), comment);
  EXPECT_TRUE(after.size() >= comment.size() &&
              after.compare(after.size() - comment.size(), comment.size(), comment) == 0)
      << "bytes after the comment were kept";
  const zipcore::Member& kept = updated.members()[1];
  const zipcore::Member& old_kept = archive.members()[1];
  EXPECT_EQ(
      after.substr(kept.local_offset, updated.directory_offset() - kept.local_offset),
      wrapped.substr(old_kept.local_offset, archive.directory_offset() - old_kept.local_offset));
  // unzip warns (status 1) about bytes in front that the offsets do not
  // count: only a clean archive gives 0.
  ziptest::run_ok("unzip -tq BAG.ZIP", work());
  ziptest::run_ok("7z t -bd BAG.ZIP > /dev/null", work());
  if (ask_lsar) ziptest::run_ok("lsar -t BAG.ZIP > /dev/null", work());
  EXPECT_EQ(ziptest::run_ok("unzip -p BAG.ZIP M0000001.MSG", work()).out, fresh);
}

TEST_F(WrappedArchivesTest, WrappedArchivesReadAndComeOutOfPkzipClean) {
  for (const Wrapping& w : kWrappings) {
    SCOPED_TRACE(w.label);
    check_clean_update(w.wrap(plain_), w.stub, "bag of 1:2/3", true);
  }
}

TEST_F(WrappedArchivesTest, ACommentHoldingTheSignatureIsNoEndRecord) {
  for (const Wrapping& w : kWrappings) {
    SCOPED_TRACE(w.label);
    check_clean_update(w.wrap(signed_), w.stub, "bag PK\x05\x06 fake", false);
  }
}

TEST_F(WrappedArchivesTest, WhatCannotBeAnArchiveIsRefusedClearly) {
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"junk longer than a comment can be", plain_ + std::string(70000, '\x1A')},
      {"the end record cut short", plain_.substr(0, plain_.size() - 40)},
      {"a stub and bytes lost in the middle", kStub + plain_.substr(0, 100) + plain_.substr(130)},
  };
  for (const auto& c : cases) {
    m_.write("C/WORK/BAD.ZIP", c.bytes);
    RunResult r = run("pkunzip", {"-o", "C:\\WORK\\BAD.ZIP", "M0000002.MSG", "C:\\OUT"});
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_NE(r.out.find("BAD.ZIP: "), std::string::npos) << c.label << ": " << r.out;
    EXPECT_FALSE(m_.exists("C/OUT/M0000002.MSG")) << c.label;
    // pkzip's status for an archive it can never rewrite, whatever the disk does.
    r = run("pkzip", {"-a", "C:\\WORK\\BAD.ZIP", "C:\\WORK\\M0000001.MSG"});
    EXPECT_EQ(r.status, 3) << c.label;
    EXPECT_EQ(m_.read("C/WORK/BAD.ZIP"), c.bytes) << c.label;
  }
}

// ---------------------------------------------------------------------------
// ZIP64.

TEST_F(WrappedArchivesTest, Zip64ArchivesFromAPipeRead) {
  // Written to a file, zip puts ZIP64 sizes in the local header and a ZIP64
  // end record; written to a pipe, it adds data descriptors with 8-byte
  // sizes as well.
  const struct {
    const char* label;
    const char* command;
  } cases[] = {
      {"from a pipe to a file", "zip -q -X - - < M0000001.MSG > BAG.ZIP"},
      {"from a pipe to a pipe", "cat M0000001.MSG | zip -q -X - - | cat > BAG.ZIP"},
      {"files to a pipe", "zip -q -X - M0000001.MSG M0000002.MSG | cat > BAG.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ziptest::run_ok(std::string("rm -f BAG.ZIP && ") + c.command, work());
    const std::string made = m_.read("C/WORK/BAG.ZIP");
    RunResult r = run("pkunzip", {"-v", "C:\\WORK\\BAG.ZIP"});
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes bytes = test_data::bytes_of(made);
    zipcore::MemorySource source(bytes);
    zipcore::Archive archive;
    ASSERT_TRUE(zipcore::Archive::open(source, &archive).ok());
    for (const zipcore::Member& m : archive.members()) {
      zipcore::VectorSink sink;
      const zipcore::Status st = zipcore::extract_member(source, archive, m, sink);
      EXPECT_TRUE(st.ok()) << m.name << ": " << st.message;
      const std::string want = m.name == "M0000002.MSG" ? test_data::noise_text(900, 2)
                                                        : test_data::repeated_lines(4000, 1);
      EXPECT_TRUE(test_data::text_of(sink.bytes()) == want) << m.name;
    }
    // pkzip -a writes it back with 32-bit records, every member as it was.
    m_.write("C/NEW/M0000009.MSG", "new\r\n");
    r = run("pkzip", {"-a", "C:\\WORK\\BAG.ZIP", "C:\\NEW\\M0000009.MSG"});
    ASSERT_EQ(r.status, 0) << r.out;
    ziptest::run_ok("unzip -tq BAG.ZIP", work());
    ziptest::run_ok("7z t -bd BAG.ZIP > /dev/null", work());
    ziptest::run_ok("lsar -t BAG.ZIP > /dev/null", work());
  }
}

// A bag behind a sparse stub (a header, then a long hole, then the
// archive, its offsets not counting the stub): pkzip -a keeps the stub and
// its hole, which stays a hole instead of taking its length on the disk.
TEST_F(WrappedArchivesTest, ASparseStubKeepsItsHole) {
  constexpr off_t kHole = 64 << 20;
  const std::string header = "sparse bag header\r\n";
  const std::string path = m_.host("C/WORK/BAG.ZIP");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(::pwrite(fd, plain_.data(), plain_.size(), kHole),
            static_cast<ssize_t>(plain_.size()));
  ::close(fd);
  m_.write("C/NEW/M0000001.MSG", "stamped message\r\n");
  const RunResult r = run("pkzip", {"-a", "C:\\WORK\\BAG.ZIP", "C:\\NEW\\M0000001.MSG"});
  ASSERT_EQ(r.status, 0) << r.out;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_size, kHole);
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the hole was written out";
  const std::string after = m_.read("C/WORK/BAG.ZIP");
  EXPECT_EQ(after.substr(0, header.size()), header);
  EXPECT_EQ(after.find_first_not_of('\0', header.size()), static_cast<size_t>(kHole));
  EXPECT_EQ(ziptest::run_ok("unzip -p BAG.ZIP M0000001.MSG", work()).out, "stamped message\r\n");
  EXPECT_TRUE(ziptest::run_ok("unzip -p BAG.ZIP M0000002.MSG", work()).out ==
              test_data::noise_text(900, 2));
}

// zip -fz gives even small members ZIP64 records. Every size and offset
// fits 32 bits, so pkzip -a writes them back in 32-bit form, adding a
// member or replacing one, and keeps every member's bytes.
TEST_F(WrappedArchivesTest, SmallMembersWithZip64RecordsAreWrittenBackIn32Bits) {
  m_.write("C/WORK/TINY.MSG", "abc");
  m_.write("C/WORK/M0000003.MSG", test_data::noise_text(9000, 3));
  const struct {
    const char* label;
    const char* added;  // the name of the file put in, from C:\NEW
  } cases[] = {{"a member added", "M0000009.MSG"}, {"a member replaced", "TINY.MSG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ziptest::run_ok("rm -f BAG.ZIP && zip -q -X -fz BAG.ZIP TINY.MSG M0000003.MSG", work());
    {
      const Bytes made = test_data::bytes_of(m_.read("C/WORK/BAG.ZIP"));
      zipcore::MemorySource source(made);
      zipcore::Archive archive;
      ASSERT_TRUE(zipcore::Archive::open(source, &archive).ok());
      for (const zipcore::Member& m : archive.members()) ASSERT_TRUE(m.zip64) << m.name;
    }
    m_.write(std::string("C/NEW/") + c.added, "new\r\n");
    const RunResult r =
        run("pkzip", {"-a", "C:\\WORK\\BAG.ZIP", std::string("C:\\NEW\\") + c.added});
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes after = test_data::bytes_of(m_.read("C/WORK/BAG.ZIP"));
    zipcore::MemorySource source(after);
    zipcore::Archive updated;
    ASSERT_TRUE(zipcore::Archive::open(source, &updated).ok());
    EXPECT_EQ(updated.members().size(), std::string(c.added) == "TINY.MSG" ? 2u : 3u);
    for (const zipcore::Member& m : updated.members()) EXPECT_FALSE(m.zip64) << m.name;
    EXPECT_EQ(ziptest::run_ok("unzip -p BAG.ZIP TINY.MSG", work()).out,
              std::string(c.added) == "TINY.MSG" ? "new\r\n" : "abc");
    EXPECT_TRUE(ziptest::run_ok("unzip -p BAG.ZIP M0000003.MSG", work()).out ==
                test_data::noise_text(9000, 3));
    ziptest::run_ok("unzip -tq BAG.ZIP", work());
    ziptest::run_ok("7z t -bd BAG.ZIP > /dev/null", work());
    ziptest::run_ok("lsar -t BAG.ZIP > /dev/null", work());
  }
}

// A file of `head` bytes, `zeros` zero bytes and `tail` bytes: an archive
// of over 4 GiB without taking the room.
class MostlyZeros : public zipcore::Source {
 public:
  MostlyZeros(Bytes head, uint64_t zeros, Bytes tail)
      : head_(std::move(head)), zeros_(zeros), tail_(std::move(tail)) {}
  uint64_t size() const override { return head_.size() + zeros_ + tail_.size(); }
  zipcore::Status read_at(uint64_t offset, void* buf, size_t n) override {
    if (offset > size() || n > size() - offset) {
      return zipcore::Status::Make(zipcore::Fault::kIo, "read past the end");
    }
    uint8_t* out = static_cast<uint8_t*>(buf);
    const uint64_t tail_at = head_.size() + zeros_;
    for (size_t done = 0; done < n;) {
      const uint64_t at = offset + done;
      size_t len = n - done;
      if (at < head_.size()) {
        len = std::min<size_t>(len, head_.size() - at);
        std::copy_n(head_.begin() + at, len, out + done);
      } else if (at < tail_at) {
        len = static_cast<size_t>(std::min<uint64_t>(len, tail_at - at));
        std::fill_n(out + done, len, 0);
      } else {
        std::copy_n(tail_.begin() + (at - tail_at), len, out + done);
      }
      done += len;
    }
    return zipcore::Status::Ok();
  }

 private:
  Bytes head_;
  uint64_t zeros_;
  Bytes tail_;
};

void put(Bytes* b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// CRC-32 of n zero bytes, by doubling.
uint32_t crc_of_zeros(uint64_t n) {
  const uint8_t zero = 0;
  uint32_t unit = static_cast<uint32_t>(crc32(0, &zero, 1));  // of 2^k zeros, k rising
  uint32_t crc = 0;
  for (uint64_t k = 1; k <= n; k <<= 1) {
    if (n & k) crc = static_cast<uint32_t>(crc32_combine(crc, unit, static_cast<z_off_t>(k)));
    unit = static_cast<uint32_t>(crc32_combine(unit, unit, static_cast<z_off_t>(k)));
  }
  return crc;
}

// A local header (version 4.5, stored) with a ZIP64 extra field when the
// sizes need it; or the fields a central record shares with it.
void common(Bytes* b, uint32_t crc, uint64_t size, const std::string& name, size_t extra) {
  const bool big = size > 0xFFFFFFFEu;
  put(b, 45, 2);
  put(b, 0, 2);
  put(b, 0, 2);
  put(b, 0x58730000u, 4);
  put(b, crc, 4);
  put(b, big ? 0xFFFFFFFFu : size, 4);
  put(b, big ? 0xFFFFFFFFu : size, 4);
  put(b, name.size(), 2);
  put(b, extra, 2);
}

struct Big {
  Bytes head;
  uint64_t zeros;
  Bytes tail;
  uint64_t last_at;
};

// BIG.MSG: 4 GiB and 16 zero bytes, stored; then LAST.MSG, whose local
// header lies past 4 GiB; the directory with ZIP64 extra fields where 32
// bits do not do, a ZIP64 end record, its locator and the end record, all
// as the format lays them out.
Big zip64_over_4_gib() {
  Big z;
  z.zeros = (uint64_t{1} << 32) + 16;
  const std::string big = "BIG.MSG";
  const std::string last = "LAST.MSG";
  const std::string text = "the last message\r\n";
  const uint32_t big_crc = crc_of_zeros(z.zeros);
  const uint32_t text_crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
  put(&z.head, 0x04034b50, 4);
  common(&z.head, big_crc, z.zeros, big, 20);
  z.head.insert(z.head.end(), big.begin(), big.end());
  put(&z.head, 1, 2);
  put(&z.head, 16, 2);
  put(&z.head, z.zeros, 8);
  put(&z.head, z.zeros, 8);
  z.last_at = z.head.size() + z.zeros;
  Bytes& t = z.tail;
  put(&t, 0x04034b50, 4);
  common(&t, text_crc, text.size(), last, 0);
  t.insert(t.end(), last.begin(), last.end());
  t.insert(t.end(), text.begin(), text.end());
  const uint64_t dir_at = z.last_at + t.size();
  const size_t dir_start = t.size();
  put(&t, 0x02014b50, 4);
  put(&t, 45, 2);
  common(&t, big_crc, z.zeros, big, 20);
  put(&t, 0, 2 + 2 + 2);
  put(&t, 0x20, 4);
  put(&t, 0, 4);
  t.insert(t.end(), big.begin(), big.end());
  put(&t, 1, 2);
  put(&t, 16, 2);
  put(&t, z.zeros, 8);
  put(&t, z.zeros, 8);
  put(&t, 0x02014b50, 4);
  put(&t, 45, 2);
  common(&t, text_crc, text.size(), last, 12);
  put(&t, 0, 2 + 2 + 2);
  put(&t, 0x20, 4);
  put(&t, 0xFFFFFFFFu, 4);
  t.insert(t.end(), last.begin(), last.end());
  put(&t, 1, 2);
  put(&t, 8, 2);
  put(&t, z.last_at, 8);
  const uint64_t dir_size = t.size() - dir_start;
  const uint64_t end64_at = dir_at + dir_size;
  put(&t, 0x06064b50, 4);
  put(&t, 44, 8);
  put(&t, 45, 2);
  put(&t, 45, 2);
  put(&t, 0, 4);
  put(&t, 0, 4);
  put(&t, 2, 8);
  put(&t, 2, 8);
  put(&t, dir_size, 8);
  put(&t, dir_at, 8);
  put(&t, 0x07064b50, 4);
  put(&t, 0, 4);
  put(&t, end64_at, 8);
  put(&t, 1, 4);
  put(&t, 0x06054b50, 4);
  put(&t, 0, 2);
  put(&t, 0, 2);
  put(&t, 0xFFFF, 2);
  put(&t, 0xFFFF, 2);
  put(&t, 0xFFFFFFFFu, 4);
  put(&t, 0xFFFFFFFFu, 4);
  put(&t, 0, 2);
  return z;
}

// Counts what it is given.
class CountingSink : public zipcore::Sink {
 public:
  zipcore::Status write(const void*, size_t n) override {
    written += n;
    return zipcore::Status::Ok();
  }
  uint64_t written = 0;
};

TEST(Zip64Test, SizesAndOffsetsPast4GiBRead) {
  Big z = zip64_over_4_gib();
  MostlyZeros source(z.head, z.zeros, z.tail);
  zipcore::Archive archive;
  zipcore::Status st = zipcore::Archive::open(source, &archive);
  ASSERT_TRUE(st.ok()) << st.message;
  ASSERT_EQ(archive.members().size(), 2u);
  const zipcore::Member& big = archive.members()[0];
  const zipcore::Member& last = archive.members()[1];
  EXPECT_EQ(big.uncompressed_size, z.zeros);
  EXPECT_EQ(big.compressed_size, z.zeros);
  EXPECT_EQ(last.local_offset, z.last_at);

  zipcore::VectorSink text;
  st = zipcore::extract_member(source, archive, last, text);
  EXPECT_TRUE(st.ok()) << st.message;
  EXPECT_EQ(test_data::text_of(text.bytes()), "the last message\r\n");
  CountingSink all;
  st = zipcore::extract_member(source, archive, big, all);
  EXPECT_TRUE(st.ok()) << st.message;
  EXPECT_EQ(all.written, z.zeros);

  // Writing stays 32-bit: such an archive cannot be rewritten, and nothing
  // is written before that is known.
  const uint8_t data[] = "new\r\n";
  zipcore::EncodedMember encoded;
  ASSERT_TRUE(zipcore::encode_member(data, 5, &encoded).ok());
  const zipcore::NewMember added{"NEW.MSG", 0, data, 5, &encoded};
  CountingSink out;
  st = zipcore::write_updated_archive(&source, &archive, added, out);
  EXPECT_EQ(st.fault, zipcore::Fault::kTooLarge) << st.message;
  EXPECT_NE(st.message.find("BIG.MSG"), std::string::npos) << st.message;
  EXPECT_NE(st.message.find("ZIP64"), std::string::npos) << st.message;
  EXPECT_EQ(out.written, 0u);
}

}  // namespace
