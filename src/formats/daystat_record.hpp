// Daily statistics files data\<market>\DAYSTAT\<code>.DAT: a header and 28-byte records.
//
// File:   offset 0  4 bytes  magic AA 01 89 FF
//                4  u2le     day number of the last day appended
//                6  28 * n   records, oldest first
// Record: offset 0  u2le  day number (days since 1970-01-01)
//                2  s3le  entry field 16 (integer)
//                5  s3le  entry field 17 (integer)
//                8  s2le  1000 - T26
//               10  s2le  T24 + T22
//               12  s2le  T22
//               14  s2le  1000 - T27
//               16  s2le  T25 + T23
//               18  s2le  T23
//               20  8     zero bytes
// TN is entry field N of the ranking list as tenths (see the store).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "base/text.hpp"
#include "formats/ranking_list.hpp"

inline constexpr std::uint8_t k_daystat_magic[4] = {0xAA, 0x01, 0x89, 0xFF};
inline constexpr int k_daystat_header_size = 6;
inline constexpr int k_daystat_header_day_offset = 4;
inline constexpr int k_daystat_record_size = 28;
inline constexpr int k_daystat_reserved_offset = 20;  // bytes 20 to 27 are zero

// The folders of the three markets, relative to the run directory (never created here).
inline constexpr const char* k_daystat_folders[] = {"\\data\\SH\\DAYSTAT", "\\data\\SZ\\DAYSTAT",
                                                    "\\data\\B$\\DAYSTAT"};

// The file of a list entry, relative to the run directory: \data\<market>\DAYSTAT\<name>.DAT.
// The market comes from the code and the list kind: block 000001 SH, block 399001 SZ, any
// other block B$; a stock whose first byte reads as 3 or less (a digit 0-3, or no digit) SZ,
// any other stock SH. The name is the last six bytes of the market and the code together
// (block 1234: B$1234.DAT). Empty for a code that names no file: an empty one, or one with
// anything but letters and digits, so that nothing a server sends reaches another folder.
Text daystat_relative_path(std::string_view code, ListKind kind);
// The inverse: whether the store writes a file of this relative path
// ("\data\SH\DAYSTAT\600000.DAT"), and if so one code and list kind that it is written for.
struct DaystatSource {
  Text code;
  ListKind kind = ListKind::block;
};
std::optional<DaystatSource> parse_daystat_path(std::string_view relative_path);

// One record's values. A value wider than its field keeps its low bytes when encoded.
struct DaystatRecord {
  std::uint16_t day = 0;
  std::int32_t field16 = 0;     // s3le
  std::int32_t field17 = 0;     // s3le
  std::int32_t values[6] = {};  // s2le: 1000-T26, T24+T22, T22, 1000-T27, T25+T23, T23
};
// The names of a record's values, in the record's order: field16, field17, then values[0..5].
inline constexpr const char* k_daystat_value_names[8] = {"f16", "f17",      "1000-T26", "T24+T22",
                                                         "T22", "1000-T27", "T25+T23",  "T23"};
// Value i of a record (0 to 7, by k_daystat_value_names).
inline std::int32_t daystat_record_value(const DaystatRecord& r, std::size_t i) {
  return i == 0 ? r.field16 : i == 1 ? r.field17 : r.values[i - 2];
}

// The 28 bytes of a record.
Bytes daystat_record_encode(const DaystatRecord& r);
// The record at `at` (28 bytes); the signed fields sign-extended.
DaystatRecord daystat_record_decode(const std::uint8_t* at);
// Whether bytes 20 to 27 of the record at `at` are zero.
bool daystat_record_reserved_zero(const std::uint8_t* at);

// The 6 bytes of the header.
Bytes daystat_header(std::uint16_t day);
// What an existing file's length tells the store. Only a whole file is written into; an
// empty one (an interrupted create) is written anew; any other is left as it is.
enum class DaystatLength {
  whole,      // 6 + 28 * n, n >= 1: a header and whole records
  empty,      // 0 bytes
  no_record,  // 1 to 33 bytes: not even a header and one whole record
  torn,       // 6 + 28 * n + k, n >= 1, 0 < k < 28: an append cut short after n records
};
DaystatLength daystat_length_kind(std::int64_t length);
// Whether a file of this length is a header and at least one whole record.
inline bool daystat_length_is_whole(std::int64_t length) {
  return daystat_length_kind(length) == DaystatLength::whole;
}

// ---- reading a file ----
// What a daily statistics file's length and first bytes say of it.
struct DaystatShape {
  std::int64_t length = 0;
  DaystatLength length_kind = DaystatLength::empty;
  std::uint8_t magic[4] = {};    // the bytes where the magic stands
  int magic_size = 0;            // how many of them the file holds (4 unless it is shorter)
  bool magic_ok = false;         // they are k_daystat_magic
  bool header_complete = false;  // the file holds the 6 bytes of a header
  std::uint16_t header_day = 0;  // the header's day number, when complete
  std::int64_t records = 0;      // whole records after the header
  std::int64_t trailing = 0;     // bytes after the last whole record (a torn append: 1 to 27)
};
// The shape of a file of `length` bytes whose first bytes are `head` (at least the first
// min(length, 6) of them; more are not looked at).
DaystatShape daystat_shape(std::int64_t length, std::string_view head);
// Bytes in hex as they are shown: "AA 01 89 FF"; the magic that stands in a file.
Text daystat_hex_text(const std::uint8_t* bytes, int n);
inline Text daystat_magic_text(const DaystatShape& shape) {
  return daystat_hex_text(shape.magic, shape.magic_size);
}

// Walks a daily statistics file front to back, its bytes given in pieces of any size (a
// bounded window, so that each file is read once and memory does not grow with it): the
// first bytes make the shape, then each whole record is handed on, the trailing bytes not.
//
//   DaystatWalker walk(length);
//   while (!walk.done() && read(piece)) walk.feed(piece, [](const std::uint8_t* record) {...});
class DaystatWalker {
 public:
  explicit DaystatWalker(std::int64_t length)
      : length_(length),
        head_wanted_(static_cast<int>(length < k_daystat_header_size ? length : k_daystat_header_size)) {
    if (head_wanted_ == 0) know_shape();
  }
  // The next bytes of the file; `record(const std::uint8_t* at)` is called for each whole
  // record they complete, in order. Bytes after the last whole record are ignored.
  template <class OnRecord>
  void feed(std::string_view bytes, OnRecord&& record) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    if (!shape_known_) {
      const std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(head_wanted_ - carried_));
      std::memcpy(carry_ + carried_, at, take);
      carried_ += static_cast<int>(take);
      at += take;
      n -= take;
      if (carried_ < head_wanted_) return;
      know_shape();
    }
    if (carried_ > 0 && seen_ < shape_.records) {
      const std::size_t take =
          std::min<std::size_t>(n, static_cast<std::size_t>(k_daystat_record_size - carried_));
      std::memcpy(carry_ + carried_, at, take);
      carried_ += static_cast<int>(take);
      at += take;
      n -= take;
      if (carried_ < k_daystat_record_size) return;
      record(static_cast<const std::uint8_t*>(carry_));
      ++seen_;
      carried_ = 0;
    }
    for (; n >= static_cast<std::size_t>(k_daystat_record_size) && seen_ < shape_.records; ++seen_) {
      record(at);
      at += k_daystat_record_size;
      n -= k_daystat_record_size;
    }
    if (n > 0 && seen_ < shape_.records) {
      std::memcpy(carry_, at, n);
      carried_ = static_cast<int>(n);
    }
  }
  // Whether the first bytes have come (all of them, for a file shorter than a header).
  bool shape_known() const { return shape_known_; }
  const DaystatShape& shape() const { return shape_; }
  std::int64_t records_seen() const { return seen_; }
  // Every whole record has been handed on: nothing more is wanted.
  bool done() const { return shape_known_ && seen_ >= shape_.records; }

 private:
  void know_shape() {
    shape_ = daystat_shape(
        length_, std::string_view(reinterpret_cast<const char*>(carry_), static_cast<std::size_t>(carried_)));
    shape_known_ = true;
    carried_ = 0;
  }

  std::int64_t length_;
  int head_wanted_;
  DaystatShape shape_;
  bool shape_known_ = false;
  std::int64_t seen_ = 0;
  std::uint8_t carry_[k_daystat_record_size] = {};  // a header or a record split between pieces
  int carried_ = 0;
};
