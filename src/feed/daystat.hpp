// The daily statistics store: turns a ranking list into 28-byte daily records in the host
// terminal's files data\<market>\DAYSTAT\<code>.DAT.
//
// File:   offset 0  4 bytes  magic AA 01 89 FF
//                4  2 bytes  day number of the last day appended (u2le)
//                6  28 * n   records, oldest first
// Record: offset 0  u2le  day number
//                2  s3le  entry field 16 (integer)
//                5  s3le  entry field 17 (integer)
//                8  s2le  1000 - T26
//               10  s2le  T24 + T22
//               12  s2le  T22
//               14  s2le  1000 - T27
//               16  s2le  T25 + T23
//               18  s2le  T23
//               20  8     zero bytes
// TN is entry field N as tenths: single-precision parse, round_to 1 place, times 10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.hpp"

inline constexpr std::uint8_t k_daystat_magic[4] = {0xAA, 0x01, 0x89, 0xFF};
inline constexpr int k_daystat_record_size = 28;
inline constexpr int k_daystat_header_size = 6;

// What one call did, for the command-line tool.
struct StoreReport {
  int entries = 0;  // pieces after the first two
  int written = 0;  // records written (new file, appended or overwritten)
  int skipped = 0;  // too few fields, a refused code, or a file left alone
  int failed = 0;   // the file could not be written
  bool interrupted = false;
};

// list_kind 1: block ranking list, 2: stock ranking list (any other value does nothing);
// day_number: 2 bytes. Pauses settings_current().entry_pause_ms after every entry.
StoreReport store_daily_statistics(const Text& list, std::int32_t list_kind, const Bytes& day_number);

// One piece of a ranking list (what follows a "[") as the store writes it, without touching
// a file: the file relative to the run directory (\data\<market>\DAYSTAT\<code>.DAT) and the
// record. False for a piece that the store skips (30 fields or fewer, a code that cannot name
// a file).
bool daystat_entry_record(std::string_view piece, std::int32_t list_kind, const Bytes& day_number,
                          Text& relative_path, Bytes& record);

// The ranking entries of a list text: the pieces after its second "[", cut as text_split
// cuts (a "[" that is the second byte of a double-byte unit cuts nothing), as views into the
// text, which is never copied.
class RankingEntries {
 public:
  explicit RankingEntries(std::string_view list);
  int count() const { return count_; }
  // The next entry, in order; false after the last.
  bool next(std::string_view& piece);

 private:
  std::string_view list_;
  std::size_t next_;  // where the next entry begins, npos after the last
  int count_ = 0;
};

// Asked for from another thread (Ctrl-C in the command-line tool): the store stops after
// the entry it is writing.
void store_request_stop();
bool store_stop_requested();
void store_clear_stop();  // for tests and for a new run
