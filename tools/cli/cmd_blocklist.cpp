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

#include "cli.hpp"
#include "formats/blocklist_entry.hpp"
#include "input_file.hpp"

namespace {

const char k_blocklist_usage[] =
    "usage: zuraded blocklist FILE [--code-length N] [--format table|csv|json]\n"
    "\n"
    "Decodes a block list file of the host terminal (userdata\\SelfData\\<list>.str) into code\n"
    "and name, one row per entry, in file order; names are shown as UTF-8. An entry is the\n"
    "code (N bytes), 4 zero bytes and a 244-byte name field.\n"
    "\n"
    "  --code-length N           the length of every code in bytes (default: found from the\n"
    "                            file; 8 for two market letters and six digits)\n"
    "  --format table|csv|json   output form (default: table)\n"
    "\n"
    "Only a regular file is read (no device, pipe or directory), one entry after another. In\n"
    "names and codes a backslash is shown doubled and a byte that cannot be shown as \\xNN.\n"
    "\n"
    "Exit status: 0 when the file decodes into whole entries; 1 when it cannot be read, when\n"
    "its length fits no single code length (its entries are then read one by one, each code\n"
    "up to its first zero byte and at most 4096 bytes long, as far as that goes) or when it\n"
    "does not fit the given one; "
    "2 for bad usage.\n";

constexpr std::size_t k_fixed = k_block_entry_fixed;
constexpr long long k_max_guess = k_block_code_length_max;  // longest code length tried when none is given
constexpr std::size_t k_scan_piece = 65536;                 // bytes read at a time to find it
// Longest code read one by one: a run of bytes without a zero that is longer is no entry.
constexpr std::size_t k_max_walked_code = 4096;
// Entries whose problems are told one by one; the rest are counted.
constexpr std::size_t k_entry_problems = 10;

struct Entry {
  std::uint64_t offset = 0;
  std::string code;  // bytes as in the file
  std::string name;  // bytes before the first zero of the name field
};

// How the entries are told apart: a common code length (given or found), or one by one.
struct Layout {
  long long code_length = -1;            // -1: no common length, read one by one
  std::string source;                    // "given", "found from the file"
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
  return "entry " + std::to_string(index) + " at offset " + std::to_string(at) + ": " + what;
}

Layout found_layout(InputFile& f) {
  Layout l;
  l.source = "found from the file";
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
    l.problems.push_back("the length " + std::to_string(f.size()) +
                         " fits no single code length: no code length from 1 to " +
                         std::to_string(k_max_guess) +
                         " divides the file into entries of code + 4 zero bytes + 244-byte name field");
    return l;
  }
  l.code_length = block_list_usual_code_length(candidates);
  for (const long long n : candidates) {
    if (n != l.code_length) l.other_lengths.push_back(n);
  }
  if (!l.other_lengths.empty()) {
    std::string list;
    for (const long long n : l.other_lengths) list += (list.empty() ? "" : ", ") + std::to_string(n);
    l.notes.push_back("the file would also fit code length " + list + "; give --code-length to choose");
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
      problem("the 4 bytes after the code are not zero");
    } else if (b.substr(0, n).find('\0') != std::string_view::npos) {
      problem("the code holds a zero byte");
    }
    on_entry(entry_at(b, f.offset(), n));
    ++p.entries;
    f.take(size);
  }
  if (p.more_problems > 0) {
    p.problems.push_back(std::to_string(p.more_problems) + " more " +
                         (p.more_problems == 1 ? "entry does" : "entries do") + " not fit code length " +
                         std::to_string(n));
  }
  if (f.offset() != f.size() && !f.failed()) {
    p.problems.push_back("the length " + std::to_string(f.size()) + " is not a multiple of " +
                         std::to_string(size) + " (code length " + std::to_string(n) + " + " +
                         std::to_string(k_fixed) + "): " + std::to_string(f.size() - f.offset()) +
                         " bytes are left over");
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
                                         "no zero byte within " + std::to_string(k_max_walked_code) +
                                             " bytes: no code is that long; decoding stops here"));
      return;
    }
    if (zero == std::string_view::npos || zero + k_fixed > b.size()) {
      p.problems.push_back(entry_problem(
          p.entries + 1, f.offset(),
          "no whole entry follows (" + std::to_string(left) + " bytes left); decoding stops here"));
      return;
    }
    if (!block_list_separator_at(b, zero)) {
      p.problems.push_back(entry_problem(p.entries + 1, f.offset(),
                                         "the code is not followed by 4 zero bytes; decoding stops here"));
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
    p.notes.push_back("read one by one, the codes have " + std::to_string(lengths.size()) +
                      " different lengths (" + list + " bytes)");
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
    p.problems.push_back("the file could not be read to its end: decoding stops at offset " +
                         std::to_string(f.offset()));
  }
  return p;
}

std::string length_line(const InputFile& f, const Layout& l, const Pass& p) {
  if (f.size() == 0) return "no entries (the file is empty)";
  if (l.code_length < 0) return std::to_string(p.entries) + " read one by one (no common code length)";
  return std::to_string(p.entries) + " of " +
         std::to_string(l.code_length + static_cast<long long>(k_fixed)) + " bytes (code length " +
         std::to_string(l.code_length) + ", " + l.source + ")";
}

std::vector<std::string> entry_cells(std::uint64_t n, const Entry& e) {
  return {std::to_string(n), std::to_string(e.offset), printable_gbk(e.code), printable_gbk(e.name)};
}

Pass print_table(const std::string& path, InputFile& f, const Layout& l) {
  // Two passes: the count and the columns' widths first, then the rows.
  TextTable table;
  table.headings = {"#", "offset", "code", "name"};
  table.right_aligned = {true, true, false, false};
  std::uint64_t n = 0;
  const Pass counted = pass(f, l, [&](const Entry& e) { table.widen(entry_cells(++n, e)); });
  std::string out = "file:      " + printable_path(path) + "\n";
  out += "size:      " + group_digits(static_cast<long long>(f.size())) + " bytes\n";
  out += "entries:   " + length_line(f, l, counted) + "\n";
  std::fputs(out.c_str(), stdout);
  if (counted.entries == 0) return counted;
  std::fputs(("\n" + table.line(table.headings)).c_str(), stdout);
  n = 0;
  Pass printed =
      pass(f, l, [&](const Entry& e) { std::fputs(table.line(entry_cells(++n, e)).c_str(), stdout); });
  return printed;
}

Pass print_csv(InputFile& f, const Layout& l) {
  std::fputs("code,name\n", stdout);
  return pass(f, l, [](const Entry& e) {
    std::fputs((csv_field(printable_gbk(e.code)) + "," + csv_field(printable_gbk(e.name)) + "\n").c_str(),
               stdout);
  });
}

Pass print_json(const std::string& path, InputFile& f, const Layout& l) {
  std::string out = "{\n";
  out += "  \"file\": " + json_string(printable_path(path)) + ",\n";
  out += "  \"size\": " + std::to_string(f.size()) + ",\n";
  out += "  \"code_length\": " + (l.code_length < 0 ? std::string("null") : std::to_string(l.code_length)) +
         ",\n";
  out += "  \"code_length_source\": " + json_string(l.code_length < 0 ? "" : l.source) + ",\n";
  out += "  \"entries\": [";
  std::fputs(out.c_str(), stdout);
  bool any = false;
  Pass p = pass(f, l, [&](const Entry& e) {
    std::fputs(((any ? ",\n    " : "\n    ") + std::string("{\"offset\": ") + std::to_string(e.offset) +
                ", \"code\": " + json_string(printable_gbk(e.code)) +
                ", \"name\": " + json_string(printable_gbk(e.name)) + "}")
                   .c_str(),
               stdout);
    any = true;
  });
  std::vector<std::string> problems = l.problems, notes = l.notes;
  problems.insert(problems.end(), p.problems.begin(), p.problems.end());
  notes.insert(notes.end(), p.notes.begin(), p.notes.end());
  out = any ? "\n  ],\n" : "],\n";
  out += "  \"problems\": " + json_list(problems) + ",\n";
  out += "  \"notes\": " + json_list(notes) + "\n";
  out += "}\n";
  std::fputs(out.c_str(), stdout);
  return p;
}

}  // namespace

int cmd_blocklist(const Args& args) {
  std::string file;
  bool have_file = false;
  long long code_length = -1;
  OutputFormat format = OutputFormat::table;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(k_blocklist_usage, stdout);
      return 0;
    }
    if (a == "--format" || a == "--code-length") {
      if (i + 1 >= args.size()) return usage_error("blocklist: " + a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--format" && !parse_output_format(v, format)) {
        return usage_error("blocklist: --format wants table, csv or json, not '" + v + "'");
      }
      if (a == "--code-length" && !parse_whole_number(v, 1, 4096, code_length)) {
        return usage_error("blocklist: --code-length wants a whole number from 1 to 4096, not '" + v + "'");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("blocklist: unknown option '" + a + "'");
    } else if (have_file) {
      return usage_error("blocklist: one FILE only");
    } else {
      file = a;
      have_file = true;
    }
  }
  if (!have_file) return usage_error("blocklist: which FILE?");

  InputFile f;
  std::string error;
  if (!f.open(file, error)) {
    std::fprintf(stderr, "zuraded: blocklist: cannot read %s: %s\n", printable_path(file).c_str(),
                 error.c_str());
    return 1;
  }
  Layout layout;
  if (code_length > 0) {
    layout.code_length = code_length;
    layout.source = "given";
  } else {
    layout = found_layout(f);
  }
  Pass p;
  switch (format) {
    case OutputFormat::table:
      p = print_table(file, f, layout);
      for (const auto* notes : {&layout.notes, &p.notes}) {
        for (const std::string& note : *notes) std::fputs(("note: " + note + "\n").c_str(), stdout);
      }
      break;
    case OutputFormat::csv:
      p = print_csv(f, layout);
      for (const auto* notes : {&layout.notes, &p.notes}) {
        for (const std::string& note : *notes) {
          std::fprintf(stderr, "zuraded: blocklist: %s: note: %s\n", printable_path(file).c_str(),
                       note.c_str());
        }
      }
      break;
    case OutputFormat::json:
      p = print_json(file, f, layout);
      break;
  }
  std::fflush(stdout);
  std::vector<std::string> problems = layout.problems;
  problems.insert(problems.end(), p.problems.begin(), p.problems.end());
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "zuraded: blocklist: %s: %s\n", printable_path(file).c_str(), problem.c_str());
  }
  return problems.empty() ? 0 : 1;
}
