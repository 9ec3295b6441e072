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
#include "formats/blocklist_entry.hpp"

namespace {

const char k_blocks_usage[] =
    "usage: zuraded blocks [--run-dir DIR] [--server HOST[:PORT]]\n"
    "\n"
    "Runs the block catalogue update headless, as the plug-in's update command does:\n"
    "downloads the block catalogue and the rating and theme lists from the catalogue server\n"
    "and rewrites the five block list files in DIR\\userdata\\SelfData (industries, concepts,\n"
    "regions, ratings, themes). Prints for each file whether it was written and how many\n"
    "entries it holds, or why not.\n"
    "\n"
    "  --run-dir DIR         the host terminal's directory (default: the current directory);\n"
    "                        settings are read from DIR/zuraded.ini\n"
    "  --server HOST[:PORT]  the catalogue server (overrides catalogue_server_address)\n"
    "\n"
    "Exit status: 0 when the catalogue was processed and every list built was written, 1 when\n"
    "it could not be downloaded, has no industry section or a file could not be written, 2 for\n"
    "bad usage.\n";

struct BlocksOptions {
  std::string run_dir = ".";
  std::optional<std::string> server;
};

// 0 parsed, 1 --help given, 2 bad usage (message printed); status is the exit status.
int parse_options(const Args& args, BlocksOptions& options, int& status) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(k_blocks_usage, stdout);
      status = 0;
      return 1;
    }
    if (a != "--run-dir" && a != "--server") {
      status = usage_error("blocks: unknown option '" + a + "'");
      return 2;
    }
    if (i + 1 >= args.size()) {
      status = usage_error("blocks: " + a + " needs a value");
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--run-dir") {
      if (v.empty()) {
        status = usage_error("blocks: --run-dir needs a directory");
        return 2;
      }
      options.run_dir = v;
    } else {
      if (!server_address_valid(v)) {
        status = usage_error(bad_server_flag("blocks", "--server", v));
        return 2;
      }
      options.server = v;
    }
  }
  return 0;
}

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
    if (!list.write_failed) {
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

}  // namespace

int cmd_blocks(const Args& args) {
  BlocksOptions options;
  int status = 0;
  if (parse_options(args, options, status) != 0) return status;

  const std::optional<std::string> shown_dir = enter_run_dir(options.run_dir);
  if (!shown_dir) return usage_error("blocks: run directory '" + printable_path(options.run_dir) + "' is not a directory");
  const Text run_dir = run_directory();

  Settings settings = settings_load(run_dir);
  warn_refused_settings(settings);
  if (options.server) {
    settings.catalogue_server_address = *options.server;
    settings.catalogue_server_source = SettingSource::flag;
  }
  activity_log_open(run_dir, settings);

  console_print("run directory: " + printable_path(*shown_dir));
  console_print("catalogue server: " + settings.catalogue_server_address + " (" +
                setting_source_name(settings.catalogue_server_source) + ")");

  CatalogueEvents events;  // no balloons on the console
  const CatalogueReport report = block_catalogue_update({run_dir, settings.catalogue_server_address}, events);
  log_catalogue_report(report, settings.catalogue_server_address);
  event_log_flush(k_log_flush_ms);
  bool write_failed = false;
  for (const ListOutcome& list : report.lists) {
    console_print(outcome_line(list));
    write_failed = write_failed || list.write_failed;
  }
  return report.processed && !write_failed ? 0 : 1;
}
