#include "data_scan.hpp"

#include <algorithm>
#include <bitset>
#include <memory>
#include <system_error>

#include "app/run_files.hpp"
#include "base/bytes.hpp"
#include "base/disk_temps.hpp"
#include "base/messages.hpp"
#include "base/run_lock.hpp"
#include "base/status.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "daystat_file.hpp"
#include "input_file.hpp"
#include "os_path.hpp"

namespace fs = std::filesystem;

namespace {

// The detour through char8_t tells fs::path that the bytes are UTF-8. A path made from the plain
// std::string would be read in the system's narrow encoding, which on Windows is usually not
// UTF-8, and a Chinese list name would miss its file.
std::filesystem::path utf8_path(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_name(const fs::path& p) {
  const std::u8string name = p.filename().u8string();
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

std::string day_text(unsigned day) {
  return message(Msg::daystat_last_day, {{"date", daystat_date_text(day)}, {"day", std::to_string(day)}});
}

// Why the store leaves a file of this shape alone.
std::string length_detail(const DaystatShape& shape) {
  const std::string size = size_text(shape.length);
  if (shape.length_kind == DaystatLength::torn) {
    const std::string records = message(shape.records == 1 ? Msg::scan_record : Msg::scan_records,
                                        {{"count", std::to_string(shape.records)}});
    return message(Msg::scan_torn,
                   {{"size", size}, {"records", records}, {"trailing", std::to_string(shape.trailing)}});
  }
  return message(shape.length == k_daystat_header_size ? Msg::scan_header_only : Msg::scan_too_short,
                 {{"size", size}});
}

// What the scan takes from a daily statistics file, read once front to back through a
// window (DaystatWalker), so that memory does not grow with the file: a day number is two
// bytes, so the days held twice are found with a bit per day, never a list of the records.
struct DaystatRead {
  DaystatShape shape;
  unsigned latest = 0;
  std::vector<unsigned> repeated;  // days held more than once, in ascending order
  bool reserved_zero = true;       // every record's bytes 20 to 27 are zero
  bool ascending = true;           // each record's day after the one before
};

class DaystatReader {
 public:
  // False when the file cannot be read to its end.
  bool read(const fs::path& path, DaystatRead& out) {
    out = DaystatRead{};
    std::string error;
    if (!file_.open(os_path_string(path), error)) return false;
    DaystatWalker walk(static_cast<std::int64_t>(file_.size()));
    // The usual file holds each day once, appended after the one before: a day that is not
    // after the one before is the first sign of a day held twice.
    bool ascending = true, first = true;
    unsigned before = 0, low = 0xFFFF, high = 0;
    const auto record = [&](const std::uint8_t* at) {
      const unsigned day = get_u2le(at);
      if (!first && day <= before) ascending = false;
      if (!daystat_record_reserved_zero(at)) out.reserved_zero = false;
      // Before the first such day the days rise: none of them is held twice.
      if (!ascending && seen_.test(day)) twice_.set(day);
      seen_.set(day);
      low = std::min(low, day);
      high = std::max(high, day);
      first = false;
      before = day;
    };
    while (!walk.done()) {
      const std::string_view piece = file_.peek(k_piece);
      if (piece.empty()) break;
      walk.feed(piece, record);
      file_.take(piece.size());
    }
    out.shape = walk.shape();
    out.ascending = ascending;
    out.latest = first ? 0 : high;
    if (!ascending) {
      for (unsigned day = low; day <= high; ++day) {
        if (twice_.test(day)) out.repeated.push_back(day);
      }
    }
    // Only the bits this file set are cleared, a word at a time.
    if (!first) clear(low, high);
    return walk.done() && !file_.failed();
  }

 private:
  static constexpr std::size_t k_piece = 64 * 1024;
  using Days = std::bitset<0x10000>;

  void clear(unsigned low, unsigned high) {
    for (unsigned day = low; day <= high; ++day) {
      seen_.reset(day);
      twice_.reset(day);
    }
  }

  InputFile file_;
  Days seen_, twice_;
};

// A file's latest day, kept until all markets are scanned; market is the index into
// DataScan::markets.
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

  const auto reader = std::make_unique<DaystatReader>();
  DaystatRead read;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const std::string name = utf8_name(path);
    DataFinding f;
    f.shown = m.folder + "\\" + printable(name);
    f.path = path;
    const RunFileKind kind = run_file_kind(relative + "\\" + name).kind;
    if (kind == RunFileKind::daystat_backup) {
      scan.backups.push_back(f.shown);
      continue;
    }
    if (kind != RunFileKind::daystat_file) {
      f.kind = DataProblem::unsafe_name;
      f.detail = text(Msg::scan_unsafe_name);
      scan.findings.push_back(f);
      continue;
    }
    // The type as the folder's listing gives it, where the system gives one there (no call of
    // its own for each file).
    const bool link = it->is_symlink(ec);
    f.kind = DataProblem::skipped;
    if (link) {
      f.detail = text(Msg::scan_symbolic_link);
    } else if (!it->is_regular_file(ec)) {
      f.detail = text(Msg::scan_not_regular);
    } else if (!reader->read(path, read)) {
      f.detail = text(Msg::scan_unreadable);
    }
    if (!f.detail.empty()) {
      f.length_kind = DaystatLength::no_record;
      scan.findings.push_back(f);
      continue;
    }
    ++m.files;
    f.relative = relative + "\\" + name;
    f.shape = read.shape;
    f.length = read.shape.length;
    f.length_kind = read.shape.length_kind;
    if (f.length_kind == DaystatLength::empty) continue;  // the store writes it anew
    f.magic_ok = read.shape.magic_ok;
    f.not_records = !read.reserved_zero ? text(Msg::scan_reserved_not_zero)
                    : !read.ascending   ? text(Msg::scan_days_out_of_order)
                                        : "";
    if (f.length_kind != DaystatLength::whole) {
      f.detail = length_detail(f.shape);
      if (f.length_kind == DaystatLength::torn && !f.not_records.empty())
        f.detail += message(Msg::scan_torn_not_records, {{"reason", f.not_records}});
      scan.findings.push_back(f);
      if (f.length_kind == DaystatLength::no_record) continue;
    }
    if (!f.magic_ok) {
      DataFinding magic = f;
      magic.kind = DataProblem::wrong_magic;
      magic.detail = message(Msg::daystat_magic_wrong, {{"found", daystat_magic_text(read.shape)},
                                                        {"magic", daystat_hex_text(k_daystat_magic, 4)}});
      scan.findings.push_back(magic);
    }
    days.push_back({index, read.latest});
    const std::vector<unsigned>& repeated = read.repeated;
    if (!repeated.empty()) {
      DataFinding twice = f;
      twice.kind = DataProblem::duplicate_day;
      twice.detail = repeated.size() == 1
                         ? message(Msg::scan_day_twice, {{"day", day_text(repeated[0])}})
                         : message(Msg::scan_days_twice, {{"count", std::to_string(repeated.size())},
                                                          {"day", day_text(repeated[0])}});
      scan.findings.push_back(twice);
    }
  }
}

// The code lengths with which a block list divides into whole entries, read through a
// window in one pass (see BlockCodeLengths).
std::vector<long long> code_lengths(InputFile& f) {
  BlockCodeLengths lengths(f.size());
  constexpr std::size_t k_piece = 64 * 1024;
  f.restart();
  while (f.offset() < f.size()) {
    const std::string_view b = f.peek(k_piece);
    // Without this a read error before the end would loop forever. The lengths then rest on part
    // of the file, so the caller has to ask failed() before it uses them.
    if (b.empty()) break;
    lengths.feed(b);
    f.take(b.size());
  }
  return lengths.lengths();
}

void scan_block_lists(const std::string& run_dir, DataScan& scan) {
  const fs::path folder = system_path(run_dir, k_block_list_folder);
  const std::string shown_folder = std::string(k_block_list_folder).substr(1);
  std::vector<std::string> names;
  InputFile input;
  for (const char* list : k_block_list_files) {
    const std::string relative = list;
    const std::string name = gbk_to_utf8(relative.substr(relative.rfind('\\') + 1));
    names.push_back(name);
    BlockListFile file;
    file.shown = shown_folder + "\\" + printable(name);
    const fs::path path = folder / utf8_path(name);
    std::error_code ec;
    file.present = fs::is_regular_file(fs::symlink_status(path, ec));
    std::string error;
    if (!file.present) {
      file.summary =
          text(fs::exists(fs::symlink_status(path, ec)) ? Msg::scan_not_regular : Msg::scan_list_absent);
    } else if (!input.open(os_path_string(path), error)) {
      file.summary = text(Msg::scan_unreadable);
    } else if (input.size() == 0) {
      file.summary = text(Msg::scan_list_empty);
    } else {
      const long long size = static_cast<long long>(input.size());
      const std::vector<long long> lengths = code_lengths(input);
      if (input.failed()) {
        file.summary = text(Msg::scan_unreadable);
      } else if (lengths.empty()) {
        file.summary = message(Msg::scan_list_mixed, {{"size", size_text(size)}});
        DataFinding f;
        f.kind = DataProblem::mixed_width;
        f.shown = file.shown;
        f.path = path;
        f.length = size;
        f.detail = message(Msg::scan_mixed_width, {{"size", size_text(f.length)}});
        scan.findings.push_back(f);
      } else {
        const long long width = static_cast<long long>(
            block_entry_size(static_cast<std::size_t>(block_list_usual_code_length(lengths))));
        const long long entries = size / width;
        file.summary = message(entries == 1 ? Msg::scan_list_entry : Msg::scan_list_entries,
                               {{"count", group_digits(entries)}, {"width", std::to_string(width)}});
      }
    }
    scan.block_lists.push_back(file);
  }
  // The temporaries of the lists' replacements, by the run directory's map and the
  // replacement's own rule: the stale ones are leftovers; those of an update that is running
  // now are its own.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8_name(it->path());
    std::string gbk_name;
    if (!utf8_to_gbk(name, gbk_name)) continue;  // no name of ours
    const RunFile file = run_file_kind(text_join({k_block_list_folder, "\\", gbk_name}));
    if (file.kind != RunFileKind::block_list_temporary) continue;
    const std::string& list = names[file.index];
    DataFinding f;
    f.target = file.target;
    f.relative = text_join({k_block_list_folder, "\\", gbk_name});
    const DiskTemp state =
        disk_temp_state(text_join({run_directory(), f.target}), text_join({run_directory(), f.relative}));
    if (state == DiskTemp::not_one) continue;
    f.kind = DataProblem::leftover;
    f.shown = shown_folder + "\\" + printable(name);
    f.path = it->path();
    std::error_code size_ec;
    const std::uintmax_t size = fs::file_size(f.path, size_ec);
    f.length = size_ec ? 0 : static_cast<std::int64_t>(size);
    const MessageValues update = {{"size", size_text(f.length)}, {"list", printable(list)}};
    if (state == DiskTemp::running) {
      f.detail = message(Msg::scan_update_running, update);
      scan.updates_running.push_back(f);
    } else {
      f.detail = message(Msg::scan_update_left, update);
      scan.findings.push_back(f);
    }
  }
}

}  // namespace

std::string size_text(long long n) {
  return message(n == 1 ? Msg::check_byte : Msg::check_bytes, {{"count", group_digits(n)}});
}

// Takes the stored form with its leading backslash, which the loop skips by starting at 1, and
// appends part by part: \data\SH\DAYSTAT adds data, SH and DAYSTAT. On POSIX a backslash is an
// ordinary character of a name, so the text cannot be appended whole. The loop runs one step past
// the end to add the last part.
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
    // any_record makes the first file's day count whatever it is, even day 0.
    if (!scan.any_record || d.latest > scan.newest_day) scan.newest_day = d.latest;
    scan.any_record = true;
  }
  // With latest days 100, 102 and 102 the newest is 102, and two files are counted, each for its
  // own market.
  for (const FileDays& d : days) {
    if (d.latest == scan.newest_day) ++scan.markets[d.market].with_newest;
  }
  scan_block_lists(run_dir, scan);
  return scan;
}

std::string run_lock_failure_text(const std::string& run_dir, const Status& why) {
  const std::string name = std::string(k_run_lock_file).substr(1);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(system_path(run_dir, k_run_lock_file), ec);
  const std::string error = status_text(why);
  // Refused as a link by the opening itself too: where the system follows a link to a file
  // without reporting it (Wine).
  if (fs::is_symlink(st) || why.code == StatusCode::refused_link)
    return message(Msg::lock_is_link, {{"file", name}, {"error", error}});
  if (why.code == StatusCode::not_a_file) return message(Msg::lock_not_a_file, {{"file", name}});
  if (fs::is_directory(st)) return message(Msg::lock_is_folder, {{"file", name}, {"error", error}});
  if (why.code == StatusCode::denied && !fs::exists(st))
    return message(Msg::lock_no_new_file, {{"error", error}});
  return error;
}
