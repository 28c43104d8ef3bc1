// archivers_bench: our archivers against Debian's on the same archives, side
// by side. For ZIP: pkzip -a against zip (replacing one member), pkunzip -o
// against unzip -o (extracting one), pkunzip -v against unzip -v (listing);
// for ARC: pkarc -a against arc a, pkxarc -r against arc xo, pkxarc -v
// against arc v. Two archives of each kind, made by the Debian tool from the
// same files: 1,000 small members (mail-sized texts), and about 10 MB (text
// and incompressible data). Both tools work on the same archive bytes: a
// replacing run starts from a fresh copy, made before the clock starts.
// Then archives are made afresh: from one text file of 4.1 MB, 4.3 MB (on
// either side of 4 MiB) and 10 MB, and from the 1,000 small files; ours
// puts in one file a run (its only mode), so its side of the 1,000 files is
// 1,000 runs, Debian's one run with every name.
//
// The two tools take turns, each pair's first going second in the next, with
// a warm cache; a figure is the median over the pairs (RUNS of them, default
// 21; a quarter of that, at least 3 and odd, for the new archives of one file, and 3
// for the 1,000 files), and the ratio is the median of the per-pair ratios,
// with their spread (least and greatest). The archives lie in a memory file
// system (/dev/shm) by default, so that the figures are the programs' own;
// --dir puts them in a folder of a disk, where replacing an archive also
// writes it out: ours puts the new archive on the disk before the rename
// (dos/durable.h), Debian's leaves it to the file system (ext4 starts to
// write out a file renamed over another).
//
//   archivers_bench [RUNS] [--dir FOLDER]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"

namespace {

namespace fs = std::filesystem;
using bench::RunOptions;
using bench::Spread;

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
  // (our_add takes the DOS path of the file put in.)
  std::vector<std::string> (*our_add)(const std::string& archive, const std::string& file);
  std::vector<std::string> (*our_extract)(const std::string& archive, const std::string& member);
  std::vector<std::string> (*our_list)(const std::string& archive);
  std::vector<std::string> (*their_make)(const std::string& archive);
  std::vector<std::string> (*their_add)(const std::string& archive, const std::string& member);
  std::vector<std::string> (*their_extract)(const std::string& archive, const std::string& member);
  std::vector<std::string> (*their_list)(const std::string& archive);
  // Debian's tool making `archive` (a path from the files' folder) of the
  // files named, in one run.
  std::vector<std::string> (*their_create)(const std::string& archive,
                                           const std::vector<std::string>& names);
  // The three operations on an archive, ours / theirs, then making one of
  // one file and of many.
  const char* labels[5];
};

std::string bin(const char* name) {
  return bench::bin_dir() + "/" + name;
}
std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}
std::string dos(const std::string& name) {
  return "C:\\BENCH\\" + name;
}

const Kind kZip = {
    "ZIP",
    "ZIP",
    [](const std::string& a, const std::string& file) {
      return std::vector<std::string>{bin("pkzip"), "-a", dos(a), file};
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
    [](const std::string& a, const std::vector<std::string>& names) {
      std::vector<std::string> argv{"zip", "-q", "-X", a};
      argv.insert(argv.end(), names.begin(), names.end());
      return argv;
    },
    {"pkzip -a / zip (replace one)", "pkunzip -o / unzip -o", "pkunzip -v / unzip -v",
     "pkzip -a / zip (new archive)", "pkzip -a x1000 / zip (new)"},
};

const Kind kArc = {
    "ARC",
    "ARC",
    [](const std::string& a, const std::string& file) {
      return std::vector<std::string>{bin("pkarc"), "-a", dos(a), file};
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
    [](const std::string& a, const std::vector<std::string>& names) {
      std::vector<std::string> argv{"arc", "a", a};
      argv.insert(argv.end(), names.begin(), names.end());
      return argv;
    },
    {"pkarc -a / arc a (replace one)", "pkxarc -r / arc xo", "pkxarc -v / arc v",
     "pkarc -a / arc a (new archive)", "pkarc -a x1000 / arc a (new)"},
};

struct Dirs {
  std::string root, bench, fresh, out, src;
};

// Both sides of a comparison: the median seconds of each, and the median
// and spread of the per-pair ratios ours / Debian's.
struct Comparison {
  double ours = 0, theirs = 0;
  Spread ratio;
};

// `pairs` pairs of one timed run of each side, each after `prepare`
// (untimed); the side that goes first changes from pair to pair.
template <typename Prepare>
Comparison compare(int pairs, Prepare prepare, const std::function<double()>& ours,
                   const std::function<double()>& theirs) {
  std::vector<double> a, b, ratios;
  for (int i = 0; i < pairs; ++i) {
    double mine = 0, other = 0;
    if (i % 2 == 0) {
      prepare();
      mine = ours();
      prepare();
      other = theirs();
    } else {
      prepare();
      other = theirs();
      prepare();
      mine = ours();
    }
    a.push_back(mine);
    b.push_back(other);
    ratios.push_back(mine / other);
  }
  return {bench::median(a), bench::median(b), bench::spread_of(ratios)};
}

// The same, each side one run of a program.
template <typename Prepare>
Comparison compare(int pairs, Prepare prepare, const std::vector<std::string>& ours,
                   const RunOptions& our_options, const std::vector<std::string>& theirs,
                   const RunOptions& their_options) {
  return compare(
      pairs, prepare, [&] { return bench::timed_run(ours, our_options); },
      [&] { return bench::timed_run(theirs, their_options); });
}

void row(const char* operation, const std::string& archive, const Comparison& c,
         std::vector<double>* ratios) {
  std::printf("%-32s %-22s %9.2f ms %9.2f ms %7.2f %11s\n", operation, archive.c_str(),
              c.ours * 1e3, c.theirs * 1e3, c.ratio.median,
              (fixed(c.ratio.low) + "-" + fixed(c.ratio.high)).c_str());
  ratios->push_back(c.ratio.median);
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
      compare(runs, fresh_copy, k.our_add(work, "C:\\NEW\\" + s.member), ours,
              k.their_add(work, s.member), add_dir),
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
    std::printf("%-32s %-22s %9.2f ms   (for scale: a replace cannot cost less)\n",
                "cp of the archive", s.title, bench::median(copy) * 1e3);
  }
}

// Makes an archive afresh from the files, on both sides: ours one run a
// file (its only mode), Debian's one run with every name. The files lie in
// C:\SRC; each side starts with no archive (removed untimed), and a side
// that leaves no archive, or a ZIP archive that Debian's unzip does not
// pass, ends the benchmark.
void bench_create(const Kind& k, const std::string& title,
                  const std::vector<std::pair<std::string, std::string>>& files, const Dirs& d,
                  int pairs, std::vector<double>* ratios) {
  bench::remove_tree(d.src);
  bench::make_dirs(d.src);
  std::vector<std::string> names;
  for (const auto& [name, data] : files) {
    bench::write_file(d.src + "/" + name, data);
    names.push_back(name);
  }
  const std::string archive = std::string("NEW.") + k.ext, path = d.bench + "/" + archive;
  RunOptions ours;
  ours.dir = d.root + "/C";
  RunOptions in_src;
  in_src.dir = d.src;
  const std::vector<std::string> theirs = k.their_create("../BENCH/" + archive, names);
  auto made = [&](const char* who) {
    if (!fs::exists(path) || bench::file_size(path) == 0)
      bench::die(std::string(who) + " made no " + archive + " of " + title);
  };
  bool checked = false;
  const Comparison c = compare(
      pairs, [&] { fs::remove(path); },
      [&] {
        const double start = bench::now();
        for (const std::string& name : names) {
          if (bench::run(k.our_add(archive, "C:\\SRC\\" + name), ours) != 0)
            bench::die("ours failed putting " + name + " into a new " + archive);
        }
        const double took = bench::now() - start;
        made("ours");
        if (!checked && k.ext == std::string("ZIP")) {
          RunOptions in_bench;
          in_bench.dir = d.bench;
          if (bench::run({"unzip", "-tqq", archive}, in_bench) != 0)
            bench::die("unzip -t does not pass our " + archive + " of " + title);
        }
        checked = true;
        return took;
      },
      [&] {
        const double took = bench::timed_run(theirs, in_src);
        made("Debian's tool");
        return took;
      });
  row(files.size() == 1 ? k.labels[3] : k.labels[4], title, c, ratios);
  bench::remove_tree(d.src);
  fs::remove(path);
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
  d.src = d.root + "/C/SRC";
  bench::make_dirs(d.fresh);
  bench::make_dirs(d.out);
  setenv("DOSROOT", d.root.c_str(), 1);

  const int one_file_pairs = std::max(3, runs / 4) | 1, many_files_pairs = 3;
  std::printf(
      "%d pairs (new archives of one file %d, of 1,000 files %d), warm cache, archives in %s;\n"
      "ours and Debian's: medians; ratio: the median of the per-pair ratios ours / Debian's "
      "(below 1:\nours is faster), and their spread\n",
      runs, one_file_pairs, many_files_pairs, fs::path(d.root).parent_path().c_str());
  std::printf("%-32s %-22s %12s %12s %7s %11s\n", "operation (ours / Debian's)", "archive", "ours",
              "Debian", "ratio", "spread");
  std::vector<double> ratios, creating;
  const Subject subjects[] = {small_subject(), large_subject()};
  for (const Kind* k : {&kZip, &kArc}) {
    for (const Subject& s : subjects) bench_kind(*k, s, d, runs, &ratios);
  }
  std::vector<double> ten_mb;
  for (const Kind* k : {&kZip, &kArc}) {
    for (const size_t size : {4100000u, 4300000u, 10000000u}) {
      char title[48];
      std::snprintf(title, sizeof title, "one %.1f MB text file", static_cast<double>(size) / 1e6);
      bench_create(*k, title, {{"BIG.TXT", bench::mail_like_text(size, 300)}}, d, one_file_pairs,
                   &creating);
    }
    ten_mb.push_back(creating.back());
    bench_create(*k, "1,000 small files", small_subject().files, d, many_files_pairs, &creating);
  }
  // For scale: a statically linked C program that does nothing, started
  // the same way. No run above can cost less, so where a Debian run costs
  // less than twice this, a ratio of 0.5 is out of reach of any archiver.
  std::vector<double> nothing;
  for (int i = 0; i < runs; ++i) nothing.push_back(bench::timed_run({bench::programs::kNothing}));
  std::printf("%-32s %-22s %9.2f ms   (for scale: no run above can cost less)\n",
              "start of a static no-op", "", bench::median(nothing) * 1e3);
  double worst = 0;
  for (double r : ratios) worst = std::max(worst, r);
  std::printf(
      "worst ratio on an existing archive %.2f; goal: at most 0.50 in every operation: %s\n", worst,
      worst <= 0.5 ? "met" : "NOT met");
  std::printf("a new archive of one 10 MB text file: ZIP %.2f, ARC %.2f; goal: at most 1.00: %s\n",
              ten_mb[0], ten_mb[1], std::max(ten_mb[0], ten_mb[1]) <= 1.0 ? "met" : "NOT met");
  bench::remove_tree(d.root);
  return 0;
}
