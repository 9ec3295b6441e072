// Reading a daily statistics file's shape and walking its records, against bytes spelled out
// from the layout, fed whole and in pieces of every size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/daystat_record.hpp"

namespace {

// A header for day 15707 (5B 3D), then records for days 15706 and 15707 whose first value
// byte tells them apart.
std::string file_of(int records, int trailing, bool magic = true) {
  // The wrong magic differs only in its fourth byte, so a check that stopped after three would
  // accept it.
  std::string b = magic ? "\xAA\x01\x89\xFF" : "\xAA\x01\x89\xFE";
  b += "\x5B\x3D";
  for (int r = 0; r < records; ++r) {
    std::string rec(28, '\0');
    // The day is stored low byte first: 5A 3D is 0x3D5A, 15706, and r = 1 gives 15707. This holds
    // while 0x5A + r fits in one byte.
    rec[0] = static_cast<char>(0x5A + r);
    rec[1] = 0x3D;
    rec[2] = static_cast<char>(r + 1);
    b += rec;
  }
  // Trailing has to stay below 28, or the filler would count as another record.
  b += std::string(static_cast<std::size_t>(trailing), '\x77');
  return b;
}

TEST(DaystatShape, TellsMagicHeaderRecordsAndTrailingBytes) {
  const struct {
    const char* what;
    std::string bytes;
    DaystatLength kind;
    int magic_size;
    bool magic_ok, header_complete;
    std::int64_t records, trailing;
  } cases[] = {
      {"empty", "", DaystatLength::empty, 0, false, false, 0, 0},
      {"three bytes of the magic", "\xAA\x01\x89", DaystatLength::no_record, 3, false, false, 0, 0},
      {"a header alone", file_of(0, 0), DaystatLength::no_record, 4, true, true, 0, 0},
      {"a header and part of a record", file_of(0, 27), DaystatLength::no_record, 4, true, true, 0, 27},
      {"one record", file_of(1, 0), DaystatLength::whole, 4, true, true, 1, 0},
      {"two records", file_of(2, 0), DaystatLength::whole, 4, true, true, 2, 0},
      {"two records and a torn third", file_of(2, 5), DaystatLength::torn, 4, true, true, 2, 5},
      {"wrong magic", file_of(1, 0, false), DaystatLength::whole, 4, false, true, 1, 0},
  };
  // The counts follow from the length alone: two records and 5 bytes make 67, and 67 - 6 = 2 * 28
  // + 5. So the row with the wrong magic still expects a whole length and one record.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DaystatShape s = daystat_shape(static_cast<std::int64_t>(c.bytes.size()), c.bytes);
    EXPECT_EQ(s.length, static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(s.length_kind, c.kind);
    EXPECT_EQ(s.magic_size, c.magic_size);
    EXPECT_EQ(s.magic_ok, c.magic_ok);
    EXPECT_EQ(s.header_complete, c.header_complete);
    // An incomplete header gives day 0, which is also a real day number, so only header_complete
    // tells the two apart.
    EXPECT_EQ(s.header_day, c.header_complete ? 15707 : 0);
    EXPECT_EQ(s.records, c.records);
    EXPECT_EQ(s.trailing, c.trailing);
  }
}

TEST(DaystatShape, ShowsTheMagicAsItStands) {
  EXPECT_EQ(daystat_hex_text(k_daystat_magic, 4), "AA 01 89 FF");
  const std::string b = file_of(1, 0, false);
  EXPECT_EQ(daystat_magic_text(daystat_shape(static_cast<std::int64_t>(b.size()), b)), "AA 01 89 FE");
  // The explicit length is needed because the first byte is zero: read as a C string, the literal
  // would be empty.
  EXPECT_EQ(daystat_magic_text(daystat_shape(2, std::string_view("\x00\x01", 2))), "00 01");
}

// Every piece size from 1 byte to the whole file gives the same shape and the same records,
// the trailing bytes never taken for one.
TEST(DaystatWalker, GivesTheSameRecordsForEveryPieceSize) {
  for (const int trailing : {0, 1, 27}) {
    const std::string b = file_of(3, trailing);
    for (std::size_t piece = 1; piece <= b.size(); ++piece) {
      SCOPED_TRACE("trailing " + std::to_string(trailing) + ", pieces of " + std::to_string(piece));
      DaystatWalker walk(static_cast<std::int64_t>(b.size()));
      std::vector<DaystatRecord> records;
      std::size_t fed = 0;
      // fed grows by the full piece even when substr cuts the last one short, so it may end past
      // the file's size.
      for (; fed < b.size() && !walk.done(); fed += piece) {
        walk.feed(std::string_view(b).substr(fed, piece),
                  [&](const std::uint8_t* at) { records.push_back(daystat_record_decode(at)); });
      }
      ASSERT_TRUE(walk.done());
      EXPECT_TRUE(walk.shape().magic_ok);
      EXPECT_EQ(walk.shape().trailing, trailing);
      EXPECT_EQ(walk.records_seen(), 3);
      // An assertion that ends the test, because the loop below indexes three records.
      ASSERT_EQ(records.size(), 3u);
      for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(records[r].day, 15706 + r);
        EXPECT_EQ(records[r].field16, r + 1);
      }
      // Nothing after the last whole record is asked for.
      EXPECT_LE(fed, 6 + 28 * 3 + piece - 1);
    }
  }
}

TEST(DaystatWalker, FilesWithoutRecordsAreDoneAtTheirFirstBytes) {
  for (const std::string& b : {std::string(), std::string("\xAA\x01"), file_of(0, 0), file_of(0, 20)}) {
    DaystatWalker walk(static_cast<std::int64_t>(b.size()));
    int records = 0;
    walk.feed(b, [&](const std::uint8_t*) { ++records; });
    EXPECT_TRUE(walk.done()) << b.size();
    EXPECT_TRUE(walk.shape_known()) << b.size();
    EXPECT_EQ(records, 0) << b.size();
  }
  // Short of its first bytes, the shape is not known yet.
  DaystatWalker walk(34);
  // The announced length decides how many first bytes are needed: two were enough for the 2-byte
  // file above, three are too few for one of 34.
  walk.feed("\xAA\x01\x89", [](const std::uint8_t*) {});
  EXPECT_FALSE(walk.shape_known());
  EXPECT_FALSE(walk.done());
}

TEST(DaystatRecord, ValuesByTheirNames) {
  DaystatRecord r;
  r.field16 = 16;
  r.field17 = 17;
  // Each field gets a different number, so swapped indexes show. Index 0 is field16, 1 is field17,
  // and i from 2 on is values[i - 2]: index 4 gives values[2], 102.
  for (int i = 0; i < 6; ++i) r.values[i] = 100 + i;
  const struct {
    const char* name;
    std::int32_t value;
  } cases[] = {{"f16", 16},  {"f17", 17},       {"1000-T26", 100}, {"T24+T22", 101},
               {"T22", 102}, {"1000-T27", 103}, {"T25+T23", 104},  {"T23", 105}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_STREQ(k_daystat_value_names[i], cases[i].name);
    EXPECT_EQ(daystat_record_value(r, i), cases[i].value) << cases[i].name;
  }
}

}  // namespace
