// Whole-file writes and replacement: written whole, replaced through a temporary, created only
// new, and a replacement written in pieces.
#include "base/files.hpp"


#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/disk.hpp"
#include "base/disk_temps.hpp"
#include "base/file_fixtures.hpp"
#include "base/system.hpp"
#include "support/links.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace file_tests;

TEST_F(DiskFiles, WriteWholeCreatesOrTruncatesAndJoinsTheParts) {
  const Text path = dir_.path() + "\\w.dat";
  EXPECT_TRUE(file_write_whole(path, {as_bytes("ab"), Bytes{}, as_bytes("cd")}));
  EXPECT_EQ(dir_.read("\\w.dat"), "abcd");
  EXPECT_TRUE(file_write_whole(path, {as_bytes("x")}));
  EXPECT_EQ(dir_.read("\\w.dat"), "x");
  EXPECT_TRUE(file_write_whole(path, {}));
  EXPECT_TRUE(dir_.exists("\\w.dat"));
  EXPECT_EQ(dir_.read("\\w.dat"), "");
}

TEST_F(DiskFiles, WriteWholeNeverCreatesADirectory) {
  EXPECT_FALSE(file_write_whole(dir_.path() + "\\no\\such\\w.dat", {as_bytes("x")}));
  EXPECT_FALSE(dir_.exists("\\no"));
  EXPECT_FALSE(file_write_whole("", {as_bytes("x")}));
  dir_.make_dirs("\\sub");
  EXPECT_FALSE(file_write_whole(dir_.path() + "\\sub", {as_bytes("x")}));
}

TEST_F(DiskFiles, WriteWholeWhileAnotherHandleHoldsTheFile) {
  dir_.write("\\held.dat", "old");
  const FileHandle h = file_open(dir_.path() + "\\held.dat");
  ASSERT_GT(h, 0);
  const bool written = file_write_whole(dir_.path() + "\\held.dat", {as_bytes("new")});
#ifdef _WIN32
  // The exclusive create meets a sharing violation; the file stays as it was.
  EXPECT_FALSE(written);
  EXPECT_EQ(dir_.read("\\held.dat"), "old");
#else
  // POSIX has no share modes.
  EXPECT_TRUE(written);
  EXPECT_EQ(dir_.read("\\held.dat"), "new");
#endif
  file_close(h);
}

TEST_F(DiskFiles, ReplaceWholeCreatesOrReplacesAndLeavesNoTemporaryFile) {
  const Text path = dir_.path() + "\\r.str";
  EXPECT_TRUE(file_replace_whole(path, {as_bytes("first")}));
  EXPECT_EQ(dir_.read("\\r.str"), "first");
  EXPECT_TRUE(file_replace_whole(path, {as_bytes("sec"), as_bytes("ond")}));
  EXPECT_EQ(dir_.read("\\r.str"), "second");
  EXPECT_EQ(names(), std::vector<std::string>{"r.str"});
}

TEST_F(DiskFiles, ReplaceWholeFailureLeavesTheTargetAndNoTemporaryFile) {
  EXPECT_FALSE(file_replace_whole(dir_.path() + "\\missing\\r.str", {as_bytes("x")}));
  EXPECT_FALSE(file_replace_whole("", {as_bytes("x")}));
  dir_.make_dirs("\\target");
  dir_.write("\\target\\inner", "keep");
  EXPECT_FALSE(file_replace_whole(dir_.path() + "\\target", {as_bytes("x")}));
  EXPECT_EQ(dir_.read("\\target\\inner"), "keep");
  EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

TEST_F(DiskFiles, ReplaceWholeWhileAnotherHandleHoldsTheTarget) {
  dir_.write("\\held.str", "old");
  const FileHandle h = file_open(dir_.path() + "\\held.str");
  ASSERT_GT(h, 0);
  const bool replaced = file_replace_whole(dir_.path() + "\\held.str", {as_bytes("new")});
#ifdef _WIN32
  // The holder did not share deletion, so the rename over it is refused.
  EXPECT_FALSE(replaced);
  EXPECT_EQ(dir_.read("\\held.str"), "old");
#else
  // The holder keeps reading the old file; the name now gives the new one.
  EXPECT_TRUE(replaced);
  EXPECT_EQ(dir_.read("\\held.str"), "new");
  EXPECT_EQ(as_string(file_read_bytes(h, 3)), "old");
#endif
  file_close(h);
  EXPECT_EQ(names(), std::vector<std::string>{"held.str"});
}

TEST_F(DiskFiles, ReplaceWholeRemovesTheTemporariesOfItsTargetThatNoWriterHolds) {
  const std::string ended = std::to_string(ended_process_id());
  const std::string self = std::to_string(this_process_id());
  const std::string other = std::to_string(other_running_process_id());
  ASSERT_NE(other, "0");
  // The number in the name says nothing of the writer (another build's process ids are not
  // this one's): a temporary that no writer holds is a leftover, whichever number it has.
  const std::string removed[] = {
      "r.str." + ended + "-0.tmp",
      "r.str." + ended + "-4294967295.tmp",
      "r.str." + self + "-7.tmp",   // this process's number
      "r.str." + other + "-7.tmp",  // a running process's number
  };
  const std::string kept[] = {
      "r.str.tmp",
      "r.str." + ended + ".tmp",
      "r.str." + ended + "-.tmp",
      "r.str.-1.tmp",
      "r.str.0" + ended + "-1.tmp",  // never written with a leading zero
      "r.str.+" + ended + "-1.tmp",
      "r.str." + ended + "-01.tmp",
      "r.str." + ended + "-4294967296.tmp",
      "r.str." + ended + "-1.tmp.bak",
      "r.str." + ended + "-1.TMP",
      "r.str." + ended + "-1x.tmp",
      "r.strx." + ended + "-1.tmp",
      "xr.str." + ended + "-1.tmp",
      "other.str." + ended + "-1.tmp",  // another file's
  };
  for (const std::string& name : removed) dir_.write("\\" + name, "leftover");
  for (const std::string& name : kept) dir_.write("\\" + name, "not ours to remove");
  // A folder of that name is not one of ours either.
  const std::string folder = "r.str." + ended + "-2.tmp";
  dir_.make_dirs("\\" + folder);
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert({folder, "r.str"});
  // One whose writer holds its lock, as every build's writer does (shared, as the other
  // build's writer is seen), whatever number it has.
  const std::string locked = "r.str." + ended + "-4.tmp";
  dir_.write("\\" + locked, "being written");
  DiskFile holder = k_no_disk_file;
  ASSERT_TRUE(disk_lock_open(dir_.path() + "\\" + locked, holder).ok());
  ASSERT_TRUE(disk_lock_try(holder).ok());
  expected.insert(locked);
  // Nor a link, nor what it points to (a link Wine does not report too).
  const std::string link = "r.str." + ended + "-3.tmp";
  dir_.write("\\outside", "outside");
  ASSERT_TRUE(make_symlink(dir_.join("\\outside"), dir_.join("\\" + link)));
  expected.insert({link, "outside"});
#ifdef _WIN32
  // A temporary that a Win32 writer has open shares nothing: it cannot even be opened.
  const std::string held = "r.str." + ended + "-5.tmp";
  const HANDLE writer = CreateFileA((dir_.path() + "\\" + held).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  expected.insert(held);
#endif

  EXPECT_TRUE(file_replace_whole(dir_.path() + "\\r.str", {as_bytes("new")}));
#ifdef _WIN32
  CloseHandle(writer);
#endif
  disk_close(holder);
  const std::vector<std::string> left = names();
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected);
  EXPECT_EQ(dir_.read("\\r.str"), "new");
  EXPECT_EQ(dir_.read("\\" + locked), "being written");
  for (const std::string& name : kept) EXPECT_EQ(dir_.read("\\" + name), "not ours to remove") << name;
  EXPECT_EQ(dir_.read("\\outside"), "outside");
}

// A replacement holds its temporary from the create to the rename: another replacement's
// sweep (through an open of its own, as another process's) keeps it, and says so.
TEST_F(DiskFiles, AReplacementHoldsItsTemporaryUntilItIsRenamed) {
  const Text target = dir_.path() + "\\r.str";
  FileReplacement r;
  ASSERT_TRUE(r.begin(target));
  std::vector<std::string> during = names();
  ASSERT_EQ(during.size(), 1u);
  const Text temp = dir_.path() + "\\" + during[0];
  EXPECT_EQ(disk_temp_state(target, temp), DiskTemp::running);
  EXPECT_EQ(disk_remove_stale_temporary(target, temp).code, StatusCode::in_use);
  EXPECT_TRUE(file_replace_whole(target, {as_bytes("other")}));  // its sweep passes it by
  EXPECT_TRUE(dir_.exists("\\" + during[0]));
  EXPECT_TRUE(r.commit());
  EXPECT_EQ(dir_.read("\\r.str"), "");
  EXPECT_EQ(names(), std::vector<std::string>{"r.str"});
}

TEST_F(DiskFiles, CreateWholeMakesOnlyANewFile) {
  const Text path = dir_.path() + "\\c.dat";
  Status why;
  EXPECT_TRUE(file_create_whole(path, {as_bytes("ab"), Bytes{}, as_bytes("cd")}, &why));
  EXPECT_TRUE(why.ok());
  EXPECT_EQ(dir_.read("\\c.dat"), "abcd");
  // Something already there is never touched.
  EXPECT_FALSE(file_create_whole(path, {as_bytes("x")}, &why));
  EXPECT_EQ(why.code, StatusCode::exists);
  EXPECT_EQ(dir_.read("\\c.dat"), "abcd");
  EXPECT_FALSE(file_create_whole(dir_.path() + "\\no\\such\\c.dat", {as_bytes("x")}, &why));
  EXPECT_EQ(why.code, StatusCode::not_found);
  EXPECT_FALSE(dir_.exists("\\no"));
}

// A replacement written piece by piece: the old file until commit, the new one whole after
// it, and nothing beside it either way.
TEST_F(DiskFiles, ReplacementInPiecesShowsTheOldFileUntilItIsCommitted) {
  dir_.write("\\r.str", "old");
  std::string expected;
  FileReplacement r;
  ASSERT_TRUE(r.begin(dir_.path() + "\\r.str"));
  for (int i = 0; i < 20000; ++i) {  // far more than is held before a write
    const std::string piece = std::to_string(i) + ";";
    EXPECT_TRUE(r.write(as_bytes(piece)));
    expected += piece;
  }
  EXPECT_EQ(r.size(), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(dir_.read("\\r.str"), "old");
  Status why;
  EXPECT_TRUE(r.commit(&why));
  EXPECT_TRUE(why.ok());
  EXPECT_EQ(dir_.read("\\r.str"), expected);
  EXPECT_EQ(names(), std::vector<std::string>{"r.str"});
}

TEST_F(DiskFiles, ReplacementInPiecesThatFailsOrIsGivenUpLeavesTheTarget) {
  const std::string big(200000, 'n');  // past the buffer: reaches the disk before the commit
  const struct {
    const char* what;
    bool disk_full;
    bool recovers;  // the disk has room again after the first failure
    bool abort;
    StatusCode why;
  } cases[] = {
      {"the disk is full", true, false, false, StatusCode::no_space},
      // The commit still fails with the first failure: what was not written is not there.
      {"the disk is full, then has room again", true, true, false, StatusCode::no_space},
      {"aborted", false, false, true, StatusCode::ok},
      {"dropped without a commit", false, false, false, StatusCode::ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("\\r.str", "old");
    {
      FileReplacement r;
      ASSERT_TRUE(r.begin(dir_.path() + "\\r.str"));
      if (c.disk_full) set_disk_hooks({fail_after_two_bytes, nullptr});
      EXPECT_EQ(r.write(as_bytes(big)), !c.disk_full);
      if (c.recovers) set_disk_hooks({});  // for the rest, and for the commit
      EXPECT_EQ(r.write(as_bytes("tail")), !c.disk_full);
      if (c.abort) r.abort();
      if (c.disk_full || c.abort) {
        Status why;
        EXPECT_FALSE(r.commit(&why));
        if (c.disk_full) {
          EXPECT_EQ(why.code, c.why);
        }
      }
      set_disk_hooks({});
    }
    EXPECT_EQ(dir_.read("\\r.str"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"r.str"});
  }
  // No folder for it: nothing begins, nothing is made.
  FileReplacement r;
  Status why;
  EXPECT_FALSE(r.begin(dir_.path() + "\\missing\\r.str", &why));
  EXPECT_EQ(why.code, StatusCode::not_found);
  EXPECT_FALSE(r.write(as_bytes("x")));
  EXPECT_FALSE(r.commit());
  EXPECT_EQ(names(), std::vector<std::string>{"r.str"});
}

}  // namespace
