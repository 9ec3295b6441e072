// The zuraded command: one function per subcommand, each taking the arguments after its
// name and returning the exit status (0 success, 1 failure, 2 bad usage).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/encoding.hpp"  // gbk_to_utf8 for the console

using Args = std::vector<std::string>;

int cmd_check(const Args& args);
int cmd_feed(const Args& args);
int cmd_blocks(const Args& args);
int cmd_daystat(const Args& args);
int cmd_blocklist(const Args& args);

// Prints "zuraded: <message>" and the hint to run --help to stderr; returns 2.
int usage_error(const std::string& message);
// A directory argument as a run directory (no trailing separator).
std::string normalise_run_dir(const std::string& dir);
// A --run-dir argument as an absolute run directory (no trailing separator); nullopt when it
// is not a directory.
std::optional<std::string> resolve_run_dir(const std::string& dir);
// Registers the console as the user-interface port's adapter (at start-up).
void console_ui_register();
// A line on stdout through the console adapter, after ending any progress bar there.
void console_print(const std::string& line);

// ---- argument and output helpers of the inspection commands ----

// HOST or HOST:PORT (port 1-65535), with nothing that would change a URL's path.
bool server_address_is_valid(const std::string& server);
// A whole decimal number within [min, max]; false for anything else.
bool parse_whole_number(const std::string& text, long long min, long long max, long long& out);

enum class OutputFormat { table, csv, json };
// "table", "csv" or "json".
bool parse_output_format(const std::string& text, OutputFormat& out);

// A file named on the command line, read whole; false with a reason when it cannot be read.
bool read_local_file(const std::string& path, std::string& bytes, std::string& error);

// Text safe to print: valid UTF-8 without control characters; other bytes become \xNN.
std::string printable(const std::string& utf8);
// GBK bytes (names in the host terminal's files) as printable UTF-8.
std::string printable_gbk(const std::string& gbk);
// A path from the command line as printable UTF-8 (UTF-8 as it is, else read as GBK).
std::string printable_path(const std::string& path);
// A field of a CSV line (quoted when it holds a comma, a quote or a line break).
std::string csv_field(const std::string& text);
// A JSON string literal, quotes included.
std::string json_string(const std::string& text);
// A JSON array of string literals on one line: ["a", "b"].
std::string json_list(const std::vector<std::string>& texts);
// 10380800 -> "10,380,800".
std::string group_digits(long long n);

// Columns of text padded to a common width; numbers are right-aligned. The last column is
// not padded. Widths count characters, East Asian wide ones as two.
struct TextTable {
  std::vector<std::string> headings;
  std::vector<bool> right_aligned;
  std::vector<std::vector<std::string>> rows;
  std::string render(const std::string& indent = "") const;
};
// Display width of UTF-8 text on a terminal.
int display_width(const std::string& utf8);
