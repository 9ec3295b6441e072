// The opt-in log's writer: lines with the time and CR LF, appended; rotation at 1 MiB to
// NAME.1; nothing at all while it is off; an error of the file never reaches the caller.
#include "app/event_log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/links.hpp"
#include "support/log_lines.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Exercises the opt-in event log through real files in temporary directories. A typical test opens
// a path, queues lines, flushes with a limit of 5000 ms, then reads the bytes back; the flush is
// needed because the write happens on another thread. The open log and its count of dropped lines
// belong to the process, not to an object, so they outlive a change of path, and the fixture
// switches the log off after each of its tests. Other tests check the plain functions for path
// resolution, refusal of targets, the last cycle and the tail, and one lets several processes
// share a log.
class EventLog : public testing::Test {
 protected:
  // Flushing comes before the switch to the empty path, so queued lines are settled while the
  // directory still exists; dir_ is destroyed after TearDown. Without the switch the next test
  // would start with this one's log still set.
  void TearDown() override {
    event_log_flush(5000);
    event_log_open("");
  }
  Text log_path() const { return dir_.join("\\zuraded.log"); }
  TempDir dir_;
};

TEST_F(EventLog, AppendsTimedLinesEndingInCrLf) {
  // Text already in the file tells appending from truncating: a writer that started afresh would
  // lose this line and fail the match below.
  dir_.write("\\zuraded.log", "an earlier line\r\n");
  event_log_open(log_path());
  event_log_line("cycle start");
  event_log_line("next period 120,000 ms");
  ASSERT_TRUE(event_log_flush(5000));
  const std::string log = dir_.read("\\zuraded.log");
  // regex_match has to cover the whole text, so an extra line, a bare LF or a dropped-lines note
  // would fail here as well as a wrong time stamp.
  const std::regex expected(
      "an earlier line\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} cycle start\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} next period 120,000 ms\r\n");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(EventLog, OffWritesNoFile) {
  // The empty path is the off state. A flush must still succeed then, at once or not, since
  // nothing is left waiting to be written.
  event_log_open("");
  EXPECT_FALSE(event_log_enabled());
  event_log_line("cycle start");
  EXPECT_TRUE(event_log_flush(5000));
  EXPECT_FALSE(dir_.exists("\\zuraded.log"));
}

// The batch that would take the file past 1 MiB renames it first; the one that takes it to
// exactly 1 MiB does not.
TEST_F(EventLog, RotatesExactlyWhenABatchWouldPassOneMebibyte) {
  // Comes to 37 bytes: 23 for the time stamp, 1 for the space, 11 for the words and 2 for the line
  // end. With a limit of 1,048,576 the first case starts at 1,048,539 bytes and ends exactly on
  // the limit.
  constexpr std::size_t k_line = 24 + 11 + 2;  // time, space, "cycle start", CR LF
  const struct {
    const char* name;
    std::size_t before;  // bytes in the file
    bool rotated;
  } cases[] = {
      {"the batch fills the file to 1 MiB", k_event_log_rotate_bytes - k_line, false},
      {"one byte more would pass it", k_event_log_rotate_bytes - k_line + 1, true},
      {"a full file", k_event_log_rotate_bytes, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, because a zuraded.log.1 left by one case would make the next look
    // rotated.
    TempDir dir;
    const std::string before(c.before, 'x');
    dir.write("\\zuraded.log", before);
    event_log_open(dir.join("\\zuraded.log"));
    event_log_line("cycle start");
    ASSERT_TRUE(event_log_flush(5000));
    EXPECT_EQ(dir.exists("\\zuraded.log.1"), c.rotated);
    const std::string now = dir.read("\\zuraded.log");
    if (c.rotated) {
      // The old file must move whole, and the line that caused the rotation must land in the new
      // file: 37 bytes there and none added to the kept one.
      EXPECT_EQ(dir.read("\\zuraded.log.1"), before);
      EXPECT_EQ(now.size(), k_line);
    } else {
      EXPECT_EQ(now.size(), static_cast<std::size_t>(k_event_log_rotate_bytes));
      EXPECT_EQ(now.substr(0, before.size()), before);
    }
    // 13 is the 11 bytes of the words plus CR LF, so the line is complete at the end of the file
    // whichever way the case went.
    EXPECT_EQ(now.substr(now.size() - 13), "cycle start\r\n");
  }
}

TEST_F(EventLog, AtOneMebibyteTheFileBecomesNameDotOneAndANewOneStarts) {
  // Ten bytes short of the limit: 1,048,566 plus a line of 37 would make 1,048,603, so the line
  // cannot fit and rotation is due.
  const std::string almost(static_cast<std::size_t>(k_event_log_rotate_bytes) - 10, 'x');
  dir_.write("\\zuraded.log", almost);
  // A kept log is already there, so the rename has to replace it. One generation is kept, and this
  // text must be gone afterwards.
  dir_.write("\\zuraded.log.1", "the older one, dropped");
  event_log_open(log_path());
  event_log_line("cycle start");
  ASSERT_TRUE(event_log_flush(5000));
  EXPECT_EQ(dir_.read("\\zuraded.log.1"), almost);
  const std::string fresh = dir_.read("\\zuraded.log");
  EXPECT_EQ(fresh.size(), 24u + 11u + 2u) << fresh;  // time, space, "cycle start", CR LF
  EXPECT_EQ(fresh.substr(24), "cycle start\r\n");
}

// A log that has gained a second name since it was set (another file of the run directory,
// say the lock) is neither written nor renamed away by a rotation: only the log moves.
TEST_F(EventLog, AFileWithASecondNameIsNeitherWrittenNorRotated) {
  const std::string full(static_cast<std::size_t>(k_event_log_rotate_bytes) - 10, 'x');
  dir_.write("\\zuraded.lock", full);
  // Both names now lead to the same file, so a write through the log's name would show up when the
  // lock is read back.
  ASSERT_TRUE(make_hard_link(dir_.join("\\zuraded.lock"), log_path()));
  event_log_open(log_path());
  event_log_line("cycle start");  // past 1 MiB: the rotation's turn
  event_log_line("next period 120,000 ms");
  ASSERT_TRUE(event_log_flush(5000));
  EXPECT_FALSE(dir_.exists("\\zuraded.log.1"));
  EXPECT_EQ(dir_.read("\\zuraded.lock"), full);
  // The first half had a rotation due; this file is only 4 bytes long, so here the plain append is
  // what must be held back.
  dir_.write("\\short.lock", "lock");
  const Text second = dir_.join("\\second.log");
  ASSERT_TRUE(make_hard_link(dir_.join("\\short.lock"), second));
  event_log_open(second);
  event_log_line("cycle start");
  ASSERT_TRUE(event_log_flush(5000));
  EXPECT_EQ(dir_.read("\\short.lock"), "lock");
  // Dropped, and told of in the next log that is written.
  event_log_open(dir_.join("\\after.log"));
  event_log_line("feed switched on");
  ASSERT_TRUE(event_log_flush(5000));
  // Two lines were lost on the first log and one on the second. The count is carried across both
  // changes of path and comes to 3.
  EXPECT_NE(dir_.read("\\after.log").find(" 3 earlier lines dropped\r\n"), std::string::npos);
}

TEST_F(EventLog, AFileThatCannotBeWrittenCostsTheCallerNothingAndIsToldLater) {
  // The parent folder does not exist, so the file cannot be created. Neither the open nor the line
  // call reports that, and the flush still succeeds: it tells that the queue is settled, not that
  // the lines were stored.
  event_log_open(dir_.join("\\missing folder\\zuraded.log"));
  event_log_line("cycle start");  // returns at once; the write fails on the writer's thread
  ASSERT_TRUE(event_log_flush(5000));
  event_log_open(log_path());
  event_log_line("feed switched on");
  ASSERT_TRUE(event_log_flush(5000));
  const std::string log = dir_.read("\\zuraded.log");
  // The leading space is the one after the time stamp, so the note must be a line of its own. The
  // wording stays plural even for one.
  EXPECT_NE(log.find(" 1 earlier lines dropped\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" feed switched on\r\n"), std::string::npos) << log;
}

// The note tells of the lines dropped since the last one; a note that could not be written
// is no line of its own to count.
TEST_F(EventLog, AfterTheDroppedNoteTheCountStartsAgainFromZero) {
  event_log_open(dir_.join("\\missing folder\\zuraded.log"));
  event_log_line("lost one");
  event_log_line("lost two");
  // This flush separates the batches: the first two lines must have failed before the third is
  // queued, or all three would be lost together and no note would be tried in between.
  ASSERT_TRUE(event_log_flush(5000));
  event_log_line("lost three");  // goes with the note of two, and fails again
  ASSERT_TRUE(event_log_flush(5000));
  event_log_open(log_path());
  event_log_line("first kept");
  ASSERT_TRUE(event_log_flush(5000));
  event_log_line("second kept");
  ASSERT_TRUE(event_log_flush(5000));
  event_log_line("third kept");
  ASSERT_TRUE(event_log_flush(5000));
  std::string events;
  for (const std::string& e : log_events(dir_.read("\\zuraded.log"))) events += e + "|";
  // The count is 2 + 1 = 3. Counting the failed note too would give 4, and a count not cleared
  // after the note would put a second note before a later line.
  EXPECT_EQ(events, "3 earlier lines dropped|first kept|second kept|third kept|");
}

TEST_F(EventLog, NoControlByteReachesALine) {
  event_log_open(log_path());
  // The CR LF inside the text would otherwise start a forged line with its own time stamp. The
  // last four characters are a typed backslash, x, 0 and A, which are printable and pass through
  // unchanged.
  event_log_line("update time 03\r\n2026-12-22 15:00:04.000 cycle start\x1b[2J \\x0A");
  ASSERT_TRUE(event_log_flush(5000));
  const std::string log = dir_.read("\\zuraded.log");
  EXPECT_EQ(log.substr(24), "update time 03\\x0D\\x0A2026-12-22 15:00:04.000 cycle start\\x1B[2J \\x0A\r\n");
  // With its line end escaped, the embedded "cycle start" stays in the middle of a line and is not
  // taken for the beginning of a cycle.
  EXPECT_EQ(event_log_last_cycle(log), "");
}

TEST_F(EventLog, PathsAreRelativeToTheRunDirectoryUnlessFull) {
  // Drive-relative and rooted forms: against the run directory, never the current folder.
  EXPECT_EQ(event_log_path("Z:\\T", "Z:zuraded.ini"), "Z:\\T\\zuraded.ini");
  // The drive letter is compared without regard to case, and the result takes the run directory's
  // spelling of it.
  EXPECT_EQ(event_log_path("Z:\\T", "z:logs\\z.log"), "Z:\\T\\logs\\z.log");
  // A drive-relative path on another drive is left as it is, since the run directory says nothing
  // about a folder there.
  EXPECT_EQ(event_log_path("Z:\\T", "C:z.log"), "C:z.log");
  EXPECT_EQ(event_log_path("Z:\\T", "\\logs\\z.log"), "Z:\\logs\\z.log");
  EXPECT_EQ(event_log_path("Z:\\T", "/T/zuraded.ini"), "Z:/T/zuraded.ini");
  // For a run directory on a share, the root that a leading backslash refers to is \\srv\share,
  // not the server or a drive.
  EXPECT_EQ(event_log_path("\\\\srv\\share\\T", "\\z.log"), "\\\\srv\\share\\z.log");
  // The empty setting stays empty instead of becoming the run directory, because an empty path
  // means the log is off.
  EXPECT_EQ(event_log_path("C:\\T", ""), "");
  EXPECT_EQ(event_log_path("C:\\T", "zuraded.log"), "C:\\T\\zuraded.log");
  EXPECT_EQ(event_log_path("C:\\T", "logs\\z.log"), "C:\\T\\logs\\z.log");
  EXPECT_EQ(event_log_path("C:\\T", "D:\\logs\\z.log"), "D:\\logs\\z.log");
  EXPECT_EQ(event_log_path("C:\\T", "\\\\server\\share\\z.log"), "\\\\server\\share\\z.log");
  EXPECT_EQ(event_log_path("/t", "/var/log/z.log"), "/var/log/z.log");
}

TEST_F(EventLog, LastCycleIsEverythingFromTheLastCycleStart) {
  const std::string one = "2026-12-23 10:00:00.000 cycle start\r\n2026-12-23 10:00:01.000 next period 1\r\n";
  const std::string two = "2026-12-23 10:02:00.000 cycle start\r\n2026-12-23 10:02:01.000 next period 2\r\n";
  const std::string off = "2026-12-23 10:03:00.000 feed switched off\r\n";
  EXPECT_EQ(event_log_last_cycle(one + two + off), two + off);
  EXPECT_EQ(event_log_last_cycle(one), one);
  EXPECT_EQ(event_log_last_cycle(off), "");
  EXPECT_EQ(event_log_last_cycle(""), "");
  // A line that only mentions the words is no cycle's start.
  const std::string mention =
      "2026-12-23 10:04:00.000 update \xd0\xd0\xd2\xb5.str: cycle start\r\n";  // 行业.str
  // The words end this line just as in a real start, but other text stands between them and the
  // time stamp. The result therefore still begins at the start in the first part.
  EXPECT_EQ(event_log_last_cycle(one + mention), one + mention);
}

// A log holds the lines of the language in force when they were written: English lines from
// before a change of language and Chinese ones after it, or the other way round. The cycle's
// start is known in both; its time stamp is the same in every language.
TEST_F(EventLog, LastCycleIsFoundInEitherLanguageAndInAMixedLog) {
  const std::string zh_start = event_log_cycle_start(Language::zh);
  EXPECT_EQ(zh_start,
            "\xBF\xAA\xCA\xBC\xD2\xBB\xC2\xD6\xCA\xFD\xBE\xDD\xB8\xFC\xD0\xC2");  // 开始一轮数据更新
  EXPECT_EQ(event_log_cycle_start(Language::en), "cycle start");
  const std::string en_one =
      "2026-12-23 10:00:00.000 cycle start\r\n2026-12-23 10:00:01.000 next fetch in 2 minutes\r\n";
  const std::string zh_one =
      "2026-12-23 10:02:00.000 " + zh_start +
      "\r\n2026-12-23 10:02:01.000 2 \xB7\xD6\xD6\xD3\xBA\xF3\xD4\xD9\xB4\xCE\xB8\xFC\xD0\xC2\r\n";
  const std::string en_two =
      "2026-12-23 10:04:00.000 cycle start\r\n2026-12-23 10:04:01.000 next fetch in 4 minutes\r\n";
  const std::string zh_two = "2026-12-23 10:06:00.000 " + zh_start + "\r\n";
  // Half of the start's words, or the start with more after it, is no start.
  const std::string not_starts = "2026-12-23 10:08:00.000 " + zh_start.substr(0, 8) + "\r\n" +
                                 "2026-12-23 10:08:01.000 " + zh_start + " \r\n" +
                                 "2026-12-23 10:08:02.000 cycle started\r\n";
  // The expected text is always a suffix of the log. A start counts with CR LF, with LF alone, or
  // at the very end with no line end, as when a log is read while its last line is incomplete.
  const struct {
    const char* name;
    std::string log;
    std::string last;
  } cases[] = {
      {"English", en_one + en_two, en_two},
      {"Chinese", zh_one + zh_two, zh_two},
      {"English, then Chinese", en_one + en_two + zh_one, zh_one},
      {"Chinese, then English", zh_one + en_one, en_one},
      {"a Chinese start without its line end", en_one + zh_two.substr(0, zh_two.size() - 2),
       zh_two.substr(0, zh_two.size() - 2)},
      {"lines of LF only", "2026-12-23 10:00:00.000 " + zh_start + "\n2026-12-23 10:00:01.000 x\n",
       "2026-12-23 10:00:00.000 " + zh_start + "\n2026-12-23 10:00:01.000 x\n"},
      {"look-alikes after a start", zh_one + not_starts, zh_one + not_starts},
      {"look-alikes only", not_starts, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(event_log_last_cycle(c.log), c.last) << c.name;
}

}  // namespace

namespace {

TEST(EventLogTarget, RefusesDevicesOurOwnFilesAndTheDataFolders) {
  TempDir run;
  // The folder must exist for the last two cases, where the setting names a directory instead of a
  // file.
  run.make_dirs("\\logs");
  const struct {
    const char* setting;
    LogRefusal refusal;
    // For a device this is the offending name as typed, while for our own files and data folders
    // it is the listed spelling: "Data/sz/DayStat/z.log" gives "data\SZ\DAYSTAT". Near misses such
    // as COM10, console.log and DAYSTATS must pass, so names are compared whole and not by prefix.
    const char* what;
  } cases[] = {
      {"zuraded.log", LogRefusal::none, ""},
      {"logs\\zuraded.log", LogRefusal::none, ""},
      {"COM10", LogRefusal::none, ""},
      {"console.log", LogRefusal::none, ""},
      {"data\\SH\\DAYSTATS\\z.log", LogRefusal::none, ""},
      {"data\\SH\\z.log", LogRefusal::none, ""},
      {"COM1", LogRefusal::device, "COM1"},
      {"com1.log", LogRefusal::device, "com1.log"},
      {"logs\\NUL.txt", LogRefusal::device, "NUL.txt"},
      {"CON", LogRefusal::device, "CON"},
      {"Lpt9 .log", LogRefusal::device, "Lpt9 .log"},
      {"conout$", LogRefusal::device, "conout$"},
      {"\\\\.\\pipe\\zuraded", LogRefusal::device, "\\\\.\\pipe\\zuraded"},
      {"//?/C:/z.log", LogRefusal::device, "//?/C:/z.log"},
      {"zuraded.ini", LogRefusal::own_file, "zuraded.ini"},
      {"ZURADED.INI", LogRefusal::own_file, "zuraded.ini"},
      {"zuraded.ini. .", LogRefusal::own_file, "zuraded.ini"},
      {"logs\\..\\.\\zuraded.ini", LogRefusal::own_file, "zuraded.ini"},
      {"logs//../zuraded.ini", LogRefusal::own_file, "zuraded.ini"},
      {"\xB5\xE3\xB2\xA5\xC5\xE4\xD6\xC3.ini", LogRefusal::own_file, "\xB5\xE3\xB2\xA5\xC5\xE4\xD6\xC3.ini"},
      {"zuraded.lock", LogRefusal::own_file, "zuraded.lock"},
      {"data\\SH\\DAYSTAT\\000001.DAT", LogRefusal::data_folder, "data\\SH\\DAYSTAT"},
      {"Data/sz/DayStat/z.log", LogRefusal::data_folder, "data\\SZ\\DAYSTAT"},
      {"logs\\..\\data\\B$\\DAYSTAT", LogRefusal::data_folder, "data\\B$\\DAYSTAT"},
      {"userdata\\SelfData\\\xD0\xD0\xD2\xB5.str", LogRefusal::data_folder, "userdata\\SelfData"},
      {"logs", LogRefusal::directory, ""},
      {"logs\\", LogRefusal::directory, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const EventLogTarget t = event_log_target(run.path(), c.setting);
    EXPECT_EQ(t.refusal, c.refusal);
    EXPECT_EQ(t.what, c.what);
    // A refused target carries no path, so a caller that opens t.path regardless switches the log
    // off instead of writing to the refused file.
    EXPECT_EQ(t.path.empty(), c.refusal != LogRefusal::none) << t.path;
    EXPECT_EQ(event_log_refusal_text(t).empty(), c.refusal == LogRefusal::none);
  }
  // A full path names the same files.
  EXPECT_EQ(event_log_target(run.path(), run.path() + "\\data\\SH\\DAYSTAT\\000001.DAT").refusal,
            LogRefusal::data_folder);
  EXPECT_EQ(event_log_target(run.path(), run.path() + "/logs/../zuraded.ini").refusal, LogRefusal::own_file);
  // No setting is not a refusal: both the path and the reason are empty, which keeps "off" apart
  // from "not allowed".
  EXPECT_EQ(event_log_target(run.path(), "").path, "");
  EXPECT_EQ(event_log_target(run.path(), "").refusal, LogRefusal::none);
}

#ifndef _WIN32
TEST(EventLogTarget, RefusesWhatIsNoPlainFileOnPosix) {
  TempDir run;
  ASSERT_EQ(::mkfifo(run.join("\\fifo.log").c_str(), 0600), 0);
  // The link's target is never created here, so the refusal has to come from looking at the link
  // itself and not at what it leads to.
  ASSERT_EQ(::symlink(run.join("\\zuraded.ini").c_str(), run.join("\\link.log").c_str()), 0);
  EXPECT_EQ(event_log_target(run.path(), "fifo.log").refusal, LogRefusal::not_a_file);
  EXPECT_EQ(event_log_target(run.path(), "link.log").refusal, LogRefusal::link);
  EXPECT_EQ(event_log_target(run.path(), "/dev/null").refusal, LogRefusal::not_a_file);
  EXPECT_EQ(event_log_target(run.path(), "/dev/zero").refusal, LogRefusal::not_a_file);
}

// Opening a pipe for writing normally blocks until a reader comes, and none does here. The flush
// succeeding within its limit shows that the writer thread did not get stuck.
TEST_F(EventLog, AFileThatBecameAPipeIsNotWrittenAndNeverWaitedOn) {
  ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0);
  event_log_open(log_path());
  event_log_line("cycle start");
  EXPECT_TRUE(event_log_flush(5000));
  event_log_open(dir_.join("\\other.log"));
  event_log_line("next");
  ASSERT_TRUE(event_log_flush(5000));
  const std::string other = dir_.read("\\other.log");
  // Two lines of 24 bytes of time stamp and space each: the note is 23 + 2 bytes and "next" is 4 +
  // 2, so 79 in all. The exact size rules out a further line.
  ASSERT_EQ(other.size(), 24u + 25u + 24u + 6u) << other;
  EXPECT_EQ(other.substr(24, 25), "1 earlier lines dropped\r\n");
  EXPECT_EQ(other.substr(24 + 25 + 24), "next\r\n");
}
#endif

TEST_F(EventLog, TheTailIsWholeLinesFromTheEndOfAPlainFileOnly) {
  std::string log;
  // Lines grow with the number, from 32 bytes to 35 at four digits, so the tail's cut can fall
  // inside a line.
  for (int i = 0; log.size() < 200 * 1024; ++i)
    log += "2026-12-23 10:00:00.000 line " + std::to_string(i) + "\r\n";
  dir_.write("\\zuraded.log", log);
  EventLogTail tail;
  ASSERT_TRUE(event_log_read_tail(log_path(), tail).ok());
  EXPECT_EQ(tail.size, static_cast<std::int64_t>(log.size()));
  EXPECT_TRUE(tail.cut);
  EXPECT_LE(tail.lines.size(), static_cast<std::size_t>(k_event_log_tail_bytes));
  // Leaving out a line that was cut costs fewer than 35 bytes here, so 40 is enough slack. A
  // larger gap would mean that whole lines were lost.
  EXPECT_GT(tail.lines.size(), static_cast<std::size_t>(k_event_log_tail_bytes) - 40);
  EXPECT_EQ(tail.lines, log.substr(log.size() - tail.lines.size()));
  EXPECT_EQ(tail.lines.substr(0, 24), "2026-12-23 10:00:00.000 ");
  // A tail that begins just after a line end keeps its first line.
  const std::string last_line = log.substr(log.rfind("2026"));
  ASSERT_TRUE(event_log_read_tail(log_path(), tail, static_cast<std::int64_t>(last_line.size())).ok());
  EXPECT_EQ(tail.lines, last_line);

  dir_.write("\\small.log", "a\r\nb\r\n");
  ASSERT_TRUE(event_log_read_tail(dir_.join("\\small.log"), tail).ok());
  EXPECT_FALSE(tail.cut);
  EXPECT_EQ(tail.lines, "a\r\nb\r\n");

  EXPECT_EQ(event_log_read_tail(dir_.join("\\missing.log"), tail).code, StatusCode::not_found);
  dir_.make_dirs("\\folder.log");
  EXPECT_EQ(event_log_read_tail(dir_.join("\\folder.log"), tail).code, StatusCode::not_a_file);
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(dir_.join("\\fifo.log").c_str(), 0600), 0);
  EXPECT_EQ(event_log_read_tail(dir_.join("\\fifo.log"), tail).code, StatusCode::not_a_file);
  // This device never reaches an end, so it has to be turned down by its kind before any reading.
  EXPECT_EQ(event_log_read_tail("/dev/zero", tail).code, StatusCode::not_a_file);
#endif
}

// Four processes write one log that passes 1 MiB while they write: every line of each is
// in the log or the one kept before it, once, and none was dropped.
TEST(EventLogWriters, ProcessesSharingALogLoseNoLineWhenItRotates) {
  TempDir dir;
  constexpr int k_writers = 4;
  constexpr int k_lines = 300;  // 100 bytes each
  std::string before;
  // Filling stops at 987,200 bytes, leaving room for 613 lines of 100. The writers add 1,200
  // lines, so the log must rotate, but the remaining 587 lines come nowhere near a second
  // rotation, which would discard the kept file.
  while (before.size() < static_cast<std::size_t>(k_event_log_rotate_bytes) - 60 * 1024) {
    before += std::string(98, 'x') + "\r\n";
  }
  dir.write("\\zuraded.log", before);
  std::vector<std::thread> writers;
  // Sized before the threads start, so each one writes its own element without a lock; the values
  // are read after the joins. The -1 makes a writer that never reported count as failed.
  std::vector<int> status(k_writers, -1);
  for (int w = 0; w < k_writers; ++w) {
    // The number is captured by value because the loop goes on changing w while the threads run.
    writers.emplace_back([&, w] {
      // Separate processes are needed because threads of this one would share a single open log
      // and queue, and never compete for the file.
      status[w] =
          run_process(ZR_LOG_WRITER, {dir.join("\\zuraded.log"), std::to_string(w), std::to_string(k_lines)})
              .status;
    });
  }
  for (std::thread& t : writers) t.join();
  for (int w = 0; w < k_writers; ++w) EXPECT_EQ(status[w], 0) << "writer " << w;

  const std::string old = dir.read("\\zuraded.log.1");
  const std::string now = dir.read("\\zuraded.log");
  EXPECT_EQ(old.substr(0, before.size()), before);
  EXPECT_LE(old.size(), static_cast<std::size_t>(k_event_log_rotate_bytes));
  EXPECT_LE(now.size(), static_cast<std::size_t>(k_event_log_rotate_bytes));
  std::vector<std::vector<int>> seen(k_writers, std::vector<int>(k_lines, 0));
  // The filler is taken off the kept file first, so what remains is the writers' lines from before
  // and after the rotation.
  const std::string all = old.substr(before.size()) + now;
  EXPECT_EQ(all.size(), static_cast<std::size_t>(k_writers * k_lines * 100));
  // The fixed length of 100 bytes does the splitting. A torn or interleaved line would shift what
  // follows and fail the scan, the range check or the line end.
  for (std::size_t at = 0; at + 100 <= all.size(); at += 100) {
    int w = -1, n = -1;
    ASSERT_EQ(std::sscanf(all.c_str() + at + 24, "writer %d line %d ", &w, &n), 2) << all.substr(at, 100);
    // Checked before the numbers are used as indexes into seen, and an assertion, so that a bad
    // line ends the test instead of writing outside the table.
    ASSERT_TRUE(w >= 0 && w < k_writers && n >= 0 && n < k_lines) << all.substr(at, 100);
    ++seen[w][n];
    EXPECT_EQ(all.substr(at + 98, 2), "\r\n");
  }
  for (int w = 0; w < k_writers; ++w) {
    // 0 would be a line lost in the rotation, 2 a line written again after it.
    for (int n = 0; n < k_lines; ++n) EXPECT_EQ(seen[w][n], 1) << "writer " << w << " line " << n;
  }
}

}  // namespace
