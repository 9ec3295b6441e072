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
#include "data_scan.hpp"

namespace {

const char k_repair_usage[] =
    "usage: zuraded repair [--run-dir DIR] [--dry-run] [--wait S]\n"
    "\n"
    "Mends what an interrupted write left in the host terminal's directory DIR (default: the\n"
    "current directory), and touches nothing else:\n"
    "  - a daily statistics file that ends in part of a record (6 + 28 * n + k bytes, n >= 1,\n"
    "    0 < k < 28: an append cut short by a crash or a full disk), which the plug-in leaves\n"
    "    alone from then on: the file is copied to <name>.DAT.bak, then the k bytes are cut,\n"
    "    so that the plug-in writes into it again;\n"
    "  - temporary files left in userdata\\SelfData by a block list update that did not\n"
    "    finish (<list>.str.<number>-<number>.tmp): removed.\n"
    "Every action is printed. Files with other faults (see zuraded check --data) are left as\n"
    "they are. It takes the run directory's writer lock (zuraded.lock), as the plug-in and\n"
    "zuraded feed do while they store, and waits while one of them holds it.\n"
    "\n"
    "  --run-dir DIR   the host terminal's directory\n"
    "  --dry-run       only print what would be done\n"
    "  --wait S        wait at most S seconds for the lock (default 300; 0: do not wait)\n"
    "\n"
    "Exit status: 0 when everything found was mended (or there was nothing to mend); 1 when\n"
    "an action failed or the lock could not be had; 2 for bad usage.\n";

constexpr long long k_default_wait_s = 300;
constexpr long long k_max_wait_s = 86400;

struct RepairOptions {
  std::string run_dir = ".";
  bool dry_run = false;
  long long wait_s = k_default_wait_s;
};

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// 0 parsed, 1 --help given, 2 bad usage (message printed); status is the exit status.
int parse_options(const Args& args, RepairOptions& options, int& status) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(k_repair_usage, stdout);
      status = 0;
      return 1;
    }
    if (a == "--dry-run") {
      options.dry_run = true;
      continue;
    }
    if (a != "--run-dir" && a != "--wait") {
      status = usage_error("repair: unknown option '" + a + "'");
      return 2;
    }
    if (i + 1 >= args.size()) {
      status = usage_error("repair: " + a + " needs a value");
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--run-dir") {
      if (v.empty()) {
        status = usage_error("repair: --run-dir needs a directory");
        return 2;
      }
      options.run_dir = v;
    } else if (!parse_whole_number(v, 0, k_max_wait_s, options.wait_s)) {
      status = usage_error("repair: --wait wants a whole number of seconds from 0 to " +
                           std::to_string(k_max_wait_s) + ", not '" + v + "'");
      return 2;
    }
  }
  return 0;
}

std::string bytes_text(std::int64_t n) { return group_digits(n) + (n == 1 ? " byte" : " bytes"); }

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

int cmd_repair(const Args& args) {
  RepairOptions options;
  int status = 0;
  if (parse_options(args, options, status) != 0) return status;
  const std::optional<std::string> resolved = enter_run_dir(options.run_dir);
  if (!resolved) return usage_error("repair: run directory '" + printable_path(options.run_dir) + "' is not a directory");
  const std::string& run_dir = *resolved;
  say("run directory  " + printable_path(run_dir) + "\n");

  RunLock lock;
  const Status locked = lock.acquire(run_directory(), static_cast<std::int32_t>(options.wait_s * 1000), [&] {
    say("waiting for the lock " + std::string(k_run_lock_file).substr(1) +
        ": the plug-in or zuraded feed is storing (at most " + std::to_string(options.wait_s) + " s)\n");
  });
  if (!locked.ok()) {
    std::fprintf(stderr, "zuraded: repair: the lock %s could not be had: %s\n",
                 std::string(k_run_lock_file).substr(1).c_str(), status_text(locked).c_str());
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
               (left == 1 ? "it is" : "they are") + " (zuraded check --data shows them)";
  }
  say(summary + "\n");
  return failed == 0 ? 0 : 1;
}
