// A ranking list into the daily statistics store, on a scratch run directory that holds the
// three DAYSTAT folders. The first byte picks the list kind (0 to 3: the kinds that do
// nothing too), the next two are the day number, the rest is the list text.
//
// After every call: no file or folder has appeared outside data\<market>\DAYSTAT, and every
// file there is a header and whole records, the header's day number being that of the last
// record. Before it, the store's reading of the list (its entries, and the file and record of
// each) is compared with the plain cut of tests/support/ranking_reference.hpp. Files stay from one input to
// the next (so that same-day and new-day paths meet real files) and are cleared every few hundred inputs.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "base/system.hpp"
#include "feed/daystat.hpp"
#include "fuzz_support.hpp"
#include "support/ranking_reference.hpp"
#include "tray/settings.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_markets[] = {"SH", "SZ", "B$"};
fs::path g_run_dir;
std::set<fs::path> g_allowed_dirs;
unsigned g_runs = 0;

void check_daystat_file(const fs::path& p) {
  const std::vector<unsigned char> b = fuzz::read_file(p);
  const std::size_t n = b.size();
  FUZZ_CHECK(n >= 34 && (n - 6) % 28 == 0, "%s has %zu bytes", p.c_str(), n);
  FUZZ_CHECK(std::memcmp(b.data(), k_daystat_magic, 4) == 0, "%s: bad magic", p.c_str());
  FUZZ_CHECK(b[4] == b[n - 28] && b[5] == b[n - 27], "%s: header day is not the last record's", p.c_str());
  for (std::size_t r = 6; r < n; r += 28) {
    for (std::size_t i = 20; i < 28; ++i)
      FUZZ_CHECK(b[r + i] == 0, "%s: record at %zu not zero-padded", p.c_str(), r);
  }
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
    FUZZ_CHECK(it->is_regular_file() && g_allowed_dirs.count(p.parent_path()) == 1 &&
                   p.parent_path().filename() == "DAYSTAT",
               "file outside the DAYSTAT folders: %s", p.c_str());
    check_daystat_file(p);
  }
}

void check_reading(const Text& list, std::int32_t kind, const Bytes& day) {
  const TextArray expected = ranking_reference::entries(list);
  RankingEntries entries(list);
  FUZZ_CHECK(entries.count() == array_size(expected), "%d entries, the plain cut gives %d", entries.count(),
             array_size(expected));
  std::string_view piece;
  for (const Text& want : expected) {
    FUZZ_CHECK(entries.next(piece) && piece == want, "an entry differs from the plain cut's");
    Text path, want_path;
    Bytes record, want_record;
    const bool used = daystat_entry_record(piece, kind, day, path, record);
    const bool want_used = ranking_reference::entry_record(want, kind, day, want_path, want_record);
    FUZZ_CHECK(used == want_used, "entry used: %d, by the plain reading: %d", used, want_used);
    FUZZ_CHECK(!used || (path == want_path && record == want_record), "the file or the record differs");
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
  set_run_directory(path_from_system(g_run_dir.string()));
  Settings s = settings_builtin();
  s.entry_pause_ms = 0;
  settings_set_current(s);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int32_t kind = data[0] % 4;
  const Bytes day{data[1], data[2]};
  const Text list = bytes_to_text(Bytes(data + 3, data + size));
  check_reading(list, kind == 1 ? 1 : 2, day);
  const StoreReport report = store_daily_statistics(list, kind, day);
  FUZZ_CHECK(report.written + report.skipped + report.failed == report.entries,
             "entries %d, written %d, skipped %d, failed %d", report.entries, report.written, report.skipped,
             report.failed);
  FUZZ_CHECK(report.failed == 0, "%d entries failed", report.failed);
  check_tree();
  if (++g_runs % 256 == 0) clear_files();
  return 0;
}
