// zuraded repair: mends what an interrupted write left in the files the plug-in writes, and
// nothing else. A daily statistics file with a torn append (a header, whole records, then
// part of a record: a crash or a full disk in the middle of an append) is cut back to its
// whole records, which the store then writes into again, the bytes cut off kept in
// <name>.DAT.bak; a file whose records are no daily statistics records is left as it is;
// the temporaries of an interrupted block list update are removed. Runs under the run
// directory's writer lock, so that it never meets the store halfway through a file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/run_files.hpp"
#include "base/disk_temps.hpp"
#include "base/files.hpp"
#include "base/messages.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "data_scan.hpp"

namespace {

constexpr long long k_default_wait_s = 300;

std::string bytes_said(long long n) {
  return message(n == 1 ? Msg::repair_one_byte : Msg::repair_bytes, {{"n", group_digits(n)}});
}

// A message whose own words name the program ("zuraded feed"), as this build calls it.
std::string program_message(Msg id, MessageValues values) {
  return filled(platform_text(text(id)).c_str(), values);
}

// Keeps the bytes that a repair cuts off the open file h (from `keep` to its end at `length`)
// in a new file at copy: a torn append's tail is less than a record, so a repair needs no
// more room than it frees, however large the file. The copy is removed again when it fails;
// false, with the reason, then, and with changed when h's length is not `length` any more
// (another program wrote).
bool keep_cut_bytes(FileHandle h, std::int64_t keep, std::int64_t length, const Text& copy,
                    const std::filesystem::path& copy_path, Status& why, bool& changed) {
  changed = false;
  const Bytes tail = file_seek(h, keep) ? file_read_bytes(h, length - keep) : Bytes();
  if (bytes_length(tail) != length - keep) {
    changed = true;
    return false;
  }
  if (!file_create_whole(copy, {tail}, &why)) return false;
  if (file_length(h) == length) return true;
  changed = true;
  std::error_code ec;
  std::filesystem::remove(copy_path, ec);
  return false;
}

// Cuts a torn file back to its whole records, keeping the bytes cut off in <name>.bak. False
// when it could not be done (a dry run: would not be); the file is then as it was.
bool repair_torn(Output& output, const DataFinding& f, bool dry_run) {
  const std::int64_t cut = f.shape.trailing;
  const std::int64_t keep = f.length - cut;
  const std::string name = f.shown.substr(f.shown.rfind('\\') + 1);
  const std::string backup = name + k_daystat_backup_suffix;
  const std::string what =
      message(Msg::repair_torn, {{"file", f.shown}, {"size", bytes_said(f.length)}, {"cut", bytes_said(cut)}});
  const Text path = text_join({run_directory(), f.relative});
  const Text copy = text_join({path, k_daystat_backup_suffix});
  std::filesystem::path copy_path = f.path;
  copy_path += k_daystat_backup_suffix;
  const std::string in_the_way = message(Msg::repair_copy_in_the_way, {{"backup", backup}});
  const std::string kept_in = message(Msg::repair_kept_in, {{"cut", bytes_said(cut)}, {"backup", backup}});
  if (dry_run) {
    // What the real run would meet, found without writing: the copy's name taken (by a file,
    // a folder or a link), or the file not to be opened for writing.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(copy_path, ec))) {
      output.say(what + message(Msg::repair_would_fail, {{"why", in_the_way}}));
      return false;
    }
    Status why;
    const FileHandle h = file_open(path, &why);
    if (h == 0) {
      output.say(what + message(Msg::repair_would_fail,
                                {{"why", message(Msg::repair_cannot_open, {{"error", status_text(why)}})}}));
      return false;
    }
    file_close(h);
    output.say(what + message(Msg::repair_would_cut, {{"size", bytes_said(keep)}, {"kept", kept_in}}));
    return true;
  }
  Status why;
  const FileHandle h = file_open(path, &why);
  if (h == 0) {
    output.say(what + message(Msg::repair_not_repaired,
                              {{"why", message(Msg::repair_cannot_open, {{"error", status_text(why)}})}}));
    return false;
  }
  bool ok = false;
  bool changed = file_length(h) != f.length;
  if (!changed) {
    if (!keep_cut_bytes(h, keep, f.length, copy, copy_path, why, changed)) {
      if (!changed) {
        const std::string failure =
            why.code == StatusCode::exists
                ? in_the_way
                : message(Msg::repair_copy_failed, {{"backup", backup}, {"error", status_text(why)}});
        output.say(what + message(Msg::repair_not_repaired, {{"why", failure}}));
      }
    } else if (!file_set_length(h, keep, &why)) {
      output.say(what + message(Msg::repair_not_repaired,
                                {{"why", message(Msg::repair_cut_failed,
                                                 {{"error", status_text(why)}, {"backup", backup}})}}));
    } else {
      output.say(what + message(Msg::repair_cut, {{"size", bytes_said(keep)}, {"kept", kept_in}}));
      ok = true;
    }
  }
  if (changed) output.say(what + message(Msg::repair_not_repaired, {{"why", text(Msg::repair_changed)}}));
  file_close(h);
  return ok;
}

bool remove_leftover(Output& output, const DataFinding& f, bool dry_run) {
  const std::string what = message(Msg::repair_leftover, {{"file", f.shown}, {"size", bytes_said(f.length)}});
  if (dry_run) {
    output.say(what + text(Msg::repair_would_remove));
    return true;
  }
  // By the replacement's own rule, looked at again: a temporary whose writer runs, or that
  // is open, stays.
  const Status removed = disk_remove_stale_temporary(text_join({run_directory(), f.target}),
                                                     text_join({run_directory(), f.relative}));
  if (!removed.ok()) {
    output.say(what + message(Msg::repair_not_removed, {{"error", status_text(removed)}}));
    return false;
  }
  output.say(what + text(Msg::repair_removed));
  return true;
}

std::string lock_name() { return std::string(k_run_lock_file).substr(1); }

}  // namespace

int cmd_repair(Context& context) {
  Output& output = context.output;
  struct {
    bool dry_run;
    long long wait_s;
  } const options{context.options.dry_run, context.options.wait_s.value_or(k_default_wait_s)};
  const std::string& run_dir = context.run_dir.system;
  output.say(message(Msg::repair_run_dir, {{"dir", printable_path(run_dir)}}));

  RunLock lock;
  if (options.dry_run) {
    // A dry run takes no lock and makes no lock file: it says what the real run would meet.
    const Status probed = RunLock::probe(run_directory());
    if (probed.code == StatusCode::in_use) {
      output.say(program_message(Msg::repair_lock_held,
                                 {{"lock", lock_name()}, {"wait", std::to_string(options.wait_s)}}));
    } else if (!probed.ok()) {
      context.output.err("zuraded: repair: " +
                         message(Msg::repair_lock_probe_failed,
                                 {{"lock", lock_name()}, {"why", run_lock_failure_text(run_dir, probed)}}));
      return 1;
    }
  } else {
    const Status locked =
        lock.acquire(run_directory(), static_cast<std::int32_t>(options.wait_s * 1000), [&] {
          output.say(program_message(Msg::repair_lock_waiting,
                                     {{"lock", lock_name()}, {"wait", std::to_string(options.wait_s)}}));
        });
    if (!locked.ok()) {
      context.output.err("zuraded: repair: " +
                         message(Msg::repair_lock_failed,
                                 {{"lock", lock_name()}, {"why", run_lock_failure_text(run_dir, locked)}}));
      return 1;
    }
  }

  const DataScan scan = scan_data(run_dir);
  int done = 0, failed = 0, left = 0;
  for (const DataFinding& f : scan.findings) {
    bool handled = true;
    // A torn file is one that begins as a daily statistics file does; others are not ours.
    // Nor is one whose records are no daily statistics (log lines, say): cut back, its bytes
    // would only become records of made-up days.
    const bool torn = f.kind == DataProblem::skipped && f.length_kind == DaystatLength::torn && f.magic_ok;
    if (torn && !f.not_records.empty()) {
      output.say(message(Msg::repair_torn, {{"file", f.shown},
                                            {"size", bytes_said(f.length)},
                                            {"cut", bytes_said(f.shape.trailing)}}) +
                 message(Msg::repair_not_repaired,
                         {{"why", message(Msg::repair_not_records, {{"reason", f.not_records}})}}));
      ++left;
      continue;
    }
    if (torn) {
      handled = repair_torn(output, f, options.dry_run);
    } else if (f.kind == DataProblem::leftover) {
      handled = remove_leftover(output, f, options.dry_run);
    } else {
      ++left;
      continue;
    }
    ++(handled ? done : failed);
  }
  for (const DataFinding& f : scan.updates_running)
    output.say(message(Msg::repair_update_kept, {{"file", f.shown}, {"detail", f.detail}}));
  std::string summary;
  if (done + failed == 0) {
    summary = text(Msg::repair_nothing);
  } else {
    summary = message(options.dry_run ? Msg::repair_to_repair : Msg::repair_repaired, {{"n", std::to_string(done)}});
    if (failed > 0)
      summary += message(options.dry_run ? Msg::repair_would_fail_count : Msg::repair_failed_count,
                         {{"n", std::to_string(failed)}});
  }
  if (left > 0) {
    summary += message(left == 1 ? Msg::repair_one_left : Msg::repair_others_left, {{"n", std::to_string(left)}}) +
               program_message(Msg::repair_shown_by, {{"dir", run_dir_argument(hint_folder(context))}});
  }
  output.say(summary + "\n");
  return failed == 0 ? 0 : 1;
}
