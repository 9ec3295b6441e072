// The feed server's ranking lists.
#include "formats/ranking_list.hpp"

#include <algorithm>
#include <cstdio>

Text ranking_list_update_time(const Text& list) {
  return text_between_last(list, k_update_time_marker, "\"");
}

namespace {

constexpr char k_update_time_form[] = "dddd-dd-dd dd:dd:dd";  // d: a digit
constexpr std::int64_t k_seconds_per_day = 86400;
constexpr std::int64_t k_last_day = 65535;  // 2149-06-06, the last day number of two bytes

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
std::int64_t days_from_date(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

void date_from_days(std::int64_t days, int& year, int& month, int& day) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

int digits_at(std::string_view text, std::size_t at, std::size_t n) {
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

std::optional<UpdateTime> parse_update_time(std::string_view text) {
  constexpr std::string_view form = k_update_time_form;
  if (text.size() != form.size()) return std::nullopt;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool ok = form[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : text[i] == form[i];
    if (!ok) return std::nullopt;
  }
  const int year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
  const int hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t days = days_from_date(year, month, day);
  if (days < 0 || days > k_last_day) return std::nullopt;
  UpdateTime t;
  t.day = static_cast<std::uint16_t>(days);
  t.stamp = days * k_seconds_per_day + hour * 3600 + minute * 60 + second;
  return t;
}

Text update_time_text(std::int64_t stamp) {
  const std::int64_t days =
      stamp >= 0 ? stamp / k_seconds_per_day : -((-stamp + k_seconds_per_day - 1) / k_seconds_per_day);
  const std::int64_t in_day = stamp - days * k_seconds_per_day;
  int year = 0, month = 0, day = 0;
  date_from_days(days, year, month, day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

Text day_number_text(std::uint16_t day) {
  // Made digit by digit: the decoders print one for every record.
  int year = 0, month = 0, day_of_month = 0;
  date_from_days(day, year, month, day_of_month);
  char text[10] = {static_cast<char>('0' + year / 1000 % 10), static_cast<char>('0' + year / 100 % 10),
                   static_cast<char>('0' + year / 10 % 10),   static_cast<char>('0' + year % 10),
                   '-',
                   static_cast<char>('0' + month / 10),       static_cast<char>('0' + month % 10),
                   '-',
                   static_cast<char>('0' + day_of_month / 10), static_cast<char>('0' + day_of_month % 10)};
  return Text(text, sizeof text);
}

bool ranking_update_time_usable(const Text& update_time) {
  return parse_update_time(update_time).has_value();
}

bool ranking_list_has_nowdate(const Text& list) { return text_find(list, "nowdate", 1, false) > 1; }

namespace {

// The first "[" at or after the unit start `from` that is a unit of its own, or npos.
std::size_t find_bracket(std::string_view list, std::size_t from) {
  if (from >= list.size()) return std::string_view::npos;
  const int q = text_find(list, "[", static_cast<int>(from) + 1, false);
  return q < 1 ? std::string_view::npos : static_cast<std::size_t>(q) - 1;
}

// Where the piece after the "[" at `bracket` begins; npos when there is none (a "[" that
// ends the list leaves no empty piece after it).
std::size_t piece_after(std::string_view list, std::size_t bracket) {
  if (bracket == std::string_view::npos || bracket + 1 >= list.size()) return std::string_view::npos;
  return bracket + 1;
}

}  // namespace

RankingEntries::RankingEntries(std::string_view list) : list_(list), next_(std::string_view::npos) {
  const std::size_t first = find_bracket(list, 0);
  if (first == std::string_view::npos) return;
  next_ = piece_after(list, find_bracket(list, first + 1));
  for (std::size_t at = next_; at != std::string_view::npos; at = piece_after(list, find_bracket(list, at)))
    ++count_;
}

bool RankingEntries::next(std::string_view& piece) {
  if (next_ == std::string_view::npos) return false;
  const std::size_t bracket = find_bracket(list_, next_);
  const std::size_t end = bracket == std::string_view::npos ? list_.size() : bracket;
  piece = list_.substr(next_, end - next_);
  next_ = piece_after(list_, bracket);
  return true;
}

RankingEntryFields ranking_entry_fields(std::string_view piece) {
  RankingEntryFields out;
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  int number = 1;              // the field being read
  RankingField current;        // its span so far
  bool has_text = false;       // it has a unit that is not a quote
  bool quote_pending = false;  // a quote after its last such unit
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == ',') {
      if (number <= k_entry_field_last_read) out.field[number] = has_text ? current : RankingField{};
      if (++number > k_entry_fields_min) break;
      current = RankingField{};
      has_text = quote_pending = false;
      ++i;
      continue;
    }
    if (c == '"') {
      quote_pending = has_text;
      ++i;
      continue;
    }
    std::size_t unit = 1;
    if (c >= 0x80) {
      if (i + 1 == n) break;  // a broken unit at the end is dropped
      unit = 2;
    }
    if (!has_text) {
      current.begin = i;
      has_text = true;
    } else if (quote_pending) {
      current.quote_inside = true;
    }
    quote_pending = false;
    i += unit;
    current.end = i;
    // Text in the last field counted makes enough fields: nothing later changes the store.
    if (number == k_entry_fields_min) break;
  }
  // A comma at the end adds no field: the last one counts only when it has text.
  out.count = std::min(number - 1 + (has_text ? 1 : 0), k_entry_fields_min);
  return out;
}

std::string_view ranking_field_text(std::string_view piece, const RankingField& f, Text& scratch) {
  const std::string_view raw = piece.substr(f.begin, f.end - f.begin);
  if (!f.quote_inside) return raw;
  scratch.clear();
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t unit = static_cast<unsigned char>(raw[i]) >= 0x80 ? 2 : 1;
    if (raw[i] != '"') scratch.append(raw.data() + i, unit);
    i += unit;
  }
  return scratch;
}
