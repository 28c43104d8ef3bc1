// The container: reading headers, unpacking members with their CRC
// checked, writing members and whole archives, and refusing damage.
#include "tools/arc/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arc_test_support.h"
#include "tools/arc/crc16.h"

namespace {

using arc::Bytes;
using arc::ByteView;
using test_data::bytes_of;
using test_data::concat;

// `arc a T1.ARC HELLO.TXT` with "Hello ARC\n" written 2024-03-15 12:34:56.
const Bytes kHelloArchive = {0x1a, 0x02, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x2e, 0x74, 0x78, 0x74,
                             0x00, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x6f, 0x58, 0x5c,
                             0x64, 0x32, 0x55, 0x0a, 0x00, 0x00, 0x00, 0x48, 0x65, 0x6c, 0x6c,
                             0x6f, 0x20, 0x41, 0x52, 0x43, 0x0a, 0x1a, 0x00};

// One member before packing: data is the plain content. archive_of hands it to pack_member, which
// chooses the method, so tests state content and not method.
struct Item {
  std::string name;
  Bytes data;
};

// An archive of the items in the given order, as pkarc lays it out.
Bytes archive_of(const std::vector<Item>& items) {
  Bytes archive;
  for (const Item& item : items) {
    // Every member gets the same stamp, the one in kHelloArchive, so output can be compared byte
    // for byte. The date 0x586F splits into 44, 3 and 15, which is 1980 + 44, March, 15; the time
    // 0x645C splits into 12, 34 and 28, with seconds counted in twos, so 12:34:56.
    const Bytes member = arc::pack_member(item.name, 0x586F, 0x645C, item.data);
    archive.insert(archive.end(), member.begin(), member.end());
  }
  // The end mark is a header marker followed by method 0. It takes two bytes and has no name or
  // sizes after it, so an archive of no items is exactly 1A 00.
  archive.push_back(0x1A);
  archive.push_back(0x00);
  return archive;
}

// Reads the archive back and lists names in directory order, without sorting, so callers can check
// the order itself. Information items are listed too, under whatever name their header holds.
std::vector<std::string> names_in(const Bytes& archive) {
  arc::Directory directory;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and so can't be used
  // in a function that returns one. After a failure the list holds whatever was read.
  EXPECT_TRUE(arc::read_directory(archive, &directory).ok());
  std::vector<std::string> names;
  for (const arc::Member& member : directory.items) names.push_back(member.name);
  return names;
}

TEST(Archive, ReadsTheExample) {
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(kHelloArchive, &directory).ok());
  ASSERT_EQ(directory.items.size(), 1u);
  const arc::Member& member = directory.items[0];
  EXPECT_EQ(member.method, arc::kStored);
  EXPECT_EQ(member.name, "hello.txt");
  EXPECT_EQ(member.stored_size, 10u);
  EXPECT_EQ(member.length, 10u);
  // Numbers are stored low byte first: the bytes 6F 58 at offset 19 read as 0x586F.
  EXPECT_EQ(member.date, 0x586F);
  EXPECT_EQ(member.time, 0x645C);
  EXPECT_EQ(member.crc, 0x5532);
  // The end offset is where the end mark starts, not the size of the archive: a 29-byte header
  // plus 10 bytes of data gives 39, and the mark itself makes the file 41 bytes long.
  EXPECT_EQ(directory.end_offset, 39u);
  Bytes data;
  ASSERT_TRUE(arc::unpack_member(kHelloArchive, member, &data).ok());
  EXPECT_EQ(data, bytes_of("Hello ARC\n"));
}

TEST(Archive, WritesTheExampleByteForByte) {
  EXPECT_EQ(archive_of({{"hello.txt", bytes_of("Hello ARC\n")}}), kHelloArchive);
}

TEST(Archive, EmptyArchiveIsJustTheEndMark) {
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(Bytes{0x1A, 0x00}, &directory).ok());
  EXPECT_TRUE(directory.items.empty());
  // A member of no bytes adds nothing, not even a header, so the plan copies an archive without
  // items and closes it with the end mark.
  EXPECT_EQ(arc::assemble(Bytes{0x1A, 0x00}, arc::plan_with_member(directory, "X", {})),
            Bytes({0x1A, 0}));
}

TEST(Archive, IgnoresJunkAfterNameAndAfterEndMark) {
  Bytes archive = kHelloArchive;
  // The name field is the 13 bytes from offset 2. "hello.txt" fills 2 to 10 and its NUL is at 11,
  // so offset 12 is still inside the field but no longer part of the name.
  archive[12] = 'Q';  // after the name's NUL
  archive.insert(archive.end(), 5000, 0xEE);
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(archive, &directory).ok());
  ASSERT_EQ(directory.items.size(), 1u);
  EXPECT_EQ(directory.items[0].name, "hello.txt");
}

TEST(Archive, ReadsOldStoredHeaderWithoutLength) {
  // Method 1: a 25-byte header, the length being the stored size.
  Bytes archive(kHelloArchive.begin(), kHelloArchive.begin() + 25);
  // Only the method byte needs changing. Cutting at 25 dropped the four length bytes at offsets 25
  // to 28, and the stored size and CRC before them still describe the same ten bytes of data.
  archive[1] = 1;
  archive.insert(archive.end(), {'H', 'e', 'l', 'l', 'o', ' ', 'A', 'R', 'C', '\n', 0x1A, 0});
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(archive, &directory).ok());
  ASSERT_EQ(directory.items.size(), 1u);
  EXPECT_EQ(directory.items[0].length, 10u);
  Bytes data;
  ASSERT_TRUE(arc::unpack_member(archive, directory.items[0], &data).ok());
  EXPECT_EQ(data, bytes_of("Hello ARC\n"));
}

TEST(Archive, MembersOfEveryShapeRoundTrip) {
  struct Case {
    const char* name;
    Bytes data;
    uint8_t method;
  };
  // A bag of crunched messages, as the router puts one into another.
  std::vector<Item> messages;
  for (uint32_t i = 0; i < 24; ++i) {
    messages.push_back(
        {"M" + std::to_string(1000000 + i) + ".MSG", test_data::word_lines(700 + 350 * i, 40 + i)});
  }
  const std::vector<Case> cases = {
      {"BAG.ARC", archive_of(messages), arc::kStored},
      {"EMPTY.TXT", {}, arc::kStored},
      {"TINY.TXT", bytes_of("hi"), arc::kStored},
      {"NOISE.BIN", test_data::noise(30000, 11), arc::kStored},
      // Long members are sampled first: long noise is stored at once.
      {"BIGNOISE.BIN", test_data::noise(300000, 12), arc::kStored},
      // Runs pack well, but a packed member is never written: crunching the
      // packed bytes is smaller than storing.
      {"RUNS.DAT", concat({Bytes(200, 'Z'), Bytes(200, 'Y')}), arc::kCrunched},
      {"MORERUNS.DAT", Bytes(5000, 'Z'), arc::kCrunched},  // LZW takes the repeats of "5A 90 FF"
      {"TEXT.TXT", test_data::word_lines(20000, 5), arc::kCrunched},
      {"LARGE.TXT", test_data::word_lines(1 << 20, 6), arc::kCrunched},
  };
  for (const Case& c : cases) {
    const Bytes archive = archive_of({{c.name, c.data}});
    arc::Directory directory;
    ASSERT_TRUE(arc::read_directory(archive, &directory).ok()) << c.name;
    ASSERT_EQ(directory.items.size(), 1u);
    EXPECT_EQ(directory.items[0].method, c.method) << c.name;
    EXPECT_EQ(directory.items[0].name, c.name);
    EXPECT_LE(directory.items[0].stored_size, c.data.size()) << c.name;
    Bytes data;
    const arc::Status status = arc::unpack_member(archive, directory.items[0], &data);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(data, c.data) << c.name;
  }
}

TEST(Archive, ReadsHeadersAcrossReadWindows) {
  // Thousands of small members put headers across every boundary of the
  // reader's window; a large member in between makes it jump.
  std::vector<Item> items;
  for (int i = 0; i < 3000; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "M%07d.MSG", i);
    items.push_back({name, bytes_of(std::string(static_cast<size_t>(i % 13), 'a' + i % 26))});
    if (i == 1500) items.push_back({"M0001500.BIG", test_data::noise(100000, 1)});
  }
  const Bytes archive = archive_of(items);
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(archive, &directory).ok());
  ASSERT_EQ(directory.items.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ(directory.items[i].name, items[i].name);
    Bytes data;
    ASSERT_TRUE(arc::unpack_member(archive, directory.items[i], &data).ok()) << items[i].name;
    ASSERT_TRUE(data == items[i].data) << items[i].name;
  }
}

// A source whose reads start failing after a number of them.
class FailingSource : public arc::Source {
 public:
  // Keeps a reference to the bytes, so the vector passed in must outlive the source; a temporary
  // would not do.
  FailingSource(const Bytes& bytes, int good_reads) : bytes_(bytes), good_reads_(good_reads) {}
  uint64_t size() const override { return bytes_.size(); }
  arc::Status read_at(uint64_t offset, void* buf, size_t n) override {
    // The count drops on each call, whatever its size. With good_reads at 2, two calls succeed and
    // the third fails; with 0, the first one fails. Once failing, it goes on failing.
    if (good_reads_-- <= 0) return arc::Status::Make(arc::Fault::kIo, "read error");
    // There is no range check: callers must keep offset + n within size(), as the copy would
    // otherwise run past the vector.
    std::copy(bytes_.begin() + static_cast<long>(offset),
              bytes_.begin() + static_cast<long>(offset + n), static_cast<uint8_t*>(buf));
    return arc::Status::Ok();
  }

 private:
  const Bytes& bytes_;
  int good_reads_;
};

TEST(Archive, ReadFailuresAreRefusals) {
  std::vector<Item> items;
  for (int i = 0; i < 20; ++i)
    items.push_back({"F" + std::to_string(i), test_data::noise(3000, 1)});
  const Bytes archive = archive_of(items);
  FailingSource headers(archive, 2);
  arc::Directory directory;
  const arc::Status status = arc::read_directory(headers, &directory);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message, "the archive cannot be read");

  ASSERT_TRUE(arc::read_directory(archive, &directory).ok());
  FailingSource data(archive, 0);
  Bytes out;
  const arc::Status unpacked = arc::unpack_member(data, directory.items[3], &out);
  EXPECT_FALSE(unpacked.ok());
  EXPECT_EQ(unpacked.message, "F3: the archive cannot be read");
}

TEST(Archive, TextStartsWithCrunchedHead) {
  // The router takes 1A 08 at the head of a bag for ARC.
  const Bytes archive = archive_of({{"M0000001.MSG", test_data::word_lines(3000, 1)}});
  EXPECT_EQ(archive[0], 0x1A);
  EXPECT_EQ(archive[1], 0x08);
}

TEST(Archive, AddingKeepsNamesSortedAndReplacesCaseBlind) {
  // The names are in plain byte order, where capitals come before small letters: "beta.txt"
  // follows "GAMMA.TXT" because 'b' is 0x62 and 'G' is 0x47.
  const Bytes old = archive_of({{"ALPHA.TXT", bytes_of("a")},
                                {"GAMMA.TXT", bytes_of("g")},
                                {"beta.txt", bytes_of("old beta")}});
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(old, &directory).ok());
  struct Case {
    std::string name;
    std::vector<std::string> expected;
  };
  // Matching ignores letter case but placing does not. BETA.TXT replaces beta.txt, yet goes
  // between ALPHA and GAMMA, where its own spelling sorts, and not into the old member's slot.
  // ZETA.TXT likewise lands before beta.txt.
  const std::vector<Case> cases = {
      {"AARDVARK", {"AARDVARK", "ALPHA.TXT", "GAMMA.TXT", "beta.txt"}},
      {"BETA.TXT", {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT"}},
      {"DELTA.TXT", {"ALPHA.TXT", "DELTA.TXT", "GAMMA.TXT", "beta.txt"}},
      {"ZETA.TXT", {"ALPHA.TXT", "GAMMA.TXT", "ZETA.TXT", "beta.txt"}},
      {"ALPHA.TXT", {"ALPHA.TXT", "GAMMA.TXT", "beta.txt"}},
  };
  for (const Case& c : cases) {
    const Bytes member = arc::pack_member(c.name, 1, 2, bytes_of("new"));
    // Each case plans against the same untouched archive and directory, so the cases don't build
    // on one another and their order doesn't matter.
    const Bytes rebuilt = arc::assemble(old, arc::plan_with_member(directory, c.name, member));
    EXPECT_EQ(names_in(rebuilt), c.expected) << c.name;
    arc::Directory after;
    ASSERT_TRUE(arc::read_directory(rebuilt, &after).ok());
    for (const arc::Member& m : after.items) {
      Bytes data;
      ASSERT_TRUE(arc::unpack_member(rebuilt, m, &data).ok()) << m.name;
      // The exact spelling picks out the new member, which must hold the new data. For the others
      // it is enough here that they unpack, which includes their CRC check.
      if (m.name == c.name) {
        EXPECT_EQ(data, bytes_of("new"));
      }
    }
  }
}

TEST(Archive, AddingReplacesOnlyTheFirstMemberOfAName) {
  // Two members of one name (letter case not counting) are two files. The
  // new member stays the first of its name, the one extraction takes, also
  // when the later one has exactly the same name.
  const struct {
    const char* second_name;
    // The expected members as "name=content", in archive order. The content is needed because in
    // the second case both names are the same and only the data tells which member was replaced.
    std::vector<std::string> contents;
  } cases[] = {
      {"dup.txt", {"DUP.TXT=fresh", "dup.txt=second"}},
      {"DUP.TXT", {"DUP.TXT=fresh", "DUP.TXT=second"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second_name);
    // archive_of neither sorts nor looks for equal names, which is what lets it build an archive
    // holding two members of one name.
    const Bytes old =
        archive_of({{"DUP.TXT", bytes_of("first")}, {c.second_name, bytes_of("second")}});
    arc::Directory directory;
    ASSERT_TRUE(arc::read_directory(old, &directory).ok());
    const Bytes member = arc::pack_member("DUP.TXT", 1, 2, bytes_of("fresh"));
    const Bytes rebuilt = arc::assemble(old, arc::plan_with_member(directory, "DUP.TXT", member));
    arc::Directory after;
    ASSERT_TRUE(arc::read_directory(rebuilt, &after).ok());
    std::vector<std::string> contents;
    for (const arc::Member& m : after.items) {
      Bytes data;
      ASSERT_TRUE(arc::unpack_member(rebuilt, m, &data).ok()) << m.name;
      contents.push_back(m.name + "=" + std::string(data.begin(), data.end()));
    }
    EXPECT_EQ(contents, c.contents);
  }
}

TEST(Archive, AddingCopiesOtherMembersUntouched) {
  const Bytes old = archive_of(
      {{"A.TXT", test_data::word_lines(5000, 1)}, {"C.TXT", test_data::word_lines(7000, 2)}});
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(old, &directory).ok());
  const Bytes member = arc::pack_member("B.TXT", 1, 2, bytes_of("bee"));
  const Bytes rebuilt = arc::assemble(old, arc::plan_with_member(directory, "B.TXT", member));
  const arc::Member& a = directory.items[0];
  const arc::Member& c = directory.items[1];
  const Bytes expected_start(old.begin(), old.begin() + static_cast<long>(a.end()));
  EXPECT_EQ(Bytes(rebuilt.begin(), rebuilt.begin() + static_cast<long>(a.end())), expected_start);
  EXPECT_EQ(
      Bytes(rebuilt.end() - 2 - static_cast<long>(c.end() - c.offset), rebuilt.end() - 2),
      Bytes(old.begin() + static_cast<long>(c.offset), old.begin() + static_cast<long>(c.end())));
}

TEST(Archive, InfoItemsAreKeptButNeverMembers) {
  Bytes archive = archive_of({{"A.TXT", bytes_of("a")}});
  // Takes off the end mark, since a reader would stop there and not see an item appended after it.
  // The mark is put back after the item's data.
  archive.resize(archive.size() - 2);
  Bytes info(29, 0);
  info[0] = 0x1A;
  // Method 20 marks an information item. The rest of the 29-byte header stays zero apart from the
  // size, so the name is empty and shows up as "" in the list of names below.
  info[1] = 20;
  info[15] = 3;  // three bytes of data
  info.insert(info.end(), {'x', 'y', 'z', 0x1A, 0x00});
  archive.insert(archive.end(), info.begin(), info.end());
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(archive, &directory).ok());
  ASSERT_EQ(directory.items.size(), 2u);
  EXPECT_TRUE(directory.items[1].is_info_item());
  Bytes data;
  EXPECT_FALSE(arc::unpack_member(archive, directory.items[1], &data).ok());
  const Bytes member = arc::pack_member("B.TXT", 1, 2, bytes_of("b"));
  // The item keeps its place between A.TXT and the new B.TXT: rebuilding carries it over although
  // it can't be unpacked.
  EXPECT_EQ(names_in(arc::assemble(archive, arc::plan_with_member(directory, "B.TXT", member))),
            (std::vector<std::string>{"A.TXT", "", "B.TXT"}));
}

// A damaged copy of a good archive and the refusal it must meet, from
// reading the headers or from unpacking its members.
struct Damage {
  const char* what;
  // Changes a copy of the good archive in place, so each damage starts from a sound archive and
  // stands alone.
  std::function<void(Bytes*)> spoil;
  // A string and not a literal, because several messages include an offset worked out from the
  // good archive when the test runs.
  std::string message;
};

TEST(Archive, RefusesDamageWithAClearMessage) {
  const Bytes good = archive_of(
      {{"FIRST.TXT", test_data::word_lines(4000, 1)}, {"SECOND.TXT", bytes_of("second")}});
  arc::Directory directory;
  ASSERT_TRUE(arc::read_directory(good, &directory).ok());
  const size_t second = directory.items[1].offset;
  const size_t first_size = directory.items[0].stored_size;
  const auto put32 = [](Bytes* b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  const std::vector<Damage> cases = {
      {"empty file", [](Bytes* b) { b->clear(); }, "not an ARC archive (it is empty)"},
      {"not an archive", [](Bytes* b) { (*b)[0] = 'P'; }, "not an ARC archive"},
      {"cut inside the first header", [](Bytes* b) { b->resize(12); },
       "archive ends inside a member header at offset 0"},
      {"cut after the marker", [](Bytes* b) { b->resize(1); },
       "archive ends inside a member header at offset 0"},
      {"cut inside the second header", [=](Bytes* b) { b->resize(second + 20); },
       "archive ends inside a member header at offset " + std::to_string(second)},
      {"cut inside the data", [](Bytes* b) { b->resize(200); },
       "FIRST.TXT: data runs past the end of the archive"},
      {"size past the end", [=](Bytes* b) { put32(b, 15, 0x7FFFFFFF); },
       "FIRST.TXT: data runs past the end of the archive"},
      {"no end mark", [](Bytes* b) { b->resize(b->size() - 2); },
       "archive ends before its end mark at offset " + std::to_string(good.size() - 2)},
      {"missing marker", [=](Bytes* b) { (*b)[second] = 0x1B; },
       "no member header at offset " + std::to_string(second)},
      {"size too small", [=](Bytes* b) { put32(b, 15, static_cast<uint32_t>(first_size - 1)); },
       "no member header at offset " + std::to_string(second - 1)},
      {"bad CRC", [](Bytes* b) { (*b)[23] ^= 0x01; }, "FIRST.TXT: bad CRC, the member is damaged"},
      {"width byte 13", [](Bytes* b) { (*b)[29] = 13; },
       "FIRST.TXT: crunched data with a code width of 13, not 12"},
      {"width byte 0", [](Bytes* b) { (*b)[29] = 0; },
       "FIRST.TXT: crunched data with a code width of 0, not 12"},
      {"length too long", [=](Bytes* b) { put32(b, 25, 4001); },
       "FIRST.TXT: data shorter than stated"},
      {"length too short", [=](Bytes* b) { put32(b, 25, 3999); },
       "FIRST.TXT: data longer than stated"},
      {"old crunch method", [](Bytes* b) { (*b)[1] = 6; },
       "FIRST.TXT: method 6 (old crunch) is not supported"},
      {"stored data changed", [=](Bytes* b) { (*b)[second + 29] ^= 0x20; },
       "SECOND.TXT: bad CRC, the member is damaged"},
  };
  for (const Damage& c : cases) {
    Bytes archive = good;
    c.spoil(&archive);
    arc::Directory damaged;
    arc::Status status = arc::read_directory(archive, &damaged);
    for (size_t i = 0; status.ok() && i < damaged.items.size(); ++i) {
      Bytes data;
      status = arc::unpack_member(archive, damaged.items[i], &data);
    }
    EXPECT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.message, c.message) << c.what;
  }
}

TEST(Archive, RandomDamageNeverCrashesOrHangs) {
  // Flipped bytes, cuts and stretches of junk in a good archive: every
  // outcome is a clean success or a refusal; a crunched member whose CRC
  // still matches must decode to its length.
  const Bytes good = archive_of({{"A.TXT", test_data::word_lines(6000, 1)},
                                 {"B.DAT", Bytes(3000, 0x90)},
                                 {"C.BIN", test_data::noise(500, 2)}});
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    Bytes archive = good;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips; ++k) archive[rng() % archive.size()] = static_cast<uint8_t>(rng());
    if (round % 5 == 0) archive.resize(rng() % archive.size());
    arc::Directory directory;
    if (!arc::read_directory(archive, &directory).ok()) continue;
    for (const arc::Member& member : directory.items) {
      Bytes data;
      if (arc::unpack_member(archive, member, &data).ok()) {
        EXPECT_EQ(data.size(), member.length);
        EXPECT_EQ(arc::crc16(data.data(), data.size()), member.crc);
      }
    }
  }
}

}  // namespace

namespace {

// A file that is written to once it is watched: the first read after the
// watch finds `change` made to its bytes, and changed() tells it, as a
// file's stamp would.
class ChangingSource : public archive_io::Source {
 public:
  ChangingSource(Bytes bytes, std::function<void(Bytes*)> change)
      : bytes_(std::move(bytes)), change_(std::move(change)) {}
  uint64_t size() const override { return bytes_.size(); }
  arc::Status read_at(uint64_t offset, void* buf, size_t n) override {
    if (watched_ && change_ && !changed_) {
      change_(&bytes_);
      changed_ = true;
    }
    archive_io::MemorySource now(bytes_);
    return now.read_at(offset, buf, n);
  }
  arc::Status watch() override {
    watched_ = true;
    return arc::Status::Ok();
  }
  bool changed() override { return changed_; }

 private:
  Bytes bytes_;
  std::function<void(Bytes*)> change_;
  bool watched_ = false;
  bool changed_ = false;
};

// The member made from a file as pkarc makes it: the header the plan
// gives, the data write_member writes after it, and for a file too long
// to hold, the header written again as the plan stands after.
Bytes member_from_file(archive_io::Source& source, arc::Status* status) {
  arc::MemberPlan plan;
  *status = arc::plan_member(source, &plan);
  if (!status->ok()) return {};
  const auto header = [&plan] {
    return arc::member_header("FILE.TXT", plan.method, 0x586F, 0x645C, plan.crc,
                              static_cast<size_t>(plan.stored_size),
                              static_cast<size_t>(plan.length));
  };
  const Bytes first = header();
  archive_io::VectorSink sink;
  sink.write(first.data(), first.size());
  *status = arc::write_member(source, &plan, first.size(), &sink);
  if (status->ok() && !plan.held) {
    const Bytes last = header();
    EXPECT_EQ(last.size(), first.size());
    *status = sink.write_back(0, last.data(), last.size());
  }
  return sink.bytes();
}

// Made from a file, a member is byte for byte the one made in memory:
// empty, short, crunched text and runs longer than a read piece, noise
// stored after its sample, noise behind a compressible sample; held in
// memory or, past kHeldLength, crunched as it is written and stored
// when that does not pay.
TEST(MemberFromAFile, IsTheMemberMadeInMemory) {
  const auto noise_behind_text = [](size_t text, size_t noise) {
    Bytes b = test_data::word_lines(text, 1);
    const Bytes rest = test_data::noise(noise, 3);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  const std::vector<Bytes> inputs = {
      Bytes{},
      bytes_of("Hello ARC\n"),
      test_data::word_lines(700000, 5),
      test_data::runs(600000, 2),
      test_data::noise(300000, 9),
      // A bag of crunched messages: stored after its sample.
      archive_of({{"M0000001.MSG", test_data::word_lines(9000, 1)},
                  {"M0000002.MSG", test_data::word_lines(12000, 2)},
                  {"M0000003.MSG", test_data::word_lines(7000, 3)}}),
      noise_behind_text(40000, 400000),
      test_data::word_lines(arc::kHeldLength + 300000, 5),
      test_data::runs(arc::kHeldLength + 1, 2),
      test_data::noise(arc::kHeldLength + 5, 9),
      noise_behind_text(300000, arc::kHeldLength),
  };
  for (const Bytes& input : inputs) {
    SCOPED_TRACE(input.size());
    arc::MemorySource source(input);
    arc::Status status;
    EXPECT_EQ(member_from_file(source, &status),
              arc::pack_member("FILE.TXT", 0x586F, 0x645C, input));
    EXPECT_TRUE(status.ok()) << status.message;
  }
}

// A file read once and held gives the member as it was read; a longer one
// is read as it is written.
TEST(MemberFromAFile, AHeldFileIsWrittenFromWhatWasRead) {
  const std::vector<Bytes> inputs = {
      Bytes{},
      bytes_of("Hello ARC\n"),
      test_data::word_lines(200000, 5),
      test_data::noise(300000, 9),
      test_data::word_lines(arc::kHeldLength, 6),
      test_data::word_lines(arc::kHeldLength + 1, 7),
  };
  for (const Bytes& input : inputs) {
    SCOPED_TRACE(input.size());
    arc::MemorySource source(input);
    arc::MemberPlan plan;
    ASSERT_TRUE(arc::plan_member(source, &plan).ok());
    EXPECT_EQ(plan.held, input.size() <= arc::kHeldLength);
    arc::Status status;
    EXPECT_EQ(member_from_file(source, &status),
              arc::pack_member("FILE.TXT", 0x586F, 0x645C, input));
    EXPECT_TRUE(status.ok()) << status.message;
  }
  // A held file whose length changed before the member is written is
  // refused, as a longer file's is.
  const Bytes text = test_data::word_lines(5000, 8);
  arc::MemorySource first(text);
  arc::MemberPlan plan;
  ASSERT_TRUE(arc::plan_member(first, &plan).ok());
  ASSERT_TRUE(plan.held);
  const Bytes longer = test_data::word_lines(5001, 8);
  arc::MemorySource second(longer);
  archive_io::VectorSink sink;
  const arc::Status status = arc::write_member(second, &plan, 0, &sink);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message, arc::kChanged);
  EXPECT_TRUE(sink.bytes().empty());
}

// A file too long to hold that is written to while it is read is refused,
// whatever the change and the method, so no member is written with a CRC
// or size that is not its own.
TEST(MemberFromAFile, AFileChangedWhileItIsReadIsRefused) {
  struct Case {
    const char* what;
    std::function<void(Bytes*)> change;
  };
  const std::vector<Case> changes = {
      {"one byte changed deep inside", [](Bytes* b) { (*b)[b->size() / 2 + 7] ^= 0x40; }},
      {"cut short", [](Bytes* b) { b->resize(b->size() - 1); }},
      {"grown", [](Bytes* b) { b->push_back('x'); }},
      {"same bytes in another order",
       [](Bytes* b) { std::swap((*b)[1000], (*b)[b->size() - 1000]); }},
  };
  for (const Bytes& original : {test_data::word_lines(arc::kHeldLength + 500000, 4),
                                test_data::noise(arc::kHeldLength + 300000, 6)}) {
    for (const Case& c : changes) {
      SCOPED_TRACE(c.what);
      ChangingSource source(original, c.change);
      arc::Status status;
      member_from_file(source, &status);
      EXPECT_FALSE(status.ok());
      EXPECT_EQ(status.message, arc::kChanged);
    }
  }
}

}  // namespace
