// Shared pieces of the fuzz targets: a scratch run directory and a check that aborts with a
// message libFuzzer keeps beside the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz {

// Aborts (a crash for libFuzzer) when the condition fails.
#define FUZZ_CHECK(cond, ...)                            \
  do {                                                   \
    if (!(cond)) {                                       \
      std::fprintf(stderr, "check failed: %s: ", #cond); \
      std::fprintf(stderr, __VA_ARGS__);                 \
      std::fputc('\n', stderr);                          \
      std::abort();                                      \
    }                                                    \
  } while (0)

// A fresh directory under ZR_FUZZ_TMP, else /dev/shm (no disk writes, fsync is free), else
// the system's temporary directory. Removed at exit.
inline std::filesystem::path scratch_dir(const char* name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path root;
  if (const char* env = std::getenv("ZR_FUZZ_TMP"); env != nullptr && *env != 0) {
    root = env;
  } else if (fs::is_directory("/dev/shm", ec)) {
    root = "/dev/shm";
  } else {
    root = fs::temp_directory_path(ec);
  }
  std::string pattern = (root / (std::string("zr-fuzz-") + name + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  static std::vector<fs::path> made;
  static const bool registered = [] {
    std::atexit([] {
      std::error_code e;
      for (const fs::path& p : made) fs::remove_all(p, e);
    });
    return true;
  }();
  (void)registered;
  made.emplace_back(buffer.data());
  return made.back();
}

inline std::vector<unsigned char> read_file(const std::filesystem::path& p) {
  std::vector<unsigned char> out;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    unsigned char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + n);
    std::fclose(f);
  }
  return out;
}

}  // namespace fuzz
