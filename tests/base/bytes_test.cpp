// Byte arrays and the little-endian record fields, against bytes spelled out by hand.
#include "base/bytes.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Two double-byte characters: D6 D0 and CE C4.
constexpr char k_two_chars[] = "\xD6\xD0\xCE\xC4";

// The numbers here are spelled out low byte first: 15709 is 0x3D5D and becomes 5D 3D 00 00, four
// bytes whatever the value. Texts are taken over byte by byte with no terminating zero added.
TEST(ByteArrays, TurnNumbersAndTextsIntoBytes) {
  EXPECT_EQ(to_bytes(15709), (Bytes{0x5D, 0x3D, 0x00, 0x00}));
  EXPECT_EQ(to_bytes(-2), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(to_bytes(INT32_MIN), (Bytes{0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(bytes_left(to_bytes(15709), 2), (Bytes{0x5D, 0x3D}));
  EXPECT_EQ(bytes_left(to_bytes(0x00332211), 3), (Bytes{0x11, 0x22, 0x33}));
  // A count beyond the length gives the whole array, and zero or a negative count gives an empty
  // one, so callers need no range check of their own.
  EXPECT_EQ(bytes_left(Bytes{1, 2}, 9), (Bytes{1, 2}));
  EXPECT_EQ(bytes_left(Bytes{1, 2}, 0), Bytes());
  EXPECT_EQ(bytes_left(Bytes{1, 2}, -1), Bytes());
  EXPECT_EQ(to_bytes(std::string_view("AB")), (Bytes{0x41, 0x42}));
  EXPECT_EQ(to_bytes(std::string_view(k_two_chars)), (Bytes{0xD6, 0xD0, 0xCE, 0xC4}));
  EXPECT_EQ(to_bytes(std::string_view("")), Bytes());
  EXPECT_EQ(blank_bytes(8), Bytes(8, 0));
  EXPECT_EQ(blank_bytes(0), Bytes());
  EXPECT_EQ(blank_bytes(-1), Bytes());
  EXPECT_EQ(bytes_length(Bytes{0, 0, 0}), 3);
  EXPECT_EQ(bytes_length(Bytes()), 0);
}

// Joining keeps zero bytes as data, so {1, 0} and {2} give {1, 0, 2}. Turning bytes into text
// stops at the first zero, or at the end of the array when there is none.
TEST(ByteArrays, JoinCompareAndCutAtTheFirstZero) {
  const Bytes a{1, 0};
  const Bytes empty;
  const Bytes b{2};
  EXPECT_EQ(bytes_join({a, empty, b}), (Bytes{1, 0, 2}));
  EXPECT_EQ(bytes_join({empty, empty}), Bytes());
  EXPECT_EQ(bytes_join({b, b, b, b, b, b, b, b, b, a}), (Bytes{2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0}));

  EXPECT_EQ(bytes_to_text(Bytes{0x41, 0x42, 0x00, 0x43}), "AB");
  EXPECT_EQ(bytes_to_text(Bytes{0x41, 0x42}), "AB");
  EXPECT_EQ(bytes_to_text(Bytes{0x00, 0x41}), "");
  EXPECT_EQ(bytes_to_text(Bytes()), "");
  EXPECT_EQ(bytes_to_text(Bytes{0xD6, 0xD0}), "\xD6\xD0");

  EXPECT_TRUE(bytes_equal(Bytes(), Bytes()));
  EXPECT_TRUE(bytes_equal(Bytes{0x5D, 0x3D}, Bytes{0x5D, 0x3D}));
  EXPECT_FALSE(bytes_equal(Bytes{0x5D, 0x3D}, Bytes{0x5D, 0x3E}));
  // A trailing zero counts as content: arrays of different length differ even when the shorter is
  // a prefix of the longer.
  EXPECT_FALSE(bytes_equal(Bytes{0x5D}, Bytes{0x5D, 0x00}));
}

TEST(RecordFields, WriteTheLowBytesAndReadThemBackWithTheirSign) {
  // The column read_back differs from value where high bits are lost: 0x12345 is stored as 45 23
  // and comes back as 0x2345.
  const struct {
    const char* what;
    void (*put)(std::uint8_t*, std::int32_t);
    std::int32_t value;
    Bytes bytes;
    std::int32_t read_back;
  } cases[] = {
      {"s2le 877", put_s2le, 877, {0x6D, 0x03}, 877},
      {"s2le -5", put_s2le, -5, {0xFB, 0xFF}, -5},
      {"s2le keeps the low 16 bits", put_s2le, 0x12345, {0x45, 0x23}, 0x2345},
      {"s2le 0x8000 reads negative", put_s2le, 0x8000, {0x00, 0x80}, -32768},
      {"s3le 1234567", put_s3le, 1234567, {0x87, 0xD6, 0x12}, 1234567},
      {"s3le -2", put_s3le, -2, {0xFE, 0xFF, 0xFF}, -2},
      {"s3le keeps the low 24 bits", put_s3le, 0x7FFFFFFF, {0xFF, 0xFF, 0xFF}, -1},
      {"s3le 0x800000 reads negative", put_s3le, 0x800000, {0x00, 0x00, 0x80}, -8388608},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(c.bytes.size() + 1, 0xAA);  // one byte more: nothing is written past the field
    c.put(out.data(), c.value);
    EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.bytes);
    EXPECT_EQ(out.back(), 0xAA);
    // The length of the expected bytes picks the reader that matches the writer in put: two bytes
    // for get_s2le, otherwise get_s3le.
    const std::int32_t read = c.bytes.size() == 2 ? get_s2le(out.data()) : get_s3le(out.data());
    EXPECT_EQ(read, c.read_back);
  }
  // The unsigned field has no sign to restore: FF FF reads back as 65535, where the signed
  // two-byte reader would give -1.
  std::uint8_t day[2];
  put_u2le(day, 15706);
  EXPECT_EQ(Bytes(day, day + 2), (Bytes{0x5A, 0x3D}));
  EXPECT_EQ(get_u2le(day), 15706);
  put_u2le(day, 0xFFFF);
  EXPECT_EQ(get_u2le(day), 0xFFFF);
}

}  // namespace
