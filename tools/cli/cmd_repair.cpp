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
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "data_scan.hpp"

namespace {

constexpr long long k_default_wait_s = 300;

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
      f.shown + ": " + bytes_text(f.length) + ", the last " + bytes_text(cut) + " a record cut short: ";
  const Text path = text_join({run_directory(), f.relative});
  const Text copy = text_join({path, k_daystat_backup_suffix});
  std::filesystem::path copy_path = f.path;
  copy_path += k_daystat_backup_suffix;
  const std::string in_the_way =
      "the copy " + backup + " could not be made (it is already there: move it away first)";
  const std::string kept_in = "the " + bytes_text(cut) + " cut off are kept in " + backup;
  if (dry_run) {
    // What the real run would meet, found without writing: the copy's name taken (by a file,
    // a folder or a link), or the file not to be opened for writing.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(copy_path, ec))) {
      output.say(what + "would fail: " + in_the_way + "\n");
      return false;
    }
    Status why;
    const FileHandle h = file_open(path, &why);
    if (h == 0) {
      output.say(what + "would fail: it cannot be opened (" + status_text(why) + ")\n");
      return false;
    }
    file_close(h);
    output.say(what + "would cut it to " + bytes_text(keep) + "; " + kept_in + "\n");
    return true;
  }
  Status why;
  const FileHandle h = file_open(path, &why);
  if (h == 0) {
    output.say(what + "not repaired: it cannot be opened (" + status_text(why) + ")\n");
    return false;
  }
  bool ok = false;
  bool changed = file_length(h) != f.length;
  if (!changed) {
    if (!keep_cut_bytes(h, keep, f.length, copy, copy_path, why, changed)) {
      if (!changed) {
        output.say(what + "not repaired: " +
                   (why.code == StatusCode::exists
                        ? in_the_way
                        : "the copy " + backup + " could not be made (" + status_text(why) + ")") +
                   "\n");
      }
    } else if (!file_set_length(h, keep, &why)) {
      output.say(what + "not repaired: it could not be cut (" + status_text(why) + "); the copy " + backup +
                 " stays\n");
    } else {
      output.say(what + "cut to " + bytes_text(keep) + "; " + kept_in + "\n");
      ok = true;
    }
  }
  if (changed) output.say(what + "not repaired: it changed while it was read\n");
  file_close(h);
  return ok;
}

bool remove_leftover(Output& output, const DataFinding& f, bool dry_run) {
  const std::string what = f.shown + ": " + bytes_text(f.length) + " left by an interrupted update: ";
  if (dry_run) {
    output.say(what + "would remove it\n");
    return true;
  }
  // By the replacement's own rule, looked at again: a temporary whose writer runs, or that
  // is open, stays.
  const Status removed = disk_remove_stale_temporary(text_join({run_directory(), f.target}),
                                                     text_join({run_directory(), f.relative}));
  if (!removed.ok()) {
    output.say(what + "not removed (" + status_text(removed) + ")\n");
    return false;
  }
  output.say(what + "removed\n");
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
  output.say("run directory  " + printable_path(run_dir) + "\n");

  RunLock lock;
  if (options.dry_run) {
    // A dry run takes no lock and makes no lock file: it says what the real run would meet.
    const Status probed = RunLock::probe(run_directory());
    if (probed.code == StatusCode::in_use) {
      output.say("the lock " + lock_name() +
                 platform_text(" is held now (the plug-in or zuraded feed is storing): ") +
                 "the real run would wait for it, at most " + std::to_string(options.wait_s) + " s\n");
    } else if (!probed.ok()) {
      context.output.err("zuraded: repair: the lock " + lock_name() + " could not be had: " +
                         run_lock_failure_text(run_dir, probed) + "; the real run would change nothing\n");
      return 1;
    }
  } else {
    const Status locked =
        lock.acquire(run_directory(), static_cast<std::int32_t>(options.wait_s * 1000), [&] {
          output.say("waiting for the lock " + lock_name() +
                     platform_text(": the plug-in or zuraded feed is storing (at most ") +
                     std::to_string(options.wait_s) + " s)\n");
        });
    if (!locked.ok()) {
      context.output.err("zuraded: repair: the lock " + lock_name() +
                         " could not be had: " + run_lock_failure_text(run_dir, locked) + "\n");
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
      output.say(f.shown + ": " + bytes_text(f.length) + ", the last " + bytes_text(f.shape.trailing) +
                 " a record cut short: not repaired: its records are no daily statistics (" + f.not_records +
                 "); it is left as it is\n");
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
  for (const DataFinding& f : scan.updates_running) output.say(f.shown + ": " + f.detail + ": kept\n");
  std::string summary;
  if (done + failed == 0) {
    summary = "nothing to repair";
  } else {
    summary = std::to_string(done) + (options.dry_run ? " to repair" : " repaired");
    if (failed > 0) summary += ", " + std::to_string(failed) + (options.dry_run ? " would fail" : " failed");
  }
  if (left > 0) {
    summary +=
        "; " + std::to_string(left) + " other " + (left == 1 ? "problem" : "problems") + " left as " +
        (left == 1 ? "it is" : "they are") +
        platform_text(" (zuraded check --data " + run_dir_argument(hint_folder(context)) + " shows them)");
  }
  output.say(summary + "\n");
  return failed == 0 ? 0 : 1;
}
