// archivers_bench: our archivers against Debian's on the same archives, side
// by side. For ZIP: pkzip -a against zip (replacing one member), pkunzip -o
// against unzip -o (extracting one), pkunzip -v against unzip -v (listing);
// for ARC: pkarc -a against arc a, pkxarc -r against arc xo, pkxarc -v
// against arc v. Two archives of each kind, made by the Debian tool from the
// same files: 1,000 small members (mail-sized texts), and about 10 MB (text
// and incompressible data). Both tools work on the same archive bytes: a
// replacing run starts from a fresh copy, made before the clock starts. Each
// figure is the median of RUNS runs (default 21), the two tools taking
// turns, with a warm cache. The archives lie in a memory file system
// (/dev/shm) by default, so that the figures are the programs' own; --dir
// puts them in a folder of a disk, where replacing an archive also writes
// it out: ours puts the new archive on the disk before the rename
// (dos/durable.h), Debian's leaves it to the file system (ext4 starts to
// write out a file renamed over another).
//
//   archivers_bench [RUNS] [--dir FOLDER]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"

namespace {

namespace fs = std::filesystem;
using bench::RunOptions;

std::string noise(size_t size, uint32_t seed) {
  bench::Rng r(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(r.next() >> 24);
  return s;
}

struct Subject {
  const char* title;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  std::string member;                                      // the member replaced and extracted
};

Subject small_subject() {
  Subject s{"1,000 small members", {}, "M0000500.MSG"};
  for (int i = 1; i <= 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07d.MSG", i);
    s.files.push_back({name, bench::mail_like_text(500 + static_cast<size_t>(i * 37 % 3000), i)});
  }
  return s;
}

Subject large_subject() {
  Subject s{"10 MB", {}, "NOTE.TXT"};
  for (int i = 1; i <= 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "TEXT%02d.TXT", i);
    s.files.push_back({name, bench::mail_like_text(1000 * 1000, 100 + i)});
    std::snprintf(name, sizeof name, "DATA%02d.BIN", i);
    s.files.push_back({name, noise(1000 * 1000, 200 + i)});
  }
  s.files.push_back({"NOTE.TXT", bench::mail_like_text(3000, 7)});
  return s;
}

struct Kind {
  const char* name;  // "ZIP"
  const char* ext;
  // Our programs and the reference's commands, given the archive's and the
  // member's names (reference commands run in the archive's host folder).
  std::vector<std::string> (*our_add)(const std::string& archive, const std::string& member);
  std::vector<std::string> (*our_extract)(const std::string& archive, const std::string& member);
  std::vector<std::string> (*our_list)(const std::string& archive);
  std::vector<std::string> (*their_make)(const std::string& archive);
  std::vector<std::string> (*their_add)(const std::string& archive, const std::string& member);
  std::vector<std::string> (*their_extract)(const std::string& archive, const std::string& member);
  std::vector<std::string> (*their_list)(const std::string& archive);
  const char* labels[3];  // the three operations, ours / theirs
};

std::string bin(const char* name) {
  return bench::bin_dir() + "/" + name;
}
std::string dos(const std::string& name) {
  return "C:\\BENCH\\" + name;
}

const Kind kZip = {
    "ZIP",
    "ZIP",
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{bin("pkzip"), "-a", dos(a), "C:\\NEW\\" + m};
    },
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{bin("pkunzip"), "-o", dos(a), m, "C:\\OUT"};
    },
    [](const std::string& a) {
      return std::vector<std::string>{bin("pkunzip"), "-v", dos(a)};
    },
    [](const std::string& a) {
      return std::vector<std::string>{"sh", "-c", "zip -q -X " + a + " *"};
    },
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{"zip", "-q", "-X", "-j", a, "../NEW/" + m};
    },
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{"unzip", "-q", "-o", a, m, "-d", "../OUT"};
    },
    [](const std::string& a) {
      return std::vector<std::string>{"unzip", "-v", a};
    },
    {"pkzip -a / zip (replace one)", "pkunzip -o / unzip -o", "pkunzip -v / unzip -v"},
};

const Kind kArc = {
    "ARC",
    "ARC",
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{bin("pkarc"), "-a", dos(a), "C:\\NEW\\" + m};
    },
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{bin("pkxarc"), "-r", dos(a), m, "C:\\OUT"};
    },
    [](const std::string& a) {
      return std::vector<std::string>{bin("pkxarc"), "-v", dos(a)};
    },
    [](const std::string& a) {
      return std::vector<std::string>{"sh", "-c", "arc a " + a + " *"};
    },
    // arc takes the member's name with its path; it is run in the folder of
    // the new file and names the archive by its path.
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{"arc", "a", "../BENCH/" + a, m};
    },
    [](const std::string& a, const std::string& m) {
      return std::vector<std::string>{"arc", "xo", "../BENCH/" + a, m};
    },
    [](const std::string& a) {
      return std::vector<std::string>{"arc", "v", a};
    },
    {"pkarc -a / arc a (replace one)", "pkxarc -r / arc xo", "pkxarc -v / arc v"},
};

struct Dirs {
  std::string root, bench, fresh, out;
};

// The median seconds of `runs` runs of each command, taking turns, each
// after `prepare` (untimed).
template <typename Prepare>
std::pair<double, double> compare(int runs, Prepare prepare, const std::vector<std::string>& ours,
                                  const RunOptions& our_options,
                                  const std::vector<std::string>& theirs,
                                  const RunOptions& their_options) {
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    prepare();
    a.push_back(bench::timed_run(ours, our_options));
    prepare();
    b.push_back(bench::timed_run(theirs, their_options));
  }
  return {bench::median(a), bench::median(b)};
}

void row(const char* operation, const char* archive, std::pair<double, double> t,
         std::vector<double>* ratios) {
  std::printf("%-32s %-20s %9.2f ms %9.2f ms %7.2f\n", operation, archive, t.first * 1e3,
              t.second * 1e3, t.first / t.second);
  ratios->push_back(t.first / t.second);
}

void bench_kind(const Kind& k, const Subject& s, const Dirs& d, int runs,
                std::vector<double>* ratios) {
  bench::remove_tree(d.bench);
  bench::make_dirs(d.bench);
  for (const auto& [name, data] : s.files) bench::write_file(d.bench + "/" + name, data);
  const std::string original = std::string("ORIG.") + k.ext, work = std::string("WORK.") + k.ext;
  RunOptions in_bench;
  in_bench.dir = d.bench;
  bench::timed_run(k.their_make(original), in_bench);
  for (const auto& file : s.files) fs::remove(d.bench + "/" + file.first);
  // The replacing runs put in a changed member, so both really rewrite.
  bench::write_file(d.fresh + "/" + s.member, bench::mail_like_text(4200, 99));

  RunOptions ours;
  ours.dir = d.root + "/C";
  RunOptions theirs_new = in_bench;
  theirs_new.dir = d.fresh;
  const auto fresh_copy = [&] { bench::copy_file(d.bench + "/" + original, d.bench + "/" + work); };
  // Debian's arc names the member as given, so it runs beside the new file.
  const RunOptions& add_dir = k.ext == std::string("ARC") ? theirs_new : in_bench;
  row(k.labels[0], s.title,
      compare(runs, fresh_copy, k.our_add(work, s.member), ours, k.their_add(work, s.member),
              add_dir),
      ratios);

  fresh_copy();
  RunOptions in_out = in_bench;
  in_out.dir = k.ext == std::string("ARC") ? d.out : d.bench;
  const auto clear_out = [&] { bench::remove_tree(d.out + "/" + s.member); };
  row(k.labels[1], s.title,
      compare(runs, clear_out, k.our_extract(work, s.member), ours, k.their_extract(work, s.member),
              in_out),
      ratios);
  row(k.labels[2], s.title,
      compare(
          runs, [] {}, k.our_list(work), ours, k.their_list(work), in_bench),
      ratios);
  if (bench::file_size(d.bench + "/" + original) > 1000000) {
    std::vector<double> copy;
    for (int i = 0; i < runs; ++i)
      copy.push_back(bench::timed_run({"cp", original, work}, in_bench));
    std::printf("%-32s %-20s %9.2f ms   (for scale: a replace cannot cost less)\n",
                "cp of the archive", s.title, bench::median(copy) * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  std::string parent;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      parent = argv[++i];
    } else if (std::atoi(argv[i]) > 0) {
      runs = std::atoi(argv[i]);
    } else {
      std::fprintf(stderr, "usage: archivers_bench [RUNS] [--dir FOLDER]\n");
      return 2;
    }
  }
  if (parent.empty() && access("/dev/shm", W_OK) == 0) parent = "/dev/shm";
  for (const char* tool : {"zip", "unzip", "arc"}) {
    if (!bench::on_path(tool)) bench::die(std::string("Debian's ") + tool + " is not installed");
  }
  Dirs d;
  d.root = bench::make_temp_dir("archivers_bench", parent);
  d.bench = d.root + "/C/BENCH";
  d.fresh = d.root + "/C/NEW";
  d.out = d.root + "/C/OUT";
  bench::make_dirs(d.fresh);
  bench::make_dirs(d.out);
  setenv("DOSROOT", d.root.c_str(), 1);

  std::printf(
      "median of %d runs each, warm cache, archives in %s; ratio = ours / Debian's (below 1: "
      "ours is faster)\n",
      runs, fs::path(d.root).parent_path().c_str());
  std::printf("%-32s %-20s %12s %12s %7s\n", "operation (ours / Debian's)", "archive", "ours",
              "Debian", "ratio");
  std::vector<double> ratios;
  const Subject subjects[] = {small_subject(), large_subject()};
  for (const Kind* k : {&kZip, &kArc}) {
    for (const Subject& s : subjects) bench_kind(*k, s, d, runs, &ratios);
  }
  // For scale: a statically linked C program that does nothing, started
  // the same way. No run above can cost less, so where a Debian run costs
  // less than twice this, a ratio of 0.5 is out of reach of any archiver.
  std::vector<double> nothing;
  for (int i = 0; i < runs; ++i) nothing.push_back(bench::timed_run({bench::programs::kNothing}));
  std::printf("%-32s %-20s %9.2f ms   (for scale: no run above can cost less)\n",
              "start of a static no-op", "", bench::median(nothing) * 1e3);
  double worst = 0;
  for (double r : ratios) worst = std::max(worst, r);
  std::printf("worst ratio %.2f; goal: at most 0.50 in every operation: %s\n", worst,
              worst <= 0.5 ? "met" : "NOT met");
  bench::remove_tree(d.root);
  return 0;
}
