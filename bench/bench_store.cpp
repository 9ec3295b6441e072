// The daily statistics store against its floor, and the parsing of a ranking list.
//
// StoreAgainstFloor: every iteration stores an 8,000-entry stock ranking list (same day, so
// every entry overwrites the last record of an existing file) and then does, on the same
// files, only the system calls one entry needs: open, seek, read 2 bytes, seek, write 28
// bytes, close. Both halves are timed in the same iteration, so that the machine's drift
// hits them alike; the counters give each per entry and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "base/bytes.hpp"
#include "base/system.hpp"
#include "bench_support.hpp"
#include "feed/daystat_store.hpp"
#include "ranking_list.hpp"

namespace {

constexpr int k_entries = 8000;
const Bytes k_day{0x49, 0x51};

struct RunDir {
  std::filesystem::path path = bench::make_dir("store");
  FeedConfig config;
  FeedEvents events;
  RunDir() {
    for (const char* m : {"SH", "SZ", "B$"})
      std::filesystem::create_directories(path / "data" / m / "DAYSTAT");
    set_run_directory_from_system(path.string());
    config.run_dir = run_directory();
    config.entry_pause_ms = 0;
  }
  ~RunDir() { bench::remove_dir(path); }
};

// What the floor does for one entry: the calls of the same-day path and nothing else.
void floor_entry(const char* path, const std::uint8_t* record) {
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) std::abort();
  std::uint8_t last_day[2];
  ::lseek(fd, -28, SEEK_END);
  if (::read(fd, last_day, 2) != 2) std::abort();
  ::lseek(fd, -28, SEEK_END);
  if (::write(fd, record, 28) != 28) std::abort();
  ::close(fd);
  benchmark::DoNotOptimize(last_day);
}

void StoreAgainstFloor(benchmark::State& state) {
  RunDir dir;
  const bench::RankingList list = bench::make_ranking_list(k_entries, 2);
  std::vector<std::string> paths;
  for (const std::string& f : list.files) paths.push_back((dir.path / f).string());
  store_daily_statistics(list.text, ListKind::stock, k_day, dir.config, dir.events);  // creates the files
  std::uint8_t record[28] = {0x49, 0x51};

  double store_s = 0, floor_s = 0;
  for (auto _ : state) {
    const double t0 = bench::now_s();
    const StoreReport r = store_daily_statistics(list.text, ListKind::stock, k_day, dir.config, dir.events);
    const double t1 = bench::now_s();
    for (const std::string& p : paths) floor_entry(p.c_str(), record);
    const double t2 = bench::now_s();
    if (r.written != k_entries) state.SkipWithError("the store did not write every entry");
    store_s += t1 - t0;
    floor_s += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double n = static_cast<double>(state.iterations()) * k_entries;
  state.counters["store_us_per_entry"] = store_s / n * 1e6;
  state.counters["floor_us_per_entry"] = floor_s / n * 1e6;
  state.counters["ratio"] = store_s / floor_s;
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(StoreAgainstFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

namespace {

// Parsing and record building alone: every entry of an 8,000-entry list found, read into its
// fields and turned into its file name and record, as the store does before it opens a file.
void ParseAndBuildRecords(benchmark::State& state) {
  const bench::RankingList list = bench::make_ranking_list(k_entries, 2);
  for (auto _ : state) {
    RankingEntries entries(list.text);
    int built = 0;
    Text path;
    Bytes record;
    std::string_view piece;
    while (entries.next(piece))
      built += daystat_entry_record(piece, ListKind::stock, k_day, path, record) ? 1 : 0;
    if (built != k_entries) state.SkipWithError("not every entry gave a record");
    benchmark::DoNotOptimize(record.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(list.text.size()));
  state.counters["list_bytes"] = static_cast<double>(list.text.size());
}
BENCHMARK(ParseAndBuildRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
