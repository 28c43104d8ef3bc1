// The archivers on members far larger than their archives: a bag of a few
// hundred KB whose message inflates to 256 MiB. Every archiver works on a
// member in pieces, so its peak memory (the child's peak resident set, read
// when it is reaped) stays far below the member's length; and no member is
// taken out when it would leave its drive nearly full (it must keep its own
// length again and 1 MiB free after it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <random>

#include "bag_world.h"
#include "small_drive.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

constexpr uint64_t kMiB = 1u << 20;
// Far below any member below, far above what the archivers' buffers take
// (sanitizer builds included).
constexpr long kPeakBoundKiB = 64 * 1024;

// An archiver run on the machine with its environment only, its errors with
// its output; the result tells its peak resident memory.
RunResult run_tool(const TestMachine& m, const std::string& tool,
                   const std::vector<std::string>& args) {
  testing_support::RunOptions options;
  options.merge_err = true;
  options.unset = {"HOME", "TZ"};
  options.deadline_ms = 600000;  // a quarter of a GiB, in a sanitizer build too
  return m.run(testing_support::bin_dir() + "/" + tool, args, options);
}

// A host file of `length` zero bytes that takes no disk room (sparse).
void sparse_zeros(const std::string& path, uint64_t length) {
  testing_support::write_file(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
}

uint64_t host_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// True when the host file is `length` zero bytes.
bool all_zeros(const std::string& path, uint64_t length) {
  if (host_size(path) != length) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  static char buf[1 << 16];
  bool zeros = true;
  for (size_t n; zeros && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    for (size_t i = 0; i < n; ++i) zeros = zeros && buf[i] == 0;
  std::fclose(f);
  return zeros;
}

TEST(ArchiverBounds, ZipBombInAndOutInBoundedMemory) {
  TestMachine m("CW");
  const uint64_t length = 256 * kMiB;
  sparse_zeros(m.host("C/ZEROS.MSG"), length);
  RunResult add = run_tool(m, "pkzip", {"-a", "W:\\BOMB.ZIP", "C:\\ZEROS.MSG"});
  ASSERT_EQ(add.status, 0) << add.out;
  EXPECT_LT(add.peak_rss_kib, kPeakBoundKiB);
  EXPECT_LT(host_size(m.host("W/BOMB.ZIP")), 1 * kMiB);
  EXPECT_EQ(testing_support::shell("unzip -tqq W/BOMB.ZIP", m.root()).status, 0);
  ::unlink(m.host("C/ZEROS.MSG").c_str());

  m.mkdir("C/WORK");
  RunResult out = run_tool(m, "pkunzip", {"-o", "W:\\BOMB.ZIP", "ZEROS.MSG", "C:\\WORK"});
  ASSERT_EQ(out.status, 0) << out.out;
  EXPECT_LT(out.peak_rss_kib, kPeakBoundKiB);
  EXPECT_TRUE(all_zeros(m.host("C/WORK/ZEROS.MSG"), length));
  std::cout << "pkzip -a of 256 MiB of zeros: peak " << add.peak_rss_kib
            << " KiB; pkunzip -o: peak " << out.peak_rss_kib << " KiB\n";
}

// A host file of `mib` MiB (and `extra` bytes more) written a MiB at a
// time from one buffer, so the test itself never holds it and allocates
// next to nothing (a child's peak resident set starts from its parent's,
// sanitizer quarantine included): text that deflates, each MiB numbered,
// or noise.
void long_file(const std::string& path, size_t mib, size_t extra, bool noise) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::mt19937 random(static_cast<unsigned>(mib));
  std::string piece = noise ? std::string(kMiB, '\0') : filler_text(kMiB, 1).substr(0, kMiB);
  for (size_t i = 0; i <= mib; ++i) {
    const size_t len = i < mib ? kMiB : extra;
    if (noise) {
      for (char& c : piece) c = static_cast<char>(random() >> 24);
    } else {
      const std::string number = std::to_string(i);
      piece.replace(0, number.size(), number);
    }
    ASSERT_EQ(std::fwrite(piece.data(), 1, len, f), len);
  }
  std::fclose(f);
}

// Long files of every kind go in and come out whole, each in bounded
// memory: text (deflated in pieces), noise (stored after a sample) and a
// file just over the length that is still deflated in memory. The test
// holds none of them: a child's peak resident set starts from its parent's.
TEST(ArchiverBounds, LongFilesRoundTripThroughZip) {
  TestMachine m("CW");
  struct File {
    const char* name;
    size_t mib;
    size_t extra;
    bool noise;
  } files[] = {{"TEXT.MSG", 48, 17, false}, {"NOISE.DAT", 9, 3, true}, {"EDGE.MSG", 4, 1, false}};
  m.mkdir("C/OUT");
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    long_file(m.host(std::string("C/") + f.name), f.mib, f.extra, f.noise);
    RunResult add = run_tool(m, "pkzip", {"-a", "W:\\LONG.ZIP", std::string("C:\\") + f.name});
    ASSERT_EQ(add.status, 0) << add.out;
    EXPECT_LT(add.peak_rss_kib, kPeakBoundKiB);
  }
  EXPECT_EQ(testing_support::shell("unzip -tqq W/LONG.ZIP", m.root()).status, 0);
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    RunResult out = run_tool(m, "pkunzip", {"-o", "W:\\LONG.ZIP", f.name, "C:\\OUT"});
    ASSERT_EQ(out.status, 0) << out.out;
    EXPECT_LT(out.peak_rss_kib, kPeakBoundKiB);
    const std::string name = f.name;
    EXPECT_EQ(testing_support::shell("cmp C/" + name + " C/OUT/" + name, m.root()).status, 0);
  }
}

// A long member stored in an ARC archive (an interior bag, above all) comes
// out in bounded memory; one whose data was damaged is refused by its CRC
// and leaves nothing behind.
TEST(ArchiverBounds, StoredArcMemberComesOutInBoundedMemory) {
  TestMachine m("CW");
  long_file(m.host("C/B0000001.ZIP"), 96, 5, true);
  RunResult add = run_tool(m, "pkarc", {"-a", "W:\\BAG.ARC", "C:\\B0000001.ZIP"});
  ASSERT_EQ(add.status, 0) << add.out;
  ASSERT_NE(add.out.find("(Stored)"), std::string::npos) << add.out;
  m.mkdir("C/OUT");
  RunResult out = run_tool(m, "pkxarc", {"-r", "W:\\BAG.ARC", "B0000001.ZIP", "C:\\OUT"});
  ASSERT_EQ(out.status, 0) << out.out;
  EXPECT_LT(out.peak_rss_kib, kPeakBoundKiB);
  EXPECT_EQ(testing_support::shell("cmp C/B0000001.ZIP C/OUT/B0000001.ZIP", m.root()).status, 0);
  std::cout << "pkxarc -r of a stored 96 MiB member: peak " << out.peak_rss_kib << " KiB\n";

  // One byte of the data changed, deep inside it.
  ::unlink(m.host("C/OUT/B0000001.ZIP").c_str());
  FILE* f = std::fopen(m.host("W/BAG.ARC").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 50 * 1024 * 1024, SEEK_SET), 0);
  const int c = std::fgetc(f);
  ASSERT_EQ(std::fseek(f, 50 * 1024 * 1024, SEEK_SET), 0);
  std::fputc(c ^ 1, f);
  std::fclose(f);
  out = run_tool(m, "pkxarc", {"-r", "W:\\BAG.ARC", "B0000001.ZIP", "C:\\OUT"});
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.out.find("B0000001.ZIP: bad CRC, the member is damaged"), std::string::npos)
      << out.out;
  EXPECT_EQ(m.list("C/OUT"), std::vector<std::string>{});
}

// The bytes of a little-endian number of `size` bytes.
std::string le(uint64_t v, int size) {
  std::string out;
  for (int i = 0; i < size; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// Writes an ARC archive of one member, its data given in `pieces` copies of
// `piece` (the test never holds it whole), with the CRC of `length` zero
// bytes, which is 0.
void one_member_archive(const std::string& path, uint8_t method, const std::string& name,
                        const std::string& head, const std::string& piece, size_t pieces,
                        const std::string& tail, uint64_t length) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const uint64_t stored = head.size() + piece.size() * pieces + tail.size();
  std::string header = std::string("\x1a") + static_cast<char>(method) + name;
  header.resize(15, '\0');
  header += le(stored, 4) + le(0x586F, 2) + le(0x645C, 2) + le(0, 2) + le(length, 4) + head;
  ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), f), header.size());
  std::string many;
  for (size_t i = 0; i < 4096; ++i) many += piece;
  for (size_t done = 0; done < pieces; done += 4096) {
    const size_t n = std::min<size_t>(4096, pieces - done) * piece.size();
    ASSERT_EQ(std::fwrite(many.data(), 1, n, f), n);
  }
  const std::string end = tail + "\x1a" + std::string(1, '\0');
  ASSERT_EQ(std::fwrite(end.data(), 1, end.size(), f), end.size());
  std::fclose(f);
}

// A member that unpacks to a quarter of a GiB of zeros from an archive of a
// few MB goes in (crunched by pkarc) and comes out in bounded memory,
// whatever its method: crunched, packed (runs of 255 zeros, "00 90 FF") and squeezed
// (the same runs Huffman-coded, four runs in three bytes).
TEST(ArchiverBounds, PackedArcMembersComeOutInBoundedMemory) {
  TestMachine m("CW");
  const size_t runs = 1052688;  // of 255 zeros: just under 256 MiB
  const uint64_t length = 255 * static_cast<uint64_t>(runs);
  sparse_zeros(m.host("C/CRUNCHED.MSG"), length);
  RunResult add = run_tool(m, "pkarc", {"-a", "W:\\CRUNCHED.ARC", "C:\\CRUNCHED.MSG"});
  ASSERT_EQ(add.status, 0) << add.out;
  ASSERT_NE(add.out.find("(Crunched)"), std::string::npos) << add.out;
  EXPECT_LT(add.peak_rss_kib, kPeakBoundKiB);
  std::cout << "pkarc -a of 255 x " << runs << " zeros: peak " << add.peak_rss_kib << " KiB\n";
  ::unlink(m.host("C/CRUNCHED.MSG").c_str());
  one_member_archive(m.host("W/PACKED.ARC"), 3, "PACKED.MSG", "", std::string("\0\x90\xff", 3),
                     runs, "", length);
  // The tree: "0" is 00, "10" is 90, "110" is FF, "111" the end. A run is
  // 0 10 110, six bits; bits are taken least significant first.
  const std::string tree = le(3, 2) + le(static_cast<uint16_t>(-1), 2) + le(1, 2) +
                           le(static_cast<uint16_t>(-(0x90 + 1)), 2) + le(2, 2) +
                           le(static_cast<uint16_t>(-(0xFF + 1)), 2) +
                           le(static_cast<uint16_t>(-257), 2);
  // Bits of a run, first to last: 0 1 0 1 1 0; four runs make 24 bits.
  uint32_t bits = 0;
  for (int r = 0; r < 4; ++r) bits |= 0x1Au << (6 * r);  // 011010 read from bit 0 up
  const std::string four_runs = le(bits, 3);
  ASSERT_EQ(runs % 4, 0u);
  one_member_archive(m.host("W/SQUEEZED.ARC"), 4, "SQUEEZED.MSG", tree, four_runs, runs / 4,
                     std::string("\x07", 1), length);
  m.mkdir("C/OUT");
  for (const char* kind : {"CRUNCHED", "PACKED", "SQUEEZED"}) {
    SCOPED_TRACE(kind);
    const std::string name = std::string(kind) + ".MSG";
    EXPECT_LT(host_size(m.host(std::string("W/") + kind + ".ARC")), 4 * kMiB);
    RunResult out =
        run_tool(m, "pkxarc", {"-r", std::string("W:\\") + kind + ".ARC", name, "C:\\OUT"});
    ASSERT_EQ(out.status, 0) << out.out;
    EXPECT_LT(out.peak_rss_kib, kPeakBoundKiB);
    EXPECT_TRUE(all_zeros(m.host("C/OUT/" + name), length));
    ::unlink(m.host("C/OUT/" + name).c_str());
    std::cout << "pkxarc -r of a " << kind << " member of 255 x " << runs << " zeros: peak "
              << out.peak_rss_kib << " KiB\n";
  }
}

// On a drive of 16 MiB: a member is taken out when the drive keeps its
// length again and 1 MiB free after it, and refused before anything is
// written when it would not, however much of the member would fit.
TEST(ArchiverBounds, NoMemberLeavesItsDriveNearlyFull) {
  TestMachine m("CW");
  m.mkdir("W/WORK");
  SmallDrive drive(m.host("W"), 16 * kMiB);
  if (!drive.ok()) GTEST_SKIP() << drive.why();
  m.mkdir("W/WORK");
  struct Case {
    const char* label;
    uint64_t length;
    bool taken;
  };
  const uint64_t free = drive.free_bytes();
  const uint64_t most = (free - kMiB) / 2;  // the longest member that may be taken out
  const Case cases[] = {
      {"well inside", most / 2, true},
      {"just inside", most - 64 * 1024, true},
      {"just outside", most + 64 * 1024, false},
      {"would fit, but fill the drive", free - 256 * 1024, false},
      {"larger than the drive", 64 * kMiB, false},
  };
  for (const bool arc : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (arc ? " (ARC)" : " (ZIP)"));
      const std::string bag = arc ? "C:\\BAG.ARC" : "C:\\BAG.ZIP";
      ::unlink(m.host(arc ? "C/BAG.ARC" : "C/BAG.ZIP").c_str());
      sparse_zeros(m.host("C/M0000001.MSG"), c.length);
      RunResult add = run_tool(m, arc ? "pkarc" : "pkzip", {"-a", bag, "C:\\M0000001.MSG"});
      ASSERT_EQ(add.status, 0) << add.out;
      ASSERT_EQ(drive.free_bytes(), free);
      RunResult out = run_tool(m, arc ? "pkxarc" : "pkunzip",
                               {arc ? "-r" : "-o", bag, "M0000001.MSG", "W:\\WORK"});
      if (c.taken) {
        EXPECT_EQ(out.status, 0) << out.out;
        EXPECT_TRUE(all_zeros(m.host("W/WORK/M0000001.MSG"), c.length));
      } else {
        EXPECT_NE(out.status, 0);
        EXPECT_NE(out.out.find("Insufficient disk space"), std::string::npos) << out.out;
        EXPECT_EQ(m.list("W/WORK"), std::vector<std::string>{});
      }
      ::unlink(m.host("W/WORK/M0000001.MSG").c_str());
    }
  }
}

}  // namespace
}  // namespace reliability
