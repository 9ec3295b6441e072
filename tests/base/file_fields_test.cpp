// Typed fields: texts and byte arrays written and read back, on files of both kinds.
#include "base/files.hpp"


#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_fixtures.hpp"

namespace {

using namespace file_tests;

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

}  // namespace
