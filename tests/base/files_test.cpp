// Files: the handle table, in-memory and disk files behind the same operations, typed
// fields, whole-file writes and replacement.
#include "base/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.hpp"
#include "base/disk.hpp"
#include "base/disk_temps.hpp"
#include "base/system.hpp"
#include "support/allocation_probe.hpp"
#include "support/links.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes as_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

enum class Kind { memory, disk };
std::string kind_name(const testing::TestParamInfo<Kind>& info) {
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

// ---- the handle table ----

TEST(FileHandles, ClosedHandleGivesEveryFailureResult) {
  const FileHandle h = memory_file_open();
  ASSERT_GT(h, 0);
  ASSERT_TRUE(file_write_text(h, "data"));
  file_close(h);
  file_close(h);  // a second close is ignored
  Text t = "kept";
  Bytes b = {1};
  for (const FileHandle gone : {h, FileHandle{0}, FileHandle{-3}}) {
    EXPECT_FALSE(file_seek(gone, SeekFrom::start, 0));
    EXPECT_TRUE(file_read_bytes(gone, 4).empty());
    EXPECT_FALSE(file_write_bytes(gone, as_bytes("x")));
    EXPECT_FALSE(file_write_text(gone, "x"));
    EXPECT_TRUE(file_read_line(gone).empty());
    EXPECT_TRUE(file_at_end(gone));
    EXPECT_EQ(file_length(gone), -1);
    EXPECT_EQ(file_position(gone), -1);
    EXPECT_FALSE(file_truncate(gone, 1));
    EXPECT_FALSE(file_write_fields(gone, {t, b}));
    EXPECT_FALSE(file_read_fields(gone, {t, b}));
  }
  EXPECT_EQ(t, "kept");
  EXPECT_EQ(b, Bytes{1});
}

TEST(FileHandles, NumbersArePositiveAndNeverReused) {
  const FileHandle a = memory_file_open();
  file_close(a);
  const FileHandle b = memory_file_open();
  const FileHandle c = memory_file_open();
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_GT(c, b);
  // A late user of the closed number does not reach the file that came after it.
  EXPECT_FALSE(file_write_text(a, "late"));
  EXPECT_EQ(file_length(b), 0);
  file_close(b);
  file_close(c);
}

TEST(FileHandles, ConcurrentOpenAndCloseNeverRepeatNumbers) {
  constexpr int k_threads = 8, k_rounds = 500;
  std::vector<std::vector<FileHandle>> seen(k_threads);
  std::atomic<int> mixed_up{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < k_threads; ++i) {
    threads.emplace_back([&seen, &mixed_up, i] {
      for (int r = 0; r < k_rounds; ++r) {
        const FileHandle h = memory_file_open();
        seen[i].push_back(h);
        // Each file keeps its own contents while the others come and go.
        const Bytes mine = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(r)};
        if (!file_write_bytes(h, mine) || !file_seek(h, SeekFrom::start, 0) || file_read_bytes(h, 2) != mine)
          ++mixed_up;
        file_close(h);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mixed_up.load(), 0);
  std::set<FileHandle> all;
  for (const auto& list : seen) {
    for (FileHandle h : list) {
      EXPECT_GT(h, 0);
      EXPECT_TRUE(all.insert(h).second) << "number " << h << " handed out twice";
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(k_threads * k_rounds));
}

TEST(FileHandles, CloseAllClosesDiskAndMemoryFiles) {
  TempDir dir;
  dir.write("\\a.bin", "abc");
  const FileHandle disk = file_open(dir.path() + "\\a.bin");
  const FileHandle memory = memory_file_open();
  ASSERT_GT(disk, 0);
  ASSERT_GT(memory, 0);
  file_close_all();
  EXPECT_EQ(file_length(disk), -1);
  EXPECT_EQ(file_length(memory), -1);
  // Released: the file can be replaced exclusively again.
  EXPECT_TRUE(file_write_whole(dir.path() + "\\a.bin", {as_bytes("new")}));
  EXPECT_GT(memory_file_open(), memory);
}

// The clean-up runs where another thread may be stopped in the middle of a file operation
// (at process exit): it never waits for a file in use, and such a file goes once its user
// lets go. Here the user is held inside a write, at the allocation that the write makes.
TEST(FileHandles, CloseAllNeverWaitsForAFileInUse) {
  const FileHandle h = memory_file_open();
  const Bytes data(2 << 20, 0x33);
  const std::int64_t before = live_heap_bytes();
  block_next_allocation(1 << 20);
  std::atomic<bool> written{false};
  std::thread user([h, &data, &written] { written = file_write_bytes(h, data); });
  ASSERT_TRUE(wait_for_blocked_allocation());
  file_close_all();  // waiting here for the user would hold it up for 30 s
  const bool still_held = !written;
  release_blocked_allocation();
  user.join();
  EXPECT_TRUE(still_held) << "file_close_all waited for the file's user";
  EXPECT_TRUE(written);  // the user finished its write on the file it held
  EXPECT_EQ(file_length(h), -1);
  EXPECT_LT(live_heap_bytes() - before, 64 * 1024);  // gone with its user's last reference
}

// ---- in-memory files ----

TEST(MemoryFile, StartsEmptyAtPositionZero) {
  const FileHandle h = memory_file_open();
  EXPECT_EQ(file_length(h), 0);
  EXPECT_EQ(file_position(h), 0);
  EXPECT_TRUE(file_at_end(h));
  EXPECT_TRUE(file_read_bytes(h, 10).empty());
  file_close(h);
}

// Seen on the heap: a closed in-memory file gives its storage back, also while another
// handle stays open.
TEST(MemoryFile, ClosingDiscardsTheContents) {
  const FileHandle other = memory_file_open();
  const std::int64_t before = live_heap_bytes();
  const FileHandle h = memory_file_open();
  ASSERT_TRUE(file_write_bytes(h, Bytes(1 << 20, 0x5A)));
  EXPECT_GE(live_heap_bytes() - before, 1 << 20);
  file_close(h);
  EXPECT_LT(live_heap_bytes() - before, 64 * 1024);
  file_close(other);
}

TEST(MemoryFile, GrowsWithWritesFarBeyondOneKilobyte) {
  const FileHandle h = memory_file_open();
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(file_write_text(h, piece));
    expected += piece;
  }
  EXPECT_EQ(file_length(h), static_cast<std::int64_t>(expected.size()));
  ASSERT_TRUE(file_seek(h, SeekFrom::start, 0));
  EXPECT_EQ(as_string(file_read_bytes(h, file_length(h))), expected);
  file_close(h);
}

// ---- operations on both kinds ----

TEST_P(AnyFile, WriteOverwritesThenExtendsAndMovesThePosition) {
  const FileHandle h = make("abcdef");
  ASSERT_TRUE(file_seek(h, SeekFrom::start, 4));
  ASSERT_TRUE(file_write_bytes(h, as_bytes("XYZ")));
  EXPECT_EQ(file_position(h), 7);
  ASSERT_TRUE(file_write_text(h, "!"));
  EXPECT_EQ(file_length(h), 8);
  EXPECT_EQ(contents(), "abcdXYZ!");
  EXPECT_TRUE(file_write_bytes(h, Bytes{}));  // nothing to write is no failure
  EXPECT_EQ(file_length(h), 8);
}

TEST_P(AnyFile, WriteAfterSeekingBeyondTheEndFillsTheGapWithZeros) {
  const FileHandle h = make("ab");
  ASSERT_TRUE(file_seek(h, SeekFrom::end, 3));
  EXPECT_TRUE(file_at_end(h));
  ASSERT_TRUE(file_write_text(h, "z"));
  EXPECT_EQ(contents(), std::string("ab\0\0\0z", 6));
}

TEST_P(AnyFile, ReadBytesGivesWhatRemainsAndMovesPastIt) {
  const FileHandle h = make("abcde");
  EXPECT_TRUE(file_read_bytes(h, 0).empty());
  EXPECT_TRUE(file_read_bytes(h, -1).empty());
  EXPECT_EQ(file_position(h), 0);
  EXPECT_EQ(as_string(file_read_bytes(h, 2)), "ab");
  EXPECT_EQ(as_string(file_read_bytes(h, 10)), "cde");
  EXPECT_EQ(file_position(h), 5);
  EXPECT_TRUE(file_at_end(h));
  EXPECT_TRUE(file_read_bytes(h, 2).empty());
  ASSERT_TRUE(file_seek(h, SeekFrom::start, 9));
  EXPECT_TRUE(file_read_bytes(h, 2).empty());
}

struct SeekCase {
  const char* name;
  std::int64_t start;  // position before the call
  SeekFrom base;
  std::int64_t offset;
  bool moved;
  std::int64_t position;  // after the call
};

TEST_P(AnyFile, SeekCountsFromStartEndOrPositionAndRefusesBeforeTheStart) {
  // The file is 20 bytes long.
  const SeekCase cases[] = {
      {"from start", 5, SeekFrom::start, 12, true, 12},
      {"from end", 5, SeekFrom::end, -8, true, 12},
      {"to the end", 5, SeekFrom::end, 0, true, 20},
      {"from position", 5, SeekFrom::current, 4, true, 9},
      {"back from position", 5, SeekFrom::current, -5, true, 0},
      {"beyond the end", 5, SeekFrom::start, 30, true, 30},
      {"28 before the end of 20", 5, SeekFrom::end, -28, false, 5},
      {"before the start", 5, SeekFrom::start, -1, false, 5},
      {"before the start from position", 5, SeekFrom::current, -6, false, 5},
      {"base 0", 5, static_cast<SeekFrom>(0), 1, false, 5},
      {"base 4", 5, static_cast<SeekFrom>(4), 1, false, 5},
  };
  const FileHandle h = make(std::string(20, 'x'));
  for (const SeekCase& c : cases) {
    ASSERT_TRUE(file_seek(h, SeekFrom::start, c.start));
    EXPECT_EQ(file_seek(h, c.base, c.offset), c.moved) << c.name;
    EXPECT_EQ(file_position(h), c.position) << c.name;
  }
  ASSERT_TRUE(file_seek(h, 12));  // base omitted: from the start
  EXPECT_EQ(file_position(h), 12);
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // read until file_at_end
};

TEST_P(AnyFile, ReadLineSplitsAtLineFeedsAndEndMarkers) {
  const std::string long_line(1500, 'q');
  const std::string at_block(511, 'w');
  const LineCase cases[] = {
      {"CR LF, last line without break", "a\r\nb", {"a", "b"}},
      {"LF only", "a\nb\n", {"a", "b"}},
      {"one CR removed", "a\r\r\nb", {"a\r", "b"}},
      {"CR inside kept", "a\rb\n", {"a\rb"}},
      {"empty lines", "\r\n\nx", {"", "", "x"}},
      {"0x1A ends a line and is skipped", "x\x1Ay\x1A", {"x", "y"}},
      {"zero byte ends a line", std::string("x\0y", 3), {"x", "y"}},
      {"longer than the read-ahead", long_line + "\nz", {long_line, "z"}},
      {"line feed at the block's end", at_block + "\nv", {at_block, "v"}},
      {"CR LF across the read-ahead's blocks", at_block + "\r\nv", {at_block, "v"}},
      {"CR before the end of the file stays", "a\r\nb\r", {"a", "b\r"}},
      {"CR LF at the very end adds no line", "a\r\n", {"a"}},
      {"CR before a 0x1A stays",
       "a\r\x1A"
       "b",
       {"a\r", "b"}},
      {"a lone 0x1A is one empty line", "\x1A", {""}},
      {"0x1A after a line feed", "a\n\x1A", {"a", ""}},
  };
  for (const LineCase& c : cases) {
    const FileHandle h = make(c.bytes);
    std::vector<std::string> got;
    while (!file_at_end(h) && got.size() < 10) got.push_back(file_read_line(h));
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_TRUE(file_read_line(h).empty()) << c.name;
    file_close(h);
    h_ = 0;
  }
}

TEST_P(AnyFile, ReadLineLeavesThePositionJustBehindTheLine) {
  const FileHandle h = make("ab\r\ncd\r\n" + std::string(600, 'e'));
  EXPECT_EQ(file_read_line(h), "ab");
  EXPECT_EQ(file_position(h), 4);
  EXPECT_EQ(as_string(file_read_bytes(h, 2)), "cd");
}

struct TruncateCase {
  const char* name;
  std::int64_t position;
  std::int64_t n;
  std::string after;
};

TEST_P(AnyFile, TruncateRemovesBytesAtThePosition) {
  const TruncateCase cases[] = {
      {"whole file from 0", 0, 8, ""},        {"middle", 2, 3, "abfgh"},
      {"more than remains", 6, 10, "abcdef"}, {"at the end", 8, 1, "abcdefgh"},
      {"beyond the end", 12, 1, "abcdefgh"},  {"nothing", 3, 0, "abcdefgh"},
  };
  for (const TruncateCase& c : cases) {
    const FileHandle h = make("abcdefgh");
    ASSERT_TRUE(file_seek(h, SeekFrom::start, c.position));
    EXPECT_TRUE(file_truncate(h, c.n)) << c.name;
    EXPECT_EQ(file_position(h), c.position) << c.name;
    EXPECT_EQ(contents(), c.after) << c.name;
    file_close(h);
    h_ = 0;
  }
}

TEST_P(AnyFile, TruncateMovesDataSpanningSeveralBlocks) {
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>('a' + i % 26);
  const FileHandle h = make(bytes);
  ASSERT_TRUE(file_seek(h, SeekFrom::start, 100));
  ASSERT_TRUE(file_truncate(h, 1000));
  EXPECT_EQ(file_length(h), 9000);
  EXPECT_EQ(contents(), bytes.substr(0, 100) + bytes.substr(1100));
}

TEST_P(AnyFile, EmptiedFileTakesNewContents) {
  const FileHandle h = make("old request record");
  ASSERT_TRUE(file_truncate(h, file_length(h)));
  ASSERT_TRUE(file_write_text(h, "new"));
  EXPECT_EQ(contents(), "new");
}

// ---- typed fields ----

TEST_P(AnyFile, WriteFieldsLaysOutTextsAndByteArrays) {
  const FileHandle h = make("");
  const Text text = "ab", empty_text;
  const Bytes bytes = {0x01, 0x00, 0xFF}, empty_bytes;
  ASSERT_TRUE(file_write_fields(h, {text, bytes, empty_text, empty_bytes}));
  EXPECT_EQ(file_position(h), 15);
  const std::string expected(
      "ab\0"
      "\x03\x00\x00\x00\x01\x00\xFF"
      "\0"
      "\x00\x00\x00\x00",
      15);
  EXPECT_EQ(contents(), expected);
}

TEST_P(AnyFile, ReadFieldsReadsBackWhatWasWritten) {
  const FileHandle h = make("");
  const Text url = "http://127.0.0.1/x", empty;
  const Bytes body(3000, 0x5A);
  ASSERT_TRUE(file_write_fields(h, {url, body, empty}));
  ASSERT_TRUE(file_seek(h, SeekFrom::start, 0));
  Text url_back = "x", empty_back = "x";
  Bytes body_back;
  ASSERT_TRUE(file_read_fields(h, {url_back, body_back, empty_back}));
  EXPECT_EQ(url_back, url);
  EXPECT_EQ(body_back, body);
  EXPECT_EQ(empty_back, "");
  EXPECT_TRUE(file_at_end(h));
}

TEST_P(AnyFile, ReadFieldsAcceptsALastTextWithoutItsZero) {
  const FileHandle h = make(std::string("a\0bc", 4));
  Text first, second;
  ASSERT_TRUE(file_read_fields(h, {first, second}));
  EXPECT_EQ(first, "a");
  EXPECT_EQ(second, "bc");
  EXPECT_EQ(file_position(h), 4);
}

struct FieldFailureCase {
  const char* name;
  std::string bytes;
  Bytes middle;  // the byte array after the call
  Text last;     // the last text after the call
};

TEST_P(AnyFile, ReadFieldsFailureRestoresThePositionAndEmptiesTheFailedValue) {
  // Read from position 1 as text, byte array, text; the first text always reads as "k".
  const FieldFailureCase cases[] = {
      {"byte array shorter than its length",
       std::string("pk\0\x05\x00\x00\x00"
                   "abc",
                   10),
       {},
       "untouched"},
      {"length cut short", std::string("pk\0\x05\x00", 5), {}, "untouched"},
      {"length beyond 2 GB",
       std::string("pk\0\xFF\xFF\xFF\xFF"
                   "abc",
                   10),
       {},
       "untouched"},
      {"nothing left for the last text",
       std::string("pk\0\x01\x00\x00\x00"
                   "z",
                   8),
       {'z'},
       ""},
  };
  for (const FieldFailureCase& c : cases) {
    const FileHandle h = make(c.bytes);
    ASSERT_TRUE(file_seek(h, SeekFrom::start, 1));
    Text first = "old", last = "untouched";
    Bytes middle = {9, 9};
    EXPECT_FALSE(file_read_fields(h, {first, middle, last})) << c.name;
    EXPECT_EQ(file_position(h), 1) << c.name;
    EXPECT_EQ(first, "k") << c.name;
    EXPECT_EQ(middle, c.middle) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
    file_close(h);
    h_ = 0;
  }
}

TEST_P(AnyFile, ReadFieldsOnAnEmptyFileFailsAndEmptiesTheText) {
  const FileHandle h = make("");
  Text t = "before";
  EXPECT_FALSE(file_read_fields(h, {t}));
  EXPECT_EQ(t, "");
  EXPECT_EQ(file_position(h), 0);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, AnyFile, testing::Values(Kind::memory, Kind::disk), kind_name);

// ---- disk files ----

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

// Failures put between the files layer and the system.
Status fail_after_two_bytes(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  // A short write: part of the bytes reach the file, then the disk is full.
  if (n > 2) disk_write_at(f, offset, data, 2);
  return status_of(StatusCode::no_space, 28);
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
