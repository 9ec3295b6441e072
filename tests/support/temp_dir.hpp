// Temporary directories for tests: a fresh run directory per test, removed afterwards.
#pragma once

#include <cstdint>

#include "base/text.hpp"

class TempDir {
 public:
  TempDir();  // under $ZR_TEST_TMP (or the system's temp dir), unique per process and call
  // A folder of the given name (GBK, as a user names it: "股票 终端") inside a new unique one.
  explicit TempDir(const Text& name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The directory as a system path: backslashes on Win32, slashes elsewhere.
  const Text& path() const { return path_; }
  // path() + relative, where relative uses backslashes ("\data\SH"); mapped as the core maps.
  Text join(const Text& relative) const;
  // Creates the directories of relative (backslash-separated), like mkdir -p.
  void make_dirs(const Text& relative) const;
  // Writes or reads a whole file with plain stdio, bypassing the code under test.
  void write(const Text& relative, const std::string& bytes) const;
  std::string read(const Text& relative) const;
  // Creates (or replaces) a file of size bytes without writing them: sparse where the system
  // allows, so that a ten-megabyte host module costs nothing.
  void write_sparse(const Text& relative, std::uintmax_t size) const;
  bool exists(const Text& relative) const;

 private:
  Text path_;
  Text outer_;  // what the destructor removes: path_, or the folder that holds it
};
