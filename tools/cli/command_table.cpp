// The table of the tool's commands: their options, the rules of the options' values and the
// texts of their help. The parser (command_parser.cpp) reads it; each command's body is in its
// cmd_<name>.cpp.
#include <cstddef>
#include <iterator>
#include <string>

#include "app/host_check.hpp"
#include "base/messages.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "formats/blocklist_entry.hpp"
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

Option format_option(Language l) {
  return {"--format",
          OptionKind::choice,
          &O::format,
          "table|csv|json",
          text(Msg::help_format, l),
          choice_rule({std::begin(k_output_format_names), std::end(k_output_format_names)})};
}

Option encoding_option(Language l) {
  return {"--encoding",
          OptionKind::choice,
          &O::encoding,
          k_encoding_names,
          text(Msg::help_encoding, l),
          choice_rule({std::begin(k_output_encoding_names), std::end(k_output_encoding_names)})};
}

// The host module's name and size as the host check has them, and the folders the plug-in
// writes into as the run directory's map names them.
std::string check_description_in(Language l) {
  return message(Msg::help_check_description, l,
                 {{"module", k_browser_module + 1},
                  {"size", group_digits(k_browser_module_size)},
                  {"daystat_folder_0", k_daystat_folders[0] + 1},
                  {"daystat_folder_1", k_daystat_folders[1] + 1},
                  {"daystat_folder_2", k_daystat_folders[2] + 1},
                  {"block_list_folder", k_block_list_folder + 1}});
}
static_assert(std::size(k_daystat_folders) == 3, "the help of check names every DAYSTAT folder");
const char* check_description(Language l) {
  static const std::string texts[2] = {check_description_in(Language::en), check_description_in(Language::zh)};
  return texts[l == Language::zh ? 1 : 0].c_str();
}

// A value column's name followed by spaces to the width of the name column where daystat's
// help lists the columns with their meaning.
std::string padded_column_name(const char* name) {
  constexpr std::size_t k_width = 11;
  const std::string s = name;
  return s + std::string(s.size() < k_width ? k_width - s.size() : 1, ' ');
}

// A text of daystat's help with the value columns' names as the record's table has them.
std::string with_column_names(Msg id, Language l) {
  const auto& n = k_daystat_value_names;
  return message(id, l,
                 {{"column_0", n[0]}, {"column_1", n[1]}, {"column_2", n[2]}, {"column_3", n[3]},
                  {"column_4", n[4]}, {"column_5", n[5]}, {"column_6", n[6]}, {"column_7", n[7]},
                  {"column_0_padded", padded_column_name(n[0])}, {"column_1_padded", padded_column_name(n[1])},
                  {"column_2_padded", padded_column_name(n[2])}, {"column_3_padded", padded_column_name(n[3])},
                  {"column_4_padded", padded_column_name(n[4])}, {"column_5_padded", padded_column_name(n[5])},
                  {"column_6_padded", padded_column_name(n[6])}, {"column_7_padded", padded_column_name(n[7])}});
}
static_assert(std::size(k_daystat_value_names) == 8, "the help of daystat names every value column");
const char* daystat_chart_help(Language l) {
  static const std::string texts[2] = {with_column_names(Msg::help_daystat_chart, Language::en),
                                       with_column_names(Msg::help_daystat_chart, Language::zh)};
  return texts[l == Language::zh ? 1 : 0].c_str();
}
const char* daystat_epilogue(Language l) {
  static const std::string texts[2] = {with_column_names(Msg::help_daystat_epilogue, Language::en),
                                       with_column_names(Msg::help_daystat_epilogue, Language::zh)};
  return texts[l == Language::zh ? 1 : 0].c_str();
}

// The options every command takes, after its own.
Option lang_option(Language l) {
  return {k_lang_flag, OptionKind::choice, &O::lang, "zh|en", text(Msg::help_lang, l), choice_rule(k_lang_names)};
}

std::vector<Command> make_commands(Language l) {
  const auto T = [l](Msg id) { return text(id, l); };
  std::vector<Command> table;

  table.push_back(
      Command{"check",
              T(Msg::help_check_summary),
              {
                  run_dir_option(T(Msg::help_run_dir)),
                  {"--data", OptionKind::flag, &O::data, nullptr,
                   T(Msg::help_check_data)},
                  {"--online", OptionKind::flag, &O::online, nullptr,
                   T(Msg::help_check_online)},
                  {"--server", OptionKind::text, &O::feed_server, "HOST[:PORT]",
                   T(Msg::help_server_feed), server_rule(l)},
                  {"--catalogue-server", OptionKind::text, &O::catalogue_server, "HOST[:PORT]",
                   T(Msg::help_server_catalogue), server_rule(l)},
                  {"--pace-ms", OptionKind::number, &O::pace_ms, "N",
                   T(Msg::help_check_pace),
                   number_rule(0, k_max_entry_pause_ms, text(Msg::unit_milliseconds, l))},
              },
              cmd_check,
              needs_run_dir | needs_settings,
              nullptr,
              check_description(l),
              T(Msg::help_check_epilogue)});

  table.push_back(
      Command{"vet",
              T(Msg::help_vet_summary),
              {
                  run_dir_option(T(Msg::help_run_dir)),
              },
              cmd_vet,
              needs_run_dir,
              nullptr,
              T(Msg::help_vet_description),
              T(Msg::help_vet_epilogue)});

  table.push_back(
      Command{"repair",
              T(Msg::help_repair_summary),
              {
                  run_dir_option(T(Msg::help_run_dir)),
                  {"--dry-run", OptionKind::flag, &O::dry_run, nullptr,
                   T(Msg::help_repair_dry_run)},
                  {"--wait", OptionKind::number, &O::wait_s, "S",
                   T(Msg::help_repair_wait),
                   number_rule(0, 86400, text(Msg::unit_seconds, l))},
              },
              cmd_repair,
              needs_run_dir,
              nullptr,
              T(Msg::help_repair_description),
              T(Msg::help_repair_epilogue)});

  table.push_back(
      Command{"feed",
              T(Msg::help_feed_summary),
              {
                  run_dir_option(T(Msg::help_run_dir_settings)),
                  {"--server", OptionKind::text, &O::feed_server, "HOST[:PORT]",
                   T(Msg::help_server_feed_wide), server_rule(l)},
                  {"--once", OptionKind::flag, &O::once, nullptr,
                   T(Msg::help_feed_once)},
                  {"--pace-ms", OptionKind::number, &O::pace_ms, "N",
                   T(Msg::help_feed_pace),
                   number_rule(0, k_max_entry_pause_ms, text(Msg::unit_milliseconds, l))},
                  {"--proxy", OptionKind::text, &O::feed_proxy, "HOST[:PORT]",
                   T(Msg::help_feed_proxy),
                   server_rule(l)},
              },
              cmd_feed,
              needs_run_dir | needs_settings | needs_refused_told | needs_log,
              nullptr,
              T(Msg::help_feed_description),
              T(Msg::help_feed_epilogue)});

  table.push_back(
      Command{"blocks",
              T(Msg::help_blocks_summary),
              {
                  run_dir_option(T(Msg::help_run_dir_settings)),
                  {"--server", OptionKind::text, &O::catalogue_server, "HOST[:PORT]",
                   T(Msg::help_server_catalogue_wide), server_rule(l)},
              },
              cmd_blocks,
              needs_run_dir | needs_settings | needs_refused_told | needs_log,
              nullptr,
              T(Msg::help_blocks_description),
              T(Msg::help_blocks_epilogue)});

  table.push_back(
      Command{"daystat",
              T(Msg::help_daystat_summary),
              {
                  format_option(l),
                  {"--chart", OptionKind::choice, &O::chart, "COLUMN",
                   daystat_chart_help(l),
                   choice_rule({std::begin(k_daystat_value_names), std::end(k_daystat_value_names)},
                               k_daystat_value_names[0]),
                   "--format"},
                  encoding_option(l),
              },
              cmd_daystat,
              needs_input | needs_output_form,
              "FILE",
              T(Msg::help_daystat_description),
              daystat_epilogue(l),
              "FILE [--format table|csv|json | --chart [COLUMN]] [--encoding utf-8|utf-8-bom|gbk] [--lang zh|en]"});

  table.push_back(
      Command{"blocklist",
              T(Msg::help_blocklist_summary),
              {
                  {"--code-length", OptionKind::number, &O::code_length, "N",
                   T(Msg::help_blocklist_code_length),
                   number_rule(1, 4096, nullptr)},
                  format_option(l),
                  encoding_option(l),
              },
              cmd_blocklist,
              needs_input | needs_output_form,
              "FILE",
              T(Msg::help_blocklist_description),
              T(Msg::help_blocklist_epilogue)});

  for (Command& c : table) c.options.push_back(lang_option(l));
  return table;
}

}  // namespace

const std::vector<Command>& commands() {
  static const std::vector<Command> en = make_commands(Language::en);
  static const std::vector<Command> zh = make_commands(Language::zh);
  return message_language() == Language::zh ? zh : en;
}
