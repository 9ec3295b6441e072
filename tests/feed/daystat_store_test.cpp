// The daily statistics store against a temporary run directory, compared byte for byte.
#include "feed/daystat_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/bytes.hpp"
#include "feed_fixtures.hpp"

namespace {

using namespace feed_test;

// Day numbers count days from 1970-01-01 and are stored low byte first, so 5A 3D is 0x3D5A, or
// 15706. The three days follow each other, which lets a test put a file one day behind or ahead of
// the list it stores.
const Bytes k_day_15706 = {0x5A, 0x3D};  // 2013-01-01
const Bytes k_day_15707 = {0x5B, 0x3D};
const Bytes k_day_15708 = {0x5C, 0x3D};

// An entry whose record is known byte for byte.
std::string golden_entry(const std::string& code) {
  // The values cover both signs and both kinds of rounding. In single precision 1.05 lies just
  // below its half and gives 10 tenths, while 0.25 is held exactly and its tie goes up to 3.
  // Changing a value here means working out k_golden_record again by hand.
  return entry(code, {{16, "1234567"},
                      {17, "-2"},
                      {22, "-0.5"},
                      {23, "1.05"},
                      {24, "0.35"},
                      {25, "12.35"},
                      {26, "12.3"},
                      {27, "0.25"}});
}
// Its record for day 15706 (5A 3D):
const ByteList k_golden_record = {0x5A, 0x3D,        // day number
                                  0x87, 0xD6, 0x12,  // field 16: 1234567
                                  0xFE, 0xFF, 0xFF,  // field 17: -2
                                  0x6D, 0x03,        // 1000 - T26 = 1000 - 123 = 877
                                  0xFE, 0xFF,        // T24 + T22 = 3 + (-5) = -2
                                  0xFB, 0xFF,        // T22 = -5
                                  0xE5, 0x03,        // 1000 - T27 = 1000 - 3 = 997
                                  0x86, 0x00,        // T25 + T23 = 124 + 10 = 134
                                  0x0A, 0x00,        // T23 = 10
                                  0,    0,    0,    0, 0, 0, 0, 0};
// The record of an entry whose fields are all "0", for day 15706.
const ByteList k_zero_record = {0x5A, 0x3D, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0,
                                0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0};
// Four bytes that stay the same in these tests, then the day number of the latest new record. With
// 28 bytes for each record, a file of n records is 6 + 28 * n bytes long: 34 for one, 62 for two.
const ByteList k_header_15706 = {0xAA, 0x01, 0x89, 0xFF, 0x5A, 0x3D};

// Takes the record by value, so the shared constants keep day 15706. Only the two day bytes
// change, and the record must have at least those two.
std::string with_day(ByteList record, std::uint8_t lo, std::uint8_t hi) {
  record[0] = lo;
  record[1] = hi;
  return bytes_of(record);
}

// Fixture for tests that compare whole files. A test may point config_.run_dir at another
// directory before it calls store(), but all_files() still looks under dir_.
class DaystatStore : public RunDirTest {
 protected:
  StoreReport store(const std::string& list, ListKind kind, const Bytes& day) {
    return store_daily_statistics(list, kind, day, config_, events_);
  }
  // Every file under the temporary directory but the lock file, as paths relative to it
  // with '/'.
  std::set<std::string> all_files() const {
    // A set makes the comparison independent of the order in which the directory is walked, and
    // comparing it whole also catches a file that should not be there.
    std::set<std::string> out;
    const std::filesystem::path root(dir_.path());
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      const std::filesystem::path relative = e.path().lexically_relative(root);
      if (e.is_regular_file() && !is_run_lock(relative)) out.insert(relative.generic_string());
    }
    return out;
  }
};

TEST_F(DaystatStore, NewFileHoldsHeaderAndOneRecord) {
  const StoreReport r = store(ranking_list({golden_entry("000001")}), ListKind::block, k_day_15706);
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\000001.DAT"),
            bytes_of(k_header_15706) + bytes_of(k_golden_record));
  EXPECT_EQ(r.entries, 1);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.skipped + r.failed, 0);
}

TEST_F(DaystatStore, SameDayOverwritesOnlyTheLastRecord) {
  // The last record's own day decides between overwriting and appending, not the header. Here the
  // header says 15705 while the last record says 15706, so a check against the header would append
  // a third record. The first 34 bytes, the older header day included, must come through
  // unchanged.
  const ByteList other_record(28, 0x77);
  // A second record of the same day 5A 3D; the header names an older day on purpose.
  const std::string before = std::string("\xAA\x01\x89\xFF\x59\x3D", 6) + with_day(other_record, 0x59, 0x3D) +
                             with_day(other_record, 0x5A, 0x3D);
  dir_.write("\\data\\SH\\DAYSTAT\\000001.DAT", before);
  store(ranking_list({golden_entry("000001")}), ListKind::block, k_day_15706);
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\000001.DAT"), before.substr(0, 34) + bytes_of(k_golden_record));
}

TEST_F(DaystatStore, NextDaySetsTheHeaderAndAppends) {
  // The list is one day newer than the only record, so the file grows from 34 to 62 bytes. The old
  // record stays as it was, and only bytes 4 and 5 of the header change.
  const std::string before = bytes_of(k_header_15706) + bytes_of(k_zero_record);
  dir_.write("\\data\\B$\\DAYSTAT\\880301.DAT", before);
  store(ranking_list({golden_entry("880301")}), ListKind::block, k_day_15707);
  const std::string after = dir_.read("\\data\\B$\\DAYSTAT\\880301.DAT");
  EXPECT_EQ(after, std::string("\xAA\x01\x89\xFF\x5B\x3D", 6) + bytes_of(k_zero_record) +
                       with_day(k_golden_record, 0x5B, 0x3D));
}

// The days are compared for equality, not for order. The file ends with day 15708 and the list is
// for 15707, so the record is appended after the later one and the header's day goes back from 5C
// to 5B.
TEST_F(DaystatStore, LaterDayInTheFileStillCountsAsANewDay) {
  const std::string before = std::string("\xAA\x01\x89\xFF\x5C\x3D", 6) + with_day(k_zero_record, 0x5C, 0x3D);
  dir_.write("\\data\\B$\\DAYSTAT\\880301.DAT", before);
  store(ranking_list({golden_entry("880301")}), ListKind::block, k_day_15707);
  EXPECT_EQ(dir_.read("\\data\\B$\\DAYSTAT\\880301.DAT"), std::string("\xAA\x01\x89\xFF\x5B\x3D", 6) +
                                                              with_day(k_zero_record, 0x5C, 0x3D) +
                                                              with_day(k_golden_record, 0x5B, 0x3D));
}

// The first entry creates the file. The second finds a last record of the same day and overwrites
// it, so one record remains, although both entries count as written.
TEST_F(DaystatStore, SecurityListedTwiceKeepsTheSecondRecord) {
  const std::string list = ranking_list({golden_entry("600000"), entry("600000")});
  const StoreReport r = store(list, ListKind::stock, k_day_15706);
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\600000.DAT"), bytes_of(k_header_15706) + bytes_of(k_zero_record));
  EXPECT_EQ(r.written, 2);
}

struct PathCase {
  // Kept as a plain number and cast to ListKind at the call. The same code can land in different
  // markets by kind: 000001 goes to SH for kind 1 and to SZ for kind 2.
  std::int32_t kind;
  const char* code;
  const char* file;  // relative to the run directory, '/' separated
};

// A code of six characters is the file name as it stands. A shorter one gets its market in front,
// so 1234 becomes B$1234, and a longer one keeps its last six characters, so 00000123 becomes
// 000123.
TEST_F(DaystatStore, MarketPrefixAndCodeLengthChooseTheFile) {
  const PathCase cases[] = {
      {1, "000001", "data/SH/DAYSTAT/000001.DAT"},   {1, "399001", "data/SZ/DAYSTAT/399001.DAT"},
      {1, "880301", "data/B$/DAYSTAT/880301.DAT"},   {1, "1234", "data/B$/DAYSTAT/B$1234.DAT"},
      {1, "00000123", "data/B$/DAYSTAT/000123.DAT"}, {1, "0000010", "data/B$/DAYSTAT/000010.DAT"},
      {2, "000001", "data/SZ/DAYSTAT/000001.DAT"},   {2, "300001", "data/SZ/DAYSTAT/300001.DAT"},
      {2, "400001", "data/SH/DAYSTAT/400001.DAT"},   {2, "600000", "data/SH/DAYSTAT/600000.DAT"},
      {2, "A00001", "data/SZ/DAYSTAT/A00001.DAT"},   {2, "9", "data/SH/DAYSTAT/SH9.DAT"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " kind " + std::to_string(c.kind));
    // Each case gets a directory of its own. In a shared one the files of earlier cases would show
    // up in the set compared below.
    TempDir run;
    for (const char* market : {"SH", "SZ", "B$"})
      run.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
    config_.run_dir = run.path();
    store(ranking_list({entry(c.code)}), static_cast<ListKind>(c.kind), k_day_15706);
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(run.path()))) {
      const std::filesystem::path relative = e.path().lexically_relative(run.path());
      if (e.is_regular_file() && !is_run_lock(relative)) files.insert(relative.generic_string());
    }
    EXPECT_EQ(files, std::set<std::string>{c.file});
  }
}

// Entries with 30 fields are skipped and those with 31 are stored, both in the middle of the list
// and at its end. Miscounting the closing brackets as a field would let 880003 through.
TEST_F(DaystatStore, EntriesNeedMoreThanThirtyFields) {
  // The middle entry ends in "]," and the last one in "]]}": neither adds a field.
  const std::string list = ranking_list(
      {entry("880001", {}, 30), entry("880002", {}, 31), entry("880003", {}, 30), entry("880004", {}, 31)});
  const StoreReport r = store(list, ListKind::block, k_day_15706);
  EXPECT_EQ(all_files(), (std::set<std::string>{"data/B$/DAYSTAT/880002.DAT", "data/B$/DAYSTAT/880004.DAT"}));
  EXPECT_EQ(r.entries, 4);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.skipped, 2);
}

TEST_F(DaystatStore, QuotesAreRemovedBeforeTheFieldsAreCut) {
  // 30 quoted values, the second holding a comma: 31 fields, everything after it moves on by one.
  std::string piece = "\"880301\",\"Bank, Inc\"";
  // Fields count from 1, with the code as field 1. The comma inside the name makes fields 2 and 3
  // out of one value, so the 15th value lands in field 16. It also brings the count from 30 to the
  // 31 that an entry needs.
  for (int n = 3; n <= 30; ++n) piece += n == 15 ? ",\"777\"" : ",\"0\"";
  const StoreReport r = store(ranking_list({piece}), ListKind::block, k_day_15706);
  ASSERT_EQ(r.written, 1);
  const std::string file = dir_.read("\\data\\B$\\DAYSTAT\\880301.DAT");
  ASSERT_EQ(file.size(), 34u);
  // 777 is 0x000309, low byte first 09 03 00. The offset is the 6 header bytes plus the 2 day
  // bytes. The length is given because the expected text holds a zero byte, where a plain literal
  // would end.
  EXPECT_EQ(file.substr(6 + 2, 3), std::string("\x09\x03\x00", 3));  // field 16 is now 777
}

struct TenthsCase {
  const char* text;
  std::uint8_t lo, hi;  // the value as 2 bytes
};

// Ties go away from zero: 0.25 gives 3 and -1.25 gives -13 (F3 FF). Other values follow what
// single precision holds: 0.35 is kept as about 0.34999999 and gives 3, while 12.35 is kept
// slightly above and gives 124. Text that is no number, or empty, gives 0.
TEST_F(DaystatStore, TenthsRoundTheSinglePrecisionValue) {
  const TenthsCase cases[] = {
      {"0.35", 0x03, 0x00},  {"1.05", 0x0A, 0x00},  {"0.25", 0x03, 0x00}, {"-1.25", 0xF3, 0xFF},
      {"12.35", 0x7C, 0x00}, {"-0.5", 0xFB, 0xFF},  {"abc", 0x00, 0x00},  {"", 0x00, 0x00},
      {"2.92", 0x1D, 0x00},  {"-0.55", 0xFA, 0xFF}, {"46.6", 0xD2, 0x01}, {"-3.20", 0xE0, 0xFF},
      {"37.7", 0x79, 0x01},
  };
  for (const TenthsCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case stores the same code for the same day, so each run overwrites the one record and
    // the file stays at 34 bytes.
    store(ranking_list({entry("880301", {{22, c.text}})}), ListKind::block, k_day_15706);
    const std::string file = dir_.read("\\data\\B$\\DAYSTAT\\880301.DAT");
    ASSERT_EQ(file.size(), 34u);
    // Field 22 stands alone at offset 12 of the record. Offset 10 holds it too, but there field 24
    // is added to it.
    EXPECT_EQ(file.substr(6 + 12, 2), std::string({static_cast<char>(c.lo), static_cast<char>(c.hi)}));
  }
}

TEST_F(DaystatStore, TenthsOfFieldTwentySixAreTakenFromAThousand) {
  store(ranking_list({entry("880301", {{26, "12.3"}})}), ListKind::block, k_day_15706);
  EXPECT_EQ(dir_.read("\\data\\B$\\DAYSTAT\\880301.DAT").substr(6 + 8, 2), "\x6D\x03");
}

struct IntegerCase {
  const char* text;
  const char* bytes;  // 3 bytes
};

// The fraction is dropped, and a negative number keeps its two's complement bytes. 16777217 is
// 2^24 + 1, so its low 24 bits are 1. Single precision cannot hold that number and would make it
// 16777216, which leaves 0.
TEST_F(DaystatStore, FieldsSixteenAndSeventeenKeepTheirLow24Bits) {
  const IntegerCase cases[] = {
      {"1234567", "\x87\xD6\x12"}, {"1234567.89", "\x87\xD6\x12"}, {"16777217", "\x01\x00\x00"},
      {"-1", "\xFF\xFF\xFF"},      {"x12", "\x00\x00\x00"},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    store(ranking_list({entry("880301", {{16, c.text}, {17, c.text}})}), ListKind::block, k_day_15706);
    const std::string file = dir_.read("\\data\\B$\\DAYSTAT\\880301.DAT");
    ASSERT_EQ(file.size(), 34u);
    EXPECT_EQ(file.substr(6 + 2, 3), std::string(c.bytes, 3));
    EXPECT_EQ(file.substr(6 + 5, 3), std::string(c.bytes, 3));
  }
}

TEST_F(DaystatStore, MissingDirectoryLosesTheRecordAndCreatesNothing) {
  TempDir run;
  // Only SH exists, so 880301, which belongs in B$, has nowhere to go. It counts as failed rather
  // than skipped, its folder is not made, and the list still goes on to 000001.
  run.make_dirs("\\data\\SH\\DAYSTAT");
  config_.run_dir = run.path();
  const StoreReport r = store(ranking_list({entry("880301"), entry("000001")}), ListKind::block, k_day_15706);
  EXPECT_FALSE(run.exists("\\data\\B$"));
  EXPECT_TRUE(run.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.written, 1);
}

TEST_F(DaystatStore, CodesThatAreNotPlainLettersAndDigitsTouchNothing) {
  // Folders that a careless path would reach, so that a wrong write would land somewhere.
  dir_.make_dirs("\\data\\B$\\DAYSTAT\\B$a");
  // Short codes get the market in front, so a/b would become B$a/b.DAT inside the folder B$a, and
  // ..\x with SZ in front would reach into this one. Without the folders such a write would simply
  // fail, and the test would pass for the wrong reason.
  dir_.make_dirs("\\data\\SZ\\DAYSTAT\\SZ..");
  const struct {
    std::int32_t kind;
    const char* code;
  } cases[] = {
      {1, "..\\..\\x"}, {1, "a/b"},     {2, "..\\x"},
      {2, "../x"},      {1, ""},        {2, "60 000"},
      {1, "x.y"},       {1, "C:x"},     {2, "\xB9\xFA\xBC\xD2"},
      {1, "-1"},        {2, "6000\t0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const StoreReport r = store(ranking_list({entry(c.code)}), static_cast<ListKind>(c.kind), k_day_15706);
    // A refused code counts as skipped, not failed: the entry is turned down before a file is
    // touched.
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(all_files(), std::set<std::string>{});
  }
}

// An unknown kind ends the call before the list is cut up: no entries are counted, and no pause is
// taken.
TEST_F(DaystatStore, OtherListKindsChangeNothing) {
  for (const std::int32_t kind : {0, 3, -1}) {
    const StoreReport r = store(ranking_list({entry("000001")}), static_cast<ListKind>(kind), k_day_15706);
    EXPECT_EQ(r.entries, 0);
  }
  EXPECT_EQ(all_files(), std::set<std::string>{});
  EXPECT_TRUE(FakeClock::sleeps().empty());
}

TEST_F(DaystatStore, ListWithoutTwoBracketsYieldsNothing) {
  // The last text has a single opening bracket before its code, which does not start a list of
  // entries.
  for (const char* list : {"", "no brackets", "{\"data\":[\"000001\"]}"}) {
    EXPECT_EQ(store(list, ListKind::block, k_day_15706).entries, 0);
  }
  EXPECT_EQ(all_files(), std::set<std::string>{});
}

TEST_F(DaystatStore, EmptyFileIsWrittenAsANewFile) {
  // A file of length 0 is treated like a missing one and gets header and record. Any other length
  // that is not a header plus whole records is left alone, as the next test shows.
  dir_.write("\\data\\SH\\DAYSTAT\\000001.DAT", "");
  const StoreReport r = store(ranking_list({golden_entry("000001")}), ListKind::block, k_day_15706);
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\000001.DAT"),
            bytes_of(k_header_15706) + bytes_of(k_golden_record));
  EXPECT_EQ(r.written, 1);
}

TEST_F(DaystatStore, FileWithoutWholeRecordsIsLeftAlone) {
  // A usable file is 6 + 28 * n bytes long with n at least 1. Appending to any other would leave
  // the new record off the 28 byte grid. The 30 byte case passes a check for one record's length
  // alone, and the last one, 61 bytes, is a single byte short of two records.
  const std::string full = bytes_of(k_header_15706) + bytes_of(k_zero_record);
  const std::string contents[] = {
      "\xAA\x01\x89",                 // shorter than the header
      full.substr(0, 20),             // shorter than a record
      full.substr(0, 6),              // a header without a record
      full.substr(0, 30),             // between a record and header plus record
      full + std::string(5, '\x01'),  // a torn append
      full + with_day(k_zero_record, 0x5B, 0x3D).substr(0, 27),
  };
  for (const std::string& before : contents) {
    SCOPED_TRACE(before.size());
    dir_.write("\\data\\SH\\DAYSTAT\\000001.DAT", before);
    const StoreReport r = store(ranking_list({golden_entry("000001")}), ListKind::block, k_day_15706);
    EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\000001.DAT"), before);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.written, 0);
  }
}

TEST_F(DaystatStore, PausesAfterEveryPieceIncludingSkippedOnesAndReportsEach) {
  // The middle entry has 5 fields and is skipped, yet it is paused after and reported like the
  // others. The pause also follows the last entry. Each step carries the kind, the entry's place
  // counted from 1, and the total.
  const std::string list = ranking_list({entry("880001"), entry("880002", {}, 5), entry("880003")});
  store(list, ListKind::block, k_day_15706);
  EXPECT_EQ(FakeClock::sleeps(), (std::vector<std::int32_t>{30, 30, 30}));
  using Step = RecordingFeedEvents::Step;
  EXPECT_EQ(events_.steps,
            (std::vector<Step>{{ListKind::block, 1, 3}, {ListKind::block, 2, 3}, {ListKind::block, 3, 3}}));
}

TEST_F(DaystatStore, DayNumberOfAnotherLengthChangesNothing) {
  // The day number must be exactly 2 bytes. None, one and three are tried with a list that would
  // otherwise be stored.
  for (const Bytes& day : {Bytes{}, Bytes{0x5A}, Bytes{0x5A, 0x3D, 0x00}}) {
    EXPECT_EQ(store(ranking_list({entry("000001")}), ListKind::block, day).written, 0);
  }
  EXPECT_EQ(all_files(), std::set<std::string>{});
}

TEST_F(DaystatStore, StopRequestEndsAfterTheEntryBeingWritten) {
  // The stop is requested once the first of two entries has been reported. That entry is complete
  // at 34 bytes, the second is not begun, and the report is marked as interrupted.
  events_.stop_after_progress = 1;
  const StoreReport r = store(ranking_list({entry("880001"), entry("880002")}), ListKind::block, k_day_15706);
  EXPECT_TRUE(r.interrupted);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(all_files(), std::set<std::string>{"data/B$/DAYSTAT/880001.DAT"});
  EXPECT_EQ(dir_.read("\\data\\B$\\DAYSTAT\\880001.DAT").size(), 34u);
}

}  // namespace
