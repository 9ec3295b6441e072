// The feed server's ranking lists.
#include "formats/ranking_list.hpp"

#include <algorithm>

Text ranking_list_update_time(const Text& list) {
  return text_between_last(list, k_update_time_marker, "\"");
}

bool ranking_update_time_usable(const Text& update_time) {
  return !update_time.empty() && text_find(update_time, "-", 1, false) > 0;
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
