// The lines of the opt-in log, from the reports of the cycle and of the block list update.
#include "app/activity_log.hpp"

#include <string>

#include "app/event_log.hpp"
#include "base/encoding.hpp"
#include "base/numbers.hpp"
#include "base/printable.hpp"
#include "base/system.hpp"
#include "formats/ranking_list.hpp"

namespace {

// The path of a list's URL without its query.
std::string path_of(const char* url_path) {
  const std::string p = url_path;
  return p.substr(0, p.find('?'));
}

// HOST:PORT of a server address, the port HTTP's own when the address names none.
std::string host_and_port(const Text& server) {
  const std::string shown = printable_text(server);
  return server.find(':') == Text::npos ? shown + ":80" : shown;
}

void log_download(const char* url_path, const Text& server, const ListDownload& d, ExchangeFailure failure,
                  const Text& proxy) {
  std::string line = "download " + path_of(url_path) + " from " + host_and_port(server) + ": ";
  const std::string figures =
      group_digits(static_cast<long long>(d.bytes)) + " bytes, " + group_digits(d.ms) + " ms";
  const std::string status = d.http_status > 0 ? http_status_text(d.http_status) + ", " : "";
  if (failure != ExchangeFailure::none) {
    line += "failed after " + group_digits(d.ms) + " ms: " +
            printable_gbk_of_utf8(exchange_failure_reason(failure, printable_text_utf8(proxy), d.cut)) +
            (d.http_status > 0 ? " (" + http_status_text(d.http_status) + ")" : "");
  } else if (http_status_is_error(d.http_status)) {
    line += "failed: " + status + figures;
  } else {
    line += status + figures;
  }
  event_log_line(line);
}

void log_store(const char* name, const StoreReport& s) {
  if (!s.lock.ok()) {
    event_log_line(std::string("store ") + name + ": " + std::to_string(s.entries) +
                   " entries, not stored: the lock zuraded.lock could not be had (" +
                   printable_gbk_of_utf8(status_text(s.lock)) + ")");
    return;
  }
  std::string line = std::string("store ") + name + ": " + std::to_string(s.entries) + " entries, " +
                     std::to_string(s.written) + " written, " + std::to_string(s.skipped) + " skipped, " +
                     std::to_string(s.failed) + " failed";
  if (s.interrupted) line += ", stopped before the end";
  for (std::size_t i = 0; i < s.failures.size(); ++i) {
    // A path, escaped as the tool prints paths: its backslashes are its own.
    line += (i == 0 ? "; first failures: " : ", ") + printable_line(s.failures[i].relative_path.substr(1)) +
            " (" + printable_gbk_of_utf8(status_text(s.failures[i].status)) + ")";
  }
  event_log_line(line);
}

}  // namespace

void activity_log_open(const Text& run_dir, const Settings& settings) {
  event_log_open(event_log_target(run_dir, settings.log_file).path);
}

void log_start(const char* version, const Text& run_dir, const Settings& settings, bool settings_file_found) {
  if (!event_log_enabled()) return;
  event_log_line(std::string("plug-in started: version ") + version + ", run directory " +
                 printable_line(run_dir) +
                 (settings_file_found ? ", zuraded.ini found" : ", no zuraded.ini: built-in settings"));
  const std::string encoding = ini_encoding_text(settings.ini_encoding);
  if (!encoding.empty()) event_log_line(printable_gbk_of_utf8(encoding));
  for (const UnknownSetting& u : settings.unknown)
    event_log_line(printable_gbk_of_utf8(unknown_setting_text(u)));
  for (const RefusedSetting& r : settings.refused) {
    event_log_line(printable_gbk_of_utf8(refused_setting_text(r, settings.ini_encoding)));
  }
}

void log_host_check(const HostCheckReport& report) {
  if (!event_log_enabled()) return;
  event_log_line(report.passed
                     ? "host check passed: " + host_check_reason(report)
                     : "host check failed: " + host_check_reason(report) + "; the plug-in stays idle");
}

HostCheckReport start_logged(const char* version, const Text& run_dir, const Settings& settings) {
  activity_log_open(run_dir, settings);
  log_start(version, run_dir, settings, file_exists(text_join({run_dir, k_own_settings_file})));
  const HostCheckReport host = host_check_report(run_dir);
  log_host_check(host);
  return host;
}

void log_cycle_start() { event_log_line(k_event_cycle_start); }

void log_cycle_report(const CycleReport& r, const Text& server) {
  if (!event_log_enabled()) return;
  if (r.block_download.asked)
    log_download(k_block_ranking_path, server, r.block_download, r.block_ranking_failure, r.proxy);
  if (r.block_ranking_downloaded) {
    const std::string time = r.update_time.empty() ? std::string("none") : printable_text(r.update_time);
    const char* verdict = !r.usable_update_time ? "unusable"
                          : r.new_data          ? "new"
                          : r.last_stamp == 0   ? "not after 1970-01-01 00:00:00"
                                                : "not newer";
    event_log_line("update time " + time + ": " + verdict);
  }
  if (r.new_data) log_store("block list", r.block_store);
  if (r.stock_download.asked)
    log_download(k_stock_list_path, server, r.stock_download, r.stock_list_failure, r.proxy);
  if (r.stock_list_stored) {
    log_store("stock list", r.stock_store);
  } else if (r.stock_list_downloaded) {
    event_log_line("stock list not stored: it holds no \"nowdate\" after its first byte");
  }
  if (r.stamp_restored) event_log_line("a list was not stored whole: the next cycle fetches this day again");
  if (!r.failure.empty()) event_log_line("cycle failed: " + r.failure);
  event_log_line("next period " + group_digits(r.next_period_ms) + " ms (speed class " +
                 std::to_string(r.speed_class) + ", stale flag " + std::to_string(r.stale_flag) + ")");
}

void log_catalogue_report(const CatalogueReport& report, const Text& server) {
  if (!event_log_enabled()) return;
  event_log_line("update of the block lists from " + host_and_port(server));
  for (const ListOutcome& list : report.lists) {
    const std::string name = list.relative_path.substr(list.relative_path.rfind('\\') + 1);
    if (list.written) {
      event_log_line("update " + name + ": written, " + std::to_string(list.entries) + " entries");
    } else {
      event_log_line("update " + name + ": not written: " + list.reason);
    }
  }
}

void log_feed_switched(bool on, const std::string& why) {
  event_log_line(std::string("feed switched ") + (on ? "on" : "off") + (why.empty() ? "" : ": " + why));
}
