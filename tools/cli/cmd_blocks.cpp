// zuraded blocks: the block catalogue update without the tray, telling what became of each
// of the five block list files.
#include <cstdio>
#include <optional>
#include <string>

#include "app/activity_log.hpp"
#include "app/event_log.hpp"
#include "app/settings.hpp"
#include "base/messages.hpp"
#include "base/system.hpp"
#include "blocks/catalogue.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "formats/blocklist_entry.hpp"

namespace {

std::string count(int n, Msg one, Msg many) {
  return n == 1 ? std::string(text(one)) : message(many, {{"n", std::to_string(n)}});
}

std::string outcome_line(const ListOutcome& list) {
  // The relative path starts with a backslash; show it without.
  const std::string file = gbk_to_utf8(list.relative_path.substr(1));
  const std::string entries = count(list.entries, Msg::blocks_one_entry, Msg::blocks_entries);
  std::string line;
  if (list.written) {
    line = message(Msg::blocks_written, {{"file", file}, {"entries", entries}});
  } else {
    const std::string dropped = message(Msg::blocks_dropped, {{"entries", entries}});
    std::string reason;
    if (!list.lock_status.ok()) {
      reason = message(Msg::blocks_old_file_kept, {{"reason", gbk_to_utf8(list.reason)}});
    } else if (!list.write_failed) {
      reason = gbk_to_utf8(list.reason);
    } else if (list.write_status.code == StatusCode::not_found) {
      reason =
          message(Msg::blocks_no_selfdata, {{"error", status_text(list.write_status)}, {"dropped", dropped}});
    } else {
      reason = message(Msg::blocks_replace_failed,
                       {{"error", status_text(list.write_status)}, {"dropped", dropped}});
    }
    line = message(Msg::blocks_not_written, {{"file", file}, {"reason", reason}});
  }
  if (list.skipped > 0) line += message(Msg::blocks_skipped, {{"n", std::to_string(list.skipped)}});
  if (list.names_cut > 0)
    line += message(Msg::blocks_names_cut,
                    {{"names", count(list.names_cut, Msg::blocks_one_name, Msg::blocks_names)}});
  if (list.written && !list.note.empty())
    line += message(Msg::blocks_note, {{"note", gbk_to_utf8(list.note)}});
  return line;
}

// No balloons on the console; a wait for another writer is said, named by the list that waits.
class ConsoleCatalogueEvents : public CatalogueEvents {
 public:
  explicit ConsoleCatalogueEvents(Output& output) : output_(output) {}
  void waiting(const Text& relative_path, const Text& lock_path, std::int32_t wait_ms) override {
    console_waiting(output_, gbk_to_utf8(relative_path.substr(1)), lock_path, wait_ms);
  }

 private:
  Output& output_;
};

}  // namespace

int cmd_blocks(Context& context) {
  const Text& run_dir = context.run_dir.core;
  const std::string& shown_dir = context.run_dir.system;
  const auto console_print = [&](const std::string& line) { context.output.line(line); };

  const Settings& settings = context.settings;

  console_print(message(Msg::tool_run_directory, {{"dir", printable_path(shown_dir)}}));
  console_print(
      message(Msg::blocks_server, {{"server", settings.catalogue_server_address},
                                   {"source", setting_source_name(settings.catalogue_server_source)}}));

  ConsoleCatalogueEvents events(context.output);
  CatalogueConfig config;
  config.run_dir = run_dir;
  config.server = settings.catalogue_server_address;
  const CatalogueReport report = block_catalogue_update(config, events);
  log_catalogue_report(report, settings.catalogue_server_address);
  event_log_flush(k_log_flush_ms);
  bool failed = false;
  for (const ListOutcome& list : report.lists) {
    console_print(outcome_line(list));
    failed = failed || list.failed;
  }
  return report.processed && !failed ? 0 : 1;
}
