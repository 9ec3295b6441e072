// A ranking list into the daily statistics store, on a scratch run directory that holds the
// three DAYSTAT folders. The first byte picks the list kind (0 to 3: the kinds that do
// nothing too), the next two are the day number, the rest is the list text.
//
// After every call: no file or folder has appeared outside data\<market>\DAYSTAT (but the
// writers' lock file in the run directory), and every file there is a header and whole
// records, the header's day number being that of the last record. Files stay from one input
// to the next (so that same-day and new-day paths meet real files) and are cleared every few
// hundred inputs.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/settings.hpp"
#include "base/bytes.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "feed/daystat_store.hpp"
#include "formats/daystat_record.hpp"
#include "fuzz_support.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_markets[] = {"SH", "SZ", "B$"};
fs::path g_run_dir;
std::set<fs::path> g_allowed_dirs;
unsigned g_runs = 0;

void check_daystat_file(const fs::path& p) {
  const std::vector<unsigned char> b = fuzz::read_file(p);
  const std::size_t n = b.size();
  FUZZ_CHECK(daystat_length_is_whole(static_cast<std::int64_t>(n)), "%s has %zu bytes", p.c_str(), n);
  FUZZ_CHECK(std::memcmp(b.data(), k_daystat_magic, 4) == 0, "%s: bad magic", p.c_str());
  const std::uint8_t* last = b.data() + n - k_daystat_record_size;
  FUZZ_CHECK(get_u2le(b.data() + k_daystat_header_day_offset) == daystat_record_decode(last).day,
             "%s: header day is not the last record's", p.c_str());
  for (std::size_t r = k_daystat_header_size; r < n; r += k_daystat_record_size)
    FUZZ_CHECK(daystat_record_reserved_zero(b.data() + r), "%s: record at %zu not zero-padded", p.c_str(), r);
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
  Settings s = settings_builtin();
  s.entry_pause_ms = 0;
  settings_set_current(s);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto kind = static_cast<ListKind>(data[0] % 4);
  const Bytes day{data[1], data[2]};
  const Text list = bytes_to_text(Bytes(data + 3, data + size));
  const StoreReport report = store_daily_statistics(list, kind, day);
  FUZZ_CHECK(report.written + report.skipped + report.failed == report.entries,
             "entries %d, written %d, skipped %d, failed %d", report.entries, report.written, report.skipped,
             report.failed);
  FUZZ_CHECK(report.failed == 0, "%d entries failed", report.failed);
  check_tree();
  if (++g_runs % 256 == 0) clear_files();
  return 0;
}
