#include "data_scan.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "base/bytes.hpp"
#include "cli.hpp"
#include "daystat_file.hpp"
#include "os_path.hpp"

namespace fs = std::filesystem;

namespace {

const char* const k_block_lists[] = {k_list_industry, k_list_concept, k_list_region, k_list_rating,
                                     k_list_theme};

std::filesystem::path utf8_path(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_name(const fs::path& p) {
  const std::u8string name = p.filename().u8string();
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

// Whether the store writes a file of this name into the folder (\data\SH\DAYSTAT).
bool store_writes_name(const std::string& name, const std::string& folder) {
  return parse_daystat_path(folder + "\\" + name).has_value();
}

bool read_file(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(bytes.data(), size);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

unsigned day_at(const std::string& b, std::size_t record) {
  const std::size_t at = k_daystat_header_size + record * k_daystat_record_size;
  return get_u2le(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}

std::string day_text(unsigned day) { return daystat_date_text(day) + " (day " + std::to_string(day) + ")"; }

std::string records_text(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " whole record" : " whole records");
}

// Why the store leaves a file of this length alone.
std::string length_detail(std::int64_t length, DaystatLength kind) {
  const std::string size = group_digits(length) + (length == 1 ? " byte: " : " bytes: ");
  const std::int64_t body = length - k_daystat_header_size;
  if (kind == DaystatLength::torn) {
    const std::int64_t k = body % k_daystat_record_size;
    return size + records_text(body / k_daystat_record_size) + ", then " + std::to_string(k) +
           " bytes of a record cut short (an append that did not finish)";
  }
  if (length == k_daystat_header_size) return size + "a header and no record";
  return size + "less than a header and one record (34 bytes)";
}

// The days held more than once, from the day numbers of every record.
std::vector<unsigned> repeated_days(const std::string& b, std::size_t records) {
  bool ascending = true;
  for (std::size_t r = 1; r < records && ascending; ++r) ascending = day_at(b, r - 1) < day_at(b, r);
  if (ascending) return {};  // the usual case: each day appended after the one before
  std::vector<unsigned> days(records);
  for (std::size_t r = 0; r < records; ++r) days[r] = day_at(b, r);
  std::sort(days.begin(), days.end());
  std::vector<unsigned> repeated;
  for (std::size_t i = 1; i < days.size(); ++i) {
    if (days[i] == days[i - 1] && (repeated.empty() || repeated.back() != days[i]))
      repeated.push_back(days[i]);
  }
  return repeated;
}

struct FileDays {
  std::size_t market;
  unsigned latest;
};

void scan_market(const std::string& run_dir, std::size_t index, DataScan& scan, std::vector<FileDays>& days) {
  const std::string relative = k_daystat_folders[index];
  MarketFiles& m = scan.markets[index];
  m.folder = relative.substr(1);
  const fs::path folder = system_path(run_dir, relative);
  std::error_code ec;
  m.present = fs::is_directory(folder, ec);
  if (!m.present) return;

  std::string bytes;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const std::string name = utf8_name(path);
    DataFinding f;
    f.shown = m.folder + "\\" + printable(name);
    f.path = path;
    const std::size_t bak = std::string_view(k_repair_backup_suffix).size();
    if (name.ends_with(k_repair_backup_suffix) &&
        store_writes_name(name.substr(0, name.size() - bak), relative)) {
      scan.backups.push_back(f.shown);
      continue;
    }
    if (!store_writes_name(name, relative)) {
      f.kind = DataProblem::unsafe_name;
      f.detail = "not a name the store writes (a code of letters and digits, then .DAT)";
      scan.findings.push_back(f);
      continue;
    }
    const fs::file_status status = it->symlink_status(ec);
    f.kind = DataProblem::skipped;
    if (fs::is_symlink(status)) {
      f.detail = "a symbolic link, not a file of its own";
    } else if (!fs::is_regular_file(status)) {
      f.detail = "not a regular file";
    } else if (!read_file(path, bytes)) {
      f.detail = "cannot be read";
    }
    if (!f.detail.empty()) {
      f.length_kind = DaystatLength::no_record;
      scan.findings.push_back(f);
      continue;
    }
    ++m.files;
    f.relative = relative + "\\" + name;
    f.length = static_cast<std::int64_t>(bytes.size());
    f.length_kind = daystat_length_kind(f.length);
    if (f.length_kind == DaystatLength::empty) continue;  // the store writes it anew
    f.magic_ok = bytes.size() >= 4 &&
                 std::equal(std::begin(k_daystat_magic), std::end(k_daystat_magic), bytes.begin(),
                            [](std::uint8_t m, char c) { return m == static_cast<std::uint8_t>(c); });
    if (f.length_kind != DaystatLength::whole) {
      f.detail = length_detail(f.length, f.length_kind);
      scan.findings.push_back(f);
      if (f.length_kind == DaystatLength::no_record) continue;
    }
    if (!f.magic_ok) {
      DataFinding magic = f;
      magic.kind = DataProblem::wrong_magic;
      char hex[16];
      std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", static_cast<unsigned char>(bytes[0]),
                    static_cast<unsigned char>(bytes[1]), static_cast<unsigned char>(bytes[2]),
                    static_cast<unsigned char>(bytes[3]));
      magic.detail = std::string("the magic bytes are ") + hex + ", not AA 01 89 FF";
      scan.findings.push_back(magic);
    }
    const std::size_t records =
        (bytes.size() - static_cast<std::size_t>(k_daystat_header_size)) / k_daystat_record_size;
    unsigned latest = 0;
    for (std::size_t r = 0; r < records; ++r) latest = std::max(latest, day_at(bytes, r));
    days.push_back({index, latest});
    const std::vector<unsigned> repeated = repeated_days(bytes, records);
    if (!repeated.empty()) {
      DataFinding twice = f;
      twice.kind = DataProblem::duplicate_day;
      twice.detail = repeated.size() == 1
                         ? day_text(repeated[0]) + " in more than one record"
                         : std::to_string(repeated.size()) + " days in more than one record, the first " +
                               day_text(repeated[0]);
      scan.findings.push_back(twice);
    }
  }
}

// Leftovers of a replacement: the list's name, ".<process>-<counter>.tmp".
bool is_leftover_of(const std::string& name, const std::string& list) {
  if (name.size() <= list.size() + 5 || name.compare(0, list.size(), list) != 0) return false;
  if (name[list.size()] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  const std::string middle = name.substr(list.size() + 1, name.size() - list.size() - 5);
  const std::size_t dash = middle.find('-');
  const auto digits = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string::npos && digits(middle.substr(0, dash)) && digits(middle.substr(dash + 1));
}

void scan_block_lists(const std::string& run_dir, DataScan& scan) {
  const fs::path folder = system_path(run_dir, k_block_list_folder);
  const std::string shown_folder = std::string(k_block_list_folder).substr(1);
  std::vector<std::string> names;
  std::string bytes;
  for (const char* list : k_block_lists) {
    const std::string relative = list;
    const std::string name = gbk_to_utf8(relative.substr(relative.rfind('\\') + 1));
    names.push_back(name);
    BlockListFile file;
    file.shown = shown_folder + "\\" + printable(name);
    const fs::path path = folder / utf8_path(name);
    std::error_code ec;
    file.present = fs::is_regular_file(fs::symlink_status(path, ec));
    if (!file.present) {
      file.summary = fs::exists(fs::symlink_status(path, ec)) ? "not a regular file" : "not present";
    } else if (!read_file(path, bytes)) {
      file.summary = "cannot be read";
    } else if (bytes.empty()) {
      file.summary = "no entries";
    } else {
      const std::vector<long long> lengths = block_list_code_lengths(bytes);
      if (lengths.empty()) {
        file.summary =
            group_digits(static_cast<long long>(bytes.size())) + " bytes, entries of different widths";
        DataFinding f;
        f.kind = DataProblem::mixed_width;
        f.shown = file.shown;
        f.path = path;
        f.length = static_cast<std::int64_t>(bytes.size());
        f.detail = group_digits(f.length) + " bytes: no single code length divides them into whole entries";
        scan.findings.push_back(f);
      } else {
        const long long width = static_cast<long long>(
            block_entry_size(static_cast<std::size_t>(block_list_usual_code_length(lengths))));
        const long long entries = static_cast<long long>(bytes.size()) / width;
        file.summary = group_digits(entries) + (entries == 1 ? " entry of " : " entries of ") +
                       std::to_string(width) + " bytes";
      }
    }
    scan.block_lists.push_back(file);
  }
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8_name(it->path());
    for (const std::string& list : names) {
      if (!is_leftover_of(name, list)) continue;
      DataFinding f;
      f.kind = DataProblem::leftover;
      f.shown = shown_folder + "\\" + printable(name);
      f.path = it->path();
      std::error_code size_ec;
      const std::uintmax_t size = fs::file_size(f.path, size_ec);
      f.length = size_ec ? 0 : static_cast<std::int64_t>(size);
      f.detail =
          group_digits(f.length) + " bytes left by an update of " + printable(list) + " that did not finish";
      scan.findings.push_back(f);
    }
  }
}

}  // namespace

fs::path system_path(const std::string& run_dir, const std::string& relative) {
  fs::path p = os_path(run_dir);
  std::string part;
  for (std::size_t i = 1; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == '\\') {
      if (!part.empty()) p /= part;
      part.clear();
    } else {
      part += relative[i];
    }
  }
  return p;
}

DataScan scan_data(const std::string& run_dir) {
  DataScan scan;
  scan.markets.resize(std::size(k_daystat_folders));
  std::vector<FileDays> days;
  for (std::size_t i = 0; i < scan.markets.size(); ++i) scan_market(run_dir, i, scan, days);
  for (const FileDays& d : days) {
    if (!scan.any_record || d.latest > scan.newest_day) scan.newest_day = d.latest;
    scan.any_record = true;
  }
  for (const FileDays& d : days) {
    if (d.latest == scan.newest_day) ++scan.markets[d.market].with_newest;
  }
  scan_block_lists(run_dir, scan);
  return scan;
}
