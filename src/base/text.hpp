// Texts and text arrays: the base operations on text that every other layer works through.
// Byte arrays are in bytes.hpp, numbers in numbers.hpp, date-times in datetime.hpp.
//
// A Text holds bytes in the ANSI code page (GBK) and never a zero byte; the empty text and
// an absent text are one value. Positions count bytes from 1; searches give -1 when nothing
// is found. A byte of 0x80 or more starts a double-byte unit together with the byte after
// it: the unit-aware operations (find, replace, split, space removal, case conversion) step
// over such a pair as one unit; slicing (left, right, mid, replace_at) counts plain bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Text = std::string;
using TextArray = std::vector<Text>;

// ---- texts ----
int text_length(std::string_view t);
Text text_join(std::initializer_list<std::string_view> parts);
int text_compare(std::string_view a, std::string_view b);
// start < 1 counts as 1.
int text_find(std::string_view t, std::string_view s, int start, bool ignore_case);
int text_find_last(std::string_view t, std::string_view s, bool ignore_case);
// The text between the first start marker and the next end marker after it (ignoring case);
// empty when either is missing.
Text text_between(std::string_view text, std::string_view start, std::string_view end);
// The text after the last start marker up to the next end marker (ignoring case).
Text text_between_last(std::string_view text, std::string_view start, std::string_view end);
Text text_left(std::string_view t, int n);
Text text_right(std::string_view t, int n);
Text text_mid(std::string_view t, int start, int n);
// count < 0: no limit.
Text text_replace(std::string_view t, std::string_view s, std::string_view r, int start = 1,
                  int count = -1, bool case_sensitive = true);
Text text_replace_at(std::string_view t, int start, int n, std::string_view insert = {});
// max_count omitted: no limit; a negative one counts as 0.
TextArray text_split(std::string_view t, std::string_view delimiter,
                     std::optional<int> max_count = std::nullopt);
// The members that text_split(t, delimiter) gives, one at a time and as views into t, so that
// a text of any size is cut in constant memory. t must outlive the walk; a copy of the walk
// goes on from where the original stood.
class TextPieces {
 public:
  TextPieces(std::string_view t, std::string_view delimiter)
      : t_(t), delimiter_(delimiter), done_(t.empty()) {}
  // The next member; false when there are no more.
  bool next(std::string_view& piece);

 private:
  std::string_view t_;
  std::string_view delimiter_;
  std::size_t begin_ = 0;  // where the next member begins (a unit start)
  bool done_;
};
Text text_remove_spaces(std::string_view t);
Text text_upper(std::string_view t);
Text text_lower(std::string_view t);
Text char_from_code(int c);
Text blank_text(int n);
Text number_to_text(std::int32_t i);

// ---- text arrays (members numbered from 1) ----
int array_size(const TextArray& a);
void array_remove(TextArray& a, int first, int n);
void array_append(TextArray& a, std::string_view t);
