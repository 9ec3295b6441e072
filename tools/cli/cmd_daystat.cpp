// zuraded daystat: decodes a daily statistics file (data\<market>\DAYSTAT\<code>.DAT) by the
// layout of formats/daystat_record.hpp. (fN: ranking entry field N as an integer; TN: field N
// in tenths.)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.hpp"
#include "formats/daystat_record.hpp"

namespace {

const char k_daystat_usage[] =
    "usage: zuraded daystat FILE [--format table|csv|json]\n"
    "\n"
    "Decodes a daily statistics file of the host terminal (data\\<market>\\DAYSTAT\\<code>.DAT):\n"
    "the header (magic bytes AA 01 89 FF and the day of the last record appended), then one\n"
    "row per 28-byte record, oldest first.\n"
    "\n"
    "  --format table|csv|json   output form (default: table)\n"
    "\n"
    "Columns, in the order of the record:\n"
    "  date       the record's day as a date (its day number counts days from 1970-01-01)\n"
    "  day        the day number itself\n"
    "  f16, f17   the 24-bit values at offsets 2 and 5: ranking entry fields 16 and 17\n"
    "  1000-T26, T24+T22, T22, 1000-T27, T25+T23, T23\n"
    "             the 16-bit values at offsets 8 to 18, where TN is entry field N in tenths\n"
    "\n"
    "Exit status: 0 for a daily statistics file; 1 when the file cannot be read or is not one\n"
    "(wrong magic bytes, or a length that is not 6 + 28 * n), after showing what can be\n"
    "decoded; 2 for bad usage.\n";

constexpr std::size_t k_header_size = k_daystat_header_size;
constexpr std::size_t k_record_size = k_daystat_record_size;
constexpr const char* k_columns[10] = {"date",    "day", "f16",      "f17",     "1000-T26",
                                       "T24+T22", "T22", "1000-T27", "T25+T23", "T23"};

using Record = DaystatRecord;

struct Decoded {
  std::size_t size = 0;
  std::string magic_hex;  // the bytes found where the magic stands (up to 4)
  bool magic_ok = false;
  bool header_complete = false;
  unsigned header_day = 0;
  std::vector<Record> records;
  std::size_t trailing = 0;           // bytes after the last whole record
  std::vector<std::string> problems;  // what makes it no daily statistics file
  std::vector<std::string> notes;     // odd, but the file is still one
};

unsigned u8(const std::string& b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
const std::uint8_t* at(const std::string& b, std::size_t i) {
  return reinterpret_cast<const std::uint8_t*>(b.data()) + i;
}

// Days since 1970-01-01 as YYYY-MM-DD (proleptic Gregorian calendar).
std::string date_text(unsigned days) {
  const long z = static_cast<long>(days) + 719468;
  const long era = z / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[48];
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", year, month, day);
  return text;
}

std::string hex_bytes(const std::string& b, std::size_t from, std::size_t n) {
  std::string out;
  for (std::size_t i = from; i < from + n && i < b.size(); ++i) {
    char h[4];
    std::snprintf(h, sizeof h, "%s%02X", out.empty() ? "" : " ", u8(b, i));
    out += h;
  }
  return out;
}

Decoded decode(const std::string& bytes) {
  Decoded d;
  d.size = bytes.size();
  d.magic_hex = hex_bytes(bytes, 0, 4);
  d.magic_ok = bytes.size() >= 4;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
    if (u8(bytes, i) != k_daystat_magic[i]) d.magic_ok = false;
  }
  if (bytes.empty()) {
    d.problems.push_back("the file is empty; a daily statistics file begins with a 6-byte header");
    return d;
  }
  if (!d.magic_ok) {
    d.problems.push_back("the magic bytes are " + d.magic_hex + ", not AA 01 89 FF");
  }
  if (bytes.size() < k_header_size) {
    d.problems.push_back("the file holds " + std::to_string(bytes.size()) +
                         " bytes, fewer than the 6 of the header");
    return d;
  }
  d.header_complete = true;
  d.header_day = get_u2le(at(bytes, k_daystat_header_day_offset));
  const std::size_t n = (bytes.size() - k_header_size) / k_record_size;
  d.trailing = (bytes.size() - k_header_size) % k_record_size;
  for (std::size_t r = 0; r < n; ++r) {
    const std::size_t offset = k_header_size + r * k_record_size;
    const Record rec = daystat_record_decode(at(bytes, offset));
    if (!daystat_record_reserved_zero(at(bytes, offset))) {
      d.notes.push_back("record " + std::to_string(r + 1) + ": bytes 20-27 are not zero (" +
                        hex_bytes(bytes, offset + k_daystat_reserved_offset, 8) + ")");
    }
    d.records.push_back(rec);
  }
  if (d.trailing != 0) {
    d.problems.push_back("the length " + std::to_string(bytes.size()) + " is not 6 + 28 * n: the last " +
                         std::to_string(d.trailing) + (d.trailing == 1 ? " byte is" : " bytes are") +
                         " not a whole record");
  }
  if (d.records.empty()) {
    d.notes.push_back("the file holds no record");
  } else if (d.records.back().day != d.header_day) {
    d.notes.push_back("the header's day " + date_text(d.header_day) + " is not the last record's day " +
                      date_text(d.records.back().day));
  }
  return d;
}

std::vector<std::string> row_cells(const Record& r) {
  std::vector<std::string> cells = {date_text(r.day), std::to_string(r.day), std::to_string(r.field16),
                                    std::to_string(r.field17)};
  for (const std::int32_t v : r.values) cells.push_back(std::to_string(v));
  return cells;
}

void print_table(const std::string& path, const Decoded& d) {
  std::string out = "file:      " + printable_path(path) + "\n";
  out += "size:      " + group_digits(static_cast<long long>(d.size)) + " bytes\n";
  if (!d.magic_hex.empty()) {
    out += "magic:     " + d.magic_hex +
           (d.magic_ok ? " (daily statistics file)" : " (expected AA 01 89 FF)") + "\n";
  }
  if (d.header_complete) {
    out += "last day:  " + date_text(d.header_day) + " (day " + std::to_string(d.header_day) + ")\n";
  }
  out += "records:   " + std::to_string(d.records.size());
  if (d.trailing != 0) out += " whole, then " + std::to_string(d.trailing) + " bytes left over";
  out += "\n";
  if (!d.records.empty()) {
    TextTable table;
    table.headings = {"#"};
    table.right_aligned = {true, false};
    for (const char* c : k_columns) table.headings.push_back(c);
    for (std::size_t c = 1; c < 10; ++c) table.right_aligned.push_back(true);
    for (std::size_t i = 0; i < d.records.size(); ++i) {
      std::vector<std::string> cells = {std::to_string(i + 1)};
      for (auto& c : row_cells(d.records[i])) cells.push_back(c);
      table.rows.push_back(cells);
    }
    out += "\n" + table.render();
  }
  for (const std::string& note : d.notes) out += "note: " + note + "\n";
  std::fputs(out.c_str(), stdout);
}

void print_csv(const Decoded& d) {
  std::string out;
  for (std::size_t c = 0; c < 10; ++c) out += (c > 0 ? "," : "") + std::string(k_columns[c]);
  out += "\n";
  for (const Record& r : d.records) {
    const auto cells = row_cells(r);
    for (std::size_t c = 0; c < cells.size(); ++c) out += (c > 0 ? "," : "") + cells[c];
    out += "\n";
  }
  std::fputs(out.c_str(), stdout);
}

void print_json(const std::string& path, const Decoded& d) {
  std::string out = "{\n";
  out += "  \"file\": " + json_string(printable_path(path)) + ",\n";
  out += "  \"size\": " + std::to_string(d.size) + ",\n";
  out += "  \"magic\": " + json_string(d.magic_hex) + ",\n";
  out += "  \"magic_ok\": " + std::string(d.magic_ok ? "true" : "false") + ",\n";
  if (d.header_complete) {
    out += "  \"last_day\": {\"date\": \"" + date_text(d.header_day) +
           "\", \"day\": " + std::to_string(d.header_day) + "},\n";
  } else {
    out += "  \"last_day\": null,\n";
  }
  out += "  \"records\": [";
  for (std::size_t i = 0; i < d.records.size(); ++i) {
    const auto cells = row_cells(d.records[i]);
    out += i > 0 ? ",\n    {" : "\n    {";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      out += (c > 0 ? ", " : "") + json_string(k_columns[c]) + ": " +
             (c == 0 ? json_string(cells[c]) : cells[c]);
    }
    out += "}";
  }
  out += d.records.empty() ? "],\n" : "\n  ],\n";
  out += "  \"trailing_bytes\": " + std::to_string(d.trailing) + ",\n";
  out += "  \"problems\": " + json_list(d.problems) + ",\n";
  out += "  \"notes\": " + json_list(d.notes) + "\n";
  out += "}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int cmd_daystat(const Args& args) {
  std::string file;
  bool have_file = false;
  OutputFormat format = OutputFormat::table;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(k_daystat_usage, stdout);
      return 0;
    }
    if (a == "--format") {
      if (i + 1 >= args.size()) return usage_error("daystat: --format needs a value");
      if (!parse_output_format(args[++i], format)) {
        return usage_error("daystat: --format wants table, csv or json, not '" + args[i] + "'");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("daystat: unknown option '" + a + "'");
    } else if (have_file) {
      return usage_error("daystat: one FILE only");
    } else {
      file = a;
      have_file = true;
    }
  }
  if (!have_file) return usage_error("daystat: which FILE?");

  std::string bytes, error;
  if (!read_local_file(file, bytes, error)) {
    std::fprintf(stderr, "zuraded: daystat: cannot read %s: %s\n", printable_path(file).c_str(),
                 error.c_str());
    return 1;
  }
  const Decoded d = decode(bytes);
  std::fflush(stderr);
  switch (format) {
    case OutputFormat::table:
      print_table(file, d);
      break;
    case OutputFormat::csv:
      print_csv(d);
      for (const std::string& note : d.notes) {
        std::fprintf(stderr, "zuraded: daystat: %s: note: %s\n", printable_path(file).c_str(), note.c_str());
      }
      break;
    case OutputFormat::json:
      print_json(file, d);
      break;
  }
  std::fflush(stdout);
  for (const std::string& problem : d.problems) {
    std::fprintf(stderr, "zuraded: daystat: %s: not a daily statistics file: %s\n",
                 printable_path(file).c_str(), problem.c_str());
  }
  return d.problems.empty() ? 0 : 1;
}
