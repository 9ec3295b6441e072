// The daily statistics store.
#include "feed/daystat.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "base/files.hpp"
#include "base/system.hpp"
#include "tray/settings.hpp"
#include "tray/ui.hpp"

namespace {

std::atomic<bool> g_stop_requested{false};

enum class EntryOutcome { written, skipped, failed };

// Entry field N as tenths: single-precision parse, rounded to one place, times ten.
std::int32_t tenths(std::string_view field) {
  const double x = static_cast<double>(text_to_float(field));
  return number_to_int(round_to(x, 1) * 10.0);
}

// Writes the low n bytes of a 32-bit value's little-endian image (two's complement for a
// negative value) at record[offset].
void put_low_bytes(Bytes& record, std::size_t offset, double value, int n) {
  const auto v = static_cast<std::uint32_t>(number_to_int(value));
  for (int i = 0; i < n; ++i)
    record[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A code names a file, so it may only hold letters and digits: nothing the server sends
// can reach a path outside data\<market>\DAYSTAT.
bool code_is_safe(std::string_view code) {
  if (code.empty()) return false;
  for (const char ch : code) {
    const bool digit = ch >= '0' && ch <= '9';
    const bool upper = ch >= 'A' && ch <= 'Z';
    const bool lower = ch >= 'a' && ch <= 'z';
    if (!digit && !upper && !lower) return false;
  }
  return true;
}

// The two letters put before the code; the prefixed code names the file.
std::string_view market_prefix(std::string_view code, std::int32_t list_kind) {
  if (list_kind == 1) {
    if (text_compare(code, "000001") == 0) return "SH";
    if (text_compare(code, "399001") == 0) return "SZ";
    return "B$";
  }
  if (text_to_int(code.substr(0, 1)) <= 3) return "SZ";
  return "SH";
}

// \data\<first two bytes of the prefixed code>\DAYSTAT\<its last six bytes>.DAT, made from
// the code's last bytes only, so that a long code is never copied whole.
Text relative_path_of(std::string_view code, std::int32_t list_kind) {
  const std::string_view prefix = market_prefix(code, list_kind);
  const std::size_t from_code = std::min<std::size_t>(code.size(), 6);
  const std::size_t from_prefix = std::min<std::size_t>(prefix.size(), 6 - from_code);
  return text_join({"\\data\\", prefix, "\\DAYSTAT\\", prefix.substr(prefix.size() - from_prefix),
                    code.substr(code.size() - from_code), ".DAT"});
}

// Fields 1 to 27 are all that a record reads; 31 fields are all that an entry needs.
constexpr int k_last_field_read = 27;
constexpr int k_fields_needed = 31;

// Where one entry field lies in its piece: from its first unit that is not a double quote to
// the end of its last such unit. Quotes before and after that are not part of the field's
// text; a quote between two of its units is, and then the text has to be copied without it.
struct FieldSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool quote_inside = false;
};

// A piece as removing its double quotes and cutting the result at "," would leave it
// (text_replace, then text_split), found in one walk over its units without making either
// text: a list of nothing but commas or quotes costs no memory. Both steps go unit by unit,
// so a quote or comma that is the second byte of a double-byte unit is neither, and a lead
// byte that ends the piece is dropped with its broken unit. Fields are counted up to 31.
struct EntryFields {
  int count = 0;
  FieldSpan field[k_last_field_read + 1];  // numbered from 1
};

EntryFields cut_entry(std::string_view piece) {
  EntryFields out;
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  int number = 1;              // the field being read
  FieldSpan current;           // its span so far
  bool has_text = false;       // it has a unit that is not a quote
  bool quote_pending = false;  // a quote after its last such unit
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == ',') {
      if (number <= k_last_field_read) out.field[number] = has_text ? current : FieldSpan{};
      if (++number > k_fields_needed) break;
      current = FieldSpan{};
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
    // Text in field 31 makes 31 fields: nothing later can change what the store does.
    if (number == k_fields_needed) break;
  }
  // A comma at the end adds no field: the last one counts only when it has text.
  out.count = std::min(number - 1 + (has_text ? 1 : 0), k_fields_needed);
  return out;
}

// The text of a field: a view into the piece, or, with a quote inside, its units without
// the quotes, copied into scratch.
std::string_view field_text(std::string_view piece, const FieldSpan& f, Text& scratch) {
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

Bytes build_record(std::string_view piece, const EntryFields& f, const Bytes& day_number) {
  // Each field's text is used before the next one is taken: they share one scratch text.
  Text scratch;
  auto field = [&](int n) { return field_text(piece, f.field[n], scratch); };
  const std::int32_t t22 = tenths(field(22));
  const std::int32_t t23 = tenths(field(23));
  const std::int32_t t24 = tenths(field(24));
  const std::int32_t t25 = tenths(field(25));
  const std::int32_t t26 = tenths(field(26));
  const std::int32_t t27 = tenths(field(27));
  // The layout of the header's table, written in place: no byte array per value.
  Bytes record(k_daystat_record_size, 0);
  record[0] = day_number[0];
  record[1] = day_number[1];
  put_low_bytes(record, 2, text_to_int(field(16)), 3);
  put_low_bytes(record, 5, text_to_int(field(17)), 3);
  put_low_bytes(record, 8, 1000.0 - t26, 2);
  put_low_bytes(record, 10, static_cast<double>(t24) + t22, 2);
  put_low_bytes(record, 12, t22, 2);
  put_low_bytes(record, 14, 1000.0 - t27, 2);
  put_low_bytes(record, 16, static_cast<double>(t25) + t23, 2);
  put_low_bytes(record, 18, t23, 2);
  return record;  // bytes 20 to 27 stay zero
}

const Bytes& magic_bytes() {
  static const Bytes magic(std::begin(k_daystat_magic), std::end(k_daystat_magic));
  return magic;
}

// Writes one record into an open daily statistics file: over the last record on the same
// day, appended (with the header's day number) on any other day.
EntryOutcome write_into_open_file(FileHandle h, const Bytes& day_number, const Bytes& record) {
  const std::int64_t length = file_length(h);
  if (length == 0) {
    // Left empty by an interrupted create: written as a new file.
    return file_write_bytes(h, bytes_join({magic_bytes(), day_number, record})) ? EntryOutcome::written
                                                                                : EntryOutcome::failed;
  }
  // Only a file of a header and whole records has a last record to compare with; anything
  // else is not ours to repair and is left as it is.
  if (length < k_daystat_header_size + k_daystat_record_size ||
      (length - k_daystat_header_size) % k_daystat_record_size != 0) {
    return EntryOutcome::skipped;
  }
  // Seeks from the start with the length known: a seek from the end would ask the system
  // for the length again.
  const std::int64_t last_record = length - k_daystat_record_size;
  if (!file_seek(h, 1, last_record)) return EntryOutcome::failed;
  const Bytes last_day = file_read_bytes(h, 2);
  if (bytes_length(last_day) != 2) return EntryOutcome::failed;
  if (bytes_equal(last_day, day_number)) {
    if (!file_seek(h, 1, last_record)) return EntryOutcome::failed;
    return file_write_bytes(h, record) ? EntryOutcome::written : EntryOutcome::failed;
  }
  bool ok = file_seek(h, 1, 4) && file_write_bytes(h, day_number);
  ok = file_seek(h, 2, 0) && file_write_bytes(h, record) && ok;
  return ok ? EntryOutcome::written : EntryOutcome::failed;
}

EntryOutcome store_entry(const Text& run_dir, std::string_view piece, std::int32_t list_kind,
                         const Bytes& day_number) {
  Text relative_path;
  Bytes record;
  if (!daystat_entry_record(piece, list_kind, day_number, relative_path, record))
    return EntryOutcome::skipped;
  const Text path = text_join({run_dir, relative_path});

  const FileHandle h = file_open(path);
  if (h == 0) {
    // An existing file that cannot be opened (held without sharing, read-only) keeps its
    // history: only a missing file is created.
    if (file_exists(path)) return EntryOutcome::failed;
    return file_write_whole(path, {magic_bytes(), day_number, record}) ? EntryOutcome::written
                                                                       : EntryOutcome::failed;
  }
  const EntryOutcome outcome = write_into_open_file(h, day_number, record);
  file_close(h);
  return outcome;
}

}  // namespace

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

bool daystat_entry_record(std::string_view piece, std::int32_t list_kind, const Bytes& day_number,
                          Text& relative_path, Bytes& record) {
  if (bytes_length(day_number) != 2) return false;
  const EntryFields fields = cut_entry(piece);
  if (fields.count < k_fields_needed) return false;
  Text code_scratch;
  const std::string_view code = field_text(piece, fields.field[1], code_scratch);
  if (!code_is_safe(code)) return false;
  record = build_record(piece, fields, day_number);
  relative_path = relative_path_of(code, list_kind);
  return true;
}

StoreReport store_daily_statistics(const Text& list, std::int32_t list_kind, const Bytes& day_number) {
  StoreReport report;
  if (list_kind != 1 && list_kind != 2) return report;
  if (bytes_length(day_number) != 2) return report;
  RankingEntries entries(list);
  const int n = entries.count();
  if (n == 0) return report;
  report.entries = n;
  const std::int32_t pause_ms = settings_current().entry_pause_ms;
  const Text run_dir = run_directory();
  for (int i = 1; i <= n; ++i) {
    if (store_stop_requested()) {
      report.interrupted = true;
      break;
    }
    std::string_view piece;
    entries.next(piece);
    switch (store_entry(run_dir, piece, list_kind, day_number)) {
      case EntryOutcome::written:
        ++report.written;
        break;
      case EntryOutcome::skipped:
        ++report.skipped;
        break;
      case EntryOutcome::failed:
        ++report.failed;
        break;
    }
    store_progress(list_kind, i, n);
    // The pause follows every piece, the skipped ones and the last one too.
    sleep_ms(pause_ms);
  }
  return report;
}

void store_request_stop() { g_stop_requested = true; }
bool store_stop_requested() { return g_stop_requested; }
void store_clear_stop() { g_stop_requested = false; }
