// Daily statistics records and headers, encoded and decoded by the layout of the header's
// table.
#include "formats/daystat_record.hpp"

#include <algorithm>
#include <cstdio>

#include "base/numbers.hpp"

namespace {

constexpr int k_value_offset = 8;
constexpr std::size_t k_name_length = 6;  // bytes of the market and the code in a file name
constexpr std::string_view k_path_head = "\\data\\";
constexpr std::string_view k_path_folder = "\\DAYSTAT\\";
constexpr std::string_view k_path_tail = ".DAT";

bool letters_and_digits(std::string_view code) {
  return std::all_of(code.begin(), code.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
  });
}

// The two letters put before the code; the prefixed code names the file.
std::string_view market_of(std::string_view code, ListKind kind) {
  if (kind == ListKind::block) {
    if (code == "000001") return "SH";
    if (code == "399001") return "SZ";
    return "B$";
  }
  return text_to_int(code.substr(0, 1)) <= 3 ? "SZ" : "SH";
}

// The name of a code in its market's folder, made from the code's last bytes only, so that
// a long code is never copied whole.
Text name_of(std::string_view market, std::string_view code) {
  const std::size_t from_code = std::min(code.size(), k_name_length);
  const std::size_t from_market = std::min(market.size(), k_name_length - from_code);
  return text_join({market.substr(market.size() - from_market), code.substr(code.size() - from_code)});
}

// A code of a list kind that the store files under `name` in `market`, when there is one.
std::optional<DaystatSource> source_of(std::string_view market, std::string_view name) {
  const auto gives = [&](std::string_view code, ListKind kind) -> std::optional<DaystatSource> {
    if (code.empty() || !letters_and_digits(code) || market_of(code, kind) != market) return std::nullopt;
    if (name_of(market, code) != name) return std::nullopt;
    return DaystatSource{Text(code), kind};
  };
  std::optional<DaystatSource> found;
  for (const ListKind kind : {ListKind::block, ListKind::stock}) {
    // Six bytes of a code of six; of a longer code whose first byte sets the market (SH 4,
    // SZ 0, B$ any but the two exact block codes); or a short code after the market's bytes.
    if (!found) found = gives(name, kind);
    for (const char* first : {"4", "0", "1"}) {
      if (!found) found = gives(text_join({first, name}), kind);
    }
    for (std::size_t kept = 1; kept <= market.size() && !found; ++kept) {
      const std::string_view before = market.substr(market.size() - kept);
      if (name.substr(0, kept) == before) found = gives(name.substr(kept), kind);
    }
  }
  return found;
}

}  // namespace

Text daystat_relative_path(std::string_view code, ListKind kind) {
  if (code.empty() || !letters_and_digits(code)) return Text();
  const std::string_view market = market_of(code, kind);
  return text_join({k_path_head, market, k_path_folder, name_of(market, code), k_path_tail});
}

std::optional<DaystatSource> parse_daystat_path(std::string_view path) {
  const std::size_t market_size = 2;
  const std::size_t fixed = k_path_head.size() + market_size + k_path_folder.size() + k_path_tail.size();
  if (path.size() <= fixed || path.size() > fixed + k_name_length) return std::nullopt;
  if (path.substr(0, k_path_head.size()) != k_path_head) return std::nullopt;
  const std::string_view market = path.substr(k_path_head.size(), market_size);
  if (market != "SH" && market != "SZ" && market != "B$") return std::nullopt;
  const std::string_view rest = path.substr(k_path_head.size() + market_size);
  if (rest.substr(0, k_path_folder.size()) != k_path_folder) return std::nullopt;
  if (rest.substr(rest.size() - k_path_tail.size()) != k_path_tail) return std::nullopt;
  const std::string_view name =
      rest.substr(k_path_folder.size(), rest.size() - k_path_folder.size() - k_path_tail.size());
  return source_of(market, name);
}

Bytes daystat_record_encode(const DaystatRecord& r) {
  // Written in place: no byte array per value.
  Bytes record(k_daystat_record_size, 0);
  put_u2le(&record[0], r.day);
  put_s3le(&record[2], r.field16);
  put_s3le(&record[5], r.field17);
  for (int i = 0; i < 6; ++i)
    put_s2le(&record[static_cast<std::size_t>(k_value_offset + 2 * i)], r.values[i]);
  return record;  // bytes 20 to 27 stay zero
}

DaystatRecord daystat_record_decode(const std::uint8_t* at) {
  DaystatRecord r;
  r.day = get_u2le(at);
  r.field16 = get_s3le(at + 2);
  r.field17 = get_s3le(at + 5);
  for (int i = 0; i < 6; ++i) r.values[i] = get_s2le(at + k_value_offset + 2 * i);
  return r;
}

bool daystat_record_reserved_zero(const std::uint8_t* at) {
  for (int i = k_daystat_reserved_offset; i < k_daystat_record_size; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

Bytes daystat_header(std::uint16_t day) {
  Bytes header(k_daystat_magic, k_daystat_magic + 4);
  header.resize(k_daystat_header_size);
  put_u2le(&header[4], day);
  return header;
}

DaystatLength daystat_length_kind(std::int64_t length) {
  if (length == 0) return DaystatLength::empty;
  if (length < k_daystat_header_size + k_daystat_record_size) return DaystatLength::no_record;
  return (length - k_daystat_header_size) % k_daystat_record_size == 0 ? DaystatLength::whole
                                                                       : DaystatLength::torn;
}

DaystatShape daystat_shape(std::int64_t length, std::string_view head) {
  DaystatShape s;
  s.length = length;
  s.length_kind = daystat_length_kind(length);
  const auto* b = reinterpret_cast<const std::uint8_t*>(head.data());
  s.magic_size =
      static_cast<int>(std::min<std::int64_t>({length, 4, static_cast<std::int64_t>(head.size())}));
  std::copy(b, b + s.magic_size, s.magic);
  s.magic_ok = s.magic_size == 4 && std::equal(s.magic, s.magic + 4, k_daystat_magic);
  s.header_complete =
      length >= k_daystat_header_size && head.size() >= static_cast<std::size_t>(k_daystat_header_size);
  if (!s.header_complete) return s;
  s.header_day = get_u2le(b + k_daystat_header_day_offset);
  s.records = (length - k_daystat_header_size) / k_daystat_record_size;
  s.trailing = (length - k_daystat_header_size) % k_daystat_record_size;
  return s;
}

Text daystat_hex_text(const std::uint8_t* bytes, int n) {
  Text out;
  for (int i = 0; i < n; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", bytes[i]);
    out += hex;
  }
  return out;
}
