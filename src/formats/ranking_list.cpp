// The feed server's ranking lists.
#include "formats/ranking_list.hpp"

Text ranking_list_update_time(const Text& list) {
  return text_between_last(list, k_update_time_marker, "\"");
}

bool ranking_update_time_usable(const Text& update_time) {
  return !update_time.empty() && text_find(update_time, "-", 1, false) > 0;
}

bool ranking_list_has_nowdate(const Text& list) { return text_find(list, "nowdate", 1, false) > 1; }

TextArray ranking_list_entries(const Text& list) {
  TextArray pieces = text_split(list, "[");
  if (array_size(pieces) < 3) return {};
  array_remove(pieces, 1, 2);
  return pieces;
}

TextArray ranking_entry_fields(const Text& piece) { return text_split(text_replace(piece, "\"", ""), ","); }
