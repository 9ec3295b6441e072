// The lines of the opt-in log, from the reports of the cycle and of the block list update.
#include "app/activity_log.hpp"

#include <string>

#include "app/event_log.hpp"
#include "base/encoding.hpp"
#include "base/messages.hpp"
#include "base/numbers.hpp"
#include "base/printable.hpp"
#include "base/system.hpp"
#include "formats/ranking_list.hpp"

namespace {

// A line of the catalogue in the language in force, as the log's GBK.
std::string line_of(Msg id, MessageValues gbk_values = {}) { return printable_gbk_message(id, gbk_values); }

// A text of the layers below (a failure's reason, a system error's), made in UTF-8 in the
// language in force, as a value of a line.
std::string gbk_of(const std::string& utf8) { return printable_gbk_of_utf8(utf8); }

// The path of a list's URL without its query.
std::string path_of(const char* url_path) {
  const std::string p = url_path;
  // With no '?' find gives npos and substr keeps the whole path; "/a/b.php?x=1" becomes
  // "/a/b.php".
  return p.substr(0, p.find('?'));
}

// HOST:PORT of a server address, the port HTTP's own when the address names none.
std::string host_and_port(const Text& server) {
  const std::string shown = printable_text(server);
  // The colon is looked for in the address as received, not in its escaped form, so escaping
  // cannot change whether ":80" is added: "host" gives "host:80", "host:8080" stays.
  return server.find(':') == Text::npos ? shown + ":80" : shown;
}

// Queues exactly one line for a download. A failure outranks the status: an exchange can have a
// status and still fail, and then the line gives the reason, with the status beside it when there
// was one.
void log_download(const char* url_path, const Text& server, const ListDownload& d, ExchangeFailure failure,
                  const Text& proxy) {
  const std::string path = path_of(url_path);
  const std::string from = host_and_port(server);
  const std::string ms = group_digits(d.ms);
  // Zero or less counts as no status received; the text then stays empty and the messages chosen
  // below are the ones without a status.
  const std::string status = d.http_status > 0 ? http_status_text(d.http_status) : std::string();
  if (failure != ExchangeFailure::none) {
    const std::string reason = gbk_of(exchange_failure_reason(failure, printable_text(proxy), d.cut));
    event_log_line(
        line_of(d.http_status > 0 ? Msg::log_download_failed_status : Msg::log_download_failed,
                {{"path", path}, {"server", from}, {"ms", ms}, {"reason", reason}, {"status", status}}));
    return;
  }
  // Reached only without a failure. An error status is tested first, then any status above 0; a
  // status of 0 gets the plain line.
  const Msg id = http_status_is_error(d.http_status) ? Msg::log_download_error_status
                 : d.http_status > 0                 ? Msg::log_download_status
                                                     : Msg::log_download;
  event_log_line(line_of(id, {{"path", path},
                              {"server", from},
                              {"status", status},
                              {"bytes", group_digits(static_cast<long long>(d.bytes))},
                              {"ms", ms}}));
}

// Queues one line for a list's store, however many files failed. Without the lock it gives just
// the number of entries and the error, leaving out the written, skipped and failed counts.
void log_store(Msg list, const StoreReport& s) {
  const std::string name = line_of(list);
  const std::string entries = std::to_string(s.entries);
  if (!s.lock.ok()) {
    event_log_line(line_of(Msg::log_store_no_lock,
                           {{"list", name}, {"entries", entries}, {"error", gbk_of(status_text(s.lock))}}));
    return;
  }
  // The line is put together in full before it is queued, because event_log_line adds a time stamp
  // and CR LF at every call; the parts appended below would otherwise become lines of their own.
  std::string line = line_of(Msg::log_store, {{"list", name},
                                              {"entries", entries},
                                              {"written", std::to_string(s.written)},
                                              {"skipped", std::to_string(s.skipped)},
                                              {"failed", std::to_string(s.failed)}});
  if (s.interrupted) line += line_of(Msg::log_store_stopped);
  for (std::size_t i = 0; i < s.failures.size(); ++i) {
    // A path, escaped as the tool prints paths: its backslashes are its own.
    line += line_of(i == 0 ? Msg::log_store_first_failure : Msg::log_store_next_failure,
                    {{"file", printable_line(s.failures[i].relative_path.substr(1))},
                     {"error", gbk_of(status_text(s.failures[i].status))}});
  }
  event_log_line(line);
}

// "next fetch in 2 minutes": what the next period means for the user.
std::string next_fetch_line(std::int32_t period_ms) {
  return line_of(Msg::log_next_fetch, {{"wait", gbk_of(message_duration(period_ms))}});
}

}  // namespace

// event_log_target leaves the path empty for every refusal, and an empty path switches the log
// off. The reason for the refusal is not passed on here.
void activity_log_open(const Text& run_dir, const Settings& settings) {
  event_log_open(event_log_target(run_dir, settings.log_file).path);
}

void log_start(const char* version, const Text& run_dir, const Settings& settings, bool settings_file_found) {
  // Saves building the texts while the log is off. event_log_line tests the path again under its
  // own lock, so a log switched off after this test merely loses the lines.
  if (!event_log_enabled()) return;
  event_log_line(line_of(settings_file_found ? Msg::log_started_ini : Msg::log_started_no_ini,
                         {{"version", printable_text(version)}, {"folder", printable_line(run_dir)}}));
  const Language language = message_language();
  const std::string encoding = ini_encoding_text(settings.ini_encoding, language);
  // An empty text means there is nothing to tell about the encoding, and no line is written.
  if (!encoding.empty()) event_log_line(gbk_of(encoding));
  for (const UnknownSetting& u : settings.unknown)
    event_log_line(gbk_of(unknown_setting_text(u, language)));
  for (const RefusedSetting& r : settings.refused) {
    event_log_line(gbk_of(refused_setting_text(r, settings.ini_encoding, language)));
  }
}

void log_host_check(const HostCheckReport& report) {
  if (!event_log_enabled()) return;
  event_log_line(line_of(report.passed ? Msg::log_host_passed : Msg::log_host_failed,
                         {{"reason", gbk_of(host_check_reason(report))}}));
}

HostCheckReport start_logged(const char* version, const Text& run_dir, const Settings& settings) {
  // Has to come first: log_start and log_host_check return without a trace until a path is set.
  activity_log_open(run_dir, settings);
  log_start(version, run_dir, settings, file_exists(text_join({run_dir, k_own_settings_file})));
  const HostCheckReport host = host_check_report(run_dir);
  log_host_check(host);
  return host;
}

void log_cycle_start() {
  if (!event_log_enabled()) return;
  // event_log_last_cycle finds a cycle by comparing the whole event with this message, so the line
  // must carry no values and nothing appended.
  event_log_line(line_of(Msg::log_cycle_start));
}

// Each part depends on its own flags in the report, so a cycle that ended early logs just the
// steps it reached.
void log_cycle_report(const CycleReport& r, const Text& server) {
  if (!event_log_enabled()) return;
  if (r.block_download.asked)
    log_download(k_block_ranking_path, server, r.block_download, r.block_ranking_failure, r.proxy);
  if (r.block_ranking_downloaded) {
    const std::string time =
        r.update_time.empty() ? line_of(Msg::log_update_time_none) : printable_text(r.update_time);
    // The order decides: an unusable time comes first, then new data. For a usable time that
    // brought nothing new, last_stamp 0 selects the epoch wording, and any other value, say 5, the
    // "not newer" one.
    const Msg verdict = !r.usable_update_time ? Msg::log_update_unusable
                        : r.new_data          ? Msg::log_update_new
                        : r.last_stamp == 0   ? Msg::log_update_not_after_epoch
                                              : Msg::log_update_not_newer;
    event_log_line(line_of(verdict, {{"time", time}}));
  }
  if (r.new_data) log_store(Msg::list_block, r.block_store);
  if (r.stock_download.asked)
    log_download(k_stock_list_path, server, r.stock_download, r.stock_list_failure, r.proxy);
  if (r.stock_list_stored) {
    // A stored list gets its store line; one downloaded but not stored gets the line below
    // instead. With neither, the download line above stands alone.
    log_store(Msg::list_stock, r.stock_store);
  } else if (r.stock_list_downloaded) {
    event_log_line(line_of(Msg::log_stock_no_nowdate));
  }
  if (r.stamp_restored) event_log_line(line_of(Msg::log_stamp_restored));
  if (!r.failure.empty())
    event_log_line(line_of(Msg::log_cycle_failed, {{"reason", printable_line(r.failure)}}));
  // Written whatever happened above, a failed cycle included, and always last.
  event_log_line(next_fetch_line(r.next_period_ms));
}

void log_catalogue_report(const CatalogueReport& report, const Text& server) {
  if (!event_log_enabled()) return;
  event_log_line(line_of(Msg::log_catalogue_from, {{"server", host_and_port(server)}}));
  for (const ListOutcome& list : report.lists) {
    // Keeps what follows the last backslash: "\a\b.dat" gives "b.dat". Without a backslash, npos +
    // 1 wraps to 0 and the whole path is kept.
    const std::string name = printable_line(list.relative_path.substr(list.relative_path.rfind('\\') + 1));
    if (list.written) {
      event_log_line(
          line_of(Msg::log_catalogue_written, {{"file", name}, {"entries", std::to_string(list.entries)}}));
    } else {
      event_log_line(
          line_of(Msg::log_catalogue_not_written, {{"file", name}, {"reason", printable_line(list.reason)}}));
    }
  }
}

void log_feed_switched(bool on) {
  if (!event_log_enabled()) return;
  event_log_line(line_of(on ? Msg::log_feed_on : Msg::log_feed_off));
}

void log_feed_stopped_by_host_check(const HostCheckReport& host) {
  if (!event_log_enabled()) return;
  // The reason comes from the same function as in log_host_check, so both lines word it alike.
  event_log_line(line_of(Msg::log_feed_off_host_check, {{"reason", gbk_of(host_check_reason(host))}}));
}
