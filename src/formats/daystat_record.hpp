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

#include <cstdint>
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
