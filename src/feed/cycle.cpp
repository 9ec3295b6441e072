// The fetch cycle of the money-flow feed.
#include "feed/cycle.hpp"

#include <cmath>
#include <optional>

#include "base/bytes.hpp"
#include "base/contain.hpp"
#include "base/fault.hpp"
#include "base/numbers.hpp"
#include "base/system.hpp"
#include "formats/ranking_list.hpp"
#include "http/exchange.hpp"
#include "http/url.hpp"

std::atomic<std::int64_t> g_last_update_stamp{0};
std::atomic<std::int32_t> g_speed_class{0};
std::atomic<std::int32_t> g_stale_flag{0};

namespace {

Text download_text(const FeedConfig& config, const char* path, ListDownload& download,
                   ExchangeFailure& failure) {
  int status = 0;
  BodyCut cut;
  ExchangeOptions options;
  options.proxy = config.proxy;
  options.http_status = &status;
  options.failure = &failure;
  options.cut = &cut;
  const std::int32_t start = uptime_ms();
  // A body cut short comes as none: nothing of it is stored, and the stamp stays.
  Bytes body = timed_http_exchange(http_url(config.server, path), options);
  // Unsigned difference: right across the counter's wrap.
  download = {
      true, status, body.size(),
      static_cast<std::int32_t>(static_cast<std::uint32_t>(uptime_ms()) - static_cast<std::uint32_t>(start)),
      cut};
  fault_point(FaultPoint::list_text);
  return bytes_to_text(body);
}

std::int32_t speed_class_for(double elapsed_ms) {
  if (elapsed_ms < 300) return 1;
  if (elapsed_ms < 600) return 2;
  return 3;
}

// How far a cycle got, for ending it as a failed download when one of its steps fails.
struct CycleProgress {
  bool timed = false;        // the block list's download time has given the speed class
  bool stamp_moved = false;  // this cycle set the last update stamp to stamp_set
  std::int64_t stamp_set = 0;
  std::int64_t stamp_before = 0;
};

// The cycle up to the choice of the next period.
void run_cycle(const FeedConfig& config, FeedEvents& events, CycleReport& report, CycleProgress& progress,
               std::int32_t t0) {
  Text block_list =
      download_text(config, k_block_ranking_path, report.block_download, report.block_ranking_failure);
  const std::int32_t t1 = uptime_ms();
  // Both readings are signed: across the counter's wrap the difference comes out negative
  // and counts as fast.
  const double elapsed = std::trunc(static_cast<double>(t1) - static_cast<double>(t0));
  report.elapsed_ms = number_to_int(elapsed);
  report.block_ranking_downloaded = !block_list.empty();
  g_speed_class = speed_class_for(elapsed);
  progress.timed = true;

  const Text update_time = ranking_list_update_time(block_list);
  report.update_time = update_time;
  events.tooltip(update_time);

  const std::optional<UpdateTime> parsed = parse_update_time(update_time);
  if (parsed) {
    report.usable_update_time = true;
    const Bytes day_number = bytes_left(to_bytes(static_cast<std::int32_t>(parsed->day)), 2);
    const std::int64_t stamp = parsed->stamp;

    const std::int64_t last = g_last_update_stamp;
    report.last_stamp = last;
    if (stamp > last) {
      g_last_update_stamp = stamp;
      progress = CycleProgress{true, true, stamp, last};
      g_stale_flag = 0;
      report.new_data = true;
      report.block_store = store_daily_statistics(block_list, ListKind::block, day_number, config, events);
      // Let go of the block list before the stock list comes: one list in memory at a time.
      Text().swap(block_list);
      // A stop asked for while the block list was stored (Ctrl-C in the command-line tool)
      // ends the cycle without the second download.
      if (!events.stop_requested()) {
        sleep_ms(1000);
        const Text stock_list =
            download_text(config, k_stock_list_path, report.stock_download, report.stock_list_failure);
        report.stock_list_downloaded = !stock_list.empty();
        if (ranking_list_has_nowdate(stock_list)) {
          report.stock_list_stored = true;
          report.stock_store =
              store_daily_statistics(stock_list, ListKind::stock, day_number, config, events);
        }
      }
      // A day whose lists did not both reach the disk whole is fetched again: the stamp goes
      // back to what it was, so the next cycle finds this update time new once more (records
      // already written are overwritten with the same bytes). Not when the feed was switched
      // on meanwhile and reset the stamp.
      const bool stored_all =
          report.block_store.complete() && report.stock_list_stored && report.stock_store.complete();
      std::int64_t ours = stamp;
      if (!stored_all && g_last_update_stamp.compare_exchange_strong(ours, last)) {
        report.stamp_restored = true;
      }
    } else {
      g_stale_flag = 1;
    }
  }
}

}  // namespace

CycleReport fetch_cycle(const FeedConfig& config, FeedEvents& events) {
  CycleReport report;
  report.proxy = config.proxy;
  CycleProgress progress;
  const std::int32_t t0 = uptime_ms();
  try {
    run_cycle(config, events, report, progress, t0);
  } catch (...) {
    // A step failed (memory ran out, most likely): the cycle ends as a failed download. Its
    // speed class is the download's when that was measured, else the time up to the failure
    // gives it; a last update stamp that this cycle set goes back, so that the next cycle
    // fetches and stores both lists again; the stale flag stays as the cycle left it.
    report.failure = caught_reason();
    if (!progress.timed) {
      g_speed_class = speed_class_for(std::trunc(static_cast<double>(uptime_ms()) - static_cast<double>(t0)));
    }
    std::int64_t expected = progress.stamp_set;
    if (progress.stamp_moved) g_last_update_stamp.compare_exchange_strong(expected, progress.stamp_before);
  }

  report.speed_class = g_speed_class;
  report.stale_flag = g_stale_flag;
  report.next_period_ms = number_to_int(report.speed_class * 120000.0 + report.stale_flag * 120000.0);
  return report;
}
