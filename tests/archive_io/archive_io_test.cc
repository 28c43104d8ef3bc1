// The archive I/O kit over DOS files: a ReplacementFile and the leftovers of
// cut-short runs, copies of kept bytes from one file into another, space
// reserved on a file system in memory; and the ZIP writer, which reads only
// the local headers of the members it keeps and has the sink copy them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dos/errors.h"
#include "dos/file_space.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "tests/dos/temp_machine.h"
#include "tools/archive_io/dos_files.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using archive_io::Status;

const char* const kNames[] = {"PKZ$TEMP.$$$", "PKZ$TMP1.$$$", "PKZ$TMP2.$$$"};
constexpr size_t kNameCount = sizeof kNames / sizeof *kNames;

class Replacement : public dos_test::TempMachine {};

int write_all(dos::File* file, const std::string& bytes) {
  return dos::file_write(file, bytes.data(), bytes.size());
}

std::string noise(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST_F(Replacement, LeftoversAreReusedOrPassedOver) {
  struct Case {
    const char* what;
    std::vector<std::string> read_only;  // leftovers that cannot be erased
    bool writable_leftover;              // a plain leftover under the first name
    std::vector<std::string> after;      // the folder afterwards
  };
  const Case cases[] = {
      {"no leftover", {}, false, {"OLD.ZIP"}},
      {"a leftover is erased and its name used", {}, true, {"OLD.ZIP"}},
      {"a read-only leftover is passed over", {"PKZ$TEMP.$$$"}, false, {"OLD.ZIP", "PKZ$TEMP.$$$"}},
      {"two are passed over",
       {"PKZ$TEMP.$$$", "PKZ$TMP1.$$$"},
       false,
       {"OLD.ZIP", "PKZ$TEMP.$$$", "PKZ$TMP1.$$$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(machine.host("C/W"));
    machine.mkdir("C/W");
    machine.write("C/W/OLD.ZIP", "old");
    if (c.writable_leftover) machine.write("C/W/PKZ$TEMP.$$$", "half of a file");
    for (const std::string& name : c.read_only) {
      machine.write("C/W/" + name, "stuck");
      machine.chmod("C/W/" + name, 0444);
    }
    archive_io::ReplacementFile file;
    ASSERT_EQ(file.create("C:\\W\\", kNames, kNameCount), dos::kOk);
    ASSERT_EQ(write_all(file.file(), "new"), dos::kOk);
    ASSERT_EQ(file.put_in_place("C:\\W\\OLD.ZIP", nullptr), dos::kOk);
    EXPECT_EQ(machine.read("C/W/OLD.ZIP"), "new");
    EXPECT_EQ(machine.list("C/W"), c.after);
  }
}

TEST_F(Replacement, NoNameLeftIsAFailureThatChangesNothing) {
  machine.mkdir("C/W");
  for (const char* name : kNames) {
    machine.write("C/W/" + std::string(name), "stuck");
    machine.chmod("C/W/" + std::string(name), 0444);
  }
  archive_io::ReplacementFile file;
  EXPECT_EQ(file.create("C:\\W\\", kNames, kNameCount), dos::kFileExists);
  EXPECT_EQ(machine.list("C/W"),
            (std::vector<std::string>{"PKZ$TEMP.$$$", "PKZ$TMP1.$$$", "PKZ$TMP2.$$$"}));
}

TEST_F(Replacement, AFailedOrAbandonedReplacementLeavesTheOldFile) {
  machine.mkdir("C/W");
  machine.mkdir("C/W/SUB");
  machine.write("C/W/OLD.ZIP", "old");
  {
    archive_io::ReplacementFile file;  // goes away without being put in place
    ASSERT_EQ(file.create("C:\\W\\", kNames, kNameCount), dos::kOk);
    ASSERT_EQ(write_all(file.file(), "half"), dos::kOk);
  }
  EXPECT_EQ(machine.list("C/W"), (std::vector<std::string>{"OLD.ZIP", "SUB"}));
  archive_io::ReplacementFile file;
  ASSERT_EQ(file.create("C:\\W\\", kNames, kNameCount), dos::kOk);
  ASSERT_EQ(write_all(file.file(), "new"), dos::kOk);
  EXPECT_NE(file.put_in_place("C:\\W\\SUB", nullptr), dos::kOk);  // a folder is in the way
  EXPECT_EQ(machine.list("C/W"), (std::vector<std::string>{"OLD.ZIP", "SUB"}));
  EXPECT_EQ(machine.read("C/W/OLD.ZIP"), "old");
}

TEST_F(Replacement, ThePackedTimeGoesOnBeforeTheFileTakesItsPlace) {
  machine.mkdir("C/W");
  archive_io::ReplacementFile file;
  ASSERT_EQ(file.create("C:\\W\\", kNames, kNameCount), dos::kOk);
  const int32_t packed =
      (44 << 25) | (3 << 21) | (9 << 16) | (10 << 11) | (20 << 5);  // 2024-03-09 10:20
  ASSERT_EQ(file.put_in_place("C:\\W\\A.TXT", &packed), dos::kOk);
  dos::DirEntry entry;
  ASSERT_EQ(dos::stat_entry("C:\\W\\A.TXT", &entry), dos::kOk);
  EXPECT_EQ(entry.packed_time, packed);
}

// Whether every block of a host file holds its data on the disk or on its
// way there: none only reserved (written later, and read as zeros until
// then) or waiting to be given blocks at all.
bool blocks_all_written(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr unsigned kExtents = 64;
  alignas(fiemap) char space[sizeof(fiemap) + kExtents * sizeof(fiemap_extent)] = {};
  fiemap* map = reinterpret_cast<fiemap*>(space);
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = kExtents;
  bool written = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents > 0;
  for (unsigned i = 0; written && i < map->fm_mapped_extents; ++i) {
    written = (map->fm_extents[i].fe_flags &
               (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNWRITTEN)) == 0;
  }
  ::close(fd);
  return written;
}

// A long archive put in the place of an old one on a disk goes to the disk
// with the change of name: ext4 writes out the data of a file renamed over
// another before the rename is final, unless the file's blocks were only
// reserved ahead, when the rename is final at once and the data may stay in
// memory for minutes. A power cut then would leave the bag as zeros, the
// old one already gone.
TEST_F(Replacement, ALongFilePutInPlaceOnADiskIsWrittenOutWithTheRename) {
  struct statfs fs_info;
  if (::statfs(machine.root().c_str(), &fs_info) != 0 || fs_info.f_type != EXT4_SUPER_MAGIC)
    GTEST_SKIP() << "the temporary folder is no ext4 disk here";
  machine.mkdir("C/W");
  machine.write("C/W/OLD.ZIP", noise(1 << 20, 3));
  const std::string bytes = noise(1 << 20, 4);
  archive_io::ReplacementFile file;
  ASSERT_EQ(file.create("C:\\W\\", kNames, kNameCount), dos::kOk);
  {
    archive_io::DosFileSink sink(file.file());
    ASSERT_TRUE(sink.reserve(bytes.size()).ok());
    ASSERT_TRUE(sink.write(bytes.data(), bytes.size()).ok());
  }
  ASSERT_EQ(file.put_in_place("C:\\W\\OLD.ZIP", nullptr), dos::kOk);
  // The writes are under way once the rename has returned; they take a few
  // ms. Reserved blocks would stay unwritten for as long as the host keeps
  // dirty data, minutes.
  bool written = false;
  for (int wait = 0; wait < 40 && !written; ++wait) {
    written = blocks_all_written(machine.host("C/W/OLD.ZIP"));
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(written) << "the new archive's data was still only in memory after 2 s";
  EXPECT_EQ(machine.read("C/W/OLD.ZIP"), bytes);
}

class Copies : public dos_test::TempMachine {};

TEST_F(Copies, KeptBytesFollowWhatWasWrittenAndStayInOrder) {
  const std::string source = noise(300000, 1);
  machine.write("C/SRC.BIN", source);
  archive_io::DosFileSource from;
  ASSERT_EQ(from.open("C:\\SRC.BIN"), dos::kOk);
  struct Case {
    const char* what;
    uint64_t offset, n;
  };
  const Case cases[] = {{"a little from the middle", 1000, 17},
                        {"all of it", 0, source.size()},
                        {"the last byte", source.size() - 1, 1},
                        {"nothing", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos::File out;
    ASSERT_EQ(dos::create_file("C:\\OUT.BIN", &out), dos::kOk);
    {
      archive_io::DosFileSink sink(&out);
      ASSERT_TRUE(sink.write("head", 4).ok());
      ASSERT_TRUE(sink.copy_from(from, c.offset, c.n).ok());
      ASSERT_TRUE(sink.write("tail", 4).ok());
      ASSERT_TRUE(sink.flush().ok());
    }
    ASSERT_EQ(dos::close_file(&out), dos::kOk);
    EXPECT_EQ(
        machine.read("C/OUT.BIN"),
        "head" + source.substr(static_cast<size_t>(c.offset), static_cast<size_t>(c.n)) + "tail");
  }
}

// The sink's buffer is as long as the length reserved first: the writes
// come out whole and in order whatever that length and however they are
// cut, also when more is written than was reserved.
TEST_F(Copies, WritesComeOutWholeWhateverLengthWasReserved) {
  const std::string bytes = noise(700000, 2);
  struct Case {
    const char* what;
    bool reserve;
    uint64_t reserved;
    size_t total, piece;
  };
  const Case cases[] = {
      {"a short file in one write", true, 2700, 2700, 2700},
      {"a short file in small writes", true, 2700, 2700, 100},
      {"more written than reserved", true, 10, 5000, 7},
      {"nothing reserved", true, 0, 300, 64},
      {"a long file past the buffer", true, 700000, 700000, 4096},
      {"no reservation at all", false, 0, 700000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos::File out;
    ASSERT_EQ(dos::create_file("C:\\OUT.BIN", &out), dos::kOk);
    {
      archive_io::DosFileSink sink(&out);
      if (c.reserve) {
        ASSERT_TRUE(sink.reserve(c.reserved).ok());
      }
      for (size_t at = 0; at < c.total; at += c.piece) {
        ASSERT_TRUE(sink.write(bytes.data() + at, std::min(c.piece, c.total - at)).ok());
      }
      ASSERT_TRUE(sink.flush().ok());
    }
    ASSERT_EQ(dos::close_file(&out), dos::kOk);
    EXPECT_EQ(machine.read("C/OUT.BIN"), bytes.substr(0, c.total));
  }
}

// Long pieces go to the file at once and short ones through the buffer:
// mixed, they still come out in the order they were written.
TEST_F(Copies, LongAndShortWritesStayInOrder) {
  const std::string bytes = noise(700000, 3);
  const size_t pieces[] = {10, 70000, 5, 65536, 65535, 3, 300000, 1, 100000};
  for (uint64_t reserved : {uint64_t{0}, uint64_t{700000}, uint64_t{100}}) {
    SCOPED_TRACE(reserved);
    dos::File out;
    ASSERT_EQ(dos::create_file("C:\\OUT.BIN", &out), dos::kOk);
    size_t at = 0;
    {
      archive_io::DosFileSink sink(&out);
      ASSERT_TRUE(sink.reserve(reserved).ok());
      for (size_t n : pieces) {
        ASSERT_TRUE(sink.write(bytes.data() + at, n).ok());
        at += n;
      }
      ASSERT_TRUE(sink.flush().ok());
    }
    ASSERT_EQ(dos::close_file(&out), dos::kOk);
    const std::string written = machine.read("C/OUT.BIN");
    ASSERT_EQ(written.size(), at);
    EXPECT_TRUE(written == bytes.substr(0, at)) << "the pieces came out of order";
  }
}

// A header written again once its data is known, and data cut away to be
// written another way, in a file sink as in a sink in memory: what comes
// out is what was last written at each place; going past what was written
// is refused.
TEST_F(Copies, WritingBackAndCuttingAwayGiveWhatWasLastWritten) {
  const std::string long_bytes = noise(300000, 4);
  dos::File out;
  ASSERT_EQ(dos::create_file("C:\\OUT.BIN", &out), dos::kOk);
  archive_io::DosFileSink file_sink(&out);
  archive_io::VectorSink vector;
  for (archive_io::Sink* sink :
       {static_cast<archive_io::Sink*>(&file_sink), static_cast<archive_io::Sink*>(&vector)}) {
    ASSERT_TRUE(sink->write("HEAD????", 8).ok());
    ASSERT_TRUE(sink->write(long_bytes.data(), long_bytes.size()).ok());
    ASSERT_TRUE(sink->cut_to(8 + 1000).ok());  // only 1,000 bytes of it stay
    ASSERT_TRUE(sink->write("body", 4).ok());
    ASSERT_TRUE(sink->write_back(4, "1004", 4).ok());
    ASSERT_TRUE(sink->write("tail", 4).ok());
    EXPECT_EQ(sink->write_back(1014, "12345", 5).fault, archive_io::Fault::kIo);
  }
  ASSERT_TRUE(file_sink.flush().ok());
  ASSERT_EQ(dos::close_file(&out), dos::kOk);
  const std::string expected = "HEAD1004" + long_bytes.substr(0, 1000) + "bodytail";
  EXPECT_TRUE(machine.read("C/OUT.BIN") == expected);
  EXPECT_TRUE(std::string(vector.bytes().begin(), vector.bytes().end()) == expected);
}

// A file written to after it is watched is seen to have changed, by its
// length or by its change time; one left alone is not.
TEST_F(Copies, AWatchedFileWrittenToIsSeenToHaveChanged) {
  const struct {
    const char* what;
    std::string rewrite;  // written over its start; "" for none
  } cases[] = {{"left alone", ""}, {"same length", "XYZ"}, {"longer", std::string(2000, 'x')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    machine.write("C/SRC.BIN", std::string(1000, 'a'));
    archive_io::DosFileSource source;
    ASSERT_EQ(source.open("C:\\SRC.BIN"), dos::kOk);
    ASSERT_TRUE(source.watch().ok());
    // A write in the same tick of the host's clock as the watch keeps the
    // change time: the test waits one out.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (!c.rewrite.empty()) {
      const int fd = ::open(machine.host("C/SRC.BIN").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, c.rewrite.data(), c.rewrite.size(), 0),
                static_cast<ssize_t>(c.rewrite.size()));
      ::close(fd);
    }
    EXPECT_EQ(source.changed(), !c.rewrite.empty());
  }
}

TEST_F(Copies, AStretchPastTheEndOfTheSourceIsAReadError) {
  machine.write("C/SRC.BIN", "0123456789");
  archive_io::DosFileSource from;
  ASSERT_EQ(from.open("C:\\SRC.BIN"), dos::kOk);
  archive_io::MemorySource memory("0123456789", 10);
  dos::File out;
  ASSERT_EQ(dos::create_file("C:\\OUT.BIN", &out), dos::kOk);
  archive_io::DosFileSink sink(&out);
  archive_io::VectorSink vector;
  for (archive_io::Sink* to :
       {static_cast<archive_io::Sink*>(&sink), static_cast<archive_io::Sink*>(&vector)}) {
    for (archive_io::Source* source :
         {static_cast<archive_io::Source*>(&from), static_cast<archive_io::Source*>(&memory)}) {
      const Status st = to->copy_from(*source, 6, 5);
      EXPECT_EQ(st.fault, archive_io::Fault::kIo);
    }
  }
  EXPECT_TRUE(vector.bytes().empty());
  ASSERT_EQ(dos::close_file(&out), dos::kOk);
}

// Space asked for on tmpfs is checked against the free room, not taken:
// taking it would zero every page before the writes fill them.
TEST(ReserveSpace, OnAFileSystemInMemoryNothingIsTakenAndTooMuchIsRefused) {
  struct statfs fs_info;
  if (::statfs("/dev/shm", &fs_info) != 0 || fs_info.f_type != TMPFS_MAGIC)
    GTEST_SKIP() << "/dev/shm is no tmpfs here";
  testing_support::TestMachine machine("C", "/dev/shm");
  testing_support::ScopedEnv dosroot("DOSROOT", machine.root().c_str());
  ASSERT_TRUE(dos::machine_init());
  dos::File file;
  ASSERT_EQ(dos::create_file("C:\\BIG.ZIP", &file), dos::kOk);
  EXPECT_EQ(dos::reserve_space(&file, 8 << 20), dos::kOk);
  struct stat st;
  ASSERT_EQ(::fstat(file.fd, &st), 0);
  EXPECT_EQ(st.st_blocks, 0) << "pages were taken ahead of the writes";
  EXPECT_EQ(dos::reserve_space(&file, uint64_t{1} << 62), dos::kDiskFull);
  ASSERT_EQ(dos::close_file(&file), dos::kOk);
}

// On a disk too the room is checked and nothing is taken ahead of the
// writes, whatever the length: blocks taken ahead would spare ext4 writing
// the file out when it is renamed over an old one (see above).
TEST(ReserveSpace, OnADiskNothingIsTakenAheadAndTooMuchIsRefused) {
  testing_support::TestMachine machine("C");
  struct statfs fs_info;
  if (::statfs(machine.root().c_str(), &fs_info) != 0 || fs_info.f_type == TMPFS_MAGIC)
    GTEST_SKIP() << "the temporary folder is no disk here";
  testing_support::ScopedEnv dosroot("DOSROOT", machine.root().c_str());
  ASSERT_TRUE(dos::machine_init());
  for (const uint64_t length : {uint64_t{2700}, uint64_t{64 * 1024}, uint64_t{8 << 20}}) {
    SCOPED_TRACE(length);
    dos::File file;
    ASSERT_EQ(dos::create_file("C:\\OUT.ZIP", &file), dos::kOk);
    EXPECT_EQ(dos::reserve_space(&file, length), dos::kOk);
    struct stat st;
    ASSERT_EQ(::fstat(file.fd, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_blocks, 0) << "blocks were taken ahead of the writes";
    EXPECT_EQ(dos::reserve_space(&file, uint64_t{1} << 62), dos::kDiskFull);
    ASSERT_EQ(dos::close_file(&file), dos::kOk);
  }
}

// A Source that counts the bytes read through it.
class CountingSource : public archive_io::Source {
 public:
  explicit CountingSource(const std::vector<uint8_t>& bytes) : inner_(bytes) {}
  uint64_t size() const override { return inner_.size(); }
  Status read_at(uint64_t offset, void* buf, size_t n) override {
    read_ += n;
    return inner_.read_at(offset, buf, n);
  }
  archive_io::MemorySource& inner() { return inner_; }
  uint64_t read() const { return read_; }

 private:
  archive_io::MemorySource inner_;
  uint64_t read_ = 0;
};

// A sink that copies kept bytes as a file sink does, without reading them
// through the source it is given.
class CopyingSink : public archive_io::VectorSink {
 public:
  explicit CopyingSink(CountingSource& source) : source_(source) {}
  Status copy_from(archive_io::Source& from, uint64_t offset, uint64_t n) override {
    EXPECT_EQ(&from, &source_);
    copied_ += n;
    return VectorSink::copy_from(source_.inner(), offset, n);
  }
  uint64_t copied() const { return copied_; }

 private:
  CountingSource& source_;
  uint64_t copied_ = 0;
};

zipcore::Status add_member(archive_io::Source* old_bytes, const zipcore::Archive* old,
                           const std::string& name, const std::string& data,
                           archive_io::Sink& out) {
  zipcore::EncodedMember encoded;
  zipcore::Status st =
      zipcore::encode_member(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &encoded);
  if (!st.ok()) return st;
  zipcore::NewMember added;
  added.name = name;
  added.dos_time = 0x58A95000;
  added.data = reinterpret_cast<const uint8_t*>(data.data());
  added.len = data.size();
  added.encoded = &encoded;
  return zipcore::write_updated_archive(old_bytes, old, added, out);
}

TEST(KeptMembers, OnlyTheirHeadersAreReadAndTheRestIsCopied) {
  // Two large members that do not compress, and small ones between them.
  std::vector<uint8_t> archive;
  for (const auto& [name, data] :
       std::vector<std::pair<std::string, std::string>>{{"BIG1.BIN", noise(2000000, 2)},
                                                        {"A.TXT", "a"},
                                                        {"BIG2.BIN", noise(1500000, 3)},
                                                        {"B.TXT", "b"}}) {
    archive_io::MemorySource old_source(archive);
    zipcore::Archive old;
    const bool first = archive.empty();
    if (!first) {
      ASSERT_TRUE(zipcore::Archive::open(old_source, &old).ok());
    }
    archive_io::VectorSink out;
    ASSERT_TRUE(
        add_member(first ? nullptr : &old_source, first ? nullptr : &old, name, data, out).ok());
    archive = out.bytes();
  }
  for (const char* replaced : {"A.TXT", "NEW.TXT"}) {
    SCOPED_TRACE(replaced);
    CountingSource counted(archive);
    zipcore::Archive old;
    ASSERT_TRUE(zipcore::Archive::open(counted, &old).ok());
    const uint64_t directory_reads = counted.read();
    CopyingSink copying(counted);
    ASSERT_TRUE(add_member(&counted, &old, replaced, "new", copying).ok());
    // The same archive as one written through plain reads and writes.
    archive_io::MemorySource plain_source(archive);
    archive_io::VectorSink plain;
    ASSERT_TRUE(add_member(&plain_source, &old, replaced, "new", plain).ok());
    EXPECT_EQ(copying.bytes(), plain.bytes());
    EXPECT_GT(copying.copied(), 3500000u);
    // The headers' windows, not the members' data.
    EXPECT_LT(counted.read() - directory_reads, 200000u);
  }
}

}  // namespace
