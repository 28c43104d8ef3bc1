// A fuzz target's entry point run once on each input, without libFuzzer,
// as libFuzzer replays a corpus: the test suite builds every target with
// this main, in its normal and its sanitizer build, and runs it over the
// target's seeds and past finds, so a fault once found stays mended.
//
//   TARGET_replay PATH...    each PATH a file, or a folder of inputs
//
// An input the target rejects makes it abort (its checks and the
// sanitizers do), which fails the run. Naming no input at all, or a folder
// with none, is a fault too: a replay that ran nothing proves nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined by the targets that set something up once (a throw-away machine).
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The files a PATH names, a folder's in name order so that runs repeat.
std::vector<fs::path> inputs_of(const fs::path& path) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(path)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool read_whole(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& input : inputs_of(argv[i])) {
      std::vector<uint8_t> bytes;
      if (!read_whole(input, &bytes)) {
        std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
        return 2;
      }
      std::fprintf(stderr, "replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
      // A vector's data() may be null when it is empty; the targets take a
      // pointer to real, if empty, storage, as libFuzzer gives them.
      static const uint8_t kEmpty = 0;
      LLVMFuzzerTestOneInput(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
      ++replayed;
    }
  }
  if (replayed == 0) {
    std::fprintf(stderr, "replay: no input to replay\n");
    return 2;
  }
  std::printf("replayed %zu inputs\n", replayed);
  return 0;
}
