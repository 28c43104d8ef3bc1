// The ZIP container library on archives made by Debian's zip and by itself:
// reading, decoding, refusing, rewriting, and surviving damage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_machine.h"
#include "tools/archive_io/shrinkage.h"
#include "tools/zip/byte_io.h"
#include "tools/zip/implode.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_extract.h"
#include "tools/zip/zip_listing.h"
#include "tools/zip/zip_writer.h"
#include "zip_test_util.h"

namespace {

using testing_support::TestMachine;
using zipcore::Archive;
using zipcore::Fault;
using zipcore::Member;
using zipcore::Status;
using ziptest::Bytes;

// A folder of test files, and archives made from them.
class ZipcoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = {{"alpha.txt", test_data::repeated_lines(6000)},
              {"rand.bin", test_data::noise_text(3000)},
              {"empty.txt", ""},
              {"one.txt", "x"}};
    for (const auto& [name, bytes] : files_) box_.write("W/" + name, bytes);
  }

  std::string dir() const { return box_.host("W"); }

  // Runs a zip command in the folder and returns the archive it made.
  Bytes zip_made(const std::string& command, const std::string& archive = "out.zip") {
    ziptest::run_ok(command, dir());
    return test_data::bytes_of(box_.read("W/" + archive));
  }

  static Archive open_ok(const Bytes& bytes) {
    zipcore::MemorySource source(bytes);
    Archive archive;
    Status st = Archive::open(source, &archive);
    EXPECT_TRUE(st.ok()) << st.message;
    return archive;
  }

  static Status extract(const Bytes& bytes, const Archive& archive, const Member& m,
                        std::string* data) {
    zipcore::MemorySource source(bytes);
    zipcore::VectorSink sink;
    Status st = zipcore::extract_member(source, archive, m, sink);
    *data = test_data::text_of(sink.bytes());
    return st;
  }

  // A new archive: `old` (may be empty for none) with the file added.
  static Status add(const Bytes& old, const std::string& name, const std::string& content,
                    Bytes* out, uint32_t dos_time = 0x5a8c6b20) {
    zipcore::MemorySource old_source(old);
    Archive old_archive;
    if (!old.empty()) {
      Status st = Archive::open(old_source, &old_archive);
      if (!st.ok()) return st;
    }
    const Bytes data = test_data::bytes_of(content);
    zipcore::EncodedMember encoded;
    Status st = zipcore::encode_member(data.data(), data.size(), &encoded);
    if (!st.ok()) return st;
    zipcore::NewMember added{name, dos_time, data.data(), data.size(), &encoded};
    zipcore::VectorSink sink;
    st = zipcore::write_updated_archive(old.empty() ? nullptr : &old_source,
                                        old.empty() ? nullptr : &old_archive, added, sink);
    *out = sink.bytes();
    return st;
  }

  void write_archive(const std::string& name, const Bytes& bytes) {
    box_.write("W/" + name, test_data::text_of(bytes));
  }

  TestMachine box_{""};
  std::map<std::string, std::string> files_;
};

TEST_F(ZipcoreTest, ReadsArchivesMadeByZip) {
  struct Case {
    const char* label;
    const char* command;
    bool descriptors;  // members carry data descriptors (flag bit 3)
  };
  const Case cases[] = {
      {"deflated", "zip -q -X out.zip alpha.txt rand.bin empty.txt one.txt", false},
      {"stored", "zip -q -X -0 out.zip alpha.txt rand.bin empty.txt one.txt", false},
      {"descriptors forced", "zip -q -X -fd out.zip alpha.txt rand.bin empty.txt one.txt", true},
      {"streamed to a pipe", "zip -q -X - alpha.txt rand.bin empty.txt one.txt | cat > out.zip",
       true},
      {"with a comment",
       "echo 'bag of mail' | zip -q -X -z out.zip alpha.txt rand.bin empty.txt one.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(box_.host("W/out.zip").c_str());
    const Bytes bytes = zip_made(c.command);
    const Archive archive = open_ok(bytes);
    ASSERT_EQ(archive.members().size(), files_.size());
    for (const Member& m : archive.members()) {
      SCOPED_TRACE(m.name);
      ASSERT_TRUE(files_.count(m.name));
      if (c.descriptors) {
        EXPECT_TRUE(m.flags & 8);
      }
      std::string data;
      Status st = extract(bytes, archive, m, &data);
      EXPECT_TRUE(st.ok()) << st.message;
      EXPECT_EQ(data, files_[m.name]);
    }
  }
}

TEST_F(ZipcoreTest, FindsMembersByNameAloneAndSkipsFolders) {
  box_.write("W/SUB/Inner.txt", "inner");
  const Bytes bytes = zip_made("zip -q -X -r out.zip one.txt SUB");
  const Archive archive = open_ok(bytes);
  ASSERT_NE(archive.find("sub/"), nullptr);
  EXPECT_TRUE(archive.find("sub/")->is_directory());
  const Member* inner = archive.find_by_name_alone("INNER.TXT");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->name, "SUB/Inner.txt");
  EXPECT_EQ(archive.find_by_name_alone("SUB"), nullptr);
  EXPECT_EQ(archive.find("inner.txt"), nullptr);  // the stored name has its folder
  std::string data;
  ASSERT_TRUE(extract(bytes, archive, *inner, &data).ok());
  EXPECT_EQ(data, "inner");
}

TEST_F(ZipcoreTest, AMemberStoredUnderTheNameItselfComesFirst) {
  // The one in the folder comes first in the archive; the plain one is the
  // member that adding a file of that name replaces, so it is the one taken.
  box_.write("W/SUB/Inner.txt", "in the folder");
  box_.write("W/inner.txt", "plain");
  const Bytes bytes = zip_made("zip -q -X -r out.zip SUB inner.txt");
  const Archive archive = open_ok(bytes);
  ASSERT_EQ(archive.members().size(), 3u);
  const Member* found = archive.find_by_name_alone("INNER.TXT");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "inner.txt");
}

TEST_F(ZipcoreTest, EncodedMembersPassUnzipTest) {
  struct Case {
    const char* name;
    std::string content;
    uint16_t method;
    uint8_t version_needed;
  };
  // A bag of deflated messages, as the router puts one into another: it
  // would shrink by a few per cent at most, and is stored.
  Bytes bag;
  for (int i = 0; i < 12; ++i) {
    std::string text;
    for (int line = 0; text.size() < 900u + 400u * i; ++line) {
      text += test_data::noise_text(30, i * 100 + line) + "\r\n";
      text += "Line " + std::to_string(line) + " of message " + std::to_string(i) + ".\r\n";
    }
    Bytes next;
    ASSERT_TRUE(add(bag, "M000000" + std::to_string(i) + ".MSG", text, &next).ok());
    bag = next;
  }
  const std::vector<Case> cases = {
      {"TEXT.TXT", test_data::repeated_lines(20000), 8, 20},
      {"BAG.ZIP", test_data::text_of(bag), 0, 10},
      {"LETTER.TXT", test_data::repeated_lines(1500, 7), 8, 20},
      {"NOISE.BIN", test_data::noise_text(4000), 0, 10},
      // Long files are sampled first: long noise is stored, long text deflated.
      {"BIGNOISE.BIN", test_data::noise_text(300000), 0, 10},
      {"BIGTEXT.TXT", test_data::repeated_lines(300000), 8, 20},
      {"EMPTY.TXT", "", 0, 10},
      {"ONE.TXT", "a", 0, 10},
      {"TWO.TXT", "aa", 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes alone;
    ASSERT_TRUE(add({}, c.name, c.content, &alone).ok());
    // Byte 4 of the archive is the first member's version needed.
    EXPECT_EQ(alone[4], c.version_needed);
    EXPECT_EQ(ziptest::le16(alone, 8), c.method);
  }
  Bytes archive;
  for (const Case& c : cases) {
    Bytes next;
    ASSERT_TRUE(add(archive, c.name, c.content, &next).ok());
    archive = next;
  }
  write_archive("made.zip", archive);
  ziptest::run_ok("unzip -t made.zip", dir());
  for (const Case& c : cases) {
    testing_support::RunResult r =
        ziptest::run_ok(std::string("unzip -p made.zip ") + c.name, dir());
    EXPECT_EQ(r.out, c.content) << c.name;
  }
  const Archive read_back = open_ok(archive);
  ASSERT_EQ(read_back.members().size(), cases.size());
  EXPECT_EQ(read_back.members()[0].dos_time, 0x5a8c6b20u);
  EXPECT_EQ(read_back.members()[1].version_needed, 10);
}

// Each old member's bytes from its local header to the next one.
std::map<std::string, Bytes> member_extents(const Bytes& bytes, const Archive& archive) {
  std::vector<const Member*> order;
  for (const Member& m : archive.members()) order.push_back(&m);
  std::sort(order.begin(), order.end(),
            [](const Member* a, const Member* b) { return a->local_offset < b->local_offset; });
  std::map<std::string, Bytes> extents;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t end =
        i + 1 < order.size() ? order[i + 1]->local_offset : archive.directory_offset();
    extents[order[i]->name] = Bytes(bytes.begin() + order[i]->local_offset, bytes.begin() + end);
  }
  return extents;
}

TEST_F(ZipcoreTest, ReplacingKeepsOtherMembersByteForByte) {
  struct Case {
    const char* label;
    const char* command;
    const char* new_name;
    std::vector<std::string> order_after;
  };
  const std::vector<Case> cases = {
      {"middle member, case differs",
       "zip -q -X -z out.zip alpha.txt rand.bin one.txt < /dev/null",
       "RAND.BIN",
       {"alpha.txt", "rand.bin", "one.txt"}},
      {"first member, descriptors",
       "zip -q -X -fd out.zip alpha.txt rand.bin one.txt",
       "ALPHA.TXT",
       {"alpha.txt", "rand.bin", "one.txt"}},
      {"last member, streamed",
       "zip -q -X - alpha.txt rand.bin one.txt | cat > out.zip",
       "one.txt",
       {"alpha.txt", "rand.bin", "one.txt"}},
      {"new name goes last",
       "zip -q -X out.zip alpha.txt rand.bin one.txt",
       "NEW.TXT",
       {"alpha.txt", "rand.bin", "one.txt", "NEW.TXT"}},
  };
  const std::string new_content = test_data::repeated_lines(5000, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(box_.host("W/out.zip").c_str());
    const Bytes old = zip_made(c.command);
    const Archive old_archive = open_ok(old);
    Bytes updated;
    Status st = add(old, c.new_name, new_content, &updated);
    ASSERT_TRUE(st.ok()) << st.message;
    const Archive archive = open_ok(updated);
    std::vector<std::string> names;
    for (const Member& m : archive.members()) names.push_back(m.name);
    EXPECT_EQ(names, c.order_after);
    EXPECT_EQ(archive.comment(), old_archive.comment());
    const auto old_extents = member_extents(old, old_archive);
    const auto new_extents = member_extents(updated, archive);
    for (const auto& [name, extent] : new_extents) {
      if (zipcore::same_name(name, c.new_name)) continue;
      EXPECT_EQ(extent, old_extents.at(name)) << name << " was not copied untouched";
    }
    for (const Member& m : archive.members()) {
      std::string data;
      ASSERT_TRUE(extract(updated, archive, m, &data).ok()) << m.name;
      EXPECT_EQ(data, zipcore::same_name(m.name, c.new_name) ? new_content : files_[m.name])
          << m.name;
    }
    write_archive("updated.zip", updated);
    ziptest::run_ok("unzip -tq updated.zip", dir());
  }
}

// A sink that remembers the size it was told to reserve.
class ReservingSink : public zipcore::VectorSink {
 public:
  Status reserve(uint64_t total) override {
    reserved.push_back(total);
    return Status::Ok();
  }
  std::vector<uint64_t> reserved;
};

// Deflated and stored members of every length around the decoder's pieces
// (which are as short as the member when it is short) come out whole, and
// a member whose recorded length is one byte off either way is damaged.
TEST_F(ZipcoreTest, MembersOfEveryLengthAroundThePiecesComeOutWhole) {
  for (const size_t length : {size_t{0}, size_t{1}, size_t{2700}, size_t{65535}, size_t{65536},
                              size_t{65537}, size_t{200000}}) {
    for (const char* level : {"-6", "-0"}) {
      SCOPED_TRACE(std::to_string(length) + " bytes, zip " + level);
      const std::string content = test_data::repeated_lines(length, 5) +
                                  test_data::noise_text(length / 3, 9).substr(0, length / 3);
      box_.write("W/m.txt", content);
      ::unlink(box_.host("W/len.zip").c_str());
      const Bytes bytes = zip_made(std::string("zip -q -X ") + level + " len.zip m.txt", "len.zip");
      const Archive archive = open_ok(bytes);
      ASSERT_EQ(archive.members().size(), 1u);
      std::string data;
      Status st = extract(bytes, archive, archive.members()[0], &data);
      EXPECT_TRUE(st.ok()) << st.message;
      EXPECT_EQ(data, content);
      if (content.empty()) continue;
      for (const int64_t off : {-1, 1}) {
        Archive changed = archive;
        Member m = changed.members()[0];
        m.uncompressed_size = static_cast<uint64_t>(static_cast<int64_t>(content.size()) + off);
        if (std::string(level) == "-0") m.compressed_size = m.uncompressed_size;
        st = extract(bytes, changed, m, &data);
        EXPECT_EQ(st.fault, Fault::kDamaged) << off << ": " << st.message;
      }
    }
  }
}

TEST_F(ZipcoreTest, ReservesExactlyWhatItWrites) {
  const Bytes old = zip_made("zip -q -X -fd -z out.zip alpha.txt rand.bin one.txt < /dev/null");
  const std::string content = test_data::repeated_lines(3000, 3);
  const Bytes data = test_data::bytes_of(content);
  zipcore::EncodedMember encoded;
  ASSERT_TRUE(zipcore::encode_member(data.data(), data.size(), &encoded).ok());
  for (const char* name : {"RAND.BIN", "alpha.txt", "NEW.TXT"}) {
    zipcore::MemorySource source(old);
    const Archive archive = open_ok(old);
    zipcore::NewMember added{name, 0, data.data(), data.size(), &encoded};
    ReservingSink sink;
    ASSERT_TRUE(zipcore::write_updated_archive(&source, &archive, added, sink).ok());
    EXPECT_EQ(sink.reserved, std::vector<uint64_t>{sink.bytes().size()}) << name;
  }
  zipcore::NewMember added{"ONLY.TXT", 0, data.data(), data.size(), &encoded};
  ReservingSink fresh;
  ASSERT_TRUE(zipcore::write_updated_archive(nullptr, nullptr, added, fresh).ok());
  EXPECT_EQ(fresh.reserved, std::vector<uint64_t>{fresh.bytes().size()});
}

// A file that reports, once read, that it was written to meanwhile (as a
// file's stamp tells it); or one whose watch cannot be kept.
class ChangingSource : public zipcore::MemorySource {
 public:
  ChangingSource(const Bytes& bytes, bool changes, bool watchable)
      : MemorySource(bytes), changes_(changes), watchable_(watchable) {}
  Status watch() override {
    watched_ = watchable_;
    return watchable_ ? Status::Ok() : Status::Make(Fault::kIo, "read error: cannot watch");
  }
  bool changed() override { return !watched_ || changes_; }

 private:
  bool changes_;
  bool watchable_;
  bool watched_ = false;
};

// A file longer than is held in memory is deflated once, as the archive is
// written: in the replaced member's place or at the end, deflated when
// that pays and stored when it does not (its sample promised more), and
// the members after it come out whole behind the header written last.
TEST_F(ZipcoreTest, ALongFileIsDeflatedOnceAsItIsWritten) {
  const Bytes old = zip_made("zip -q -X -fd out.zip alpha.txt rand.bin one.txt");
  const size_t length = zipcore::kHeldLength + 300001;
  // Noise but where the sample is taken: there, bytes of 6 bits, which the
  // sample takes for a quarter saved, and which deflate saves less on than
  // its blocks of noise cost.
  Bytes sampled = test_data::bytes_of(test_data::noise_text(length, 5));
  const archive_io::SampleWindows windows = archive_io::sample_windows(length);
  for (int w = 0; w < windows.count; ++w) {
    const Bytes six_bits = test_data::bytes_of(test_data::noise_text(windows.length, w + 9));
    for (size_t i = 0; i < windows.length; ++i) sampled[windows.offsets[w] + i] = six_bits[i] & 63;
  }
  const struct {
    const char* what;
    Bytes data;
    uint16_t method;
  } inputs[] = {
      {"text", test_data::bytes_of(test_data::repeated_lines(length, 7)), 8},
      {"noise, but less where it is sampled", sampled, 0},
  };
  for (const auto& input : inputs) {
    for (const char* name : {"alpha.txt", "NEW.TXT"}) {
      SCOPED_TRACE(std::string(input.what) + ", as " + name);
      ChangingSource file(input.data, false, true);
      zipcore::EncodedMember encoded;
      ASSERT_TRUE(zipcore::encode_member(file, &encoded).ok());
      zipcore::MemorySource old_source(old);
      const Archive old_archive = open_ok(old);
      zipcore::NewMember added{name, 0, nullptr, 0, &encoded, &file};
      ReservingSink sink;
      const Status st = zipcore::write_updated_archive(&old_source, &old_archive, added, sink);
      ASSERT_TRUE(st.ok()) << st.message;
      ASSERT_EQ(sink.reserved.size(), 1u);
      EXPECT_GE(sink.reserved[0], sink.bytes().size());
      EXPECT_EQ(encoded.method, input.method);
      const Archive archive = open_ok(sink.bytes());
      ASSERT_EQ(archive.members().size(), std::string(name) == "NEW.TXT" ? 4u : 3u);
      for (const Member& m : archive.members()) {
        std::string data;
        ASSERT_TRUE(extract(sink.bytes(), archive, m, &data).ok()) << m.name;
        if (m.name == name) {
          EXPECT_EQ(m.method, input.method);
          EXPECT_EQ(m.compressed_size, encoded.compressed_size());
          EXPECT_TRUE(data == test_data::text_of(input.data));
        } else {
          EXPECT_EQ(data, files_.at(m.name)) << m.name;
        }
      }
      box_.write("W/long.zip", test_data::text_of(sink.bytes()));
      ziptest::run_ok("unzip -tq long.zip", dir());
    }
  }
  // A file written to while it was read, or one that cannot be watched, is
  // refused.
  for (const bool watchable : {true, false}) {
    SCOPED_TRACE(watchable ? "written to" : "not watched");
    ChangingSource file(inputs[0].data, true, watchable);
    zipcore::EncodedMember encoded;
    ASSERT_TRUE(zipcore::encode_member(file, &encoded).ok());
    zipcore::NewMember added{"NEW.TXT", 0, nullptr, 0, &encoded, &file};
    zipcore::VectorSink sink;
    const Status st = zipcore::write_updated_archive(nullptr, nullptr, added, sink);
    EXPECT_EQ(st.fault, Fault::kIo);
    EXPECT_EQ(st.message, watchable ? "the file changed while it was being added"
                                    : "read error: cannot watch");
  }
}

// A file longer than is held, added to a bag of the 1.x line, is imploded
// in two readings (stored when that does not pay), and the member is the
// one imploding it in memory gives; a file that reads differently the
// second time is refused.
TEST_F(ZipcoreTest, ALongFileToImplodeIsReadTwice) {
  const size_t length = zipcore::kHeldLength + 200001;
  const Bytes text = test_data::mail_words(length, 3);
  Bytes noise = test_data::bytes_of(test_data::noise_text(length, 8));
  // Text where the sample is taken, so that imploding is tried.
  const archive_io::SampleWindows windows = archive_io::sample_windows(length);
  for (int w = 0; w < windows.count; ++w) {
    std::copy_n(text.begin(), windows.length, noise.begin() + windows.offsets[w]);
  }
  for (const auto& [data, method] : {std::pair<Bytes, uint16_t>{text, 6}, {noise, 0}}) {
    SCOPED_TRACE(method);
    zipcore::MemorySource file(data);
    zipcore::EncodedMember encoded;
    ASSERT_TRUE(zipcore::encode_member(file, &encoded, zipcore::Encoding::kImplode).ok());
    EXPECT_EQ(encoded.method, method);
    zipcore::NewMember added{"LONG.TXT", 0, nullptr, 0, &encoded, &file};
    zipcore::VectorSink sink;
    const Status st = zipcore::write_updated_archive(nullptr, nullptr, added, sink);
    ASSERT_TRUE(st.ok()) << st.message;
    const Archive archive = open_ok(sink.bytes());
    ASSERT_EQ(archive.members().size(), 1u);
    EXPECT_EQ(archive.members()[0].version_needed, 10);
    std::string back;
    ASSERT_TRUE(extract(sink.bytes(), archive, archive.members()[0], &back).ok());
    EXPECT_TRUE(back == test_data::text_of(data));
    if (method == 6) {
      Bytes whole;
      zipmethods::implode(data.data(), data.size(), 6, &whole);
      EXPECT_EQ(archive.members()[0].compressed_size, whole.size());
    }
    box_.write("W/long.zip", test_data::text_of(sink.bytes()));
    ziptest::run_ok("unzip -tq long.zip", dir());
  }
  const struct {
    const char* what;
    std::function<void(Bytes*)> change;
  } changes[] = {
      {"a byte changed", [](Bytes* b) { (*b)[b->size() / 3] ^= 1; }},
      {"cut short", [](Bytes* b) { b->pop_back(); }},
      {"grown", [](Bytes* b) { b->push_back('x'); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    Bytes data = text;
    zipcore::EncodedMember encoded;
    {
      zipcore::MemorySource first(data);
      ASSERT_TRUE(zipcore::encode_member(first, &encoded, zipcore::Encoding::kImplode).ok());
    }
    c.change(&data);
    zipcore::MemorySource second(data);
    zipcore::NewMember added{"LONG.TXT", 0, nullptr, 0, &encoded, &second};
    zipcore::VectorSink sink;
    const Status st = zipcore::write_updated_archive(nullptr, nullptr, added, sink);
    EXPECT_EQ(st.fault, Fault::kIo);
    EXPECT_EQ(st.message, "the file changed while it was being added");
  }
}

TEST_F(ZipcoreTest, ALengthTheDataCannotHoldReservesNothing) {
  // A directory that claims nearly 4 GiB for a small member must not make
  // extraction take that much room before the data is even read.
  Bytes lying = zip_made("zip -q -X out.zip alpha.txt rand.bin");
  const Archive good = open_ok(lying);
  for (size_t i = 0; i < 2; ++i)
    ziptest::put_le32(&lying, good.directory_offset() + good.members()[i].record_offset + 24,
                      0xF0000000u);
  const Archive archive = open_ok(lying);
  for (const Member& m : archive.members()) {
    zipcore::MemorySource source(lying);
    ReservingSink sink;
    Status st = zipcore::extract_member(source, archive, m, sink);
    EXPECT_EQ(st.fault, Fault::kDamaged) << m.name;
    EXPECT_TRUE(sink.reserved.empty()) << m.name;
  }
}

TEST_F(ZipcoreTest, RefusesMethodsAndEncryptionByName) {
  struct Case {
    const char* label;
    const char* command;
    Fault open_fault;                // kNone: the directory reads, the member is refused
    std::vector<std::string> words;  // the message names these
  };
  const std::vector<Case> cases = {
      {"Deflate64",
       "7z a -tzip -mm=Deflate64 out.zip alpha.txt > /dev/null",
       Fault::kNone,
       {"alpha.txt", "9", "Defl64"}},
      {"PPMd",
       "7z a -tzip -mm=PPMd out.zip alpha.txt > /dev/null",
       Fault::kNone,
       {"alpha.txt", "98", "PPMd"}},
      {"encrypted",
       "zip -q -X -P secret out.zip alpha.txt",
       Fault::kNone,
       {"alpha.txt", "encrypted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(box_.host("W/out.zip").c_str());
    const Bytes bytes = zip_made(c.command);
    zipcore::MemorySource source(bytes);
    Archive archive;
    Status st = Archive::open(source, &archive);
    if (c.open_fault == Fault::kNone) {
      ASSERT_TRUE(st.ok()) << st.message;
      ASSERT_EQ(archive.members().size(), 1u);
      std::string data;
      st = extract(bytes, archive, archive.members()[0], &data);
      EXPECT_TRUE(data.empty());
    }
    EXPECT_EQ(st.fault, Fault::kUnsupported) << st.message;
    for (const std::string& word : c.words) {
      EXPECT_NE(st.message.find(word), std::string::npos) << st.message;
    }
  }
}

TEST_F(ZipcoreTest, RefusesMethodsWithoutADecoderNamingThem) {
  // The method field of a stored member is changed in both headers.
  const Bytes stored = zip_made("zip -q -X -0 out.zip one.txt");
  const struct {
    uint16_t method;
    const char* name;
  } cases[] = {{7, "Tokeniz"}, {9, "Defl64"}, {10, "DCLImpl"}, {98, "PPMd"}, {97, "WavPack"}};
  const Archive original = open_ok(stored);
  for (const auto& c : cases) {
    Bytes bytes = stored;
    ziptest::put_le16(&bytes, 8, c.method);
    ziptest::put_le16(&bytes, original.directory_offset() + 10, c.method);
    const Archive archive = open_ok(bytes);
    std::string data;
    Status st = extract(bytes, archive, archive.members()[0], &data);
    EXPECT_EQ(st.fault, Fault::kUnsupported) << c.name;
    EXPECT_NE(st.message.find(c.name), std::string::npos) << st.message;
    EXPECT_NE(st.message.find("one.txt"), std::string::npos) << st.message;
  }
}

TEST_F(ZipcoreTest, OlderMethodsDecodeAndTheirDamageIsFound) {
  // A stored "x" relabelled as shrunk, reduced or imploded is no valid data
  // of those methods: decoded now, and found damaged instead of refused.
  const Bytes stored = zip_made("zip -q -X -0 out.zip one.txt");
  const Archive original = open_ok(stored);
  for (uint16_t method : {1, 2, 3, 4, 5, 6}) {
    Bytes bytes = stored;
    ziptest::put_le16(&bytes, 8, method);
    ziptest::put_le16(&bytes, original.directory_offset() + 10, method);
    const Archive archive = open_ok(bytes);
    std::string data;
    Status st = extract(bytes, archive, archive.members()[0], &data);
    EXPECT_EQ(st.fault, Fault::kDamaged) << method << ": " << st.message;
    EXPECT_NE(st.message.find("one.txt"), std::string::npos) << st.message;
  }
}

TEST_F(ZipcoreTest, DamagedArchivesAreReported) {
  const Bytes good = zip_made("zip -q -X out.zip alpha.txt rand.bin");
  const Archive archive = open_ok(good);
  const size_t end = ziptest::end_record_at(good);
  const Member& alpha = archive.members()[0];
  struct Case {
    const char* label;
    Bytes bytes;
    bool open_fails;  // else decoding the first member fails
  };
  auto with = [&](auto change) {
    Bytes b = good;
    change(&b);
    return b;
  };
  const std::vector<Case> cases = {
      {"empty file", {}, true},
      {"not an archive", test_data::bytes_of(test_data::repeated_lines(500)), true},
      {"last byte cut", Bytes(good.begin(), good.end() - 1), true},
      {"cut in the directory", Bytes(good.begin(), good.begin() + archive.directory_offset() + 10),
       true},
      {"directory offset wrong", with([&](Bytes* b) { ziptest::put_le32(b, end + 16, 7); }), true},
      {"member count too high", with([&](Bytes* b) {
         ziptest::put_le16(b, end + 8, 3);
         ziptest::put_le16(b, end + 10, 3);
       }),
       true},
      {"member counts disagree", with([&](Bytes* b) { ziptest::put_le16(b, end + 8, 1); }), true},
      {"local offset past the data",
       with([&](Bytes* b) { ziptest::put_le32(b, archive.directory_offset() + 42, 0x7fffff); }),
       true},
      {"local header broken", with([&](Bytes* b) { (*b)[alpha.local_offset + 1] = 'X'; }), false},
      {"compressed data corrupt",
       with([&](Bytes* b) { (*b)[alpha.local_offset + 30 + 9 + 40] ^= 0x55; }), false},
      {"CRC wrong", with([&](Bytes* b) { (*b)[archive.directory_offset() + 16] ^= 1; }), false},
      {"compressed size too big",
       with([&](Bytes* b) { ziptest::put_le32(b, archive.directory_offset() + 20, 100000); }),
       false},
      {"length too small",
       with([&](Bytes* b) { ziptest::put_le32(b, archive.directory_offset() + 24, 100); }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    zipcore::MemorySource source(c.bytes);
    Archive damaged;
    Status st = Archive::open(source, &damaged);
    if (c.open_fails) {
      EXPECT_EQ(st.fault, Fault::kDamaged) << st.message;
      EXPECT_FALSE(st.message.empty());
      continue;
    }
    ASSERT_TRUE(st.ok()) << st.message;
    std::string data;
    st = extract(c.bytes, damaged, damaged.members()[0], &data);
    EXPECT_EQ(st.fault, Fault::kDamaged) << st.message;
    // Decoding stops before it writes more than the recorded length.
    EXPECT_LE(data.size(), damaged.members()[0].uncompressed_size);
    EXPECT_NE(st.message.find("alpha.txt"), std::string::npos) << st.message;
  }
}

// The end of an archive is read once, a short stretch first and as much as
// a comment's greatest length and the end record only when the record is
// not in it, and the directory taken from it where it lies there: a
// directory wholly in that tail, one that begins before it, one wholly
// before it (pushed out by a long comment), and a record found only past
// a false one near the end are all read whole and right.
TEST_F(ZipcoreTest, TheDirectoryIsReadWholeWhereverTheTailBegins) {
  // 1,500 members under 40-letter names: a directory of about 130 KB.
  std::string many;
  for (int i = 0; i < 1500; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "M%04d_%s.TXT", i,
                  std::string(29, static_cast<char>('a' + i % 26)).c_str());
    box_.write(std::string("MANY/") + name, "member " + std::to_string(i));
  }
  ziptest::run_ok("zip -q -X ../W/many.zip *", box_.host("MANY"));
  const Bytes large_directory = test_data::bytes_of(box_.read("W/many.zip"));
  const Bytes small = zip_made("zip -q -X out.zip alpha.txt rand.bin one.txt");
  // `bytes` with a comment of `length` bytes put on its end record.
  auto with_comment = [](Bytes bytes, size_t length) {
    const size_t end = ziptest::end_record_at(bytes);
    bytes.resize(end + 22);
    ziptest::put_le16(&bytes, end + 20, static_cast<uint16_t>(length));
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>('a' + i % 26));
    return bytes;
  };
  // A 20,000-byte comment whose last bytes are an end record's signature
  // and fields (an empty archive's): only the real record, further back,
  // fits, so it is the one taken.
  auto fake_end_in_comment = [&](const Bytes& bytes) {
    Bytes b = with_comment(bytes, 20000);
    const size_t fake = b.size() - 22;
    std::fill(b.begin() + static_cast<long>(fake), b.end(), 0);
    ziptest::put_le32(&b, fake, 0x06054b50);
    return b;
  };
  struct Case {
    const char* label;
    Bytes bytes;
    size_t members;
  };
  const Case cases[] = {
      {"the directory in the tail", small, 3},
      {"the directory begins before the tail", large_directory, 1500},
      {"a long comment: the directory begins before the tail", with_comment(small, 65400), 3},
      {"the longest comment: the directory before the tail", with_comment(small, 65535), 3},
      {"a comment ending in what looks like an end record", fake_end_in_comment(small), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Archive archive = open_ok(c.bytes);
    EXPECT_EQ(archive.members().size(), c.members);
    if (archive.members().size() != c.members) continue;
    for (size_t i = 0; i < c.members; i += c.members > 3 ? 149 : 1) {
      const Member& m = archive.members()[i];
      std::string data;
      EXPECT_TRUE(extract(c.bytes, archive, m, &data).ok()) << m.name;
      if (c.members == 1500) {
        char name[64];
        std::snprintf(name, sizeof name, "M%04zu_%s.TXT", i,
                      std::string(29, static_cast<char>('a' + i % 26)).c_str());
        EXPECT_EQ(m.name, name);
        EXPECT_EQ(data, "member " + std::to_string(i));
      } else {
        EXPECT_EQ(data, files_[m.name]) << m.name;
      }
    }
  }
}

TEST_F(ZipcoreTest, RewritingRefusesADamagedMemberItCopies) {
  const Bytes good = zip_made("zip -q -X out.zip alpha.txt rand.bin one.txt");
  const Archive archive = open_ok(good);
  const Member& rand = archive.members()[1];
  Bytes broken = good;
  broken[rand.local_offset] = 'Q';  // the signature of a member that is copied
  Bytes out;
  Status st = add(broken, "ONE.TXT", "new", &out);
  EXPECT_EQ(st.fault, Fault::kDamaged) << st.message;
  EXPECT_NE(st.message.find("rand.bin"), std::string::npos) << st.message;
  Bytes lying = good;  // a name length that no longer fits before the next member
  ziptest::put_le16(&lying, rand.local_offset + 28, 0x4000);
  EXPECT_EQ(add(lying, "NEW.TXT", "new", &out).fault, Fault::kDamaged);
}

// Every truncation and every single-byte change of a small archive: no
// crash, no hang, and what decodes without a fault is the right data.
TEST_F(ZipcoreTest, SurvivesEveryTruncationAndByteFlip) {
  const Bytes good = zip_made("zip -q -X -fd out.zip alpha.txt one.txt empty.txt");
  std::vector<Bytes> variants;
  for (size_t len = 0; len < good.size(); ++len)
    variants.emplace_back(good.begin(), good.begin() + len);
  for (size_t at = 0; at < good.size(); ++at) {
    Bytes b = good;
    b[at] ^= 0xA5;
    variants.push_back(b);
  }
  for (size_t i = 0; i < variants.size(); ++i) {
    const Bytes& bytes = variants[i];
    zipcore::MemorySource source(bytes);
    Archive archive;
    if (!Archive::open(source, &archive).ok()) continue;
    // A changed name or time is no damage; data that decodes must be right.
    const std::string originals[] = {files_["alpha.txt"], files_["one.txt"], files_["empty.txt"]};
    for (size_t k = 0; k < archive.members().size() && k < 3; ++k) {
      std::string data;
      if (extract(bytes, archive, archive.members()[k], &data).ok()) {
        EXPECT_EQ(data, originals[k]) << "variant " << i << ", member " << k;
      }
    }
    Bytes out;
    if (add(bytes, "ONE.TXT", "y", &out).ok()) {
      Archive again;
      zipcore::MemorySource again_source(out);
      EXPECT_TRUE(Archive::open(again_source, &again).ok()) << "variant " << i;
    }
  }
}

TEST_F(ZipcoreTest, ListingKeepsNamesInTheirColumns) {
  box_.write("W/G0001003.200", test_data::repeated_lines(900));
  box_.write("W/longername.text", test_data::noise_text(100));
  const Bytes bytes = zip_made("zip -q -X out.zip alpha.txt G0001003.200 longername.text one.txt");
  const Archive archive = open_ok(bytes);
  const std::vector<std::string> lines =
      zipcore::verbose_listing("C:\\BAGS\\OUT.ZIP", archive.members());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Searching ZIP: C:\\BAGS\\OUT.ZIP");
  std::vector<std::string> member_lines;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find('%') != std::string::npos && lines[i].size() > 72) {
      member_lines.push_back(lines[i]);
    }
  }
  ASSERT_EQ(member_lines.size(), archive.members().size());
  for (size_t i = 0; i < member_lines.size(); ++i) {
    const Member& m = archive.members()[i];
    const std::string& line = member_lines[i];
    std::string padded = m.name;
    padded.resize(std::max<size_t>(padded.size(), 12), ' ');
    EXPECT_EQ(line.substr(62, 12), padded.substr(0, 12)) << line;
    EXPECT_EQ(line.substr(62), padded) << line;
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", m.crc32);
    EXPECT_NE(line.find(crc), std::string::npos) << line;
    EXPECT_EQ(std::stoul(line.substr(0, 10)), m.uncompressed_size) << line;
    EXPECT_EQ(std::stoul(line.substr(19, 10)), m.compressed_size) << line;
  }
  EXPECT_NE(member_lines[0].find("DeflatN"), std::string::npos);
  EXPECT_NE(member_lines[3].find("Stored"), std::string::npos);  // one.txt
  // The totals line has the ratio but stays short.
  const std::string& totals = lines.back();
  EXPECT_NE(totals.find('%'), std::string::npos);
  EXPECT_LE(totals.size(), 72u);
  EXPECT_NE(totals.find("4 files"), std::string::npos) << totals;
}

// The listing as one text (what pkunzip -v writes) is the listing's lines,
// each ended by CR LF, whichever members are shown: every member line keeps
// its columns however far into the text it lies.
TEST_F(ZipcoreTest, TheListingTextIsItsLinesEndedByCrLf) {
  box_.write("W/G0001003.200", test_data::repeated_lines(900));
  const Bytes bytes = zip_made("zip -q -X out.zip alpha.txt G0001003.200 rand.bin one.txt");
  const Archive archive = open_ok(bytes);
  const std::vector<Member>& all = archive.members();
  ASSERT_EQ(all.size(), 4u);
  const std::vector<std::vector<size_t>> choices = {{}, {2}, {0, 1, 2, 3}, {3, 1}};
  for (const std::vector<size_t>& chosen : choices) {
    std::vector<Member> copies;
    std::vector<const Member*> pointers;
    for (size_t i : chosen) {
      copies.push_back(all[i]);
      pointers.push_back(&all[i]);
    }
    std::string joined;
    for (const std::string& line : zipcore::verbose_listing("C:\\BAGS\\OUT.ZIP", copies)) {
      joined += line + "\r\n";
    }
    EXPECT_EQ(zipcore::verbose_listing_text("C:\\BAGS\\OUT.ZIP", pointers), joined);
  }
}

TEST_F(ZipcoreTest, AStoredLineBreakCannotForgeAListingLine) {
  const std::string forged = std::string("A.TXT\r\n") + std::string(60, ' ') + "100% EVIL.TXT";
  Bytes archive;
  ASSERT_TRUE(add({}, forged, "data", &archive).ok());
  const std::vector<std::string> lines =
      zipcore::verbose_listing("C:\\X.ZIP", open_ok(archive).members());
  size_t member_lines = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    if (line.find('%') != std::string::npos && line.size() > 72) ++member_lines;
  }
  EXPECT_EQ(member_lines, 1u);
  EXPECT_EQ(zipcore::printable_name("A\tB\x7f"), "A?B?");
}

// The ratio column is the share of the length that compression saved,
// rounded half away from zero and kept at -99 or more, for every pair of
// sizes an archive can record: ZIP64 sizes near 2^64 must not overflow the
// arithmetic. The totals line adds up the sizes without wrapping round.
TEST(ZipcoreListing, RatioHoldsForEverySizeAnArchiveCanRecord) {
  struct Case {
    uint64_t length;
    uint64_t size;
    const char* ratio;  // and its "%"
  };
  const uint64_t kMax = UINT64_MAX;
  const Case cases[] = {
      {0, 0, "  0%"},
      {0, 500, "  0%"},
      {1000, 430, " 57%"},
      {200, 1, "100%"},  // 99.5 rounds up
      {200, 0, "100%"},
      {1000, 1005, " -1%"},
      {100, 300, "-99%"},
      {15, 132294426928159952ull, "-99%"},  // the listing-overflow find's member
      {kMax, 1, "100%"},
      {kMax, kMax, "  0%"},
      {kMax, kMax / 2, " 50%"},
      {kMax / 2, kMax, "-99%"},
      {1ull << 62, 3ull << 60, " 25%"},
      {1, kMax, "-99%"},
  };
  for (const Case& c : cases) {
    Member m;
    m.name = "G0001003.200";
    m.method = 8;
    m.uncompressed_size = c.length;
    m.compressed_size = c.size;
    const std::vector<std::string> lines = zipcore::verbose_listing("C:\\X.ZIP", {m});
    ASSERT_EQ(lines.size(), 7u);
    const std::string& line = lines[4];
    // Numbers wider than their columns push the ratio along: it is the
    // three characters before the first "%".
    const size_t percent = line.find('%');
    ASSERT_GE(percent, 30u) << line;
    const std::string ratio = line.substr(percent - 3, 4);
    EXPECT_EQ(ratio, c.ratio) << c.length << " / " << c.size << ": " << line;
    EXPECT_NE(lines.back().find(c.ratio), std::string::npos) << lines.back();
  }
  // Two members whose lengths add up past 2^64: the totals say the most
  // there is room for, not the sum wrapped round to a small number.
  Member big;
  big.name = "BIG";
  big.method = 0;
  big.uncompressed_size = kMax - 10;
  big.compressed_size = kMax - 10;
  const std::string totals = zipcore::verbose_listing("C:\\X.ZIP", {big, big}).back();
  EXPECT_EQ(totals.substr(0, 20), "18446744073709551615") << totals;
  EXPECT_NE(totals.find("  0%  2 files"), std::string::npos) << totals;
}

TEST(ZipcoreNames, NameAloneAndCase) {
  EXPECT_EQ(zipcore::name_alone("A/B/C.TXT"), "C.TXT");
  EXPECT_EQ(zipcore::name_alone("A\\C.TXT"), "C.TXT");
  EXPECT_EQ(zipcore::name_alone("C.TXT"), "C.TXT");
  EXPECT_TRUE(zipcore::same_name("msg.txt", "MSG.TXT"));
  EXPECT_FALSE(zipcore::same_name("msg.txt", "MSG.TX"));
  EXPECT_FALSE(zipcore::same_name("m\xe9g", "M\xc9G"));  // only ASCII letters fold
}

}  // namespace
