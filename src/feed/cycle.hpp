// The fetch cycle of the money-flow feed and its globals.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/text.hpp"
#include "feed/daystat_store.hpp"
#include "feed/feed_events.hpp"
#include "http/exchange.hpp"

// Seconds since 1970-01-01 00:00:00, 0 before the first list stored; 64 bits, so that it
// counts on past 2038-01-19 03:14:07.
extern std::atomic<std::int64_t> g_last_update_stamp;
extern std::atomic<std::int32_t> g_speed_class;  // 1..3
extern std::atomic<std::int32_t> g_stale_flag;   // 0 or 1

// One download of a cycle.
struct ListDownload {
  bool asked = false;
  int http_status = 0;  // 0: no status line came
  std::size_t bytes = 0;
  std::int32_t ms = 0;
  BodyCut cut;  // how much of a body cut short came (failure cut)
};

// What one cycle did, for the command-line tool and the log; next_period_ms is the period
// its runner sets for the next one.
struct CycleReport {
  Text proxy;  // the proxy the lists were asked through, for the words of a failure; empty: direct
  ListDownload block_download;
  ListDownload stock_download;
  bool block_ranking_downloaded = false;
  ExchangeFailure block_ranking_failure = ExchangeFailure::none;  // why it did not come
  bool usable_update_time = false;
  bool new_data = false;
  Text update_time;
  std::int64_t last_stamp = 0;  // the last update stamp a usable one was compared with; 0: none
  std::int32_t elapsed_ms = 0;
  std::int32_t next_period_ms = 0;
  StoreReport block_store;
  bool stock_list_downloaded = false;  // asked for only after new data
  ExchangeFailure stock_list_failure = ExchangeFailure::none;
  bool stock_list_stored = false;  // handed to the store
  bool stamp_restored = false;     // a list not stored whole: the day is fetched again
  std::int32_t speed_class = 0;
  std::int32_t stale_flag = 0;
  StoreReport stock_store;
  Text failure;  // why a step of the cycle failed ("out of memory"); empty when none did
};

// One cycle: the block list from config.server, its update time to events.tooltip, and when
// it is newer than the last one the block and the stock list into config.run_dir. Sets the
// globals above; the runner sets the next period from the report.
CycleReport fetch_cycle(const FeedConfig& config, FeedEvents& events);
