// zuraded repair: mends what an interrupted write left in the files the plug-in writes, and
// nothing else. A daily statistics file with a torn append (a header, whole records, then
// part of a record: a crash or a full disk in the middle of an append) is copied to
// <name>.DAT.bak and cut back to its whole records, which the store then writes into again;
// the temporaries of an interrupted block list update are removed. Runs under the run
// directory's writer lock, so that it never meets the store halfway through a file.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/files.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "data_scan.hpp"

namespace {

constexpr long long k_default_wait_s = 300;

// The run's output; one run at a time.
Output* g_output = nullptr;

void say(const std::string& text) { g_output->say(text); }

// Copies a torn file to <name>.bak and cuts it back to its whole records. False when it
// could not be done; the file is then as it was.
bool repair_torn(const DataFinding& f, bool dry_run) {
  const std::int64_t cut = (f.length - k_daystat_header_size) % k_daystat_record_size;
  const std::int64_t keep = f.length - cut;
  const std::string name = f.shown.substr(f.shown.rfind('\\') + 1);
  const std::string backup = name + k_repair_backup_suffix;
  const std::string what =
      f.shown + ": " + bytes_text(f.length) + ", the last " + bytes_text(cut) + " a record cut short: ";
  if (dry_run) {
    say(what + "would cut it to " + bytes_text(keep) + ", keeping the old file as " + backup + "\n");
    return true;
  }
  const Text path = text_join({run_directory(), f.relative});
  Status why;
  const FileHandle h = file_open(path, &why);
  if (h == 0) {
    say(what + "not repaired: it cannot be opened (" + status_text(why) + ")\n");
    return false;
  }
  bool ok = false;
  const Bytes bytes = file_read_bytes(h, f.length);
  if (file_length(h) != f.length || bytes_length(bytes) != f.length) {
    say(what + "not repaired: it changed while it was read\n");
  } else if (!file_create_whole(text_join({path, k_repair_backup_suffix}), {bytes}, &why)) {
    say(what + "not repaired: the copy " + backup + " could not be made (" +
        (why.code == StatusCode::exists ? std::string("it is already there: move it away first")
                                        : status_text(why)) +
        ")\n");
  } else if (!file_set_length(h, keep, &why)) {
    say(what + "not repaired: it could not be cut (" + status_text(why) + "); the copy " + backup +
        " stays\n");
  } else {
    say(what + "cut to " + bytes_text(keep) + "; the old file is kept as " + backup + "\n");
    ok = true;
  }
  file_close(h);
  return ok;
}

bool remove_leftover(const DataFinding& f, bool dry_run) {
  const std::string what = f.shown + ": " + bytes_text(f.length) + " left by an interrupted update: ";
  if (dry_run) {
    say(what + "would remove it\n");
    return true;
  }
  std::error_code ec;
  if (!std::filesystem::remove(f.path, ec) || ec) {
    say(what + "not removed (" + (ec ? ec.message() : std::string("it is gone")) + ")\n");
    return false;
  }
  say(what + "removed\n");
  return true;
}

}  // namespace

int cmd_repair(Context& context) {
  if (!context.enter_run_dir()) return 2;
  g_output = &context.output;
  struct {
    bool dry_run;
    long long wait_s;
  } const options{context.options.dry_run, context.options.wait_s.value_or(k_default_wait_s)};
  const std::string& run_dir = context.run_dir.system;
  say("run directory  " + printable_path(run_dir) + "\n");

  RunLock lock;
  const Status locked = lock.acquire(run_directory(), static_cast<std::int32_t>(options.wait_s * 1000), [&] {
    say("waiting for the lock " + std::string(k_run_lock_file).substr(1) +
        platform_text(": the plug-in or zuraded feed is storing (at most ") + std::to_string(options.wait_s) + " s)\n");
  });
  if (!locked.ok()) {
    context.output.err("zuraded: repair: the lock " + std::string(k_run_lock_file).substr(1) +
                       " could not be had: " + status_text(locked) + "\n");
    return 1;
  }

  const DataScan scan = scan_data(run_dir);
  int done = 0, failed = 0, left = 0;
  for (const DataFinding& f : scan.findings) {
    bool handled = true;
    // A torn file is one that begins as a daily statistics file does; others are not ours.
    if (f.kind == DataProblem::skipped && f.length_kind == DaystatLength::torn && f.magic_ok) {
      handled = repair_torn(f, options.dry_run);
    } else if (f.kind == DataProblem::leftover) {
      handled = remove_leftover(f, options.dry_run);
    } else {
      ++left;
      continue;
    }
    ++(handled ? done : failed);
  }
  std::string summary;
  if (done + failed == 0) {
    summary = "nothing to repair";
  } else {
    summary = std::to_string(done) + (options.dry_run ? " to repair" : " repaired");
    if (failed > 0) summary += ", " + std::to_string(failed) + " failed";
  }
  if (left > 0) {
    summary += "; " + std::to_string(left) + " other " + (left == 1 ? "problem" : "problems") + " left as " +
               (left == 1 ? "it is" : "they are") + platform_text(" (zuraded check --data shows them)");
  }
  say(summary + "\n");
  return failed == 0 ? 0 : 1;
}
