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
#include "base/messages.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "data_scan.hpp"
#include "feed/cycle.hpp"
#include "feed/daystat_store.hpp"
#include "formats/daystat_record.hpp"

namespace {

using FeedOptions = CommandOptions;

// Shared between the signal handler and the main loop. It is atomic because the handler can run in
// the middle of other code, or on a thread of its own as on Windows.
std::atomic<bool> g_stop_requested{false};

// Does no printing or cleaning up, since little is allowed in a signal handler. The loop in
// cmd_feed sees the flag and ends in order.
extern "C" void on_interrupt(int) {
  g_stop_requested = true;
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the process at once
}

// The fetch cycle's events on the console; Ctrl-C is the stop request.
class ConsoleFeedEvents : public FeedEvents {
 public:
  // Keeps a reference, so the output must outlive this object.
  explicit ConsoleFeedEvents(Output& output) : output_(output) {}
  void tooltip(const Text& update_time) override { console_tooltip(output_, feed_tooltip(update_time)); }
  void progress(ListKind list_kind, int done, int total) override {
    console_progress(output_, list_kind, done, total);
  }
  void waiting(ListKind list_kind, const Text& lock_path, std::int32_t wait_ms) override {
    console_waiting(output_, list_kind, lock_path, wait_ms);
  }
  // Reads the flag afresh at each call, so a Ctrl-C that comes during a cycle is seen within that
  // cycle.
  bool stop_requested() override { return g_stop_requested; }

 private:
  Output& output_;
};

// Whole seconds only: 1999 ms counts as 1 s, and 0 gives the present time. When the local time
// cannot be had, the buffer stays as it was set and the text is empty.
std::string clock_text(std::int32_t from_now_ms) {
  const std::time_t at = std::time(nullptr) + from_now_ms / 1000;
  char buffer[32] = "";
  // Only the main thread asks for the local time.
  if (const std::tm* parts = std::localtime(&at)) std::strftime(buffer, sizeof buffer, "%H:%M:%S", parts);
  return buffer;
}

const char* list_name(ListKind kind) {
  return text(kind == ListKind::block ? Msg::list_block : Msg::list_stock);
}

// One line for one list: either why the lock was not had, or the counts, with the failures and an
// interruption added only when there were some.
std::string store_line(ListKind kind, const StoreReport& r, const std::string& shown_dir) {
  const char* list = list_name(kind);
  if (!r.lock.ok()) {
    // Once for the list: no entry was tried.
    return message(Msg::feed_not_stored_lock, {{"list", list},
                                               {"why", run_lock_failure_text(shown_dir, r.lock)},
                                               {"entries", std::to_string(r.entries)}});
  }
  std::string line = message(Msg::feed_stored, {{"list", list},
                                                {"entries", std::to_string(r.entries)},
                                                {"written", std::to_string(r.written)},
                                                {"skipped", std::to_string(r.skipped)}});
  if (r.failed > 0) line += message(Msg::feed_stored_failed, {{"failed", std::to_string(r.failed)}});
  if (r.interrupted) line += text(Msg::feed_stored_interrupted);
  // Why, as the system said it, for the first few files.
  for (const StoreFailure& f : r.failures) {
    // The first character of the relative path is left out of the shown name, and the rest is
    // turned from GBK into UTF-8 for the console.
    line += message(Msg::feed_not_written,
                    {{"file", gbk_to_utf8(f.relative_path.substr(1))}, {"error", status_text(f.status)}});
  }
  // r.failed counts every failure while r.failures may hold fewer: 10 failed with 3 listed leaves
  // 7 to mention. With none listed there is nothing for "more" to follow, so the line ends with
  // the count alone.
  const int unlisted = r.failed - static_cast<int>(r.failures.size());
  if (unlisted > 0 && !r.failures.empty())
    line += message(Msg::feed_more_not_written, {{"n", std::to_string(unlisted)}});
  return line;
}

// A lock that was not had counts as a failed write, although no file was tried and the failed
// count alone would not show it.
bool any_write_failed(const CycleReport& r) {
  return r.block_store.failed > 0 || r.stock_store.failed > 0 || !r.block_store.lock.ok() ||
         !r.stock_store.lock.ok();
}

// Why a list did not come, with the error status of the response when it had one.
std::string failure_text(ExchangeFailure failure, const ListDownload& d, const Text& proxy) {
  // The more specific text is tried first; an empty one means it had nothing to say, and the
  // general reason for the failure is used.
  const std::string problem = download_problem_text(failure, d.http_status, printable(proxy), d.cut);
  return problem.empty() ? exchange_failure_reason(failure, printable(proxy), d.cut) : problem;
}

// "answered in 12 ms", with the error status the answer came with ("answered HTTP 404 in 12 ms").
std::string answered(const ListDownload& d, std::int32_t ms) {
  if (!http_status_is_error(d.http_status)) return message(Msg::feed_answered, {{"ms", std::to_string(ms)}});
  return message(Msg::feed_answered_status,
                 {{"status", http_status_text(d.http_status)}, {"ms", std::to_string(ms)}});
}

// When the feed fetches next, and why later than the usual two minutes: the server was slow
// with the block list, or the last list held no new data.
std::string next_fetch_text(const CycleReport& r, bool once, bool stopping) {
  // With a single cycle or a stop under way no clock time is given, because no fetch will follow;
  // only the length of the wait is told.
  const std::string wait = message_duration(r.next_period_ms);
  std::string line = once || stopping ? message(Msg::feed_no_next_fetch, {{"wait", wait}})
                                      : message(Msg::feed_next_fetch,
                                                {{"wait", wait}, {"clock", clock_text(r.next_period_ms)}});
  constexpr std::int32_t k_usual_ms = 120000;
  // Up to the usual period no reason is needed. A period of 300000 ms goes on and is told as
  // 180000 ms longer than usual.
  if (r.next_period_ms <= k_usual_ms) return line;
  const bool slow = r.speed_class > 1;
  const bool not_new = r.stale_flag != 0;
  const std::string slow_text = message(Msg::feed_slow_server, {{"ms", group_digits(r.elapsed_ms)}});
  // Both causes are named when both hold. If the server was not slow, the delay is put down to the
  // list not being new.
  const std::string why =
      slow && not_new
          ? message(Msg::feed_slow_and_not_new, {{"slow", slow_text}, {"not_new", text(Msg::feed_not_new)}})
      : slow ? slow_text
             : std::string(text(Msg::feed_not_new));
  return line + message(Msg::feed_later_because,
                        {{"extra", message_duration(r.next_period_ms - k_usual_ms)}, {"why", why}});
}

// The branches follow the order of the cycle: block list downloaded, update time usable, data new,
// lists stored. Each one relies on the earlier steps having succeeded, so their order matters.
void print_cycle(Output& output, const CycleReport& r, bool once, bool stopping,
                 const std::string& shown_dir) {
  // Printed in addition to the lines below, which still tell how far the cycle got.
  if (!r.failure.empty()) output.line(message(Msg::feed_cycle_failed, {{"reason", r.failure}}));
  const char* block = list_name(ListKind::block);
  const std::string answer = answered(r.block_download, r.elapsed_ms);
  const std::string time = printable_gbk(r.update_time);
  if (!r.block_ranking_downloaded) {
    output.line(message(Msg::feed_download_failed,
                        {{"list", block},
                         {"reason", failure_text(r.block_ranking_failure, r.block_download, r.proxy)},
                         {"ms", std::to_string(r.elapsed_ms)}}));
  } else if (!r.usable_update_time) {
    output.line(
        r.update_time.empty()
            ? message(Msg::feed_no_update_time, {{"list", block}, {"answer", answer}})
            : message(Msg::feed_bad_update_time, {{"list", block}, {"answer", answer}, {"time", time}}));
  } else if (!r.new_data) {
    // With no last stamp (none since start) the list can only be at the very start of the count.
    output.line(message(r.last_stamp == 0 ? Msg::feed_update_time_at_start : Msg::feed_update_time_not_newer,
                        {{"list", block}, {"answer", answer}, {"time", time}}));
  } else {
    output.line(message(Msg::feed_update_time_new, {{"list", block}, {"answer", answer}, {"time", time}}));
    output.line(store_line(ListKind::block, r.block_store, shown_dir));
    const char* stock = list_name(ListKind::stock);
    // From here the outcomes go from the furthest reached to the least: stored, downloaded without
    // a usable date, not asked for because of a stop, and last a failed download. Testing for the
    // stop earlier would hide a list that did arrive.
    if (r.stock_list_stored) {
      output.line(store_line(ListKind::stock, r.stock_store, shown_dir));
    } else if (r.stock_list_downloaded) {
      output.line(http_status_is_error(r.stock_download.http_status)
                      ? message(Msg::feed_no_nowdate_status,
                                {{"list", stock}, {"status", http_status_text(r.stock_download.http_status)}})
                      : message(Msg::feed_no_nowdate, {{"list", stock}}));
    } else if (r.block_store.interrupted || stopping) {
      output.line(message(Msg::feed_not_asked_interrupted, {{"list", stock}}));
    } else {
      output.line(message(
          Msg::feed_list_not_stored,
          {{"list", stock}, {"reason", failure_text(r.stock_list_failure, r.stock_download, r.proxy)}}));
    }
    if (r.stamp_restored) output.line(text(Msg::feed_stamp_restored));
  }
  // Ends the report of every cycle, whichever branch was taken above.
  output.line(next_fetch_text(r, once, stopping));
}

// Waits for the period, returning early when a stop is asked for.
void wait_for_next_cycle(std::int32_t period_ms) {
  // The wait is measured against this start and not by adding up the sleeps, so sleeps that run
  // long do not add to the period.
  const std::int32_t start = uptime_ms();
  while (!g_stop_requested) {
    // Unsigned difference: right across the counter's wrap.
    const std::uint32_t waited = static_cast<std::uint32_t>(uptime_ms()) - static_cast<std::uint32_t>(start);
    // From 2147483000 to -2147483000 the unsigned difference is 1296 ms, as it should be. The
    // period must not be negative: the cast would turn it into a wait of weeks.
    if (waited >= static_cast<std::uint32_t>(period_ms)) return;
    const std::uint32_t left = static_cast<std::uint32_t>(period_ms) - waited;
    // Sleeps in slices of at most 200 ms so that a Ctrl-C is noticed soon. The last slice is cut
    // to fit: 500 ms is slept as 200, 200 and 100.
    sleep_ms(static_cast<std::int32_t>(left < 200 ? left : 200));
  }
}

// Only warns, and the feed goes on. The folder names bring their own leading separator, as they
// are joined straight to the directory.
void warn_missing_folders(Output& output, const Text& run_dir, const std::string& shown_dir) {
  for (const char* folder : k_daystat_folders) {
    if (!file_exists(text_join({run_dir, folder}))) {
      output.err(text(Msg::warning_head) +
                 message(Msg::feed_folder_missing, {{"folder", printable_path(shown_dir) + folder}}) + "\n");
    }
  }
}

}  // namespace

int cmd_feed(Context& context) {
  Output& output = context.output;
  const FeedOptions& options = context.options;
  // Two forms of the same directory: this one for the file functions and the feed's configuration,
  // the other for what is shown.
  const Text& run_dir = context.run_dir.core;
  const std::string& shown_dir = context.run_dir.system;

  const Settings& settings = context.settings;
  const FeedConfig config{run_dir, settings.feed_server_address, settings.entry_pause_ms,
                          settings.feed_proxy};

  output.line(message(Msg::tool_run_directory, {{"dir", printable_path(shown_dir)}}));
  output.line(message(Msg::feed_server, {{"server", settings.feed_server_address},
                                         {"source", setting_source_name(settings.feed_server_source)}}));
  output.line(message(Msg::feed_entry_pause, {{"ms", std::to_string(settings.entry_pause_ms)},
                                              {"source", setting_source_name(settings.entry_pause_source)}}));
  output.line(message(
      Msg::feed_proxy,
      {{"proxy", settings.feed_proxy.empty() ? std::string(text(Msg::feed_no_proxy)) : settings.feed_proxy},
       {"source", setting_source_name(settings.feed_proxy_source)}}));
  warn_missing_folders(output, run_dir, shown_dir);

  // Each run starts as a new process of the plug-in does: no update time seen yet.
  g_last_update_stamp = 0;
  // These globals outlive the call, so without the reset a second run in one process would begin
  // with the state the first one left.
  g_speed_class = 0;
  g_stale_flag = 0;
  // Cleared before the handler is installed; the other way round, a Ctrl-C arriving in between
  // would be lost.
  g_stop_requested = false;
  std::signal(SIGINT, on_interrupt);
  ConsoleFeedEvents events(context.output);
  int result = 1;
  // Has no end of its own. It is left after one cycle when only one was asked for, after a cycle
  // during which a stop came, or after a wait cut short.
  for (int cycle = 1;; ++cycle) {
    output.line(message(Msg::feed_cycle, {{"n", std::to_string(cycle)}, {"clock", clock_text(0)}}));
    log_cycle_start();
    const CycleReport report = fetch_cycle(config, events);
    log_cycle_report(report, config.server);
    // Read once so that the printed report and the decision to leave agree. A Ctrl-C that comes
    // while printing is caught by the wait, which then returns at once, and by the check after it.
    const bool stopping = g_stop_requested;
    print_cycle(output, report, options.once, stopping, shown_dir);
    // Overwritten by each cycle, so the last one decides the exit status. A list without new data
    // is no failure: new_data is not asked about here.
    result = report.block_ranking_downloaded && report.usable_update_time && report.failure.empty() &&
                     !any_write_failed(report)
                 ? 0
                 : 1;
    if (options.once || stopping) break;
    wait_for_next_cycle(report.next_period_ms);
    if (g_stop_requested) break;
  }
  // The default action is back before the log is flushed, so a Ctrl-C during the flush ends the
  // process.
  std::signal(SIGINT, SIG_DFL);
  event_log_flush(k_log_flush_ms);
  // Looks at the flag itself and not at the copy from the loop, so a late Ctrl-C counts too and
  // overrides the result. 130 is the shell convention of 128 plus the signal number, 2 for SIGINT.
  if (g_stop_requested) {
    output.line(text(Msg::feed_stopped));
    return 130;
  }
  return result;
}
