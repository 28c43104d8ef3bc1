// Lays out a sample DOS machine for BAGHAUL: N group bags of M interior bags
// of K messages each (see bench/support/workload.h), and says what it holds
// and how to route it.
//
//   bench_workload ROOT N M K [SEED]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/support/bench_util.h"
#include "bench/support/workload.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: bench_workload ROOT N M K [SEED]\n");
    return 2;
  }
  const std::string root = argv[1];
  bench::Shape shape;
  shape.groups = std::atoi(argv[2]);
  shape.interiors = std::atoi(argv[3]);
  shape.messages = std::atoi(argv[4]);
  const uint32_t seed = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
  if (shape.groups < 1 || shape.groups > 999 || shape.interiors < 1 || shape.messages < 1 ||
      shape.total() > 9999999)
    bench::die("N must be 1 to 999, M and K at least 1, N*M*K below 10,000,000");
  if (std::filesystem::exists(root) && !std::filesystem::is_empty(root))
    bench::die(root + " is not empty");
  const double start = bench::now();
  const bench::Workload w = bench::make_workload(root, shape, seed);
  std::printf(
      "%s: %ld group bags (%ld ZIP, %ld ARC), %ld messages (%ld to be rewritten, %ld "
      "already stamped, %ld encrypted), %.1f MB of messages in %.1f MB of bags, made in "
      "%.1f s\n",
      root.c_str(), w.zip.groups + w.arc.groups, w.zip.groups, w.arc.groups, w.messages(),
      w.rewritten(), w.stamped, w.encrypted, w.message_bytes / 1e6, w.bag_bytes / 1e6,
      bench::now() - start);
  std::printf("BAGHAUL will hand %ld command lines to the interpreter. To route it:\n",
              w.command_lines());
  std::printf("  cd %s && DOSROOT=%s GTPATH='C:\\GT' COMSPEC=%s/command PATH=%s:$PATH %s/BAGHAUL\n",
              root.c_str(), root.c_str(), bench::bin_dir().c_str(), bench::bin_dir().c_str(),
              bench::bin_dir().c_str());
  return 0;
}
