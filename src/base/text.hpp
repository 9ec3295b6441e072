// Texts, byte arrays, text arrays, numbers and date-times: the base operations that every
// other subsystem works through.
//
// A Text holds bytes in the ANSI code page (GBK) and never a zero byte; the empty text and
// an absent text are one value. Positions count bytes from 1; searches give -1 when nothing
// is found. A byte of 0x80 or more starts a double-byte unit together with the byte after
// it: the unit-aware operations (find, replace, split, space removal, case conversion) step
// over such a pair as one unit; slicing (left, right, mid, replace_at) counts plain bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Text = std::string;
using Bytes = std::vector<std::uint8_t>;
using TextArray = std::vector<Text>;

// ---- texts ----
int text_length(std::string_view t);
Text text_join(std::initializer_list<std::string_view> parts);
int text_compare(std::string_view a, std::string_view b);
// start < 1 counts as 1.
int text_find(std::string_view t, std::string_view s, int start, bool ignore_case);
int text_find_last(std::string_view t, std::string_view s, bool ignore_case);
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
Text text_remove_spaces(std::string_view t);
Text text_upper(std::string_view t);
Text text_lower(std::string_view t);
Text char_from_code(int c);
Text blank_text(int n);
Text number_to_text(std::int32_t i);

// ---- numbers ----
std::int32_t text_to_int(std::string_view t);
float text_to_float(std::string_view t);
double text_to_number(std::string_view t);
// Truncates toward zero, modulo 2^32; NaN and infinities give 0.
std::int32_t number_to_int(double x);
// Halves away from zero, after adding 1e-12.
double round_to(double x, int places);

// ---- byte arrays ----
int bytes_length(const Bytes& b);
Bytes bytes_left(const Bytes& b, int n);
Bytes blank_bytes(int n);
Bytes to_bytes(std::int32_t v);  // 4 bytes, little-endian
Bytes to_bytes(std::string_view t);
Bytes bytes_join(std::initializer_list<std::reference_wrapper<const Bytes>> parts);
Text bytes_to_text(const Bytes& b);  // the bytes before the first zero byte
bool bytes_equal(const Bytes& a, const Bytes& b);

// ---- text arrays (members numbered from 1) ----
int array_size(const TextArray& a);
void array_remove(TextArray& a, int first, int n);
void array_append(TextArray& a, std::string_view t);

// ---- date-times: days since 1899-12-30 00:00:00; 1970-01-01 is 25569.0 ----
constexpr double k_epoch_1970 = 25569.0;
double make_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// unit 5: days (fraction kept); unit 8: whole seconds, truncated; any other unit, or a NaN
// moment: 0.
double time_difference(double t1, double t2, int unit);
