// bzip2 and LZMA members, as Info-ZIP's zip, 7z and Python's zipfile write
// them, decoded through libbz2 and liblzma; damaged ones reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_machine.h"
#include "tools/zip/byte_io.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_extract.h"
#include "zip_test_util.h"

namespace {

using testing_support::TestMachine;
using zipcore::Fault;
using zipcore::Status;
using ziptest::Bytes;

class LibraryMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = {{"text.txt", test_data::repeated_lines(50000, 3)},
              {"noise.bin", test_data::noise_text(20000, 5)},
              {"empty.txt", ""},
              {"zeros.bin", std::string(3000000, '\0')}};
    for (const auto& [name, bytes] : files_) box_.write("W/" + name, bytes);
  }

  Bytes made(const std::string& command) {
    ziptest::run_ok("rm -f out.zip && " + command, box_.host("W"));
    return test_data::bytes_of(box_.read("W/out.zip"));
  }

  TestMachine box_;
  std::vector<std::pair<std::string, std::string>> files_;
};

// Must name the same files as files_: the test compares the member count with its size and looks
// up each name.
const char* const kAll = "text.txt noise.bin empty.txt zeros.bin";

TEST_F(LibraryMethodsTest, MembersOfOutsideToolsDecode) {
  const struct {
    const char* label;
    std::string command;
    uint16_t method;  // of the text member
  } cases[] = {
      {"zip -Z bzip2", std::string("zip -q -X -Z bzip2 out.zip ") + kAll, 12},
      {"7z LZMA", std::string("7z a -tzip -mm=LZMA out.zip ") + kAll + " > /dev/null", 14},
      {"7z LZMA, end marker",
       std::string("7z a -tzip -mm=LZMA:eos out.zip ") + kAll + " > /dev/null", 14},
      {"Python LZMA",
       std::string("python3 -c \"import zipfile,sys\nwith zipfile.ZipFile('out.zip','w') as z:\n "
                   "[z.write(f, compress_type=zipfile.ZIP_LZMA) for f in sys.argv[1:]]\" ") +
           kAll,
       14},
      {"Python bzip2",
       std::string("python3 -c \"import zipfile,sys\nwith zipfile.ZipFile('out.zip','w') as z:\n "
                   "[z.write(f, compress_type=zipfile.ZIP_BZIP2) for f in sys.argv[1:]]\" ") +
           kAll,
       12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes bytes = made(c.command);
    zipcore::MemorySource source(bytes);
    zipcore::Archive archive;
    Status st = zipcore::Archive::open(source, &archive);
    ASSERT_TRUE(st.ok()) << st.message;
    ASSERT_EQ(archive.members().size(), files_.size());
    EXPECT_EQ(archive.find("text.txt")->method, c.method);
    for (const auto& [name, want] : files_) {
      const zipcore::Member* m = archive.find(name);
      ASSERT_NE(m, nullptr) << name;
      zipcore::VectorSink sink;
      st = zipcore::extract_member(source, archive, *m, sink);
      EXPECT_TRUE(st.ok()) << name << ": " << st.message;
      EXPECT_TRUE(test_data::text_of(sink.bytes()) == want) << name;
    }
  }
}

TEST_F(LibraryMethodsTest, DamagedMembersAreReported) {
  for (const char* command : {"zip -q -X -Z bzip2 out.zip text.txt",
                              "7z a -tzip -mm=LZMA out.zip text.txt > /dev/null"}) {
    SCOPED_TRACE(command);
    const Bytes good = made(command);
    zipcore::MemorySource good_source(good);
    zipcore::Archive archive;
    ASSERT_TRUE(zipcore::Archive::open(good_source, &archive).ok());
    const zipcore::Member m = archive.members()[0];
    const uint64_t data =
        m.local_offset + 30 + m.name.size() + ziptest::le16(good, m.local_offset + 28);
    struct Case {
      const char* label;
      Bytes bytes;
    };
    std::vector<Case> cases;
    // data + 3 is bzip2's block size and the high byte of LZMA's length of
    // its properties: sizes the libraries would take from the stream.
    for (uint64_t at : {data + 2, data + 3, data + 20, data + m.compressed_size / 2,
                        data + m.compressed_size - 3}) {
      Bytes b = good;
      b[at] ^= 0x5A;
      cases.push_back({"a byte changed", b});
    }
    {
      Bytes b = good;  // the recorded length one byte more than the data gives
      ziptest::put_le32(&b, archive.directory_offset() + m.record_offset + 24,
                        static_cast<uint32_t>(m.uncompressed_size + 1));
      cases.push_back({"length too large", b});
    }
    {
      Bytes b = good;  // the data said to be shorter than it is
      ziptest::put_le32(&b, archive.directory_offset() + m.record_offset + 20,
                        static_cast<uint32_t>(m.compressed_size / 2));
      cases.push_back({"data cut short", b});
    }
    for (const Case& c : cases) {
      zipcore::MemorySource source(c.bytes);
      zipcore::Archive a;
      ASSERT_TRUE(zipcore::Archive::open(source, &a).ok()) << c.label;
      zipcore::VectorSink sink;
      const Status st = zipcore::extract_member(source, a, a.members()[0], sink);
      EXPECT_EQ(st.fault, Fault::kDamaged) << c.label << ": " << st.message;
      EXPECT_LE(sink.bytes().size(), a.members()[0].uncompressed_size) << c.label;
    }
  }
}

// Counts what a member decodes to and keeps none of it.
class CountingSink : public zipcore::Sink {
 public:
  Status write(const void*, size_t n) override {
    written_ += n;
    return Status::Ok();
  }
  uint64_t written_ = 0;
};

// An LZMA member names the dictionary its decoder must hold, and liblzma
// takes that much memory. The dictionary used is the one declared, but no
// larger than the member itself (the decoder never reaches further back
// than what it has written): 7z's largest preset, which declares 64 MiB,
// is read for a member of any size. A member that would need more than
// 64 MiB is refused, saying why, instead of taking the memory it asks for.
TEST_F(LibraryMethodsTest, AnLzmaDictionaryIsNoLargerThanItsMemberAndBounded) {
  box_.write("W/zeros80.bin", std::string(80u << 20, '\0'));
  const Bytes small = made("7z a -tzip -mm=LZMA -mx9 out.zip text.txt > /dev/null");
  const Bytes large = made("7z a -tzip -mm=LZMA -mx1 out.zip zeros80.bin > /dev/null");
  // The dictionary size is bytes 5 to 8 of the member's data: ZIP's 4-byte
  // LZMA header, then the properties byte, then the size.
  const auto dictionary_at = [](const Bytes& b) {
    zipcore::MemorySource source(b);
    zipcore::Archive a;
    EXPECT_TRUE(zipcore::Archive::open(source, &a).ok());
    const zipcore::Member& m = a.members()[0];
    return m.local_offset + 30 + m.name.size() + ziptest::le16(b, m.local_offset + 28) + 5;
  };
  const auto declaring = [&](Bytes b, uint32_t dictionary) {
    ziptest::put_le32(&b, dictionary_at(b), dictionary);
    return b;
  };
  const struct Case {
    const char* label;
    Bytes bytes;
    uint64_t length;  // 0: refused
  } cases[] = {
      {"as 7z made it", small, 50000},
      {"4 GiB declared, a small member", declaring(small, 0xFFFF0000u), 50000},
      // What 7z -mx9 declares for a member larger than its dictionary.
      {"64 MiB declared, an 80 MiB member", declaring(large, 64u << 20), 80u << 20},
      {"4 GiB declared, an 80 MiB member", declaring(large, 0xFFFF0000u), 0},
      {"65 MiB declared, an 80 MiB member", declaring(large, 65u << 20), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    zipcore::MemorySource source(c.bytes);
    zipcore::Archive a;
    ASSERT_TRUE(zipcore::Archive::open(source, &a).ok());
    CountingSink sink;
    const Status st = zipcore::extract_member(source, a, a.members()[0], sink);
    if (c.length == 0) {
      EXPECT_EQ(st.fault, Fault::kUnsupported) << st.message;
      EXPECT_NE(st.message.find("LZMA dictionary"), std::string::npos) << st.message;
      EXPECT_EQ(sink.written_, 0u);
    } else {
      EXPECT_TRUE(st.ok()) << st.message;
      EXPECT_EQ(sink.written_, c.length);
    }
  }
}

}  // namespace
