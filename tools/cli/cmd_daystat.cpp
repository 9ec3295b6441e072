// zuraded daystat: decodes a daily statistics file (data\<market>\DAYSTAT\<code>.DAT) by the
// layout of formats/daystat_record.hpp, the records streamed from the file (daystat_file.hpp).
// (fN: ranking entry field N as an integer; TN: field N in tenths.)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bar_chart.hpp"
#include "cli.hpp"
#include "daystat_file.hpp"

namespace {

const char k_daystat_usage[] =
    "usage: zuraded daystat FILE [--format table|csv|json | --chart [COLUMN]]\n"
    "\n"
    "Decodes a daily statistics file of the host terminal (data\\<market>\\DAYSTAT\\<code>.DAT):\n"
    "the header (magic bytes AA 01 89 FF and the day of the last record appended), then one\n"
    "row per 28-byte record, oldest first.\n"
    "\n"
    "  --format table|csv|json   output form (default: table)\n"
    "  --chart [COLUMN]          one value column as a bar chart instead: a line per record,\n"
    "                            the date, a bar to the left (negative) or right (positive)\n"
    "                            of a zero axis, the value; COLUMN is one of f16 (default),\n"
    "                            f17, 1000-T26, T24+T22, T22, 1000-T27, T25+T23, T23.\n"
    "                            Block characters when the output is UTF-8 (a UTF-8 locale;\n"
    "                            on Windows the console), ASCII otherwise\n"
    "\n"
    "Columns, in the order of the record:\n"
    "  date       the record's day as a date (its day number counts days from 1970-01-01)\n"
    "  day        the day number itself\n"
    "  f16, f17   the 24-bit values at offsets 2 and 5: ranking entry fields 16 and 17\n"
    "  1000-T26, T24+T22, T22, 1000-T27, T25+T23, T23\n"
    "             the 16-bit values at offsets 8 to 18, where TN is entry field N in tenths\n"
    "\n"
    "Only a regular file is read (no device, pipe or directory); its records are read one\n"
    "after another, so a file of any size can be shown.\n"
    "\n"
    "Exit status: 0 for a daily statistics file; 1 when the file cannot be read or is not one\n"
    "(wrong magic bytes, or a length that is not 6 + 28 * n), after showing what can be\n"
    "decoded; 2 for bad usage.\n";

constexpr const char* k_columns[10] = {"date",    "day", "f16",      "f17",     "1000-T26",
                                       "T24+T22", "T22", "1000-T27", "T25+T23", "T23"};
// The columns a chart can draw: those after date and day.
constexpr std::size_t k_first_value_column = 2;

std::vector<std::string> row_cells(const DaystatRecord& r) {
  std::vector<std::string> cells = {daystat_date_text(r.day), std::to_string(r.day),
                                    std::to_string(r.field16), std::to_string(r.field17)};
  for (const std::int32_t v : r.values) cells.push_back(std::to_string(v));
  return cells;
}

void print_table(const std::string& path, DaystatFile& d) {
  std::string out = "file:      " + printable_path(path) + "\n";
  out += "size:      " + group_digits(static_cast<long long>(d.size())) + " bytes\n";
  if (!d.magic_hex().empty()) {
    out += "magic:     " + d.magic_hex() +
           (d.magic_ok() ? " (daily statistics file)" : " (expected AA 01 89 FF)") + "\n";
  }
  if (d.header_complete()) {
    out +=
        "last day:  " + daystat_date_text(d.header_day()) + " (day " + std::to_string(d.header_day()) + ")\n";
  }
  out += "records:   " + std::to_string(d.records());
  if (d.trailing() != 0) out += " whole, then " + std::to_string(d.trailing()) + " bytes left over";
  out += "\n";
  std::fputs(out.c_str(), stdout);
  DaystatRecord r;
  if (d.records() > 0) {
    // Two passes: the columns' widths first, then the rows.
    TextTable table;
    table.headings = {"#"};
    table.right_aligned = {true, false};
    for (const char* c : k_columns) table.headings.push_back(c);
    for (std::size_t c = 1; c < 10; ++c) table.right_aligned.push_back(true);
    const auto numbered = [](std::uint64_t n, const DaystatRecord& rec) {
      std::vector<std::string> cells = {std::to_string(n)};
      for (auto& c : row_cells(rec)) cells.push_back(c);
      return cells;
    };
    d.start();
    for (std::uint64_t n = 1; d.next(r); ++n) table.widen(numbered(n, r));
    std::fputs(("\n" + table.line(table.headings)).c_str(), stdout);
    d.start();
    for (std::uint64_t n = 1; d.next(r); ++n) std::fputs(table.line(numbered(n, r)).c_str(), stdout);
  } else {
    d.start();
    while (d.next(r)) {
    }
  }
  for (const std::string& note : d.notes()) std::fputs(("note: " + note + "\n").c_str(), stdout);
}

void print_csv(DaystatFile& d) {
  std::string heading;
  for (std::size_t c = 0; c < 10; ++c) heading += (c > 0 ? "," : "") + std::string(k_columns[c]);
  std::fputs((heading + "\n").c_str(), stdout);
  d.start();
  DaystatRecord r;
  while (d.next(r)) {
    const auto cells = row_cells(r);
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) line += (c > 0 ? "," : "") + cells[c];
    std::fputs((line + "\n").c_str(), stdout);
  }
}

void print_json(const std::string& path, DaystatFile& d) {
  std::string out = "{\n";
  out += "  \"file\": " + json_string(printable_path(path)) + ",\n";
  out += "  \"size\": " + std::to_string(d.size()) + ",\n";
  out += "  \"magic\": " + json_string(d.magic_hex()) + ",\n";
  out += "  \"magic_ok\": " + std::string(d.magic_ok() ? "true" : "false") + ",\n";
  if (d.header_complete()) {
    out += "  \"last_day\": {\"date\": \"" + daystat_date_text(d.header_day()) +
           "\", \"day\": " + std::to_string(d.header_day()) + "},\n";
  } else {
    out += "  \"last_day\": null,\n";
  }
  out += "  \"records\": [";
  std::fputs(out.c_str(), stdout);
  std::vector<std::string> keys;
  for (std::size_t c = 0; c < 10; ++c) keys.push_back((c > 0 ? ", " : "") + json_string(k_columns[c]) + ": ");
  d.start();
  DaystatRecord r;
  bool any = false;
  while (d.next(r)) {
    const auto cells = row_cells(r);
    std::string row = any ? ",\n    {" : "\n    {";
    for (std::size_t c = 0; c < cells.size(); ++c)
      row += keys[c] + (c == 0 ? json_string(cells[c]) : cells[c]);
    std::fputs((row + "}").c_str(), stdout);
    any = true;
  }
  out = any ? "\n  ],\n" : "],\n";
  out += "  \"trailing_bytes\": " + std::to_string(d.trailing()) + ",\n";
  out += "  \"problems\": " + json_list(d.problems()) + ",\n";
  out += "  \"notes\": " + json_list(d.notes()) + "\n";
  out += "}\n";
  std::fputs(out.c_str(), stdout);
}

// Column c (k_first_value_column or later) of a record.
long long column_value(const DaystatRecord& r, std::size_t c) {
  if (c == 2) return r.field16;
  if (c == 3) return r.field17;
  return r.values[c - 4];
}

// The index of a value column's name; 0 when it names none.
std::size_t chart_column(const std::string& name) {
  for (std::size_t c = k_first_value_column; c < 10; ++c) {
    if (name == k_columns[c]) return c;
  }
  return 0;
}

// Two passes over the records: the scale from the extremes, then a line per record.
void print_chart(const std::string& path, DaystatFile& d, std::size_t column) {
  BarChart chart(output_is_utf8() ? BarChartStyle::unicode : BarChartStyle::ascii);
  DaystatRecord r;
  for (d.start(); d.next(r);) chart.add(column_value(r, column));
  std::string out = "file:      " + printable_path(path) + "\n";
  out += "column:    " + std::string(k_columns[column]) + "\n";
  out += "records:   " + std::to_string(d.records()) + "\n";
  if (d.records() > 0) out += "scale:     one cell = " + group_digits(chart.cell()) + "\n\n";
  std::fputs(out.c_str(), stdout);
  for (d.start(); d.next(r);)
    std::fputs(chart.line(daystat_date_text(r.day), column_value(r, column)).c_str(), stdout);
  out.clear();
  for (const std::string& note : d.notes()) out += "note: " + note + "\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int cmd_daystat(const Args& args) {
  std::string file;
  bool have_file = false;
  OutputFormat format = OutputFormat::table;
  bool have_format = false;
  std::size_t chart = 0;  // the column to draw; 0: no chart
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
      have_format = true;
    } else if (a == "--chart") {
      chart = chart_column("f16");
      // The word after it is the column when it names one, or when FILE is given already.
      if (i + 1 < args.size() && (chart_column(args[i + 1]) != 0 || (have_file && args[i + 1][0] != '-'))) {
        chart = chart_column(args[++i]);
        if (chart == 0) {
          return usage_error(
              "daystat: --chart wants f16, f17, 1000-T26, T24+T22, T22, 1000-T27, T25+T23 or "
              "T23, not '" +
              args[i] + "'");
        }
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
  if (chart != 0 && have_format) return usage_error("daystat: --chart and --format do not go together");

  DaystatFile d;
  std::string error;
  if (!d.open(file, error)) {
    std::fprintf(stderr, "zuraded: daystat: cannot read %s: %s\n", printable_path(file).c_str(),
                 error.c_str());
    return 1;
  }
  std::fflush(stderr);
  if (chart != 0) {
    print_chart(file, d, chart);
  } else {
    switch (format) {
      case OutputFormat::table:
        print_table(file, d);
        break;
      case OutputFormat::csv:
        print_csv(d);
        for (const std::string& note : d.notes()) {
          std::fprintf(stderr, "zuraded: daystat: %s: note: %s\n", printable_path(file).c_str(),
                       note.c_str());
        }
        break;
      case OutputFormat::json:
        print_json(file, d);
        break;
    }
  }
  std::fflush(stdout);
  const std::vector<std::string> problems = d.problems();
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "zuraded: daystat: %s: not a daily statistics file: %s\n",
                 printable_path(file).c_str(), problem.c_str());
  }
  return problems.empty() ? 0 : 1;
}
