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
    for (uint64_t at :
         {data + 2, data + 20, data + m.compressed_size / 2, data + m.compressed_size - 3}) {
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

}  // namespace
