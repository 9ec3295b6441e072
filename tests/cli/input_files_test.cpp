// The decoders take regular files only, and read them in memory that does not grow with
// their size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

TEST(DecoderInput, WhatIsNoRegularFileIsRefusedUnread) {
  TempDir dir;
  dir.make_dirs("\\folder.DAT");
  std::vector<std::string> refused = {dir.join("\\folder.DAT")};
#ifdef _WIN32
  refused.push_back("NUL");
#else
  // Read whole, these never end or never answer.
  refused.push_back("/dev/zero");
  const std::string fifo = dir.join("\\fifo.DAT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  refused.push_back(fifo);
#endif
  for (const char* command : {"daystat", "blocklist"}) {
    for (const std::string& path : refused) {
      SCOPED_TRACE(std::string(command) + " " + path);
      const CliRun r = run_cli({command, path});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("zuraded: " + std::string(command) + ": cannot read " + path + ": "),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Sparse files far larger than the address space the command is given: decoded to their
// end all the same. (Not under ASan, whose shadow memory needs the address space.)
TEST(DecoderInput, LargeFilesAreDecodedInBoundedMemory) {
  TempDir dir;
  // A daily statistics header, then 16 MiB of zero records.
  dir.write("\\big.DAT", std::string("\xAA\x01\x89\xFF\x00\x00", 6));
  std::filesystem::resize_file(dir.join("\\big.DAT"), 6 + 28 * 600000);
  // 64 MiB of zero bytes: read one by one, 270,601 entries with empty codes.
  dir.write("\\big.str", "");
  std::filesystem::resize_file(dir.join("\\big.str"), 64 << 20);
  const struct {
    std::vector<std::string> args;
    int status;
    const char* last_message;  // told at the end of the pass
  } cases[] = {
      {{"daystat", dir.join("\\big.DAT"), "--format", "csv"}, 0, ""},
      {{"blocklist", dir.join("\\big.str"), "--format", "csv"},
       1,
       "entry 270601 at offset 67108800: no whole entry follows (64 bytes left)"},
      {{"blocklist", dir.join("\\big.str"), "--format", "json"},
       1,
       "entry 270601 at offset 67108800: no whole entry follows (64 bytes left)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[3]);
    std::vector<std::string> args = {"-c", "ulimit -v 65536 && exec \"$0\" \"$@\" >/dev/null", ZR_CLI_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = run_process("/bin/sh", args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.last_message), std::string::npos) << r.err;
  }
}
#endif

}  // namespace
