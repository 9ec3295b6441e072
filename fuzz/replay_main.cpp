// Replays inputs through a fuzz target without libFuzzer, so that its seed corpus runs as an
// ordinary test with the target's own checks: every file named on the command line, and every
// file in every folder named, in name order. A failed check aborts; no input at all fails too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const fs::directory_entry& e : fs::directory_iterator(argv[i], ec)) {
        if (e.is_regular_file(ec)) inputs.push_back(e.path());
      }
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  // The targets make their scratch folders under ZR_FUZZ_TMP.
  if (const char* tmp = std::getenv("ZR_FUZZ_TMP"); tmp != nullptr && *tmp != 0) {
    std::error_code ec;
    fs::create_directories(tmp, ec);
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& p : inputs) {
    const std::vector<unsigned char> data = fuzz::read_file(p);
    std::printf("replay: %s (%zu bytes)\n", p.filename().string().c_str(), data.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  std::printf("replay: %zu inputs, every check held\n", inputs.size());
  return 0;
}
