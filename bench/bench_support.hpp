// Shared pieces of the benchmarks: a scratch directory and a wall clock.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A fresh directory under ZR_BENCH_TMP (default: the build directory's bench-tmp), on the
// disk like the host terminal's own folders. Removed by remove_dir.
inline std::filesystem::path make_dir(const char* name) {
  const char* env = std::getenv("ZR_BENCH_TMP");
  const std::filesystem::path root = env != nullptr && *env != 0 ? env : ZR_BENCH_TMP_DEFAULT;
  std::filesystem::create_directories(root);
  std::string pattern = (root / (std::string(name) + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return buffer.data();
}

inline void remove_dir(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
}

}  // namespace bench
