// The library against Debian's arc and nomarch: archives that arc makes
// (crunched and, with its q option, squashed, packed and squeezed) are read
// byte for byte, and archives laid out as pkarc lays them out pass
// `arc t` and `nomarch -t` and come back whole through `arc xo`.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "arc_test_support.h"
#include "tools/arc/archive.h"

namespace {

using arc::Bytes;
using test_data::bytes_of;

struct CorpusFile {
  std::string name;
  Bytes data;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Files of the shapes that steer arc to each of its methods.
std::vector<CorpusFile> corpus() {
  return {
      {"empty.txt", {}},
      {"tiny.txt", bytes_of("hi\n")},
      {"text.txt", test_data::word_lines(60000, 1)},
      // Long enough to fill the table many times, with a change of content
      // in the middle, so arc's crunched stream holds clears.
      {"big.txt", concat({test_data::word_lines(300000, 2), test_data::noise(30000, 3),
                          test_data::number_lines(40000)})},
      {"noise.bin", test_data::noise(20000, 4)},
      {"runs.dat", test_data::runs(20000, 5)},
      {"nums.txt", test_data::number_lines(20000)},
  };
}

void write_corpus(const std::string& dir, const std::vector<CorpusFile>& files) {
  for (const CorpusFile& file : files) arc_test::write_file(dir + "/" + file.name, file.data);
}

class ArcInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::on_path("arc")) GTEST_SKIP() << "Debian's arc is not installed";
  }
};

class NomarchInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::on_path("nomarch")) GTEST_SKIP() << "nomarch is not installed";
  }
};

TEST_F(ArcInterop, ArchivesArcMakesAreReadByteForByte) {
  const std::vector<CorpusFile> files = corpus();
  std::set<int> methods_seen;
  for (const std::string command : {"a", "aq"}) {
    testing_support::TestMachine dir{""};
    write_corpus(dir.root(), files);
    std::string line = "arc " + command + " T.ARC";
    for (const CorpusFile& file : files) line += " " + file.name;
    const testing_support::RunResult made =
        testing_support::shell(line + " >/dev/null", dir.root());
    ASSERT_EQ(made.status, 0) << made.err;

    const Bytes archive = arc_test::read_file(dir.host("T.ARC"));
    arc::Directory directory;
    const arc::Status read = arc::read_directory(archive, &directory);
    ASSERT_TRUE(read.ok()) << read.message;
    std::map<std::string, const Bytes*> expected;
    for (const CorpusFile& file : files) expected[file.name] = &file.data;
    std::vector<std::string> names;
    for (const arc::Member& member : directory.items) {
      names.push_back(member.name);
      methods_seen.insert(member.method);
      Bytes data;
      const arc::Status status = arc::unpack_member(archive, member, &data);
      ASSERT_TRUE(status.ok()) << "arc " << command << ": " << status.message;
      ASSERT_EQ(expected.count(member.name), 1u) << member.name;
      EXPECT_TRUE(data == *expected[member.name]) << "arc " << command << ": " << member.name;
    }
    // arc keeps the names' case and sorts them.
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt", "empty.txt", "noise.bin", "nums.txt",
                                               "runs.dat", "text.txt", "tiny.txt"}));
  }
  for (int method : {2, 3, 4, 8, 9})
    EXPECT_EQ(methods_seen.count(method), 1u) << "no member used method " << method;
}

// The archive pkarc would write for these files, members sorted by name.
Bytes pkarc_layout(const std::vector<CorpusFile>& files) {
  std::map<std::string, const Bytes*> sorted;
  for (const CorpusFile& file : files) sorted[file.name] = &file.data;
  Bytes archive;
  for (const auto& [name, data] : sorted) {
    const Bytes member = arc::pack_member(name, 0x586F, 0x645C, *data);
    archive.insert(archive.end(), member.begin(), member.end());
  }
  archive.push_back(0x1A);
  archive.push_back(0x00);
  return archive;
}

std::vector<CorpusFile> upper_case_corpus() {
  std::vector<CorpusFile> files = corpus();
  for (CorpusFile& file : files)
    for (char& c : file.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The coder's hard cases: codes at every width with clears between them,
  // and a member of 1 MB.
  files.push_back({"PAIRS.BIN", test_data::distinct_pairs()});
  files.push_back({"LARGE.TXT", test_data::word_lines(1 << 20, 7)});
  return files;
}

void expect_extracted_by_arc(const std::string& archive_path,
                             const std::vector<CorpusFile>& files) {
  testing_support::TestMachine out{""};
  const testing_support::RunResult x =
      testing_support::shell("arc xo " + archive_path + " >/dev/null", out.root());
  ASSERT_EQ(x.status, 0) << x.err;
  for (const CorpusFile& file : files)
    EXPECT_TRUE(arc_test::read_file(out.host(file.name)) == file.data) << file.name;
}

TEST_F(ArcInterop, PkarcLayoutPassesArcTestAndExtract) {
  const std::vector<CorpusFile> files = upper_case_corpus();
  testing_support::TestMachine dir{""};
  arc_test::write_file(dir.host("P.ARC"), pkarc_layout(files));
  const testing_support::RunResult t = testing_support::shell("arc t P.ARC", dir.root());
  EXPECT_EQ(t.status, 0) << t.out;
  EXPECT_NE(t.out.find("No errors detected"), std::string::npos) << t.out;
  expect_extracted_by_arc(dir.host("P.ARC"), files);
}

TEST_F(NomarchInterop, PkarcLayoutPassesNomarchTest) {
  const std::vector<CorpusFile> files = upper_case_corpus();
  testing_support::TestMachine dir{""};
  arc_test::write_file(dir.host("P.ARC"), pkarc_layout(files));
  const testing_support::RunResult t = testing_support::shell("nomarch -t P.ARC", dir.root());
  EXPECT_EQ(t.status, 0) << t.out;
  std::string out = t.out;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const CorpusFile& file : files) {
    // nomarch prints the name (in lower case), padding, a tab and "ok".
    const size_t at = out.find(file.name);
    ASSERT_NE(at, std::string::npos) << file.name << "\n" << t.out;
    EXPECT_EQ(out.substr(out.find('\t', at) + 1, 2), "OK") << file.name;
  }
}

// An archive of squashed members, which pkarc never writes, checks the
// 13-bit coder against the real decoders too.
Bytes squashed_archive(const std::vector<CorpusFile>& files) {
  Bytes archive;
  for (const CorpusFile& file : files) {
    Bytes member = arc::pack_member(file.name, 0x586F, 0x645C, {});
    const Bytes squashed = arc::encode_squashed(file.data);
    member[1] = arc::kSquashed;
    const Bytes crc_and_length = arc::pack_member(file.name, 0x586F, 0x645C, file.data);
    std::copy(crc_and_length.begin() + 23, crc_and_length.begin() + 29, member.begin() + 23);
    for (int k = 0; k < 4; ++k) member[15 + k] = static_cast<uint8_t>(squashed.size() >> (8 * k));
    member.insert(member.end(), squashed.begin(), squashed.end());
    archive.insert(archive.end(), member.begin(), member.end());
  }
  archive.push_back(0x1A);
  archive.push_back(0x00);
  return archive;
}

const std::vector<CorpusFile> kSquashCorpus = {
    {"A.BIN", test_data::distinct_pairs()},
    {"B.TXT", concat({test_data::word_lines(400000, 8), test_data::noise(20000, 9)})},
    {"C.TXT", test_data::number_lines(3000)},
};

TEST_F(ArcInterop, SquashedMembersPassArc) {
  testing_support::TestMachine dir{""};
  arc_test::write_file(dir.host("S.ARC"), squashed_archive(kSquashCorpus));
  const testing_support::RunResult t = testing_support::shell("arc t S.ARC", dir.root());
  EXPECT_EQ(t.status, 0) << t.out;
  expect_extracted_by_arc(dir.host("S.ARC"), kSquashCorpus);
}

TEST_F(NomarchInterop, SquashedMembersPassNomarch) {
  testing_support::TestMachine dir{""};
  arc_test::write_file(dir.host("S.ARC"), squashed_archive(kSquashCorpus));
  const testing_support::RunResult t = testing_support::shell("nomarch -t S.ARC", dir.root());
  EXPECT_EQ(t.status, 0) << t.out;
  EXPECT_EQ(t.out.find("failed"), std::string::npos) << t.out;
}

}  // namespace
