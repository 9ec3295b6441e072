// zuraded daystat: decodes a daily statistics file (data\<market>\DAYSTAT\<code>.DAT) by the
// layout of formats/daystat_record.hpp, the records streamed from the file (daystat_file.hpp).
// (fN: ranking entry field N as an integer; TN: field N in tenths.)
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bar_chart.hpp"
#include "base/messages.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "daystat_file.hpp"

namespace {

// The columns: date and day, then the record's values by their names.
constexpr std::size_t k_first_value_column = 2;
// Headings, CSV columns and JSON keys all run to this count, and it grows by itself when a name is
// added to k_daystat_value_names.
constexpr std::size_t k_column_count = k_first_value_column + std::size(k_daystat_value_names);
// Valid for c below k_column_count. Index 2 is the first value name, so the order here must stay
// that of row_cells.
const char* column_name(std::size_t c) {
  return c == 0 ? "date" : c == 1 ? "day" : k_daystat_value_names[c - k_first_value_column];
}

// The cells of a record's row, after the row's number when there is one.
std::vector<std::string> row_cells(const DaystatRecord& r, std::uint64_t number = 0) {
  // Cell c belongs to column_name(c) when no number is passed. With a number every cell moves one
  // place to the right, which the table makes up for with its extra "#" heading.
  std::vector<std::string> cells;
  cells.reserve(1 + k_column_count);
  // Zero stands for "no number", so a caller that wants numbered rows has to count from 1.
  if (number != 0) cells.push_back(std::to_string(number));
  cells.push_back(daystat_date_text(r.day));
  cells.push_back(std::to_string(r.day));
  // Values go in by the index that also picks their name, which keeps cells and headings in step.
  for (std::size_t i = 0; i < std::size(k_daystat_value_names); ++i)
    cells.push_back(std::to_string(daystat_record_value(r, i)));
  return cells;
}

// The head lines come from the shape alone and go out before any record is read. The notes are
// asked for last, after the records have been walked.
void print_table(Output& output, const std::string& path, DaystatFile& d) {
  const DaystatShape& shape = d.shape();
  std::string out = text(Msg::label_file) + printable_path(path) + "\n";
  out += text(Msg::label_size) + message(Msg::size_bytes, {{"size", group_digits(shape.length)}}) + "\n";
  if (shape.magic_size > 0) {
    out += text(Msg::label_magic) + daystat_magic_text(shape) +
           (shape.magic_ok ? std::string(text(Msg::daystat_magic_ok))
                           : message(Msg::daystat_magic_expected, {{"magic", daystat_hex_text(k_daystat_magic, 4)}})) +
           "\n";
  }
  if (shape.header_complete) {
    out += text(Msg::label_last_day) +
           message(Msg::daystat_last_day,
                   {{"date", daystat_date_text(shape.header_day)}, {"day", std::to_string(shape.header_day)}}) +
           "\n";
  }
  out += text(Msg::label_records);
  // Bytes after the last whole record are told next to the count instead of being counted as a
  // record.
  out += shape.trailing == 0 ? std::to_string(shape.records)
                             : message(Msg::daystat_records_left_over, {{"records", std::to_string(shape.records)},
                                                                         {"bytes", std::to_string(shape.trailing)}});
  out += "\n";
  output.out(out);
  if (shape.records > 0) {
    // Two passes: the columns' widths first, then the rows.
    TextTable table;
    // Headings and alignments must both end up with 1 + k_column_count entries. The two alignments
    // set here are for "#" and the date, which is why the alignment loop below starts at column 1
    // and the heading loop at 0.
    table.headings = {"#"};
    table.right_aligned = {true, false};
    for (std::size_t c = 0; c < k_column_count; ++c) table.headings.push_back(column_name(c));
    for (std::size_t c = 1; c < k_column_count; ++c) table.right_aligned.push_back(true);
    std::uint64_t n = 0;
    // Widths are taken from the very cells printed later, row number included. Only the widths are
    // kept, so memory use does not grow with the number of records.
    d.each([&](const DaystatRecord& r) { table.widen(row_cells(r, ++n)); });
    output.out("\n" + table.line(table.headings));
    // The count starts over so that the second pass gives each record the number it was measured
    // with.
    n = 0;
    d.each([&](const DaystatRecord& r) { output.out(table.line(row_cells(r, ++n))); });
  } else {
    // A file without a whole record is still walked once, so that the notes below and the problems
    // cmd_daystat asks for follow a pass here too.
    d.each([](const DaystatRecord&) {});
  }
  for (const std::string& note : d.notes()) output.out(text(Msg::label_note) + note + "\n");
}

// One pass is enough, as no widths are needed. Only the heading and the records are written here;
// cmd_daystat sends the notes to the error output.
void print_csv(Output& output, DaystatFile& d) {
  std::string heading;
  for (std::size_t c = 0; c < k_column_count; ++c)
    heading += (c > 0 ? "," : "") + std::string(column_name(c));
  output.out(heading + "\n");
  d.each([&](const DaystatRecord& r) {
    const auto cells = row_cells(r);
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) line += (c > 0 ? "," : "") + cells[c];
    output.out(line + "\n");
  });
}

// Written in three parts so that the records can be streamed: the head up to the open list, one
// object per record, then the tail with what is known after the walk.
void print_json(Output& output, const std::string& path, DaystatFile& d) {
  std::string out = "{\n";
  out += "  \"file\": " + json_string(printable_path(path)) + ",\n";
  const DaystatShape& shape = d.shape();
  out += "  \"size\": " + std::to_string(shape.length) + ",\n";
  out += "  \"magic\": " + json_string(daystat_magic_text(shape)) + ",\n";
  out += "  \"magic_ok\": " + std::string(shape.magic_ok ? "true" : "false") + ",\n";
  if (shape.header_complete) {
    out += "  \"last_day\": {\"date\": \"" + daystat_date_text(shape.header_day) +
           "\", \"day\": " + std::to_string(shape.header_day) + "},\n";
  } else {
    out += "  \"last_day\": null,\n";
  }
  out += "  \"records\": [";
  output.out(out);
  // Each key is made once, with its separator and colon, for example ", \"day\": ", so that a row
  // is built by plain joining.
  std::vector<std::string> keys;
  for (std::size_t c = 0; c < k_column_count; ++c)
    keys.push_back((c > 0 ? ", " : "") + json_string(column_name(c)) + ": ");
  bool any = false;
  d.each([&](const DaystatRecord& r) {
    const auto cells = row_cells(r);
    // The comma comes before every row but the first, since a streamed row cannot know whether
    // another follows.
    std::string row = any ? ",\n    {" : "\n    {";
    // Only the date, cell 0, is quoted. The other cells are integers in decimal and stand as JSON
    // numbers.
    for (std::size_t c = 0; c < cells.size(); ++c)
      row += keys[c] + (c == 0 ? json_string(cells[c]) : cells[c]);
    output.out(row + "}");
    any = true;
  });
  // Without records the list closes on the line it was opened on, giving "[]".
  out = any ? "\n  ],\n" : "],\n";
  out += "  \"trailing_bytes\": " + std::to_string(shape.trailing) + ",\n";
  out += "  \"problems\": " + json_list(d.problems()) + ",\n";
  out += "  \"notes\": " + json_list(d.notes()) + "\n";
  out += "}\n";
  output.out(out);
}

// Column c (k_first_value_column or later) of a record.
long long column_value(const DaystatRecord& r, std::size_t c) {
  // A column below k_first_value_column would wrap round in the unsigned subtraction and give a
  // huge index.
  return daystat_record_value(r, c - k_first_value_column);
}

// Two passes over the records: the scale from the extremes, then a line per record.
void print_chart(Output& output, const std::string& path, DaystatFile& d, std::size_t column) {
  BarChart chart(output.out_is_utf8() ? BarChartStyle::unicode : BarChartStyle::ascii);
  // The extremes must be complete before cell() or line() is used, so drawing cannot be joined
  // with this pass.
  d.each([&](const DaystatRecord& r) { chart.add(column_value(r, column)); });
  std::string out = text(Msg::label_file) + printable_path(path) + "\n";
  out += text(Msg::label_column) + std::string(column_name(column)) + "\n";
  out += text(Msg::label_records) + std::to_string(d.shape().records) + "\n";
  if (d.shape().records > 0)
    out += text(Msg::label_scale) + message(Msg::chart_scale, {{"value", group_digits(chart.cell())}}) + "\n\n";
  output.out(out);
  d.each([&](const DaystatRecord& r) {
    output.out(chart.line(daystat_date_text(r.day), column_value(r, column)));
  });
  out.clear();
  for (const std::string& note : d.notes()) out += text(Msg::label_note) + note + "\n";
  output.out(out);
}

}  // namespace

// Needs at least one operand. It is used only for the texts, while the bytes come from
// context.input.
int cmd_daystat(Context& context) {
  const CommandOptions& o = context.options;
  const std::string& file = o.operands.front();
  const OutputFormat format = o.format.value_or(OutputFormat::table);
  // The column to draw; 0: no chart.
  const std::size_t chart = o.chart ? k_first_value_column + *o.chart : 0;

  DaystatFile d(context.input);
  // A chart takes precedence over the format. Value column 0 gives chart 2, so 0 is free to mean
  // that none was asked for.
  if (chart != 0) {
    print_chart(context.output, file, d, chart);
  } else {
    switch (format) {
      case OutputFormat::table:
        print_table(context.output, file, d);
        break;
      case OutputFormat::csv:
        print_csv(context.output, d);
        for (const std::string& note : d.notes()) {
          context.output.err("zuraded: daystat: " + printable_path(file) + ": " + text(Msg::label_note) + note + "\n");
        }
        break;
      case OutputFormat::json:
        print_json(context.output, file, d);
        break;
    }
  }
  // Flushed first so that the decoded data comes before the error lines when both go to one
  // console.
  context.output.flush();
  const std::vector<std::string> problems = d.problems();
  for (const std::string& problem : problems) {
    context.output.err("zuraded: daystat: " + printable_path(file) + ": " +
                       message(Msg::daystat_not_daystat, {{"problem", problem}}) + "\n");
  }
  // A file with problems is still printed as far as it can be decoded; the exit status alone tells
  // a script about them.
  return problems.empty() ? 0 : 1;
}
