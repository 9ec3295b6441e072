// The table of the tool's commands: their options, the rules of the options' values and the
// texts of their help. The parser (command_parser.cpp) reads it; each command's body is in its
// cmd_<name>.cpp.
#include <iterator>

#include "app/host_check.hpp"
#include "base/messages.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "formats/daystat_record.hpp"

namespace {

using O = CommandOptions;

bool server_valid(const Text& v) { return server_address_valid(v); }

ValueRule server_rule(Language l) {
  ValueRule r;
  r.valid = server_valid;
  r.wants = text(Msg::rule_server, l);
  return r;
}

ValueRule number_rule(long long min, long long max, const char* unit) {
  ValueRule r;
  r.min = min;
  r.max = max;
  r.unit = unit;
  return r;
}

ValueRule choice_rule(std::vector<const char*> choices, const char* when_left_out = nullptr) {
  ValueRule r;
  r.choices = std::move(choices);
  r.when_left_out = when_left_out;
  return r;
}

Option run_dir_option(const char* help) { return {"--run-dir", OptionKind::path, &O::run_dir, "DIR", help}; }

Option format_option() {
  return {"--format",
          OptionKind::choice,
          &O::format,
          "table|csv|json",
          "output form (default: table)",
          choice_rule({std::begin(k_output_format_names), std::end(k_output_format_names)})};
}

Option encoding_option() {
  return {"--encoding",
          OptionKind::choice,
          &O::encoding,
          k_encoding_names,
          "the bytes of the output: utf-8 (the default), utf-8-bom\n"
          "(UTF-8 after a byte order mark, which spreadsheets such\n"
          "as Excel need to read Chinese names in a CSV file right;\n"
          "the default of --format csv written to a file on\n"
          "Windows) or gbk (the code page of a Chinese Windows).\n"
          "A Windows console shows the text whatever the encoding",
          choice_rule({std::begin(k_output_encoding_names), std::end(k_output_encoding_names)})};
}

// The host module's name and size as the host check has them.
const std::string& check_description() {
  static const std::string text =
      "Checks an installation of the plug-in in the host terminal's directory DIR:\n"
      "  - the host check, and why it passes or fails (a sentinel file that is present, or\n"
      "    the size of " +
      std::string(k_browser_module + 1) + ", which must be exactly " + group_digits(k_browser_module_size) +
      " bytes);\n"
      "  - the folders the plug-in writes into: data\\SH\\DAYSTAT, data\\SZ\\DAYSTAT,\n"
      "    data\\B$\\DAYSTAT and userdata\\SelfData (it never creates them);\n"
      "  - the settings in force and where each came from (DIR/zuraded.ini, built-in\n"
      "    default, or a flag), and what the tray window's settings file says about the feed.\n";
  return text;
}

// The options every command takes, after its own.
Option lang_option(Language l) {
  return {k_lang_flag, OptionKind::choice, &O::lang, "zh|en", text(Msg::help_lang, l), choice_rule(k_lang_names)};
}

std::vector<Command> make_commands(Language l) {
  std::vector<Command> table;

  table.push_back(
      Command{"check",
              "check an installation: host check, folders, settings, data files, servers",
              {
                  run_dir_option("the host terminal's directory (default: the current\ndirectory)"),
                  {"--data", OptionKind::flag, &O::data, nullptr,
                   "also read every file the plug-in writes: per market\n"
                   "the number of daily statistics files and how many hold\n"
                   "the newest day found; files the store leaves alone (and\n"
                   "why), names it never writes, files holding a day twice,\n"
                   "block lists whose entries are not all one width, and\n"
                   "leftovers of an interrupted block list update"},
                  {"--online", OptionKind::flag, &O::online, nullptr,
                   "also download each list once from each server: the\n"
                   "block and stock ranking lists from the feed server,\n"
                   "the catalogue and the rating and theme lists from the\n"
                   "catalogue server"},
                  {"--server", OptionKind::text, &O::feed_server, "HOST[:PORT]",
                   "the money-flow data server (overrides\nfeed_server_address)", server_rule(l)},
                  {"--catalogue-server", OptionKind::text, &O::catalogue_server, "HOST[:PORT]",
                   "the catalogue server (overrides\ncatalogue_server_address)", server_rule(l)},
                  {"--pace-ms", OptionKind::number, &O::pace_ms, "N",
                   "the pause after each list entry, 0 to 10000 ms, as\nzuraded feed --pace-ms takes it "
                   "(overrides\nentry_pause_ms)",
                   number_rule(0, k_max_entry_pause_ms, text(Msg::unit_milliseconds, l))},
              },
              cmd_check,
              needs_run_dir | needs_settings,
              nullptr,
              check_description().c_str(),
              "Exit status: 0 when all is well (the host check passes, the folders exist, with --data\n"
              "the files show no problem and, with --online, every download brought something);\n"
              "1 otherwise; 2 for bad usage.\n"});

  table.push_back(
      Command{"vet",
              "answer an installer: the host check and the settings, a line each",
              {
                  run_dir_option("the host terminal's directory (default: the current\ndirectory)"),
              },
              cmd_vet,
              needs_run_dir,
              nullptr,
              "Answers an installer's questions about the host terminal's directory DIR, one line\n"
              "each, in plain words a script reads, by the rules the plug-in itself follows:\n"
              "  host ok\n"
              "  host refused sentinel NAME             (a file of another version is present)\n"
              "  host refused browser-missing NAME\n"
              "  host refused browser-size FOUND WANTED  (bytes)\n"
              "then a line for each value of DIR/zuraded.ini that the plug-in reads:\n"
              "  KEY ok\n"
              "  KEY refused PROBLEM [CHARACTER]\n"
              "KEY is feed_server_address, catalogue_server_address, entry_pause_ms or proxy;\n"
              "PROBLEM is one of empty-host, url, fullwidth-colon, fullwidth-digit, space,\n"
              "not-ascii, bad-character (with the character), no-port, bad-port, port-range, or\n"
              "range for entry_pause_ms.\n",
              "Exit status: 0 when the host check passes and no value is refused; 1 otherwise; 2 for\n"
              "bad usage.\n"});

  table.push_back(
      Command{"repair",
              "mend torn appends and leftovers of interrupted updates",
              {
                  run_dir_option("the host terminal's directory (default: the current\ndirectory)"),
                  {"--dry-run", OptionKind::flag, &O::dry_run, nullptr,
                   "change nothing, take no lock: say what a real run would do,\nand exit as it would"},
                  {"--wait", OptionKind::number, &O::wait_s, "S",
                   "wait at most S seconds for the lock (default 300; 0: do not wait)",
                   number_rule(0, 86400, text(Msg::unit_seconds, l))},
              },
              cmd_repair,
              needs_run_dir,
              nullptr,
              "Mends what an interrupted write left in the host terminal's directory DIR (default: the\n"
              "current directory), and touches nothing else:\n"
              "  - a daily statistics file that ends in part of a record (6 + 28 * n + k bytes, n >= 1,\n"
              "    0 < k < 28: an append cut short by a crash or a full disk), which the plug-in leaves\n"
              "    alone from then on: the k bytes are cut (and kept in <name>.DAT.bak), so that the\n"
              "    plug-in writes into it again; not a file whose records are no daily statistics\n"
              "    (bytes 20 to 27 of a record not zero, or a day not after the one before);\n"
              "  - temporary files left in userdata\\SelfData by a block list update that did not\n"
              "    finish (<list>.str.<number>-<number>.tmp, a plain file whose process has ended):\n"
              "    removed; those of an update that is running now are kept.\n"
              "Every action is printed. Files with other faults (see zuraded check --data) are left as\n"
              "they are. It takes the run directory's writer lock (zuraded.lock), as the plug-in and\n"
              "zuraded feed do while they store, and waits while one of them holds it.\n",
              "Exit status: 0 when everything found was mended (or there was nothing to mend); 1 when\n"
              "an action failed or the lock could not be had; 2 for bad usage.\n"});

  table.push_back(
      Command{"feed",
              "run the money-flow feed headless",
              {
                  run_dir_option("the host terminal's directory (default: the current directory);\n"
                                 "settings are read from DIR/zuraded.ini"),
                  {"--server", OptionKind::text, &O::feed_server, "HOST[:PORT]",
                   "the money-flow data server (overrides feed_server_address)", server_rule(l)},
                  {"--once", OptionKind::flag, &O::once, nullptr,
                   "run one cycle; exit 0 when the block list came with a usable\n"
                   "update time (stored or not newer) and no file failed to be\n"
                   "written, 1 otherwise"},
                  {"--pace-ms", OptionKind::number, &O::pace_ms, "N",
                   "pause after each list entry, 0 to 10000 ms (overrides\nentry_pause_ms)",
                   number_rule(0, k_max_entry_pause_ms, text(Msg::unit_milliseconds, l))},
                  {"--proxy", OptionKind::text, &O::feed_proxy, "HOST[:PORT]",
                   "the HTTP proxy of the feed's requests (overrides proxy in\n"
                   "[feed]; without either they go direct)",
                   server_rule(l)},
              },
              cmd_feed,
              needs_run_dir | needs_settings | needs_refused_told | needs_log,
              nullptr,
              "Runs the money-flow feed headless: downloads the block ranking list, shows its update\n"
              "time, and when it is newer than the last one stores the block and stock ranking lists\n"
              "into DIR\\data\\<market>\\DAYSTAT\\<code>.DAT, as the plug-in does.\n",
              "Without --once, cycles follow each other at the feed's own period (2 to 8 minutes)\n"
              "until Ctrl-C. Ctrl-C ends after the entry being written, never in the middle of a file,\n"
              "and exits with 130; a second Ctrl-C quits at once.\n"});

  table.push_back(
      Command{"blocks",
              "run the block catalogue update headless",
              {
                  run_dir_option("the host terminal's directory (default: the current directory);\n"
                                 "settings are read from DIR/zuraded.ini"),
                  {"--server", OptionKind::text, &O::catalogue_server, "HOST[:PORT]",
                   "the catalogue server (overrides catalogue_server_address)", server_rule(l)},
              },
              cmd_blocks,
              needs_run_dir | needs_settings | needs_refused_told | needs_log,
              nullptr,
              "Runs the block catalogue update headless, as the plug-in's update command does:\n"
              "downloads the block catalogue and the rating and theme lists from the catalogue server\n"
              "and rewrites the five block list files in DIR\\userdata\\SelfData (industries, concepts,\n"
              "regions, ratings, themes). Prints for each file whether it was written and how many\n"
              "entries it holds, or why not. Each list is replaced while the run directory's lock\n"
              "(zuraded.lock) is held; while another writer (the plug-in's feed, zuraded feed or\n"
              "repair) holds it, the update waits, at most 600 s for all its lists together.\n",
              "Exit status: 0 when the catalogue was processed and every list built was written, 1 when\n"
              "it could not be downloaded, has no industry section or a list could not be written (the\n"
              "lock, memory, the disk), 2 for bad usage.\n"});

  table.push_back(
      Command{"daystat",
              "decode a daily statistics file, or draw one of its columns",
              {
                  format_option(),
                  {"--chart", OptionKind::choice, &O::chart, "COLUMN",
                   "one value column as a bar chart instead: a line per record,\n"
                   "the date, a bar to the left (negative) or right (positive)\n"
                   "of a zero axis, the value; COLUMN is one of f16 (default),\n"
                   "f17, 1000-T26, T24+T22, T22, 1000-T27, T25+T23, T23.\n"
                   "Block characters when the output is UTF-8 (a UTF-8 locale;\n"
                   "on Windows the console), ASCII otherwise",
                   choice_rule({std::begin(k_daystat_value_names), std::end(k_daystat_value_names)},
                               k_daystat_value_names[0]),
                   "--format"},
                  encoding_option(),
              },
              cmd_daystat,
              needs_input | needs_output_form,
              "FILE",
              "Decodes a daily statistics file of the host terminal (data\\<market>\\DAYSTAT\\<code>.DAT):\n"
              "the header (magic bytes AA 01 89 FF and the day of the last record appended), then one\n"
              "row per 28-byte record, oldest first.\n",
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
              "decoded; 2 for bad usage.\n",
              "FILE [--format table|csv|json | --chart [COLUMN]] [--encoding utf-8|utf-8-bom|gbk] [--lang zh|en]"});

  table.push_back(
      Command{"blocklist",
              "decode a block list file",
              {
                  {"--code-length", OptionKind::number, &O::code_length, "N",
                   "the length of every code in bytes (default: found from the\n"
                   "file; 8 for two market letters and six digits)",
                   number_rule(1, 4096, nullptr)},
                  format_option(),
                  encoding_option(),
              },
              cmd_blocklist,
              needs_input | needs_output_form,
              "FILE",
              "Decodes a block list file of the host terminal (userdata\\SelfData\\<list>.str) into code\n"
              "and name, one row per entry, in file order; names are shown as UTF-8. An entry is the\n"
              "code (N bytes), 4 zero bytes and a 244-byte name field.\n",
              "Only a regular file is read (no device, pipe or directory), one entry after another. In\n"
              "names and codes a backslash is shown doubled and a byte that cannot be shown as \\xNN.\n"
              "\n"
              "Exit status: 0 when the file decodes into whole entries; 1 when it cannot be read, when\n"
              "its length fits no single code length (its entries are then read one by one, each code\n"
              "up to its first zero byte and at most 4096 bytes long, as far as that goes) or when it\n"
              "does not fit the given one; 2 for bad usage.\n"});

  for (Command& c : table) c.options.push_back(lang_option(l));
  return table;
}

}  // namespace

const std::vector<Command>& commands() {
  static const std::vector<Command> en = make_commands(Language::en);
  static const std::vector<Command> zh = make_commands(Language::zh);
  return message_language() == Language::zh ? zh : en;
}
