// Disk files: opening, writes that reach the system, failures put between the files layer and
// the system, links refused and GBK names.
#include "base/files.hpp"


#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/disk.hpp"
#include "base/file_fixtures.hpp"
#include "base/system.hpp"
#include "support/links.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace file_tests;

TEST_F(DiskFiles, OpenGivesZeroForMissingEmptyOrDirectoryAndCreatesNothing) {
  dir_.make_dirs("\\sub");
  EXPECT_EQ(file_open(dir_.path() + "\\missing.dat"), 0);
  EXPECT_EQ(file_open(""), 0);
  EXPECT_EQ(file_open(dir_.path() + "\\sub"), 0);
  EXPECT_FALSE(dir_.exists("\\missing.dat"));
}

TEST_F(DiskFiles, WritesReachTheSystemBeforeTheFileIsClosed) {
  dir_.write("\\d.dat", "0123456789");
  const FileHandle h = file_open(dir_.path() + "\\d.dat");
  ASSERT_GT(h, 0);
  ASSERT_TRUE(file_seek(h, SeekFrom::end, -2));
  ASSERT_TRUE(file_write_bytes(h, as_bytes("AB")));
  EXPECT_EQ(dir_.read("\\d.dat"), "01234567AB");
  ASSERT_TRUE(file_write_bytes(h, as_bytes("CD")));
  EXPECT_EQ(dir_.read("\\d.dat"), "01234567ABCD");
  file_close(h);
}

TEST_F(DiskFiles, SecondOpenOfAnOpenFileSucceedsAndSeesItsWrites) {
  dir_.write("\\s.dat", "abc");
  const FileHandle a = file_open(dir_.path() + "\\s.dat");
  const FileHandle b = file_open(dir_.path() + "\\s.dat");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  ASSERT_TRUE(file_write_text(a, "X"));
  EXPECT_EQ(as_string(file_read_bytes(b, 3)), "Xbc");
  EXPECT_EQ(file_position(a), 1);  // each handle has its own position
  file_close(a);
  file_close(b);
}

TEST_F(DiskFiles, WriteAtAndSetLengthLeaveThePosition) {
  dir_.write("\\p.dat", "0123456789");
  const FileHandle h = file_open(dir_.path() + "\\p.dat");
  ASSERT_GT(h, 0);
  ASSERT_TRUE(file_seek(h, SeekFrom::start, 3));
  EXPECT_TRUE(file_write_at(h, 10, as_bytes("AB")));
  EXPECT_TRUE(file_write_at(h, 0, as_bytes("x")));
  EXPECT_EQ(dir_.read("\\p.dat"), "x123456789AB");
  EXPECT_TRUE(file_set_length(h, 4));
  EXPECT_EQ(dir_.read("\\p.dat"), "x123");
  EXPECT_EQ(file_position(h), 3);
  Status why;
  EXPECT_FALSE(file_write_at(h, -1, as_bytes("x"), &why));
  EXPECT_FALSE(file_set_length(h, -1, &why));
  file_close(h);
  EXPECT_FALSE(file_write_at(h, 0, as_bytes("x"), &why));
  EXPECT_EQ(why.code, StatusCode::other);
  EXPECT_FALSE(file_set_length(h, 0, &why));
}

Status refuse_length(DiskFile, std::int64_t) { return status_of(StatusCode::denied, 5); }

TEST_F(DiskFiles, CreateWholeThatCannotWriteEverythingLeavesNoFile) {
  set_disk_hooks({fail_after_two_bytes, nullptr});
  Status why;
  const bool created = file_create_whole(dir_.path() + "\\short.dat", {as_bytes("abcdef")}, &why);
  set_disk_hooks({});
  EXPECT_FALSE(created);
  EXPECT_EQ(why.code, StatusCode::no_space);
  EXPECT_EQ(why.system_error, 28);
  EXPECT_TRUE(names().empty());
}

TEST_F(DiskFiles, HooksReachEveryDiskWriteAndGiveTheirReason) {
  dir_.write("\\h.dat", "0123");
  const FileHandle h = file_open(dir_.path() + "\\h.dat");
  ASSERT_GT(h, 0);
  set_disk_hooks({fail_after_two_bytes, refuse_length});
  Status why;
  EXPECT_FALSE(file_write_at(h, 4, as_bytes("ABCD"), &why));
  EXPECT_EQ(why.code, StatusCode::no_space);
  EXPECT_FALSE(file_set_length(h, 4, &why));
  EXPECT_EQ(why.code, StatusCode::denied);
  EXPECT_FALSE(file_write_bytes(h, as_bytes("xyz")));
  set_disk_hooks({});
  EXPECT_EQ(dir_.read("\\h.dat"), "xy23AB");
  EXPECT_TRUE(file_set_length(h, 4));
  file_close(h);
  EXPECT_EQ(dir_.read("\\h.dat"), "xy23");
}

// Nothing is written through a link: not into a file it points to, not by creating the
// file a dangling one points to.
class Links : public DiskFiles {
 protected:
  void SetUp() override {
    outside_.write("\\outside.dat", "outside!");
    ASSERT_TRUE(make_symlink(outside_.join("\\outside.dat"), dir_.join("\\link.dat")));
    ASSERT_TRUE(make_symlink(outside_.join("\\nothing.dat"), dir_.join("\\dangling.dat")));
  }
  TempDir outside_;
};

TEST_F(Links, AreRefusedForEveryWrite) {
  for (const char* name : {"\\link.dat", "\\dangling.dat"}) {
    const Text path = dir_.path() + name;
    Status why;
    EXPECT_EQ(file_open(path, &why), 0) << name;
#ifdef _WIN32
    // Under Wine a link to nowhere looks like no file at all to an open of an existing one.
    if (std::string(name) == "\\dangling.dat") {
      EXPECT_EQ(why.code, StatusCode::not_found);
    } else
#endif
    EXPECT_EQ(why.code, StatusCode::refused_link) << name;
    EXPECT_FALSE(file_create_whole(path, {as_bytes("x")}, &why)) << name;
    EXPECT_FALSE(why.ok()) << name;
    EXPECT_FALSE(file_write_whole(path, {as_bytes("x")}, &why)) << name;
    EXPECT_EQ(why.code, StatusCode::refused_link) << name;
  }
  EXPECT_EQ(outside_.read("\\outside.dat"), "outside!");
  EXPECT_FALSE(outside_.exists("\\nothing.dat"));
}

// GBK names: Win32 passes them to the system as they are (the ANSI code page must be 936);
// POSIX stores them under their UTF-8 form, as Wine does.
class GbkNames : public DiskFiles {
 protected:
  void SetUp() override {
#ifdef _WIN32
    if (GetACP() != 936) GTEST_SKIP() << "needs the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
#endif
  }
};

TEST_F(GbkNames, FileWrittenUnderAGbkNameIsFoundAgain) {
  // 行业.str, and 俓.dat whose second byte is a backslash (0x5C)
  const Text names_gbk[] = {"\\\xD0\xD0\xD2\xB5.str", "\\\x82\x5C.dat"};
  for (const Text& name : names_gbk) {
    const Text path = dir_.path() + name;
    ASSERT_TRUE(file_write_whole(path, {as_bytes("12345")})) << name;
    EXPECT_TRUE(file_exists(path)) << name;
    EXPECT_EQ(file_size(path), 5) << name;
    const FileHandle h = file_open(path);
    EXPECT_GT(h, 0) << name;
    EXPECT_EQ(as_string(file_read_bytes(h, 5)), "12345") << name;
    file_close(h);
    EXPECT_TRUE(file_replace_whole(path, {as_bytes("678")})) << name;
    EXPECT_EQ(dir_.read(name), "678") << name;
  }
#ifndef _WIN32
  EXPECT_EQ(names(), (std::vector<std::string>{"\xE4\xBF\x93.dat", "\xE8\xA1\x8C\xE4\xB8\x9A.str"}));
#endif
}

TEST_F(GbkNames, GbkDirectoryNamesAreMappedToo) {
  dir_.make_dirs("\\\xD0\xD0\xD2\xB5");  // 行业
  ASSERT_TRUE(file_write_whole(dir_.path() + "\\\xD0\xD0\xD2\xB5\\a.txt", {as_bytes("x")}));
  EXPECT_EQ(dir_.read("\\\xD0\xD0\xD2\xB5\\a.txt"), "x");
  EXPECT_TRUE(file_exists(dir_.path() + "\\\xD0\xD0\xD2\xB5"));
  EXPECT_EQ(file_size(dir_.path() + "\\\xD0\xD0\xD2\xB5"), 0);
}

}  // namespace
