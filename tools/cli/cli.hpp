// The zuraded command: one function per subcommand, each taking the arguments after its
// name and returning the exit status (0 success, 1 failure, 2 bad usage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.hpp"  // gbk_to_utf8 for the console
#include "base/numbers.hpp"   // group_digits for the tables
#include "base/text.hpp"
#include "formats/ranking_list.hpp"
#include "http/exchange.hpp"

using Args = std::vector<std::string>;

int cmd_check(const Args& args);
int cmd_feed(const Args& args);
int cmd_blocks(const Args& args);
int cmd_daystat(const Args& args);
int cmd_blocklist(const Args& args);
int cmd_repair(const Args& args);

// How long a command waits, before it ends, for its log lines to reach the file.
inline constexpr std::int32_t k_log_flush_ms = 2000;

// Prints "zuraded: <message>" and the hint to run --help to stderr; returns 2.
int usage_error(const std::string& message);
// True when standard output shows UTF-8: a UTF-8 locale (POSIX), the console (Windows).
bool output_is_utf8();
// The first bytes of GBK text, at most n, never ending inside a double-byte unit.
std::string gbk_prefix(const std::string& gbk, std::size_t n);
// A directory argument as a run directory (no trailing separator).
std::string normalise_run_dir(const std::string& dir);
// Makes a --run-dir argument the run directory of the core (run_directory(), in GBK) and
// gives it back absolute, as the system spells it, for messages and std::filesystem;
// nullopt when it is not a directory. Every command takes its run directory through here.
std::optional<std::string> enter_run_dir(const std::string& dir);
// The fetch cycle's tooltip as a line on stdout (62 bytes of it at most, as the tray shows).
void console_tooltip(const Text& tooltip);
// The store's progress: a bar redrawn in place on a terminal, a line per tenth elsewhere.
void console_progress(ListKind list_kind, int done, int total);
// The store waits for another writer of the run directory: said once per wait.
void console_waiting(ListKind list_kind, const Text& lock_path, std::int32_t wait_ms);
// A line on stdout, after ending any progress bar there.
void console_print(const std::string& line);

// Why an exchange brought no body, as the tool says it: "no connection or no response",
// "no answer within the time-out", "a body over the limit of 67,108,864 bytes", "an empty
// body".
std::string exchange_failure_text(ExchangeFailure failure);

// ---- argument and output helpers of the inspection commands ----

struct Settings;
// Warns on stderr of each value of zuraded.ini that the settings refused.
void warn_refused_settings(const Settings& settings);
// The usage message of a server flag that breaks the address rule (server_address_valid).
std::string bad_server_flag(const std::string& command, const std::string& flag, const std::string& value);
// A whole decimal number within [min, max]; false for anything else.
bool parse_whole_number(const std::string& text, long long min, long long max, long long& out);

enum class OutputFormat { table, csv, json };
// "table", "csv" or "json".
bool parse_output_format(const std::string& text, OutputFormat& out);

// Text safe to print: valid UTF-8 without control characters; other bytes become \xNN.
std::string printable(const std::string& utf8);
// Data in GBK (names in the host terminal's files, text from a server) as printable UTF-8,
// with a backslash doubled too, so that an escape never reads like the data's own text:
// a line feed shows as \x0A, the four characters \x0A as \\x0A.
std::string printable_gbk(const std::string& gbk);
// A path from the command line as printable UTF-8 (UTF-8 as it is, else read as GBK).
std::string printable_path(const std::string& path);
// A field of a CSV line (quoted when it holds a comma, a quote or a line break).
std::string csv_field(const std::string& text);
// A JSON string literal, quotes included.
std::string json_string(const std::string& text);
// A JSON array of string literals on one line: ["a", "b"].
std::string json_list(const std::vector<std::string>& texts);

// Columns of text padded to a common width; numbers are right-aligned. The last column is
// not padded. Widths count characters, East Asian wide ones as two.
struct TextTable {
  std::vector<std::string> headings;
  std::vector<bool> right_aligned;
  std::vector<std::vector<std::string>> rows;
  std::string render(const std::string& indent = "") const;

  // Rows streamed rather than held: widen() with every row first, then line() for the
  // headings and for each row.
  void widen(const std::vector<std::string>& cells);
  std::string line(const std::vector<std::string>& cells, const std::string& indent = "") const;

 private:
  std::vector<int> widths_;
};
// Display width of UTF-8 text on a terminal.
int display_width(const std::string& utf8);
