// memory_bench: BAGHAUL's peak heap and peak stack, from start-up alone to
// the largest workload (10,000 messages), against the budget its design
// gives it: 16 KiB of each, and no growth with the workload.
//
//   memory_bench
//
// Only BAGHAUL is measured, never the programs it starts. The tools:
//  - valgrind's massif, heap alone (its peak is exact for the heap only when
//    stacks are not profiled) and, in a second run, with --stacks=yes, on
//    start-up alone and the two small workloads: under valgrind every
//    program BAGHAUL starts costs milliseconds more, which makes it too slow
//    for 10,000 messages;
//  - heaptrack for the heap on the largest workload (and on a small one, to
//    compare it with massif);
//  - a stack high-water mark read from BAGHAUL's memory at its exit (see
//    stack_watermark.h) for the stack on every workload.
// The heap peak is split by where the allocation was made: before main (the
// C and C++ runtimes' start-up), in the C library on the router's behalf,
// and in the router's and host layer's own code. The runs go in parallel:
// nothing here is timed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/memory/stack_watermark.h"
#include "bench/support/bench_util.h"
#include "bench/support/workload.h"

namespace {

namespace fs = std::filesystem;
using bench::RunOptions;
using bench::Shape;

constexpr long kBudget = 16 * 1024;

// ---- massif's output ----

struct MassifPeak {
  bool read = false;
  long heap = 0;   // useful heap bytes at the peak
  long extra = 0;  // the allocator's own bytes then
  long stack = 0;  // the largest stack of any snapshot
  // Bytes at the heap peak by where they were allocated.
  long before_main = 0, c_library = 0, ours = 0;
  std::vector<std::string> sites;  // "bytes function (file)" of each allocation site
};

struct TreeNode {
  int depth;
  long bytes;
  bool leaf;
  std::string text;  // "0x...: function (file:line)"
};

// The function and file a massif tree line names.
std::string frame_function(const std::string& text) {
  const size_t colon = text.find(": ");
  std::string rest = colon == std::string::npos ? text : text.substr(colon + 2);
  const size_t paren = rest.find(" (");
  return paren == std::string::npos ? rest : rest.substr(0, paren);
}

std::string frame_file(const std::string& text) {
  const size_t open = text.rfind(" (");
  if (open == std::string::npos) return "";
  std::string file = text.substr(open + 2);
  if (!file.empty() && file.back() == ')') file.pop_back();
  const size_t colon = file.rfind(':');
  if (colon != std::string::npos && file.compare(0, 3, "in ") != 0) file.erase(colon);
  return file;
}

// The names of our source files (router/ and dos/), which mark our frames.
std::set<std::string> our_sources() {
  std::set<std::string> names;
  for (const char* part : {"router", "dos"}) {
    for (const auto& entry : fs::directory_iterator(std::string(SOURCE_DIR) + "/" + part))
      names.insert(entry.path().filename().string());
  }
  return names;
}

MassifPeak read_massif(const std::string& path) {
  MassifPeak peak;
  std::ifstream in(path);
  if (!in) return peak;
  peak.read = true;
  std::string line;
  long heap = 0, extra = 0;
  bool in_peak_tree = false;
  std::vector<TreeNode> tree;
  while (std::getline(in, line)) {
    if (line.rfind("mem_heap_B=", 0) == 0) heap = std::stol(line.substr(11));
    if (line.rfind("mem_heap_extra_B=", 0) == 0) extra = std::stol(line.substr(17));
    if (line.rfind("mem_stacks_B=", 0) == 0)
      peak.stack = std::max(peak.stack, std::stol(line.substr(13)));
    if (line.rfind("heap_tree=", 0) == 0) {
      in_peak_tree = line == "heap_tree=peak";
      if (in_peak_tree) {
        peak.heap = heap;
        peak.extra = extra;
        tree.clear();
      }
      continue;
    }
    if (line.rfind("#", 0) == 0 || line.rfind("snapshot=", 0) == 0) in_peak_tree = false;
    if (!in_peak_tree) continue;
    // " n2: 52 0x4919820: __tzstring_len (tzset.c:98)"
    size_t depth = 0;
    while (depth < line.size() && line[depth] == ' ') ++depth;
    long children = 0, bytes = 0;
    int used = 0;
    if (std::sscanf(line.c_str() + depth, "n%ld: %ld %n", &children, &bytes, &used) < 2) continue;
    tree.push_back({static_cast<int>(depth), bytes, children == 0, line.substr(depth + used)});
  }
  // Each leaf's path from the allocation site (depth 1) down.
  static const std::set<std::string> ours = our_sources();
  std::vector<const TreeNode*> chain;
  for (const TreeNode& node : tree) {
    chain.resize(static_cast<size_t>(node.depth));
    chain.push_back(&node);
    if (!node.leaf || node.depth == 0 || node.bytes == 0) continue;
    bool after_main = false;
    for (const TreeNode* n : chain) after_main |= frame_function(n->text) == "main";
    const TreeNode* site = chain.size() > 1 ? chain[1] : chain[0];
    const bool our_site = ours.count(frame_file(site->text)) > 0;
    if (!after_main) {
      peak.before_main += node.bytes;
    } else if (our_site) {
      peak.ours += node.bytes;
    } else {
      peak.c_library += node.bytes;
    }
    peak.sites.push_back(std::to_string(node.bytes) + " B " + frame_function(site->text) + " (" +
                         frame_file(site->text) + ")" + (after_main ? "" : ", before main"));
  }
  return peak;
}

// ---- heaptrack's output ----

struct HeaptrackPeak {
  bool read = false;
  long heap = 0;          // the peak heaptrack reports
  long profiler_own = 0;  // its own C++ runtime's pool, live all along (not BAGHAUL's)
  long calls = 0;         // calls to allocation functions
  long calls_after_main = 0;
  long calls_in_our_code = 0;
  std::vector<std::string> after_main_sites;  // "function: N calls, peak B"
};

// "72.70K", "472B", "1.20M": heaptrack's sizes, in powers of 1000.
long heaptrack_size(const std::string& text) {
  double value = std::atof(text.c_str());
  if (text.find('K') != std::string::npos) value *= 1e3;
  if (text.find('M') != std::string::npos) value *= 1e6;
  return static_cast<long>(value + 0.5);
}

HeaptrackPeak read_heaptrack(const std::string& data, const std::string& baghaul) {
  HeaptrackPeak peak;
  const std::string text_path = data + ".txt";
  if (bench::run({"sh", "-c",
                  "heaptrack_print -p 1 -a 1 -T 0 -l 0 -n 1000 -s 1000 '" + data + "' > '" +
                      text_path + "'"}) != 0)
    return peak;
  peak.read = true;
  // BAGHAUL carries its C++ runtime inside: a libstdc++.so that it does not
  // load is heaptrack's own.
  const bool loads_libstdcxx =
      bench::run({"sh", "-c", "ldd '" + baghaul + "' | grep -q libstdc++"}) == 0;
  static const std::set<std::string> ours = our_sources();
  // The text: per allocation site (the function that called the allocator:
  // a line, then "  at FILE:LINE" and "  in LIBRARY") the backtraces that
  // reached it, each a header line and frames ("    FUNCTION").
  const std::regex site_calls(
      R"(^\d+ calls to allocation functions with \S+ peak consumption from$)");
  const std::regex site_peak(R"(^\S+ peak memory consumed over \d+ calls from$)");
  const std::regex block_calls(R"(^(\d+) calls with (\S+) peak consumption from:$)");
  const std::regex block_peak(R"(^(\S+) consumed over (\d+) calls from:$)");
  enum { kNone, kCalls, kPeak } section = kNone;
  std::string site_function, site_file, site_lib;
  bool in_site = false, in_block = false, block_main = false;
  long block_count = 0, block_bytes = 0;
  std::map<std::string, long> after_main;
  auto finish_block = [&] {
    if (!in_block) return;
    in_block = false;
    const bool our_site = site_lib == baghaul && ours.count(fs::path(site_file).filename()) > 0;
    if (section == kCalls && block_main) {
      peak.calls_after_main += block_count;
      if (our_site) peak.calls_in_our_code += block_count;
      after_main[site_function] += block_count;
    }
    if (section == kPeak && !block_main && !loads_libstdcxx &&
        site_lib.find("libstdc++") != std::string::npos)
      peak.profiler_own += block_bytes;
  };
  std::ifstream in(text_path);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (line == "MOST CALLS TO ALLOCATION FUNCTIONS" || line == "PEAK MEMORY CONSUMERS") {
      finish_block();
      section = line[0] == 'M' ? kCalls : kPeak;
    } else if (line.rfind("peak heap memory consumption: ", 0) == 0) {
      peak.heap = heaptrack_size(line.substr(30));
    } else if (line.rfind("calls to allocation functions: ", 0) == 0) {
      peak.calls = std::atol(line.c_str() + 31);
    } else if (std::regex_match(line, site_calls) || std::regex_match(line, site_peak)) {
      finish_block();
      in_site = true;
      site_function.clear();
      site_file.clear();
      site_lib.clear();
    } else if (std::regex_match(line, m, block_calls)) {
      finish_block();
      in_site = false;
      in_block = true;
      block_main = false;
      block_count = std::atol(m[1].str().c_str());
      block_bytes = heaptrack_size(m[2].str());
    } else if (std::regex_match(line, m, block_peak)) {
      finish_block();
      in_site = false;
      in_block = true;
      block_main = false;
      block_bytes = heaptrack_size(m[1].str());
      block_count = std::atol(m[2].str().c_str());
    } else if (in_site) {
      if (line.rfind("  at ", 0) == 0) {
        site_file = line.substr(5, line.rfind(':') - 5);
      } else if (line.rfind("  in ", 0) == 0) {
        site_lib = line.substr(5);
      } else if (site_function.empty()) {
        site_function = line;
      }
    } else if (in_block && line == "    main") {
      block_main = true;
    }
  }
  finish_block();
  for (const auto& [function, count] : after_main)
    peak.after_main_sites.push_back(function + ": " + std::to_string(count) + " calls");
  return peak;
}

// ---- the runs ----

struct Run {
  std::string label;
  Shape shape;
  bool startup_only = false;  // no DOSROOT: BAGHAUL stops right after start-up
  std::string root;
  long messages = 0;
  MassifPeak massif_heap, massif_stack;
  HeaptrackPeak heaptrack;
  bench::StackWatermark watermark;
  bool use_massif = false, use_heaptrack = false;
};

// A fresh copy of the run's machine for one tool, and how to run BAGHAUL on
// it: in the copy, its output kept beside it, with DOSROOT naming the copy
// (none for the start-up run, so that BAGHAUL stops at once).
RunOptions tool_run(const Run& r, const std::string& tag) {
  RunOptions o;
  o.dir = r.root + "-" + tag;
  bench::shell("cp -a '" + r.root + "' '" + o.dir + "'");
  o.env = bench::machine_env(o.dir, bench::bin_dir(), bench::programs::kCommand);
  if (r.startup_only) o.env.erase("DOSROOT");
  o.out_path = o.dir + ".out";
  o.err_path = o.dir + ".err";
  return o;
}

std::string fmt(long bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", bytes);
  std::string s = buf, out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

// Start-up alone, two small workloads and the largest, each with its tools.
std::vector<Run> plan_runs(const std::string& base) {
  std::vector<Run> runs(4);
  runs[0].label = "start-up only";
  runs[0].startup_only = true;
  runs[0].use_massif = true;
  runs[1].shape = {2, 2, 10};
  runs[1].use_massif = true;
  runs[2].shape = {2, 5, 20};
  runs[2].use_massif = true;
  runs[2].use_heaptrack = true;
  runs[3].shape = {20, 10, 50};
  runs[3].use_heaptrack = true;
  for (Run& r : runs) {
    if (!r.startup_only) r.label = r.shape.label();
    r.root = base + "/" + (r.startup_only ? std::string("startup") : r.label);
    if (r.startup_only) {
      bench::make_dirs(r.root);
    } else {
      r.messages = bench::make_workload(r.root, r.shape).messages();
    }
  }
  return runs;
}

// Runs every tool on every run's own copy of its machine, all at once.
void measure_all(std::vector<Run>* runs, bool have_valgrind, bool have_heaptrack) {
  const std::string baghaul = bench::programs::kBaghaul;
  std::vector<std::thread> jobs;
  for (Run& r : *runs) {
    jobs.emplace_back(
        [&r, baghaul] { r.watermark = bench::measure_stack({baghaul}, tool_run(r, "watermark")); });
    for (const bool stacks : {false, true}) {
      if (!r.use_massif || !have_valgrind) break;
      jobs.emplace_back([&r, baghaul, stacks] {
        const RunOptions o = tool_run(r, stacks ? "massif-stacks" : "massif-heap");
        const std::string out = o.dir + ".massif";
        bench::run({"valgrind", "--tool=massif", stacks ? "--stacks=yes" : "--stacks=no",
                    "--threshold=0", "--peak-inaccuracy=0", "--massif-out-file=" + out, baghaul},
                   o);
        (stacks ? r.massif_stack : r.massif_heap) = read_massif(out);
      });
    }
    if (r.use_heaptrack && have_heaptrack) {
      jobs.emplace_back([&r, baghaul] {
        const RunOptions o = tool_run(r, "heaptrack");
        bench::run({"heaptrack", "-o", o.dir + ".heaptrack", baghaul}, o);
        r.heaptrack = read_heaptrack(o.dir + ".heaptrack.zst", baghaul);
      });
    }
  }
  for (std::thread& t : jobs) t.join();
}

// BAGHAUL's heap by heaptrack: its figure less heaptrack's own pool.
long heaptrack_heap(const Run& r) {
  return r.heaptrack.read ? r.heaptrack.heap - r.heaptrack.profiler_own : -1;
}

void print_table(const std::vector<Run>& runs) {
  std::printf(
      "BAGHAUL's memory (BAGHAUL alone, not the programs it starts); budget %s B of heap "
      "and %s B of stack\n\n",
      fmt(kBudget).c_str(), fmt(kBudget).c_str());
  std::printf("%-14s %8s | %12s %12s | %12s %12s\n", "run", "messages", "heap massif",
              "heap htrack", "stack massif", "stack mark");
  auto cell = [](bool have, long v) { return have ? fmt(v) + " B" : std::string("-"); };
  for (const Run& r : runs) {
    std::printf("%-14s %8ld | %12s %12s | %12s %12s\n", r.label.c_str(), r.messages,
                cell(r.massif_heap.read, r.massif_heap.heap).c_str(),
                cell(r.heaptrack.read, heaptrack_heap(r)).c_str(),
                cell(r.massif_stack.read, r.massif_stack.stack).c_str(),
                cell(r.watermark.measured, r.watermark.bytes).c_str());
    if (!r.watermark.measured) std::printf("  (stack mark: %s)\n", r.watermark.why.c_str());
  }
  std::printf(
      "\nhtrack: heaptrack's figure less its own C++ runtime pool (%s B, in a libstdc++.so\n"
      "that BAGHAUL does not load). mark: the stack's high-water mark read at BAGHAUL's\n"
      "exit. Both stack figures count from the stack pointer BAGHAUL started with, so the\n"
      "dynamic loader's start-up is in them too (the start-up row: BAGHAUL without\n"
      "DOSROOT, which stops at once).\n",
      fmt(runs.back().heaptrack.profiler_own).c_str());
}

// Where the heap goes: massif's tree at the peak of the largest workload it
// ran, and heaptrack's count of allocation calls on the largest of all.
void print_heap_sites(const std::vector<Run>& runs) {
  const Run* detailed = nullptr;
  for (const Run& r : runs)
    if (r.massif_heap.read && !r.startup_only) detailed = &r;
  if (detailed != nullptr) {
    const MassifPeak& p = detailed->massif_heap;
    std::printf(
        "\nheap at its peak in %s (massif): %s B before main (runtime start-up), %s B in "
        "the C library on the router's behalf, %s B in the router's and host layer's "
        "own code (and %s B of the allocator's own bookkeeping)\n",
        detailed->label.c_str(), fmt(p.before_main).c_str(), fmt(p.c_library).c_str(),
        fmt(p.ours).c_str(), fmt(p.extra).c_str());
    for (const std::string& site : p.sites) std::printf("  %s\n", site.c_str());
  }
  const Run& largest = runs.back();
  if (largest.heaptrack.read) {
    std::printf(
        "\nallocation calls in %s (heaptrack): %ld in all, %ld after main start, %ld of "
        "them from the router's or host layer's own code; after main, by site:\n",
        largest.label.c_str(), largest.heaptrack.calls, largest.heaptrack.calls_after_main,
        largest.heaptrack.calls_in_our_code);
    for (const std::string& site : largest.heaptrack.after_main_sites)
      std::printf("  %s\n", site.c_str());
  }
}

// One tool's figure over the workloads it measured (start-up left out).
struct Series {
  const char* tool;
  std::vector<long> values;
};

// "none", or "YES" and the tool that saw it, from the series with at least
// two figures; "not measured" when none has two. Figures of different tools
// are never set against each other: they count different things.
std::string growth(const std::vector<Series>& all) {
  std::string seen, grew;
  for (const Series& s : all) {
    if (s.values.size() < 2) continue;
    const bool flat = std::adjacent_find(s.values.begin(), s.values.end(),
                                         std::not_equal_to<>()) == s.values.end();
    std::string& into = flat ? seen : grew;
    into += (into.empty() ? "" : ", ") + std::string(s.tool);
  }
  if (!grew.empty()) return "YES by " + grew + " (see the rows)";
  if (!seen.empty()) return "none (" + seen + ")";
  return "not measured";
}

// The peak against the budget; "not measured" when no tool gave a figure.
void print_peak(const char* what, long worst, bool measured) {
  if (!measured) {
    std::printf("peak %s: not measured\n", what);
    return;
  }
  std::printf("peak %s %s B, goal at most %s B: %s\n", what, fmt(worst).c_str(),
              fmt(kBudget).c_str(), worst <= kBudget ? "met" : "NOT met");
}

void print_verdict(const std::vector<Run>& runs) {
  long worst_heap = 0, worst_stack = 0;
  bool heap_measured = false, stack_measured = false;
  Series massif_heap{"massif", {}}, htrack_heap{"heaptrack", {}};
  Series massif_stack{"massif", {}}, stack_mark{"stack mark", {}};
  const auto note = [](bool read, long value, bool startup, long* worst, bool* measured,
                       Series* series) {
    if (!read) return;
    *worst = std::max(*worst, value);
    *measured = true;
    if (!startup) series->values.push_back(value);
  };
  for (const Run& r : runs) {
    note(r.massif_heap.read, r.massif_heap.heap, r.startup_only, &worst_heap, &heap_measured,
         &massif_heap);
    note(r.heaptrack.read, heaptrack_heap(r), r.startup_only, &worst_heap, &heap_measured,
         &htrack_heap);
    note(r.massif_stack.read, r.massif_stack.stack, r.startup_only, &worst_stack,
         &stack_measured, &massif_stack);
    note(r.watermark.measured, r.watermark.bytes, r.startup_only, &worst_stack, &stack_measured,
         &stack_mark);
  }
  std::printf("\n");
  print_peak("heap", worst_heap, heap_measured);
  print_peak("stack", worst_stack, stack_measured);
  std::printf("growth from %ld to %ld messages: heap %s, stack %s\n", runs[1].messages,
              runs.back().messages, growth({massif_heap, htrack_heap}).c_str(),
              growth({massif_stack, stack_mark}).c_str());
}

}  // namespace

int main() {
  const bool have_valgrind = bench::on_path("valgrind");
  const bool have_heaptrack = bench::on_path("heaptrack");
  if (!have_valgrind)
    std::printf("valgrind is not installed: no massif figures (Debian package valgrind)\n");
  if (!have_heaptrack)
    std::printf("heaptrack is not installed: no heaptrack figures (Debian package heaptrack)\n");
  const std::string base = bench::make_temp_dir("memory_bench");
  std::vector<Run> runs = plan_runs(base);
  measure_all(&runs, have_valgrind, have_heaptrack);
  print_table(runs);
  print_heap_sites(runs);
  print_verdict(runs);
  bench::remove_tree(base);
  return 0;
}
