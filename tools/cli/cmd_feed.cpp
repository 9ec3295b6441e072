// zuraded feed: the money-flow feed without the tray. The same fetch cycle and store as the
// plug-in, with the console in place of the tray window.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "app/activity_log.hpp"
#include "app/event_log.hpp"
#include "app/product_texts.hpp"
#include "app/settings.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "data_scan.hpp"
#include "feed/cycle.hpp"
#include "feed/daystat_store.hpp"
#include "formats/daystat_record.hpp"

namespace {

using FeedOptions = CommandOptions;

std::atomic<bool> g_stop_requested{false};

extern "C" void on_interrupt(int) {
  g_stop_requested = true;
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the process at once
}

// The fetch cycle's events on the console; Ctrl-C is the stop request.
class ConsoleFeedEvents : public FeedEvents {
 public:
  explicit ConsoleFeedEvents(Output& output) : output_(output) {}
  void tooltip(const Text& update_time) override { console_tooltip(output_, feed_tooltip(update_time)); }
  void progress(ListKind list_kind, int done, int total) override {
    console_progress(output_, list_kind, done, total);
  }
  void waiting(ListKind list_kind, const Text& lock_path, std::int32_t wait_ms) override {
    console_waiting(output_, list_kind, lock_path, wait_ms);
  }
  bool stop_requested() override { return g_stop_requested; }

 private:
  Output& output_;
};

std::string clock_text(std::int32_t from_now_ms) {
  const std::time_t at = std::time(nullptr) + from_now_ms / 1000;
  char buffer[32] = "";
  // Only the main thread asks for the local time.
  if (const std::tm* parts = std::localtime(&at)) std::strftime(buffer, sizeof buffer, "%H:%M:%S", parts);
  return buffer;
}

std::string store_line(const char* list, const StoreReport& r, const std::string& shown_dir) {
  if (!r.lock.ok()) {
    // Once for the list: no entry was tried.
    return std::string(list) + " not stored: the lock zuraded.lock could not be had: " +
           run_lock_failure_text(shown_dir, r.lock) + "; none of its " + std::to_string(r.entries) +
           " entries was written";
  }
  std::string line = std::string(list) + " stored: " + std::to_string(r.entries) + " entries, " +
                     std::to_string(r.written) + " written, " + std::to_string(r.skipped) + " skipped";
  if (r.failed > 0) line += ", " + std::to_string(r.failed) + " failed";
  if (r.interrupted) line += " (interrupted)";
  // Why, as the system said it, for the first few files.
  for (const StoreFailure& f : r.failures) {
    line += "\n  not written: " + gbk_to_utf8(f.relative_path.substr(1)) + ": " + status_text(f.status);
  }
  const int unlisted = r.failed - static_cast<int>(r.failures.size());
  if (unlisted > 0 && !r.failures.empty()) line += "\n  and " + std::to_string(unlisted) + " more";
  return line;
}

bool any_write_failed(const CycleReport& r) {
  return r.block_store.failed > 0 || r.stock_store.failed > 0 || !r.block_store.lock.ok() ||
         !r.stock_store.lock.ok();
}

// Why a list did not come, with the error status of the response when it had one.
std::string failure_text(ExchangeFailure failure, const ListDownload& d, const Text& proxy) {
  const std::string problem = download_problem_text(failure, d.http_status, printable(proxy), d.cut);
  return problem.empty() ? exchange_failure_reason(failure, printable(proxy), d.cut) : problem;
}

// "answered", with the error status the answer came with ("answered HTTP 404").
std::string answered(const ListDownload& d) {
  return http_status_is_error(d.http_status) ? "answered " + http_status_text(d.http_status) : "answered";
}

void print_cycle(Output& output, const CycleReport& r, bool once, bool stopping,
                 const std::string& shown_dir) {
  if (!r.failure.empty()) output.line("cycle failed: " + r.failure + "; it ends as a failed download");
  const std::string block_answer = "block list: " + answered(r.block_download) + " in ";
  if (!r.block_ranking_downloaded) {
    output.line("block list: " + failure_text(r.block_ranking_failure, r.block_download, r.proxy) + " after " +
                std::to_string(r.elapsed_ms) + " ms; nothing stored");
  } else if (!r.usable_update_time) {
    output.line(block_answer + std::to_string(r.elapsed_ms) + " ms" +
                (r.update_time.empty() ? std::string(" without a usable update time")
                                       : ", update time " + printable_gbk(r.update_time) +
                                             " is no real date and time YYYY-MM-DD hh:mm:ss") +
                "; nothing stored");
  } else if (!r.new_data) {
    // With no last stamp (none since start) the list can only be at the very start of the count.
    output.line(block_answer + std::to_string(r.elapsed_ms) + " ms, update time " +
                printable_gbk(r.update_time) +
                (r.last_stamp == 0 ? " is not after 1970-01-01 00:00:00, where the update stamps begin"
                                   : " is not newer than the last one") +
                "; nothing stored");
  } else {
    output.line(block_answer + std::to_string(r.elapsed_ms) + " ms, update time " +
                printable_gbk(r.update_time) + " is new");
    output.line(store_line("block list", r.block_store, shown_dir));
    if (r.stock_list_stored) {
      output.line(store_line("stock list", r.stock_store, shown_dir));
    } else if (r.stock_list_downloaded) {
      output.line("stock list: " +
                  (http_status_is_error(r.stock_download.http_status) ? answered(r.stock_download) + ", "
                                                                      : std::string()) +
                  "no \"nowdate\" after its first byte; not stored");
    } else if (r.block_store.interrupted || stopping) {
      output.line("stock list: not asked for (interrupted)");
    } else {
      output.line("stock list: " + failure_text(r.stock_list_failure, r.stock_download, r.proxy) +
                  "; not stored");
    }
    if (r.stamp_restored) {
      output.line("this update time was not stored whole; the next cycle fetches both lists again");
    }
  }
  const std::string period = "period " + std::to_string(r.next_period_ms / 1000) + " s (speed class " +
                             std::to_string(r.speed_class) + ", stale flag " + std::to_string(r.stale_flag) +
                             ")";
  if (once || stopping) {
    output.line("next cycle: none; " + period);
  } else {
    output.line("next cycle at " + clock_text(r.next_period_ms) + ": " + period);
  }
}

// Waits for the period, returning early when a stop is asked for.
void wait_for_next_cycle(std::int32_t period_ms) {
  const std::int32_t start = uptime_ms();
  while (!g_stop_requested) {
    // Unsigned difference: right across the counter's wrap.
    const std::uint32_t waited = static_cast<std::uint32_t>(uptime_ms()) - static_cast<std::uint32_t>(start);
    if (waited >= static_cast<std::uint32_t>(period_ms)) return;
    const std::uint32_t left = static_cast<std::uint32_t>(period_ms) - waited;
    sleep_ms(static_cast<std::int32_t>(left < 200 ? left : 200));
  }
}

void warn_missing_folders(Output& output, const Text& run_dir, const std::string& shown_dir) {
  for (const char* folder : k_daystat_folders) {
    if (!file_exists(text_join({run_dir, folder}))) {
      output.err("zuraded: warning: " + printable_path(shown_dir) + folder +
                 " does not exist; its records are lost\n");
    }
  }
}

}  // namespace

int cmd_feed(Context& context) {
  Output& output = context.output;
  const FeedOptions& options = context.options;
  const Text& run_dir = context.run_dir.core;
  const std::string& shown_dir = context.run_dir.system;

  const Settings& settings = context.settings;
  const FeedConfig config{run_dir, settings.feed_server_address, settings.entry_pause_ms,
                          settings.feed_proxy};

  output.line("run directory: " + printable_path(shown_dir));
  output.line("feed server: " + settings.feed_server_address + " (" +
              setting_source_name(settings.feed_server_source) + ")");
  output.line("entry pause: " + std::to_string(settings.entry_pause_ms) + " ms (" +
              setting_source_name(settings.entry_pause_source) + ")");
  output.line(
      "feed proxy: " + (settings.feed_proxy.empty() ? std::string("none, direct") : settings.feed_proxy) +
      " (" + setting_source_name(settings.feed_proxy_source) + ")");
  warn_missing_folders(output, run_dir, shown_dir);

  // Each run starts as a new process of the plug-in does: no update time seen yet.
  g_last_update_stamp = 0;
  g_speed_class = 0;
  g_stale_flag = 0;
  g_stop_requested = false;
  std::signal(SIGINT, on_interrupt);
  ConsoleFeedEvents events(context.output);
  int result = 1;
  for (int cycle = 1;; ++cycle) {
    output.line("cycle " + std::to_string(cycle) + " at " + clock_text(0) + ":");
    log_cycle_start();
    const CycleReport report = fetch_cycle(config, events);
    log_cycle_report(report, config.server);
    const bool stopping = g_stop_requested;
    print_cycle(output, report, options.once, stopping, shown_dir);
    result = report.block_ranking_downloaded && report.usable_update_time && report.failure.empty() &&
                     !any_write_failed(report)
                 ? 0
                 : 1;
    if (options.once || stopping) break;
    wait_for_next_cycle(report.next_period_ms);
    if (g_stop_requested) break;
  }
  std::signal(SIGINT, SIG_DFL);
  event_log_flush(k_log_flush_ms);
  if (g_stop_requested) {
    output.line("stopped by Ctrl-C");
    return 130;
  }
  return result;
}
