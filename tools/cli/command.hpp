// The commands of the tool as one table, read by one parser. A command is
// {name, summary, options, run}; an option is {flag, kind, target, help} and the rule of its
// value. The parser gives the usage errors (exit status 2, the message on standard error),
// the help of every command and the tool's usage, all from the table; it takes
// "--option value" and "--option=value", and --help, -h, -? and /? for the help. A command
// runs with one context: its options, its run directory in both spellings, the settings
// with the flags' overrides, and the output sink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/settings.hpp"
#include "base/text.hpp"
#include "console.hpp"
#include "output.hpp"

// The values of every command's options; a command reads those of its own table.
struct CommandOptions {
  std::optional<std::string> run_dir;           // --run-dir; none: the current folder
  std::optional<std::string> feed_server;       // overrides feed_server_address
  std::optional<std::string> catalogue_server;  // overrides catalogue_server_address
  std::optional<long long> pace_ms;             // overrides entry_pause_ms
  std::optional<std::string> feed_proxy;        // overrides [feed] proxy
  bool data = false;
  bool online = false;
  bool once = false;
  bool dry_run = false;
  std::optional<long long> wait_s;
  std::optional<long long> code_length;
  std::optional<std::string> format;
  std::optional<std::string> chart;
  std::optional<std::string> encoding;
  std::vector<std::string> operands;  // FILE
};

enum class OptionKind { flag, text, number, path };

using OptionTarget = std::variant<bool CommandOptions::*, std::optional<std::string> CommandOptions::*,
                                  std::optional<long long> CommandOptions::*>;

// What a value must be; the usage error says "<command>: <flag> wants <rule>, not '<value>'".
struct ValueRule {
  long long min = 0;  // number: from min to max
  long long max = 0;
  const char* unit = nullptr;            // number: "a whole number of <unit> from ..."
  std::vector<const char*> choices;      // text: one of these
  bool (*valid)(const Text&) = nullptr;  // text: this says
  const char* wants = nullptr;           // text: what valid() wants, for the message
  const char* when_left_out = nullptr;   // the value may be left out, and is then this
};

struct Option {
  const char* flag;  // "--run-dir"
  OptionKind kind;
  OptionTarget target;
  const char* value_name;  // "DIR", "HOST[:PORT]", "N"; none for a flag
  const char* help;        // lines of the help, '\n' between them
  ValueRule rule = {};
};

class Context;

struct Command {
  const char* name;
  const char* summary;  // one line of the tool's usage
  std::vector<Option> options;
  int (*run)(Context& context);
  const char* operand = nullptr;      // "FILE": the command takes one, which is needed
  const char* description = nullptr;  // the help's text before the options
  const char* epilogue = nullptr;     // the help's text after them (columns, exit status)
  const char* synopsis = nullptr;     // the usage line after the name, when it is not the options in turn
};

// The table: every command of the tool, in the order of its usage.
const std::vector<Command>& commands();

// The run directory in its spellings: as the user typed it (for the messages about it), as
// the system spells it absolute (std::filesystem, and the tool's first lines), and as the
// core takes it (run_directory(): GBK).
struct RunDir {
  std::string typed;
  std::string system;
  Text core;
};

class Context {
 public:
  Context(const Command& command, Output& output) : command(command), output(output) {}

  const Command& command;
  Output& output;
  CommandOptions options;
  RunDir run_dir;

  // "<program>: <command>: <message>" and the hint to run --help on standard error; 2.
  int usage_error(const std::string& message);
  // Makes --run-dir (the current folder when none is given) the core's run directory; false,
  // after the usage error, when it is not a directory.
  bool enter_run_dir();
  // zuraded.ini of the run directory with the flags' overrides, each with its source.
  Settings settings() const;
  // Warns on standard error of each value of zuraded.ini that the settings refused.
  void warn_refused_settings(const Settings& settings);
};

// The table's command of that name; nullptr when there is none.
const Command* find_command(const std::string& name);
// The help of one command, from its table.
std::string command_help(const Command& command);
// The tool's usage: every command with its options and summary.
std::string tool_usage();
// A help text with its paths in the platform's spelling ("DIR/zuraded.ini" as
// "DIR\zuraded.ini" on Windows) and the program's name ("zuraded.exe" on Windows).
std::string platform_text(const std::string& text);
// "--run-dir FOLDER" with the user's folder quoted as the platform's shell takes it, for the
// hints: "D:\\股票 终端" in double quotes on Windows (a trailing backslash doubled, so
// that it does not escape the quote), in single quotes elsewhere. The folder in UTF-8.
std::string run_dir_argument(const std::string& folder);

// The tool started without arguments in a console window of its own (double-clicked in
// Explorer): checks the folder it stands in (own_folder, the system's spelling) and keeps the
// window open until the user presses Enter (wait_for_enter); the check's exit status.
int run_double_clicked(const std::string& own_folder, Output& output, void (*wait_for_enter)());

// Runs the command line (the arguments after the program's name) with its output in the
// sink; the exit status: 0 success, 1 failure, 2 bad usage, 130 stopped by Ctrl-C.
int run_command_line(const Args& args, Output& output);
