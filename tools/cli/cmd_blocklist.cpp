// zuraded blocklist: decodes a block list file (userdata\SelfData\<list>.str), whose entries
// (formats/blocklist_entry.hpp) have no header and no count: they can be told apart only by a
// common code length N.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli.hpp"
#include "formats/blocklist_entry.hpp"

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
    "Exit status: 0 when the file decodes into whole entries; 1 when it cannot be read, when\n"
    "its length fits no single code length (its entries are then read one by one, each code\n"
    "up to its first zero byte, as far as that goes) or when it does not fit the given one;\n"
    "2 for bad usage.\n";

constexpr std::size_t k_fixed = k_block_entry_fixed;
constexpr long long k_max_guess = 32;  // longest code length tried when none is given

struct Entry {
  std::size_t offset = 0;
  std::string code;  // bytes as in the file
  std::string name;  // bytes before the first zero of the name field
};

struct Decoded {
  std::vector<Entry> entries;
  long long code_length = -1;            // -1: no common length
  std::string length_source;             // "given", "found from the file"
  std::vector<long long> other_lengths;  // further code lengths the file would fit
  std::vector<std::string> problems;
  std::vector<std::string> notes;
};

Entry entry_at(const std::string& b, std::size_t at, std::size_t code_length) {
  BlockListEntry e = block_list_entry_at(b, at, code_length);
  return {at, std::move(e.code), std::move(e.name)};
}

// Whether every entry of code length n has its 4 zero bytes and a code without zero bytes.
bool fits(const std::string& b, std::size_t n) {
  const std::size_t size = n + k_fixed;
  if (b.size() % size != 0) return false;
  for (std::size_t at = 0; at < b.size(); at += size) {
    if (b.find('\0', at) < at + n) return false;
    if (!block_list_separator_at(b, at + n)) return false;
  }
  return true;
}

std::string entry_problem(std::size_t index, std::size_t at, const std::string& what) {
  return "entry " + std::to_string(index) + " at offset " + std::to_string(at) + ": " + what;
}

// Decodes with a code length that the user gave, reporting where the file does not fit it.
void decode_given(const std::string& b, std::size_t n, Decoded& d) {
  d.code_length = static_cast<long long>(n);
  d.length_source = "given";
  const std::size_t size = n + k_fixed;
  std::size_t at = 0;
  for (; at + size <= b.size(); at += size) {
    const std::size_t index = d.entries.size() + 1;
    if (!block_list_separator_at(b, at + n)) {
      d.problems.push_back(entry_problem(index, at, "the 4 bytes after the code are not zero"));
    } else if (b.find('\0', at) < at + n) {
      d.problems.push_back(entry_problem(index, at, "the code holds a zero byte"));
    }
    d.entries.push_back(entry_at(b, at, n));
  }
  if (at != b.size()) {
    d.problems.push_back("the length " + std::to_string(b.size()) + " is not a multiple of " +
                         std::to_string(size) + " (code length " + std::to_string(n) + " + " +
                         std::to_string(k_fixed) + "): " + std::to_string(b.size() - at) +
                         " bytes are left over");
  }
}

// Reads entries one by one, each code running up to its first zero byte; stops where that
// does not give a whole entry.
void decode_walk(const std::string& b, Decoded& d) {
  std::size_t at = 0;
  std::vector<std::size_t> lengths;
  while (at < b.size()) {
    const std::size_t index = d.entries.size() + 1;
    const std::size_t zero = b.find('\0', at);
    if (zero == std::string::npos || zero + k_fixed > b.size()) {
      d.problems.push_back(entry_problem(
          index, at,
          "no whole entry follows (" + std::to_string(b.size() - at) + " bytes left); decoding stops here"));
      return;
    }
    if (!block_list_separator_at(b, zero)) {
      d.problems.push_back(
          entry_problem(index, at, "the code is not followed by 4 zero bytes; decoding stops here"));
      return;
    }
    const std::size_t n = zero - at;
    bool seen = false;
    for (const std::size_t l : lengths) seen = seen || l == n;
    if (!seen) lengths.push_back(n);
    d.entries.push_back(entry_at(b, at, n));
    at = zero + k_fixed;
  }
  if (lengths.size() > 1) {
    std::string list;
    for (const std::size_t l : lengths) list += (list.empty() ? "" : ", ") + std::to_string(l);
    d.notes.push_back("read one by one, the codes have " + std::to_string(lengths.size()) +
                      " different lengths (" + list + " bytes)");
  }
}

void decode_found(const std::string& b, Decoded& d) {
  d.length_source = "found from the file";
  if (b.empty()) return;
  std::vector<long long> candidates;
  for (long long n = 1; n <= k_max_guess; ++n) {
    if (fits(b, static_cast<std::size_t>(n))) candidates.push_back(n);
  }
  if (candidates.empty()) {
    d.problems.push_back("the length " + std::to_string(b.size()) +
                         " fits no single code length: no code length from 1 to " +
                         std::to_string(k_max_guess) +
                         " divides the file into entries of code + 4 zero bytes + 244-byte name field");
    decode_walk(b, d);
    return;
  }
  long long chosen = candidates.front();
  for (const long long n : candidates) {
    if (n == 8) chosen = 8;
  }
  for (const long long n : candidates) {
    if (n != chosen) d.other_lengths.push_back(n);
  }
  d.code_length = chosen;
  const std::size_t size = static_cast<std::size_t>(chosen) + k_fixed;
  for (std::size_t at = 0; at < b.size(); at += size) d.entries.push_back(entry_at(b, at, chosen));
  if (!d.other_lengths.empty()) {
    std::string list;
    for (const long long n : d.other_lengths) list += (list.empty() ? "" : ", ") + std::to_string(n);
    d.notes.push_back("the file would also fit code length " + list + "; give --code-length to choose");
  }
}

std::string length_line(const std::string& b, const Decoded& d) {
  if (b.empty()) return "no entries (the file is empty)";
  if (d.code_length < 0) {
    return std::to_string(d.entries.size()) + " read one by one (no common code length)";
  }
  return std::to_string(d.entries.size()) + " of " +
         std::to_string(d.code_length + static_cast<long long>(k_fixed)) + " bytes (code length " +
         std::to_string(d.code_length) + ", " + d.length_source + ")";
}

void print_table(const std::string& path, const std::string& b, const Decoded& d) {
  std::string out = "file:      " + printable_path(path) + "\n";
  out += "size:      " + group_digits(static_cast<long long>(b.size())) + " bytes\n";
  out += "entries:   " + length_line(b, d) + "\n";
  if (!d.entries.empty()) {
    TextTable table;
    table.headings = {"#", "offset", "code", "name"};
    table.right_aligned = {true, true, false, false};
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
      const Entry& e = d.entries[i];
      table.rows.push_back(
          {std::to_string(i + 1), std::to_string(e.offset), printable_gbk(e.code), printable_gbk(e.name)});
    }
    out += "\n" + table.render();
  }
  for (const std::string& note : d.notes) out += "note: " + note + "\n";
  std::fputs(out.c_str(), stdout);
}

void print_csv(const Decoded& d) {
  std::string out = "code,name\n";
  for (const Entry& e : d.entries)
    out += csv_field(printable_gbk(e.code)) + "," + csv_field(printable_gbk(e.name)) + "\n";
  std::fputs(out.c_str(), stdout);
}

void print_json(const std::string& path, const std::string& b, const Decoded& d) {
  std::string out = "{\n";
  out += "  \"file\": " + json_string(printable_path(path)) + ",\n";
  out += "  \"size\": " + std::to_string(b.size()) + ",\n";
  out += "  \"code_length\": " + (d.code_length < 0 ? std::string("null") : std::to_string(d.code_length)) +
         ",\n";
  out += "  \"code_length_source\": " + json_string(d.code_length < 0 ? "" : d.length_source) + ",\n";
  out += "  \"entries\": [";
  for (std::size_t i = 0; i < d.entries.size(); ++i) {
    const Entry& e = d.entries[i];
    out += i > 0 ? ",\n    " : "\n    ";
    out += "{\"offset\": " + std::to_string(e.offset) + ", \"code\": " + json_string(printable_gbk(e.code)) +
           ", \"name\": " + json_string(printable_gbk(e.name)) + "}";
  }
  out += d.entries.empty() ? "],\n" : "\n  ],\n";
  out += "  \"problems\": " + json_list(d.problems) + ",\n";
  out += "  \"notes\": " + json_list(d.notes) + "\n";
  out += "}\n";
  std::fputs(out.c_str(), stdout);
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

  std::string bytes, error;
  if (!read_local_file(file, bytes, error)) {
    std::fprintf(stderr, "zuraded: blocklist: cannot read %s: %s\n", printable_path(file).c_str(),
                 error.c_str());
    return 1;
  }
  Decoded d;
  if (code_length > 0) {
    decode_given(bytes, static_cast<std::size_t>(code_length), d);
  } else {
    decode_found(bytes, d);
  }
  switch (format) {
    case OutputFormat::table:
      print_table(file, bytes, d);
      break;
    case OutputFormat::csv:
      print_csv(d);
      for (const std::string& note : d.notes) {
        std::fprintf(stderr, "zuraded: blocklist: %s: note: %s\n", printable_path(file).c_str(),
                     note.c_str());
      }
      break;
    case OutputFormat::json:
      print_json(file, bytes, d);
      break;
  }
  std::fflush(stdout);
  for (const std::string& problem : d.problems) {
    std::fprintf(stderr, "zuraded: blocklist: %s: %s\n", printable_path(file).c_str(), problem.c_str());
  }
  return d.problems.empty() ? 0 : 1;
}
