// The commands of the tool as one table, read by one parser. A command is
// {name, summary, options, run}; an option is {flag, kind, target, help} and the rule of its
// value. The parser gives the usage errors (exit status 2, the message on standard error),
// the help of every command and the tool's usage, all from the table; it takes
// "--option value" and "--option=value", and --help, -h, -? and /? for the help. A command
// runs with one context: its options, its run directory in both spellings, the settings
// with the flags' overrides, its FILE opened, and the output sink; the command's entry says
// which of these it needs (CommandNeeds), and the runner prepares them once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/settings.hpp"
#include "base/text.hpp"
#include "console.hpp"
#include "input_file.hpp"
#include "output.hpp"
#include "output_format.hpp"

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
  std::optional<OutputFormat> format;
  std::optional<std::size_t> chart;  // the value column drawn: an index of k_daystat_value_names
  std::optional<OutputEncoding> encoding;
  std::optional<std::size_t> lang;  // --lang: an index of k_lang_names (chosen before the parse too)
  std::vector<std::string> operands;  // FILE
};

// A choice is one of the rule's choices, stored as its index in them (an enum's value, when
// the choices are listed in the enum's order).
enum class OptionKind { flag, text, number, path, choice };

using OptionTarget =
    std::variant<bool CommandOptions::*, std::optional<std::string> CommandOptions::*,
                 std::optional<long long> CommandOptions::*, std::optional<OutputFormat> CommandOptions::*,
                 std::optional<OutputEncoding> CommandOptions::*,
                 std::optional<std::size_t> CommandOptions::*>;

// What a value must be; the usage error says "<command>: <flag> wants <rule>, not '<value>'".
struct ValueRule {
  long long min = 0;  // number: from min to max
  long long max = 0;
  const char* unit = nullptr;            // number: "a whole number of <unit> from ..."
  std::vector<const char*> choices;      // text or choice: one of these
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
  const char* not_with = nullptr;  // another option of the command that may not be given with it
};

class Context;

// What a command needs before it runs; the runner prepares each once, in this order, and
// the command finds it in its context.
enum CommandNeeds : unsigned {
  needs_nothing = 0,
  needs_run_dir = 1u << 0,       // --run-dir (or the current folder) as the core's run directory
  needs_settings = 1u << 1,      // zuraded.ini with the flags' overrides, in context.settings
  needs_refused_told = 1u << 2,  // each value of zuraded.ini it refused warned of on standard error
  needs_log = 1u << 3,           // the log opened where the settings say
  needs_input = 1u << 4,         // the FILE operand opened for reading, in context.input
  needs_output_form = 1u << 5,   // standard output's encoding set by --encoding and --format
};

struct Command {
  const char* name;
  const char* summary;  // one line of the tool's usage
  std::vector<Option> options;
  int (*run)(Context& context);
  unsigned needs;                     // CommandNeeds
  const char* operand = nullptr;      // "FILE": the command takes one, which is needed
  const char* description = nullptr;  // the help's text before the options
  const char* epilogue = nullptr;     // the help's text after them (columns, exit status)
  const char* synopsis = nullptr;     // the usage line after the name, when it is not the options in turn
};

// The option every command takes: the language of the messages.
inline constexpr const char* k_lang_flag = "--lang";
inline const std::vector<const char*> k_lang_names = {"zh", "en"};

// The table: every command of the tool, in the order of its usage, its texts in the
// language of the messages in force.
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
  // Prepared by the runner, as the command's needs say:
  RunDir run_dir;
  Settings settings;
  InputFile input;

  // "<program>: <command>: <message>" and the hint to run --help on standard error; 2.
  int usage_error(const std::string& message);
  // Makes --run-dir (the current folder when none is given) the core's run directory; false,
  // after the usage error, when it is not a directory.
  bool enter_run_dir();
  // zuraded.ini of the run directory with the flags' overrides, each with its source.
  Settings settings_with_flags() const;
  // Warns on standard error of each value of zuraded.ini that the settings refused.
  void warn_refused_settings(const Settings& settings);
  // Prepares what the command needs; the exit status to end with when that fails (2 for a
  // run directory that is none, 1 for a FILE that cannot be read), else nullopt.
  std::optional<int> prepare();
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
// The user's folder as a hint shows it (UTF-8): as typed with --run-dir, or the current one.
std::string hint_folder(const Context& context);

// The tool started without arguments in a console window of its own (double-clicked in
// Explorer): checks the folder it stands in (own_folder, the system's spelling) and keeps the
// window open until the user presses Enter (wait_for_enter); the check's exit status.
int run_double_clicked(const std::string& own_folder, Output& output, void (*wait_for_enter)());

// Runs the command line (the arguments after the program's name) with its output in the
// sink; the exit status: 0 success, 1 failure, 2 bad usage, 130 stopped by Ctrl-C.
int run_command_line(const Args& args, Output& output);
// The language the line asks for with --lang (the last one that names one), in force from
// here on; run_command_line chooses it first, and so does what speaks before it.
void choose_message_language(const Args& args);
