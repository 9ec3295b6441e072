// zuraded blocklist: decodes a block list file (userdata\SelfData\<list>.str), whose entries
// (formats/blocklist_entry.hpp) have no header and no count: they can be told apart only by a
// common code length N. The file is read through a window, entry after entry.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/messages.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "formats/blocklist_entry.hpp"
#include "input_file.hpp"

namespace {

constexpr std::size_t k_fixed = k_block_entry_fixed;
constexpr long long k_max_guess = k_block_code_length_max;  // longest code length tried when none is given
constexpr std::size_t k_scan_piece = 65536;                 // bytes read at a time to find it
// Longest code read one by one: a run of bytes without a zero that is longer is no entry.
constexpr std::size_t k_max_walked_code = 4096;
// Entries whose problems are told one by one; the rest are counted.
constexpr std::size_t k_entry_problems = 10;

constexpr const char* k_given = "given";
constexpr const char* k_found = "found from the file";

struct Entry {
  std::uint64_t offset = 0;
  std::string code;  // bytes as in the file
  std::string name;  // bytes before the first zero of the name field
};

// How the entries are told apart: a common code length (given or found), or one by one.
struct Layout {
  long long code_length = -1;            // -1: no common length, read one by one
  std::string source;                    // k_given or k_found: JSON's words, the same in every language
  std::vector<long long> other_lengths;  // further code lengths the file would fit
  std::vector<std::string> problems;
  std::vector<std::string> notes;
};

// What one pass over the entries found.
struct Pass {
  std::uint64_t entries = 0;
  std::vector<std::string> problems;
  std::uint64_t more_problems = 0;  // entries with a problem beyond those told
  std::vector<std::string> notes;
};

// The entry at the front of b, which holds all of it; offset is its place in the file.
Entry entry_at(std::string_view b, std::uint64_t offset, std::size_t code_length) {
  BlockListEntry e = block_list_entry_at(b, 0, code_length);
  return {offset, std::move(e.code), std::move(e.name)};
}

std::string entry_problem(std::uint64_t index, std::uint64_t at, const std::string& what) {
  return message(Msg::blocklist_entry_problem,
                 {{"entry", std::to_string(index)}, {"offset", std::to_string(at)}, {"problem", what}});
}

Layout found_layout(InputFile& f) {
  Layout l;
  l.source = k_found;
  if (f.size() == 0) return l;
  BlockCodeLengths lengths(f.size());
  f.restart();
  while (f.offset() < f.size()) {
    const std::string_view b = f.peek(k_scan_piece);
    if (b.empty()) break;  // a read error: no length fits what was not read
    lengths.feed(b);
    f.take(b.size());
  }
  const std::vector<long long> candidates = lengths.lengths();
  if (candidates.empty()) {
    l.problems.push_back(
        message(Msg::blocklist_no_length, {{"size", std::to_string(f.size())}, {"max", std::to_string(k_max_guess)}}));
    return l;
  }
  l.code_length = block_list_usual_code_length(candidates);
  for (const long long n : candidates) {
    if (n != l.code_length) l.other_lengths.push_back(n);
  }
  if (!l.other_lengths.empty()) {
    std::string list;
    for (const long long n : l.other_lengths) list += (list.empty() ? "" : ", ") + std::to_string(n);
    l.notes.push_back(message(Msg::blocklist_other_lengths, {{"lengths", list}}));
  }
  return l;
}

// Entries of one code length; where the file does not fit it, that is told (a given length).
void pass_common(InputFile& f, std::size_t n, Pass& p, const std::function<void(const Entry&)>& on_entry) {
  const std::size_t size = n + k_fixed;
  const auto problem = [&](const std::string& what) {
    if (p.problems.size() < k_entry_problems) {
      p.problems.push_back(entry_problem(p.entries + 1, f.offset(), what));
    } else {
      ++p.more_problems;
    }
  };
  for (;;) {
    const std::string_view b = f.peek(size);
    if (b.size() < size) break;
    if (!block_list_separator_at(b, n)) {
      problem(text(Msg::blocklist_separator));
    } else if (b.substr(0, n).find('\0') != std::string_view::npos) {
      problem(text(Msg::blocklist_zero_in_code));
    }
    on_entry(entry_at(b, f.offset(), n));
    ++p.entries;
    f.take(size);
  }
  if (p.more_problems > 0) {
    p.problems.push_back(
        message(p.more_problems == 1 ? Msg::blocklist_more_problems_one : Msg::blocklist_more_problems,
                {{"count", std::to_string(p.more_problems)}, {"length", std::to_string(n)}}));
  }
  if (f.offset() != f.size() && !f.failed()) {
    p.problems.push_back(message(Msg::blocklist_left_over, {{"size", std::to_string(f.size())},
                                                            {"entry", std::to_string(size)},
                                                            {"length", std::to_string(n)},
                                                            {"fixed", std::to_string(k_fixed)},
                                                            {"left", std::to_string(f.size() - f.offset())}}));
  }
}

// Entries one by one, each code running up to its first zero byte; stops where that does
// not give a whole entry.
void pass_walk(InputFile& f, Pass& p, const std::function<void(const Entry&)>& on_entry) {
  std::vector<std::size_t> lengths;
  while (f.offset() < f.size()) {
    const std::uint64_t left = f.size() - f.offset();
    const std::string_view b = f.peek(k_max_walked_code + 1 + k_fixed);
    if (b.empty()) break;  // a read error
    const std::size_t zero = b.substr(0, k_max_walked_code + 1).find('\0');
    if (zero == std::string_view::npos && b.size() > k_max_walked_code) {
      p.problems.push_back(entry_problem(p.entries + 1, f.offset(),
                                         message(Msg::blocklist_no_zero, {{"max", std::to_string(k_max_walked_code)}})));
      return;
    }
    if (zero == std::string_view::npos || zero + k_fixed > b.size()) {
      p.problems.push_back(entry_problem(p.entries + 1, f.offset(),
                                         message(Msg::blocklist_no_whole_entry, {{"left", std::to_string(left)}})));
      return;
    }
    if (!block_list_separator_at(b, zero)) {
      p.problems.push_back(entry_problem(p.entries + 1, f.offset(), text(Msg::blocklist_no_separator)));
      return;
    }
    bool seen = false;
    for (const std::size_t l : lengths) seen = seen || l == zero;
    if (!seen) lengths.push_back(zero);
    on_entry(entry_at(b, f.offset(), zero));
    ++p.entries;
    f.take(zero + k_fixed);
  }
  if (lengths.size() > 1) {
    std::string list;
    for (const std::size_t l : lengths) list += (list.empty() ? "" : ", ") + std::to_string(l);
    p.notes.push_back(
        message(Msg::blocklist_mixed_lengths, {{"count", std::to_string(lengths.size())}, {"lengths", list}}));
  }
}

// One pass over the entries from the first, as the layout tells them apart.
Pass pass(InputFile& f, const Layout& l, const std::function<void(const Entry&)>& on_entry) {
  Pass p;
  f.restart();
  if (l.code_length > 0) {
    pass_common(f, static_cast<std::size_t>(l.code_length), p, on_entry);
  } else if (f.size() > 0) {
    pass_walk(f, p, on_entry);
  }
  if (f.failed()) {
    p.problems.push_back(message(Msg::blocklist_read_failed, {{"offset", std::to_string(f.offset())}}));
  }
  return p;
}

std::string length_line(const InputFile& f, const Layout& l, const Pass& p) {
  if (f.size() == 0) return text(Msg::blocklist_empty);
  if (l.code_length < 0) return message(Msg::blocklist_one_by_one, {{"entries", std::to_string(p.entries)}});
  return message(Msg::blocklist_entries,
                 {{"entries", std::to_string(p.entries)},
                  {"entry", std::to_string(l.code_length + static_cast<long long>(k_fixed))},
                  {"length", std::to_string(l.code_length)},
                  {"source", text(l.source == k_given ? Msg::blocklist_length_given : Msg::blocklist_length_found)}});
}

std::vector<std::string> entry_cells(std::uint64_t n, const Entry& e) {
  return {std::to_string(n), std::to_string(e.offset), printable_gbk(e.code), printable_gbk(e.name)};
}

Pass print_table(Output& output, const std::string& path, InputFile& f, const Layout& l) {
  // Two passes: the count and the columns' widths first, then the rows.
  TextTable table;
  table.headings = {"#", "offset", "code", "name"};
  table.right_aligned = {true, true, false, false};
  std::uint64_t n = 0;
  const Pass counted = pass(f, l, [&](const Entry& e) { table.widen(entry_cells(++n, e)); });
  std::string out = text(Msg::label_file) + printable_path(path) + "\n";
  out += text(Msg::label_size) + message(Msg::size_bytes, {{"size", group_digits(static_cast<long long>(f.size()))}}) + "\n";
  out += text(Msg::label_entries) + length_line(f, l, counted) + "\n";
  output.out(out);
  if (counted.entries == 0) return counted;
  output.out("\n" + table.line(table.headings));
  n = 0;
  Pass printed = pass(f, l, [&](const Entry& e) { output.out(table.line(entry_cells(++n, e))); });
  return printed;
}

Pass print_csv(Output& output, InputFile& f, const Layout& l) {
  output.out("code,name\n");
  return pass(f, l, [&](const Entry& e) {
    output.out(csv_field(printable_gbk(e.code)) + "," + csv_field(printable_gbk(e.name)) + "\n");
  });
}

Pass print_json(Output& output, const std::string& path, InputFile& f, const Layout& l) {
  std::string out = "{\n";
  out += "  \"file\": " + json_string(printable_path(path)) + ",\n";
  out += "  \"size\": " + std::to_string(f.size()) + ",\n";
  out += "  \"code_length\": " + (l.code_length < 0 ? std::string("null") : std::to_string(l.code_length)) +
         ",\n";
  out += "  \"code_length_source\": " + json_string(l.code_length < 0 ? "" : l.source) + ",\n";
  out += "  \"entries\": [";
  output.out(out);
  bool any = false;
  Pass p = pass(f, l, [&](const Entry& e) {
    output.out((any ? ",\n    " : "\n    ") + std::string("{\"offset\": ") + std::to_string(e.offset) +
               ", \"code\": " + json_string(printable_gbk(e.code)) +
               ", \"name\": " + json_string(printable_gbk(e.name)) + "}");
    any = true;
  });
  std::vector<std::string> problems = l.problems, notes = l.notes;
  problems.insert(problems.end(), p.problems.begin(), p.problems.end());
  notes.insert(notes.end(), p.notes.begin(), p.notes.end());
  out = any ? "\n  ],\n" : "],\n";
  out += "  \"problems\": " + json_list(problems) + ",\n";
  out += "  \"notes\": " + json_list(notes) + "\n";
  out += "}\n";
  output.out(out);
  return p;
}

}  // namespace

int cmd_blocklist(Context& context) {
  const CommandOptions& o = context.options;
  const std::string& file = o.operands.front();
  const long long code_length = o.code_length.value_or(-1);
  const OutputFormat format = o.format.value_or(OutputFormat::table);
  InputFile& f = context.input;
  Layout layout;
  if (code_length > 0) {
    layout.code_length = code_length;
    layout.source = k_given;
  } else {
    layout = found_layout(f);
  }
  Pass p;
  switch (format) {
    case OutputFormat::table:
      p = print_table(context.output, file, f, layout);
      for (const auto* notes : {&layout.notes, &p.notes}) {
        for (const std::string& note : *notes) context.output.out(text(Msg::label_note) + note + "\n");
      }
      break;
    case OutputFormat::csv:
      p = print_csv(context.output, f, layout);
      for (const auto* notes : {&layout.notes, &p.notes}) {
        for (const std::string& note : *notes) {
          context.output.err("zuraded: blocklist: " + printable_path(file) + ": " + text(Msg::label_note) + note + "\n");
        }
      }
      break;
    case OutputFormat::json:
      p = print_json(context.output, file, f, layout);
      break;
  }
  context.output.flush();
  std::vector<std::string> problems = layout.problems;
  problems.insert(problems.end(), p.problems.begin(), p.problems.end());
  for (const std::string& problem : problems) {
    context.output.err("zuraded: blocklist: " + printable_path(file) + ": " + problem + "\n");
  }
  return problems.empty() ? 0 : 1;
}
