// Status: the kinds of the system's own error numbers, the reasons, and what the disk
// routines give for real failures of the system.
#include "base/status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/files.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#endif

namespace {

// One error number of the system and the kind it must be given.
struct KindCase {
  int system_error;
  StatusCode code;
};

TEST(Status, SystemErrorNumbersGetTheirKind) {
  // The numbers belong to the platform, so each has its own table, while the kinds are shared.
  // Several numbers may give one kind, as a write-protected disk and a refused access are both
  // denied. The last row holds on both: even number 0 gives other.
  const KindCase cases[] = {
#ifdef _WIN32
      {ERROR_FILE_NOT_FOUND, StatusCode::not_found},
      {ERROR_PATH_NOT_FOUND, StatusCode::not_found},
      {ERROR_ACCESS_DENIED, StatusCode::denied},
      {ERROR_WRITE_PROTECT, StatusCode::denied},
      {ERROR_SHARING_VIOLATION, StatusCode::in_use},
      {ERROR_LOCK_VIOLATION, StatusCode::in_use},
      {ERROR_DISK_FULL, StatusCode::no_space},
      {ERROR_HANDLE_DISK_FULL, StatusCode::no_space},
      {681, StatusCode::refused_link},  // ERROR_STOPPED_ON_SYMLINK
      {ERROR_FILE_EXISTS, StatusCode::exists},
      {ERROR_ALREADY_EXISTS, StatusCode::exists},
      {ERROR_INVALID_PARAMETER, StatusCode::other},
#else
      {ENOENT, StatusCode::not_found}, {ENOTDIR, StatusCode::not_found},
      {EACCES, StatusCode::denied},    {EPERM, StatusCode::denied},
      {EROFS, StatusCode::denied},     {EWOULDBLOCK, StatusCode::in_use},
      {EBUSY, StatusCode::in_use},     {ENOSPC, StatusCode::no_space},
      {EDQUOT, StatusCode::no_space},  {ELOOP, StatusCode::refused_link},
      {EEXIST, StatusCode::exists},    {EIO, StatusCode::other},
#endif
      {0, StatusCode::other},
  };
  for (const KindCase& c : cases) {
    const Status s = status_from_system(c.system_error);
    EXPECT_EQ(s.code, c.code) << c.system_error;
    // The number must come through unchanged beside its kind, since kinds such as other say little
    // without it.
    EXPECT_EQ(s.system_error, c.system_error);
    // This matters most for 0: a failure for which the system left no number must still not read
    // as success.
    EXPECT_FALSE(s.ok()) << c.system_error;
  }
}

TEST(Status, TextGivesTheReasonAndTheSystemsNumber) {
  EXPECT_TRUE(status_ok().ok());
  // A number is added in brackets after the reason. The next line passes none, and the brackets go
  // with it.
  EXPECT_EQ(status_text(status_of(StatusCode::no_space, 28)), "no space left on the disk (system error 28)");
  EXPECT_EQ(status_text(status_of(StatusCode::refused_link)), "refused: the path is a link");
  EXPECT_EQ(status_text(status_of(StatusCode::no_space, 28), Language::zh), "磁盘已满（系统错误 28）");
  EXPECT_EQ(status_text(status_of(StatusCode::denied), Language::zh),
            "拒绝访问（没有权限，或者文件、磁盘是只读的）");
  // Every kind has a reason of its own, in each language.
  const StatusCode kinds[] = {StatusCode::ok,     StatusCode::not_found,  StatusCode::denied,
                              StatusCode::in_use, StatusCode::no_space,   StatusCode::refused_link,
                              StatusCode::exists, StatusCode::not_a_file, StatusCode::other};
  // Each kind is held against the other eight in both languages. The list above is written by
  // hand, so a new StatusCode is covered only once it is added there.
  for (const Language l : {Language::en, Language::zh}) {
    for (const StatusCode a : kinds) {
      for (const StatusCode b : kinds) {
        if (a != b) {
          // STRNE compares the characters, not the pointers, so two kinds with equal wording in
          // separate strings would still fail.
          EXPECT_STRNE(status_reason(a, l), status_reason(b, l));
        }
      }
    }
  }
}

// The reasons of real failures, as the disk routines carry them up.
TEST(Status, DiskRoutinesCarryTheSystemsReason) {
  TempDir dir;
  // One Status serves all the calls, so each must write its own outcome over the last one.
  Status why;
  // A handle of 0 means the open failed, and the reason comes back through the pointer.
  EXPECT_EQ(file_open(dir.path() + "\\missing.dat", &why), 0);
  EXPECT_EQ(why.code, StatusCode::not_found);
  EXPECT_NE(why.system_error, 0);
  // The folders above the file are missing too. Neither this write nor the replace below makes
  // them; both report not_found.
  EXPECT_FALSE(file_write_whole(dir.path() + "\\no\\such\\w.dat", {ByteSpan("x")}, &why));
  EXPECT_EQ(why.code, StatusCode::not_found);
  EXPECT_FALSE(file_replace_whole(dir.path() + "\\no\\such\\r.str", {ByteSpan("x")}, &why));
  EXPECT_EQ(why.code, StatusCode::not_found);
  dir.write("\\there.dat", "x");
  // Creating refuses a file that is already there, unlike the plain write below, which has no such
  // file in its way.
  EXPECT_FALSE(file_create_whole(dir.path() + "\\there.dat", {ByteSpan("y")}, &why));
  EXPECT_EQ(why.code, StatusCode::exists);
  EXPECT_TRUE(file_write_whole(dir.path() + "\\w.dat", {ByteSpan("x")}, &why));
  // The Status still held exists from the call before, so this shows that success is written as
  // well.
  EXPECT_TRUE(why.ok());
#ifdef _WIN32
  // Held without sharing: in use. A directory opened as a file: denied.
  const HANDLE held = CreateFileA((dir.path() + "\\there.dat").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without a real handle nothing would hold the file, and the in_use check below would mean
  // nothing.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file_open(dir.path() + "\\there.dat", &why), 0);
  EXPECT_EQ(why.code, StatusCode::in_use);
  EXPECT_EQ(why.system_error, ERROR_SHARING_VIOLATION);
  // Until this close the share mode of 0 keeps out every other open of the file.
  CloseHandle(held);
  dir.make_dirs("\\sub");
  EXPECT_EQ(file_open(dir.path() + "\\sub", &why), 0);
  EXPECT_EQ(why.code, StatusCode::denied);
  EXPECT_EQ(why.system_error, ERROR_ACCESS_DENIED);
#endif
}

}  // namespace
