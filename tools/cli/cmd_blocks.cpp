// zuraded blocks: the block catalogue update without the tray, telling what became of each
// of the five block list files.
#include <cstdio>
#include <optional>
#include <string>

#include "app/activity_log.hpp"
#include "app/event_log.hpp"
#include "app/settings.hpp"
#include "base/system.hpp"
#include "blocks/catalogue.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "formats/blocklist_entry.hpp"

namespace {

std::string plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string outcome_line(const ListOutcome& list) {
  // The relative path starts with a backslash; show it without.
  std::string line = gbk_to_utf8(list.relative_path.substr(1)) + ": ";
  if (list.written) {
    line += "written, " + plural(list.entries, "entry", "entries");
  } else {
    const std::string dropped = plural(list.entries, "entry", "entries") + " dropped";
    if (!list.lock_status.ok()) {
      line += "not written: " + gbk_to_utf8(list.reason) + "; the old file is kept";
    } else if (!list.write_failed) {
      line += "not written: " + gbk_to_utf8(list.reason);
    } else if (list.write_status.code == StatusCode::not_found) {
      line += "not written: " + std::string(status_text(list.write_status)) + "; the run directory has no " +
              "userdata\\SelfData folder (" + dropped + ")";
    } else {
      line += "not written: the file could not be replaced: " + status_text(list.write_status) + " (" +
              dropped + ", the old file is kept)";
    }
  }
  if (list.skipped > 0) line += ", " + std::to_string(list.skipped) + " skipped";
  if (list.names_cut > 0) line += ", " + plural(list.names_cut, "name", "names") + " cut to 244 bytes";
  if (list.written && !list.note.empty()) line += " (" + gbk_to_utf8(list.note) + ")";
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

  console_print("run directory: " + printable_path(shown_dir));
  console_print("catalogue server: " + settings.catalogue_server_address + " (" +
                setting_source_name(settings.catalogue_server_source) + ")");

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
