// Files: the handle table, and in-memory and disk files behind the same operations.
#include "base/files.hpp"


#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_fixtures.hpp"
#include "support/allocation_probe.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace file_tests;

// ---- the handle table ----

TEST(FileHandles, ClosedHandleGivesEveryFailureResult) {
  const FileHandle h = memory_file_open();
  ASSERT_GT(h, 0);
  ASSERT_TRUE(file_write_text(h, "data"));
  file_close(h);
  file_close(h);  // a second close is ignored
  Text t = "kept";
  Bytes b = {1};
  // A closed number, zero and a negative number must behave alike: each operation reports its own
  // failure value, and file_at_end answers true so that a read loop on a dead handle ends.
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
  // With a dead handle the fields are left as they were. This differs from a failed read on an
  // open file, which empties the value it failed on.
  EXPECT_EQ(t, "kept");
  EXPECT_EQ(b, Bytes{1});
}

// Numbers grow with each open, also after a close. Otherwise a stale number could reach a
// different file opened later.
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
  // The length shows that the late write did not land in b, beyond merely being reported as
  // failed.
  EXPECT_EQ(file_length(b), 0);
  file_close(b);
  file_close(c);
}

TEST(FileHandles, ConcurrentOpenAndCloseNeverRepeatNumbers) {
  constexpr int k_threads = 8, k_rounds = 500;
  // The outer vector has its full size before the threads start, and each thread appends only to
  // its own inner list, so no lock is needed.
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
        // The two bytes identify thread and round (the round modulo 256), so a handle that reached
        // another thread's file would very likely read back a different pair.
        if (!file_write_bytes(h, mine) || !file_seek(h, SeekFrom::start, 0) || file_read_bytes(h, 2) != mine)
          ++mixed_up;
        file_close(h);
      }
    });
  }
  // The lists may be read only after the join, since the threads append to them without
  // synchronization.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mixed_up.load(), 0);
  std::set<FileHandle> all;
  for (const auto& list : seen) {
    for (FileHandle h : list) {
      EXPECT_GT(h, 0);
      // The insert reports false for a number already in the set, which catches a repeat within
      // one thread as well as between two.
      EXPECT_TRUE(all.insert(h).second) << "number " << h << " handed out twice";
    }
  }
  // Eight threads with 500 rounds each must give 4000 different numbers.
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
  // Closing everything does not restart the numbering: the next number is still above those handed
  // out before, so handles kept from earlier stay dead.
  EXPECT_GT(memory_file_open(), memory);
}

// The clean-up runs where another thread may be stopped in the middle of a file operation
// (at process exit): it never waits for a file in use, and such a file goes once its user
// lets go. Here the user is held inside a write, at the allocation that the write makes.
TEST(FileHandles, CloseAllNeverWaitsForAFileInUse) {
  const FileHandle h = memory_file_open();
  // The data is allocated before the probe is armed, so the allocation that gets held is the one
  // the write makes for the file and not this one.
  const Bytes data(2 << 20, 0x33);
  // The baseline already includes the source data and the empty file, so what is left at the end
  // can be compared with it directly.
  const std::int64_t before = live_heap_bytes();
  block_next_allocation(1 << 20);
  std::atomic<bool> written{false};
  std::thread user([h, &data, &written] { written = file_write_bytes(h, data); });
  // Only once the user is known to sit inside the write does the next call test anything. Without
  // this wait the clean-up could run before the write began.
  ASSERT_TRUE(wait_for_blocked_allocation());
  file_close_all();  // waiting here for the user would hold it up for 30 s
  // This is sampled before the release. Had the clean-up waited for the user, the write would have
  // finished by now and the flag would be true.
  const bool still_held = !written;
  release_blocked_allocation();
  user.join();
  EXPECT_TRUE(still_held) << "file_close_all waited for the file's user";
  EXPECT_TRUE(written);  // the user finished its write on the file it held
  // The number is dead as soon as the clean-up has dropped it from the table, although the file
  // itself lived on until the write ended.
  EXPECT_EQ(file_length(h), -1);
  EXPECT_LT(live_heap_bytes() - before, 64 * 1024);  // gone with its user's last reference
}

// ---- in-memory files ----

TEST(MemoryFile, StartsEmptyAtPositionZero) {
  const FileHandle h = memory_file_open();
  EXPECT_EQ(file_length(h), 0);
  EXPECT_EQ(file_position(h), 0);
  // In an empty file the start is also the end, so a loop that tests file_at_end before each read
  // does not run at all.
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
  // The lower bound proves that the contents really are on the heap, without which the drop after
  // the close would show nothing.
  EXPECT_GE(live_heap_bytes() - before, 1 << 20);
  file_close(h);
  // The allowance of 64 KiB leaves room for small allocations unrelated to the contents, yet is
  // far below the 1 MiB that must be gone.
  EXPECT_LT(live_heap_bytes() - before, 64 * 1024);
  file_close(other);
}

// The 3000 pieces add up to 13890 bytes, so the storage has to grow several times over while
// earlier contents and the position stay intact.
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
  // Writing XYZ at position 4 replaces "ef" and adds one byte, which leaves the position at 7. The
  // next write carries on from there and makes the length 8.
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
  // Three bytes behind the end of a 2-byte file is position 5. The seek itself changes nothing in
  // the file; the write then fills positions 2 to 4 with zeros and puts the z at 5.
  ASSERT_TRUE(file_seek(h, SeekFrom::end, 3));
  EXPECT_TRUE(file_at_end(h));
  ASSERT_TRUE(file_write_text(h, "z"));
  // The length is given because the text holds zero bytes, at which a plain literal would be cut.
  EXPECT_EQ(contents(), std::string("ab\0\0\0z", 6));
}

TEST_P(AnyFile, ReadBytesGivesWhatRemainsAndMovesPastIt) {
  const FileHandle h = make("abcde");
  // Zero and negative counts give an empty result and leave the position alone.
  EXPECT_TRUE(file_read_bytes(h, 0).empty());
  EXPECT_TRUE(file_read_bytes(h, -1).empty());
  EXPECT_EQ(file_position(h), 0);
  EXPECT_EQ(as_string(file_read_bytes(h, 2)), "ab");
  // Only three bytes remain, so a request for ten gives those three and stops at the end. A short
  // result is therefore no sign of an error.
  EXPECT_EQ(as_string(file_read_bytes(h, 10)), "cde");
  EXPECT_EQ(file_position(h), 5);
  EXPECT_TRUE(file_at_end(h));
  EXPECT_TRUE(file_read_bytes(h, 2).empty());
  ASSERT_TRUE(file_seek(h, SeekFrom::start, 9));
  EXPECT_TRUE(file_read_bytes(h, 2).empty());
}

// When moved is false, position equals start: a refused seek must leave the file where it was.
struct SeekCase {
  const char* name;
  std::int64_t start;  // position before the call
  SeekFrom base;
  std::int64_t offset;
  bool moved;
  std::int64_t position;  // after the call
};

// Positions beyond the end are allowed, negative ones are not: 28 before the end of 20 would be -8
// and is refused. Base values outside the three named ones are refused too, whatever the offset.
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
    // One handle serves all the rows, so each row sets its own starting position instead of
    // inheriting the one the row before left.
    ASSERT_TRUE(file_seek(h, SeekFrom::start, c.start));
    EXPECT_EQ(file_seek(h, c.base, c.offset), c.moved) << c.name;
    EXPECT_EQ(file_position(h), c.position) << c.name;
  }
  ASSERT_TRUE(file_seek(h, 12));  // base omitted: from the start
  EXPECT_EQ(file_position(h), 12);
}

// The lines are compared as a whole list, so a missing line and an extra empty one both show.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // read until file_at_end
};

// A line ends at a line feed, a 0x1A or a zero byte, and that byte is consumed. One carriage
// return is dropped only directly before a line feed, so "a\r\r\n" gives "a\r", and a return
// before a 0x1A or the end of the file stays in the text.
TEST_P(AnyFile, ReadLineSplitsAtLineFeedsAndEndMarkers) {
  const std::string long_line(1500, 'q');
  // With 511 bytes in front, a single line feed sits at offset 511, the last byte of a 512-byte
  // block, and a CR LF pair is split over offsets 511 and 512. The return must still be dropped
  // when its line feed arrives with the next block.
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
    // Reading stops after ten lines at the latest, so a reader that made no progress would fail
    // the comparison instead of looping forever.
    std::vector<std::string> got;
    while (!file_at_end(h) && got.size() < 10) got.push_back(file_read_line(h));
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_TRUE(file_read_line(h).empty()) << c.name;
    file_close(h);
    // Clearing the member keeps TearDown from closing a number this loop has already closed.
    h_ = 0;
  }
}

// The file is 608 bytes long, more than one 512-byte block. However much is read in advance, the
// position must be set back to just behind the line feed, or a byte read mixed with line reads
// would skip data.
TEST_P(AnyFile, ReadLineLeavesThePositionJustBehindTheLine) {
  const FileHandle h = make("ab\r\ncd\r\n" + std::string(600, 'e'));
  EXPECT_EQ(file_read_line(h), "ab");
  EXPECT_EQ(file_position(h), 4);
  EXPECT_EQ(as_string(file_read_bytes(h, 2)), "cd");
}

// The count n is the number of bytes taken out at the position, not a new length: removing 3 at
// position 2 turns "abcdefgh" into "abfgh".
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
    // Removing less than asked, or nothing at all, still counts as success.
    EXPECT_TRUE(file_truncate(h, c.n)) << c.name;
    // The position stays put even where it now lies behind the end, as in the whole-file row with
    // a larger offset. It is checked before contents(), which moves it.
    EXPECT_EQ(file_position(h), c.position) << c.name;
    EXPECT_EQ(contents(), c.after) << c.name;
    file_close(h);
    h_ = 0;
  }
}

// Bytes 100 to 1099 go, and the 8900 bytes behind them have to move down by 1000. The letters
// repeat every 26 and 1000 is no multiple of 26, so data left unmoved or moved by the wrong block
// would show.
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
  // At position 0 the full length removes everything, and since the position stays at 0 the next
  // write starts a fresh file with no gap in front.
  ASSERT_TRUE(file_truncate(h, file_length(h)));
  ASSERT_TRUE(file_write_text(h, "new"));
  EXPECT_EQ(contents(), "new");
}

// Each TEST_P of AnyFile runs once for memory and once for disk, so a new test written against the
// shared operations covers both.
INSTANTIATE_TEST_SUITE_P(BothKinds, AnyFile, testing::Values(Kind::memory, Kind::disk), kind_name);

}  // namespace
