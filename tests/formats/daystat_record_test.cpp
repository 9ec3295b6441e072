// The daily statistics record and header, against bytes spelled out from the layout.
#include "formats/daystat_record.hpp"

#include <gtest/gtest.h>

namespace {

// The record of the layout's example: day 15706 (2013-01-01), fields 16 and 17 of 1234567 and
// -2, then 877, -2, -5, 997, 134, 10, then eight zero bytes.
const Bytes k_record = {0x5A, 0x3D, 0x87, 0xD6, 0x12, 0xFE, 0xFF, 0xFF, 0x6D, 0x03, 0xFE, 0xFF, 0xFB, 0xFF,
                        0xE5, 0x03, 0x86, 0x00, 0x0A, 0x00, 0,    0,    0,    0,    0,    0,    0,    0};

TEST(DaystatRecord, EncodesAndDecodesTheLayout) {
  DaystatRecord r;
  r.day = 15706;
  r.field16 = 1234567;
  r.field17 = -2;
  const std::int32_t values[6] = {877, -2, -5, 997, 134, 10};
  for (int i = 0; i < 6; ++i) r.values[i] = values[i];
  EXPECT_EQ(daystat_record_encode(r), k_record);

  const DaystatRecord back = daystat_record_decode(k_record.data());
  EXPECT_EQ(back.day, 15706);
  EXPECT_EQ(back.field16, 1234567);
  EXPECT_EQ(back.field17, -2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.values[i], values[i]) << i;
  EXPECT_TRUE(daystat_record_reserved_zero(k_record.data()));
}

// Any one of bytes 20 to 27 set, each alone, makes the reserved bytes not zero; bytes 0 to 19
// are values, whatever they hold.
TEST(DaystatRecord, ReservedBytesAreNotZeroWhenAnyOneOfThemIsSet) {
  const struct {
    int byte;
    bool reserved_zero;
  } cases[] = {{19, true},  {20, false}, {21, false}, {22, false}, {23, false},
               {24, false}, {25, false}, {26, false}, {27, false}};
  for (const auto& c : cases) {
    for (const std::uint8_t value : {0x01, 0x80, 0xFF}) {
      SCOPED_TRACE(std::to_string(c.byte) + " = " + std::to_string(value));
      Bytes record = k_record;
      record[static_cast<std::size_t>(c.byte)] = value;
      EXPECT_EQ(daystat_record_reserved_zero(record.data()), c.reserved_zero);
    }
  }
}

TEST(DaystatRecord, ValuesWiderThanTheirFieldKeepTheirLowBytes) {
  DaystatRecord r;
  r.field16 = 0x7FFFFFFF;      // 24 bits of ones
  r.values[0] = 1000 - 40000;  // -39000 is 0x6768 in 16 bits
  const Bytes b = daystat_record_encode(r);
  EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 5), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 10), (Bytes{0xA8, 0x67}));
  EXPECT_EQ(daystat_record_decode(b.data()).field16, -1);
  EXPECT_EQ(daystat_record_decode(b.data()).values[0], 0x67A8);
}

TEST(DaystatRecord, HeaderAndWholeLengths) {
  EXPECT_EQ(daystat_header(15706), (Bytes{0xAA, 0x01, 0x89, 0xFF, 0x5A, 0x3D}));
  const struct {
    std::int64_t length;
    bool whole;
  } cases[] = {{0, false},  {6, false}, {33, false},          {34, true},
               {61, false}, {62, true}, {6 + 28 * 1000, true}};
  for (const auto& c : cases) EXPECT_EQ(daystat_length_is_whole(c.length), c.whole) << c.length;
}

}  // namespace
