// The daily statistics store.
#include "feed/daystat.hpp"

#include <atomic>
#include <iterator>

#include "base/files.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "tray/settings.hpp"
#include "tray/ui.hpp"

namespace {

std::atomic<bool> g_stop_requested{false};

enum class EntryOutcome { written, skipped, failed };

// Entry field N as tenths: single-precision parse, rounded to one place, times ten.
std::int32_t tenths(const Text& field) {
  const double x = static_cast<double>(text_to_float(field));
  return number_to_int(round_to(x, 1) * 10.0);
}

// Writes the low n bytes of a 32-bit value's little-endian image (two's complement for a
// negative value) at record[offset].
void put_low_bytes(Bytes& record, std::size_t offset, double value, int n) {
  const auto v = static_cast<std::uint32_t>(number_to_int(value));
  for (int i = 0; i < n; ++i)
    record[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A code names a file, so it may only hold letters and digits: nothing the server sends
// can reach a path outside data\<market>\DAYSTAT.
bool code_is_safe(const Text& code) {
  if (code.empty()) return false;
  for (const char ch : code) {
    const bool digit = ch >= '0' && ch <= '9';
    const bool upper = ch >= 'A' && ch <= 'Z';
    const bool lower = ch >= 'a' && ch <= 'z';
    if (!digit && !upper && !lower) return false;
  }
  return true;
}

Text prefixed_code(const Text& code, std::int32_t list_kind) {
  if (list_kind == 1) {
    if (text_compare(code, "000001") == 0) return text_join({"SH", code});
    if (text_compare(code, "399001") == 0) return text_join({"SZ", code});
    return text_join({"B$", code});
  }
  if (text_to_int(text_left(code, 1)) <= 3) return text_join({"SZ", code});
  return text_join({"SH", code});
}

Bytes build_record(const TextArray& f, const Bytes& day_number) {
  // Members are numbered from 1; the caller made sure there are more than 30.
  auto field = [&f](int n) -> const Text& { return f[static_cast<std::size_t>(n - 1)]; };
  const std::int32_t t22 = tenths(field(22));
  const std::int32_t t23 = tenths(field(23));
  const std::int32_t t24 = tenths(field(24));
  const std::int32_t t25 = tenths(field(25));
  const std::int32_t t26 = tenths(field(26));
  const std::int32_t t27 = tenths(field(27));
  // The layout of the header's table, written in place: no byte array per value.
  Bytes record(k_daystat_record_size, 0);
  record[0] = day_number[0];
  record[1] = day_number[1];
  put_low_bytes(record, 2, text_to_int(field(16)), 3);
  put_low_bytes(record, 5, text_to_int(field(17)), 3);
  put_low_bytes(record, 8, 1000.0 - t26, 2);
  put_low_bytes(record, 10, static_cast<double>(t24) + t22, 2);
  put_low_bytes(record, 12, t22, 2);
  put_low_bytes(record, 14, 1000.0 - t27, 2);
  put_low_bytes(record, 16, static_cast<double>(t25) + t23, 2);
  put_low_bytes(record, 18, t23, 2);
  return record;  // bytes 20 to 27 stay zero
}

const Bytes& magic_bytes() {
  static const Bytes magic(std::begin(k_daystat_magic), std::end(k_daystat_magic));
  return magic;
}

struct Outcome {
  EntryOutcome kind;
  Status status;  // why, when failed
};
Outcome written() { return {EntryOutcome::written, status_ok()}; }
Outcome skipped() { return {EntryOutcome::skipped, status_ok()}; }
Outcome failed(const Status& why) { return {EntryOutcome::failed, why}; }

// Appends bytes at the end of a file of length bytes; when that fails, also part way (a
// short write on a full disk), the file is cut back to its old length.
Status append(FileHandle h, std::int64_t length, const Bytes& bytes) {
  Status why;
  if (file_write_at(h, length, bytes, &why)) return why;
  file_set_length(h, length);
  return why;
}

// Writes one record into an open daily statistics file: over the last record on the same
// day, appended (with the header's day number) on any other day. A write that fails leaves
// the file as it was.
Outcome write_into_open_file(FileHandle h, const Bytes& day_number, const Bytes& record) {
  const std::int64_t length = file_length(h);
  if (length < 0) return failed(status_of(StatusCode::other));
  if (length == 0) {
    // Left empty by an interrupted create: written as a new file.
    const Status why = append(h, 0, bytes_join({magic_bytes(), day_number, record}));
    return why.ok() ? written() : failed(why);
  }
  // Only a file of a header and whole records has a last record to compare with; anything
  // else is not ours to repair and is left as it is.
  if (length < k_daystat_header_size + k_daystat_record_size ||
      (length - k_daystat_header_size) % k_daystat_record_size != 0) {
    return skipped();
  }
  // Seeks from the start with the length known: a seek from the end would ask the system
  // for the length again.
  const std::int64_t last_record = length - k_daystat_record_size;
  if (!file_seek(h, 1, last_record)) return failed(status_of(StatusCode::other));
  const Bytes last_day = file_read_bytes(h, 2);
  if (bytes_length(last_day) != 2) return failed(status_of(StatusCode::other));
  Status why;
  if (bytes_equal(last_day, day_number)) {
    return file_write_at(h, last_record, record, &why) ? written() : failed(why);
  }
  // The record first, the header's day number only once the record is there: a failure at
  // either step leaves the old length and the old header.
  why = append(h, length, record);
  if (!why.ok()) return failed(why);
  if (!file_write_at(h, 4, day_number, &why)) {
    file_set_length(h, length);
    return failed(why);
  }
  return written();
}

Outcome store_entry(const Text& run_dir, const Text& piece, std::int32_t list_kind, const Bytes& day_number,
                    Text& relative_path) {
  Bytes record;
  if (!daystat_entry_record(piece, list_kind, day_number, relative_path, record)) return skipped();
  const Text path = text_join({run_dir, relative_path});

  Status why;
  const FileHandle h = file_open(path, &why);
  if (h == 0) {
    // Only a missing file is created, and only where nothing (not even a dangling link) is
    // in its place. A file that cannot be opened (held without sharing, read-only, a link)
    // keeps its history.
    if (why.code != StatusCode::not_found) return failed(why);
    // One write: a reader never sees a file of a header alone.
    return file_create_whole(path, {bytes_join({magic_bytes(), day_number, record})}, &why) ? written()
                                                                                            : failed(why);
  }
  const Outcome outcome = write_into_open_file(h, day_number, record);
  file_close(h);
  return outcome;
}

void count_failure(StoreReport& report, const Text& relative_path, const Status& why) {
  ++report.failed;
  if (static_cast<int>(report.failures.size()) < k_store_failures_kept)
    report.failures.push_back({relative_path, why});
}

}  // namespace

bool daystat_entry_record(const Text& piece, std::int32_t list_kind, const Bytes& day_number,
                          Text& relative_path, Bytes& record) {
  if (bytes_length(day_number) != 2) return false;
  const TextArray fields = text_split(text_replace(piece, "\"", ""), ",");
  if (array_size(fields) <= 30) return false;
  const Text& code = fields[0];
  if (!code_is_safe(code)) return false;
  const Text prefixed = prefixed_code(code, list_kind);
  record = build_record(fields, day_number);
  relative_path =
      text_join({"\\data\\", text_left(prefixed, 2), "\\DAYSTAT\\", text_right(prefixed, 6), ".DAT"});
  return true;
}

StoreReport store_daily_statistics(const Text& list, std::int32_t list_kind, const Bytes& day_number) {
  StoreReport report;
  if (list_kind != 1 && list_kind != 2) return report;
  if (bytes_length(day_number) != 2) return report;
  TextArray pieces = text_split(list, "[");
  if (array_size(pieces) < 3) return report;
  array_remove(pieces, 1, 2);
  const int n = array_size(pieces);
  report.entries = n;
  const std::int32_t pause_ms = settings_current().entry_pause_ms;
  const Text run_dir = run_directory();
  RunLock lock;
  const Status locked = lock.acquire(run_dir, k_store_lock_wait_ms, [&] {
    store_waiting(list_kind, run_dir + k_run_lock_file, k_store_lock_wait_ms);
  });
  if (!locked.ok()) {
    // Another writer kept the run directory (or it has no room for the lock): the list is
    // not stored at all, and every entry counts as failed.
    count_failure(report, k_run_lock_file, locked);
    report.failed = n;
    return report;
  }
  Text relative_path;
  for (int i = 1; i <= n; ++i) {
    if (store_stop_requested()) {
      report.interrupted = true;
      break;
    }
    const Outcome outcome =
        store_entry(run_dir, pieces[static_cast<std::size_t>(i - 1)], list_kind, day_number, relative_path);
    switch (outcome.kind) {
      case EntryOutcome::written:
        ++report.written;
        break;
      case EntryOutcome::skipped:
        ++report.skipped;
        break;
      case EntryOutcome::failed:
        count_failure(report, relative_path, outcome.status);
        break;
    }
    store_progress(list_kind, i, n);
    // The pause follows every piece, the skipped ones and the last one too.
    sleep_ms(pause_ms);
  }
  return report;
}

void store_request_stop() { g_stop_requested = true; }
bool store_stop_requested() { return g_stop_requested; }
void store_clear_stop() { g_stop_requested = false; }
