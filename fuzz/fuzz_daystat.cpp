// A ranking list into the daily statistics store, on a scratch run directory that holds the
// three DAYSTAT folders. The first byte picks the list kind (0 to 3: the kinds that do
// nothing too), the next two are the day number, the rest is the list text.
//
// After every call: no file or folder has appeared outside data\<market>\DAYSTAT (but the
// writers' lock file in the run directory), and every file there is a header and whole
// records, the header's day number being that of the last record. Before it, the store's
// reading of the list (its entries, and the fields of each) is compared with the plain cut
// of the base operations. Files stay from one input to the next (so that same-day and
// new-day paths meet real files) and are cleared every few hundred inputs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "feed/daystat_store.hpp"
#include "formats/daystat_record.hpp"
#include "formats/ranking_list.hpp"
#include "fuzz_support.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_markets[] = {"SH", "SZ", "B$"};
fs::path g_run_dir;
FeedConfig g_config;
std::set<fs::path> g_allowed_dirs;
unsigned g_runs = 0;

// Read back as zuraded daystat reads it (DaystatWalker), in pieces of an odd size.
void check_daystat_file(const fs::path& p) {
  const std::vector<unsigned char> b = fuzz::read_file(p);
  const std::size_t n = b.size();
  DaystatWalker walk(static_cast<std::int64_t>(n));
  unsigned last_day = 0;
  std::size_t zero_padded = 0;
  const std::string_view bytes(reinterpret_cast<const char*>(b.data()), n);
  for (std::size_t at = 0; at < n && !walk.done(); at += 13) {
    walk.feed(bytes.substr(at, 13), [&](const std::uint8_t* record) {
      last_day = daystat_record_decode(record).day;
      if (daystat_record_reserved_zero(record)) ++zero_padded;
    });
  }
  const DaystatShape& shape = walk.shape();
  FUZZ_CHECK(shape.length_kind == DaystatLength::whole, "%s has %zu bytes", p.c_str(), n);
  FUZZ_CHECK(shape.magic_ok, "%s: bad magic", p.c_str());
  FUZZ_CHECK(walk.records_seen() == shape.records && shape.records >= 1, "%s: records not read", p.c_str());
  FUZZ_CHECK(shape.header_day == last_day, "%s: header day is not the last record's", p.c_str());
  FUZZ_CHECK(zero_padded == static_cast<std::size_t>(shape.records), "%s: a record not zero-padded",
             p.c_str());
}

void check_tree() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(g_run_dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    FUZZ_CHECK(!ec, "walk: %s", ec.message().c_str());
    const fs::path& p = it->path();
    if (it->is_directory()) {
      FUZZ_CHECK(g_allowed_dirs.count(p) == 1, "unexpected folder %s", p.c_str());
      continue;
    }
    if (p == g_run_dir / (k_run_lock_file + 1)) continue;  // the writers' lock, ours
    FUZZ_CHECK(it->is_regular_file() && g_allowed_dirs.count(p.parent_path()) == 1 &&
                   p.parent_path().filename() == "DAYSTAT",
               "file outside the DAYSTAT folders: %s", p.c_str());
    check_daystat_file(p);
  }
}

// The list read the plain way, one base operation a step: cut at "[", the first two pieces
// dropped; each entry's quotes removed and the rest cut at ",".
void check_reading(const Text& list) {
  TextArray expected = text_split(list, "[");
  if (array_size(expected) < 3) expected.clear();
  array_remove(expected, 1, 2);
  RankingEntries entries(list);
  FUZZ_CHECK(entries.count() == array_size(expected), "%d entries, the plain cut gives %d", entries.count(),
             array_size(expected));
  std::string_view piece;
  Text scratch;
  for (const Text& want : expected) {
    FUZZ_CHECK(entries.next(piece) && piece == want, "an entry differs from the plain cut's");
    const TextArray want_fields = text_split(text_replace(want, "\"", ""), ",");
    const RankingEntryFields fields = ranking_entry_fields(piece);
    FUZZ_CHECK(fields.count == std::min(array_size(want_fields), k_entry_fields_min),
               "%d fields, the plain cut gives %d", fields.count, array_size(want_fields));
    if (fields.count < k_entry_fields_min) continue;
    for (int n = 1; n <= k_entry_field_last_read; ++n) {
      FUZZ_CHECK(
          ranking_field_text(piece, fields.field[n], scratch) == want_fields[static_cast<std::size_t>(n - 1)],
          "field %d differs from the plain cut's", n);
    }
  }
  FUZZ_CHECK(!entries.next(piece), "more entries than the plain cut gives");
}

void clear_files() {
  std::error_code ec;
  for (const char* m : k_markets) {
    for (const auto& e : fs::directory_iterator(g_run_dir / "data" / m / "DAYSTAT", ec))
      fs::remove_all(e.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_run_dir = fuzz::scratch_dir("daystat");
  g_allowed_dirs.insert(g_run_dir / "data");
  for (const char* m : k_markets) {
    fs::create_directories(g_run_dir / "data" / m / "DAYSTAT");
    g_allowed_dirs.insert(g_run_dir / "data" / m);
    g_allowed_dirs.insert(g_run_dir / "data" / m / "DAYSTAT");
  }
  set_run_directory_from_system(g_run_dir.string());
  g_config.run_dir = run_directory();
  g_config.entry_pause_ms = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto kind = static_cast<ListKind>(data[0] % 4);
  const Bytes day{data[1], data[2]};
  const Text list = bytes_to_text(Bytes(data + 3, data + size));
  check_reading(list);
  FeedEvents events;
  const StoreReport report = store_daily_statistics(list, kind, day, g_config, events);
  FUZZ_CHECK(report.written + report.skipped + report.failed == report.entries,
             "entries %d, written %d, skipped %d, failed %d", report.entries, report.written, report.skipped,
             report.failed);
  FUZZ_CHECK(report.failed == 0, "%d entries failed", report.failed);
  check_tree();
  if (++g_runs % 256 == 0) clear_files();
  return 0;
}
