// The feed server's ranking lists: where they are, how an entry is found, and the rules the
// fetch cycle reads them by.
//
// A list is JSON-like text; the block ranking list (a ranking of blocks, not to be taken for
// the block list files of the catalogue update) carries "updatetime":"YYYY-MM-DD HH:MM:SS", the
// stock list "nowdate". Cut at every "[", the pieces after the first two are the entries;
// an entry's fields are separated by commas once its quotes are removed, field 1 being the
// code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text.hpp"

// The block ranking list and the stock list.
inline constexpr char k_block_ranking_path[] =
    "/ygetblockallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0";
inline constexpr char k_stock_list_path[] = "/ygetnewallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0";

// Which list; the numbers are the ones the lists were specified with.
enum class ListKind : std::int32_t { block = 1, stock = 2 };

// "updatetime":" - cannot overlap itself, so the occurrence found is the last one.
inline constexpr char k_update_time_marker[] = "updatetime\":\"";
// An entry with fewer fields than this is skipped.
inline constexpr int k_entry_fields_min = 31;

// The update time of a block list: the text after the last marker up to the next quote.
Text ranking_list_update_time(const Text& list);

// What an update time tells the cycle: the day number of its records and the update stamp
// it compares with the last one.
struct UpdateTime {
  std::uint16_t day = 0;   // days since 1970-01-01
  std::int64_t stamp = 0;  // seconds since 1970-01-01 00:00:00, no time zone
};
// The update time as the lists carry it, "YYYY-MM-DD hh:mm:ss" and nothing else: a month of
// 1-12, a day that exists in its month, hour 0-23, minute and second 0-59, and a date whose
// day number fits its two bytes (1970-01-01 to 2149-06-06). Any other text is unusable
// (nullopt): it would give the records a day that is not the list's.
std::optional<UpdateTime> parse_update_time(std::string_view text);
// The inverse: the update time of a stamp within that range, in the same form.
Text update_time_text(std::int64_t stamp);
// The date of a day number, YYYY-MM-DD.
Text day_number_text(std::uint16_t day);
// An update time that the cycle can use: one that parse_update_time reads.
bool ranking_update_time_usable(const Text& update_time);
// Whether a stock list is stored: "nowdate" stands after its first byte.
bool ranking_list_has_nowdate(const Text& list);
// The entries of a list: the pieces after the first two of the cut at "[" (none when the
// list has fewer than three pieces), cut as text_split cuts (a "[" that is the second byte of
// a double-byte unit cuts nothing), as views into the list, which is never copied.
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

// Fields 1 to 27 are all that a record reads.
inline constexpr int k_entry_field_last_read = 27;

// Where one entry field lies in its piece: from its first unit that is not a double quote to
// the end of its last such unit. Quotes before and after that are not part of the field's
// text; a quote between two of its units is, and then the text has to be copied without it.
struct RankingField {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool quote_inside = false;
};

// An entry as removing its double quotes and cutting the result at "," would leave it
// (text_replace, then text_split), found in one walk over its units without making either
// text: a list of nothing but commas or quotes costs no memory. Both steps go unit by unit,
// so a quote or comma that is the second byte of a double-byte unit is neither, and a lead
// byte that ends the entry is dropped with its broken unit. Fields are counted up to
// k_entry_fields_min, all that the store asks.
struct RankingEntryFields {
  int count = 0;
  RankingField field[k_entry_field_last_read + 1];  // numbered from 1
};
RankingEntryFields ranking_entry_fields(std::string_view piece);

// The text of a field: a view into the piece, or, with a quote inside, its units without
// the quotes, copied into scratch.
std::string_view ranking_field_text(std::string_view piece, const RankingField& f, Text& scratch);
