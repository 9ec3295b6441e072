// What the tests of the files layer share: bytes as text and back, a file of either kind
// (in memory or on disk) for the operations both have, a directory for the disk files, and a
// disk write that fails after two bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/disk.hpp"
#include "base/files.hpp"
#include "base/status.hpp"
#include "support/temp_dir.hpp"

namespace file_tests {

inline std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes as_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

enum class Kind { memory, disk };
inline std::string kind_name(const testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::memory ? "Memory" : "Disk";
}

// A file of either kind holding the given bytes, with the position at 0.
class AnyFile : public testing::TestWithParam<Kind> {
 protected:
  void TearDown() override {
    if (h_ != 0) file_close(h_);
  }
  FileHandle make(const std::string& bytes) {
    if (GetParam() == Kind::memory) {
      h_ = memory_file_open();
      EXPECT_TRUE(file_write_bytes(h_, ByteSpan(bytes)));
      EXPECT_TRUE(file_seek(h_, SeekFrom::start, 0));
    } else {
      dir_.write("\\f.bin", bytes);
      h_ = file_open(dir_.path() + "\\f.bin");
    }
    EXPECT_GT(h_, 0);
    return h_;
  }
  // The whole contents, read through the handle; the position is left at the end.
  std::string contents() {
    EXPECT_TRUE(file_seek(h_, SeekFrom::start, 0));
    return as_string(file_read_bytes(h_, 1 << 20));
  }

  TempDir dir_;
  FileHandle h_ = 0;
};

class DiskFiles : public testing::Test {
 protected:
  // The names in the directory, to see that nothing was left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir_.path()))) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir dir_;
};

// Failures put between the files layer and the system.
inline Status fail_after_two_bytes(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  // A short write: part of the bytes reach the file, then the disk is full.
  if (n > 2) disk_write_at(f, offset, data, 2);
  return status_of(StatusCode::no_space, 28);
}

}  // namespace file_tests
