// The daily statistics store.
#include "feed/daystat_store.hpp"

#include "base/files.hpp"
#include "base/numbers.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"

namespace {

enum class EntryOutcome { written, skipped, failed };

// Entry field N as tenths: single-precision parse, rounded to one place, times ten.
std::int32_t tenths(std::string_view field) {
  const double x = static_cast<double>(text_to_float(field));
  return number_to_int(round_to(x, 1) * 10.0);
}

std::uint16_t day_of(const Bytes& day_number) { return get_u2le(day_number.data()); }

Bytes build_record(std::string_view piece, const RankingEntryFields& f, const Bytes& day_number) {
  // Each field's text is used before the next one is taken: they share one scratch text.
  Text scratch;
  auto field = [&](int n) { return ranking_field_text(piece, f.field[n], scratch); };
  const std::int32_t t22 = tenths(field(22));
  const std::int32_t t23 = tenths(field(23));
  const std::int32_t t24 = tenths(field(24));
  const std::int32_t t25 = tenths(field(25));
  const std::int32_t t26 = tenths(field(26));
  const std::int32_t t27 = tenths(field(27));
  DaystatRecord r;
  r.day = day_of(day_number);
  r.field16 = text_to_int(field(16));
  r.field17 = text_to_int(field(17));
  r.values[0] = number_to_int(1000.0 - t26);
  r.values[1] = number_to_int(static_cast<double>(t24) + t22);
  r.values[2] = t22;
  r.values[3] = number_to_int(1000.0 - t27);
  r.values[4] = number_to_int(static_cast<double>(t25) + t23);
  r.values[5] = t23;
  return daystat_record_encode(r);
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
    const Bytes header = daystat_header(day_of(day_number));
    const Status why = append(h, 0, bytes_join({header, record}));
    return why.ok() ? written() : failed(why);
  }
  // Only a file of a header and whole records has a last record to compare with; anything
  // else is not ours to repair and is left as it is.
  if (!daystat_length_is_whole(length)) return skipped();
  // Seeks from the start with the length known: a seek from the end would ask the system
  // for the length again.
  const std::int64_t last_record = length - k_daystat_record_size;
  if (!file_seek(h, SeekFrom::start, last_record)) return failed(status_of(StatusCode::other));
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
  if (!file_write_at(h, k_daystat_header_day_offset, day_number, &why)) {
    file_set_length(h, length);
    return failed(why);
  }
  return written();
}

Outcome store_entry(const Text& run_dir, std::string_view piece, ListKind list_kind, const Bytes& day_number,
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
    const Bytes header = daystat_header(day_of(day_number));
    return file_create_whole(path, {bytes_join({header, record})}, &why) ? written() : failed(why);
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

bool daystat_entry_record(std::string_view piece, ListKind list_kind, const Bytes& day_number,
                          Text& relative_path, Bytes& record) {
  if (bytes_length(day_number) != 2) return false;
  const RankingEntryFields fields = ranking_entry_fields(piece);
  if (fields.count < k_entry_fields_min) return false;
  Text code_scratch;
  const std::string_view code = ranking_field_text(piece, fields.field[1], code_scratch);
  relative_path = daystat_relative_path(code, list_kind);
  if (relative_path.empty()) return false;  // a code that names no file
  record = build_record(piece, fields, day_number);
  return true;
}

StoreReport store_daily_statistics(const Text& list, ListKind list_kind, const Bytes& day_number,
                                   const FeedConfig& config, FeedEvents& events) {
  StoreReport report;
  if (list_kind != ListKind::block && list_kind != ListKind::stock) return report;
  if (bytes_length(day_number) != 2) return report;
  RankingEntries entries(list);
  const int n = entries.count();
  if (n == 0) return report;
  report.entries = n;
  const Text& run_dir = config.run_dir;
  RunLock lock;
  const Status locked = lock.acquire(run_dir, k_store_lock_wait_ms, [&] {
    events.waiting(list_kind, text_join({run_dir, k_run_lock_file}), k_store_lock_wait_ms);
  });
  if (!locked.ok()) {
    // Another writer kept the run directory, or the lock cannot be made there: the list is
    // not stored at all, which is said once for the list rather than once per entry.
    report.lock = locked;
    return report;
  }
  Text relative_path;
  for (int i = 1; i <= n; ++i) {
    if (events.stop_requested()) {
      report.interrupted = true;
      break;
    }
    std::string_view piece;
    entries.next(piece);
    const Outcome outcome = store_entry(run_dir, piece, list_kind, day_number, relative_path);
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
    events.progress(list_kind, i, n);
    // The pause follows every piece, the skipped ones and the last one too.
    sleep_ms(config.entry_pause_ms);
  }
  return report;
}
