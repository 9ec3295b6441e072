// The opt-in log: a bounded queue in memory, drained into the file by a thread of its own.
#include "app/event_log.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/run_files.hpp"
#include "base/disk.hpp"
#include "base/encoding.hpp"
#include "base/messages.hpp"
#include "base/printable.hpp"
#include "base/system.hpp"
#include "base/threads.hpp"

namespace {

// More than a busy cycle writes (a few dozen lines); beyond it lines are dropped.
constexpr std::size_t k_queue_bytes = 256 * 1024;
// How long a batch waits for another process's writer of the same log.
constexpr std::int32_t k_lock_wait_ms = 2000;
constexpr std::int32_t k_lock_poll_ms = 5;

std::mutex g_mutex;
std::condition_variable g_drained;
Text g_path;             // empty: the log is off
Text g_queued_path;      // the file of what is queued
std::string g_queue;     // whole lines with their CR LF
bool g_writing = false;  // a writer thread is on its way
std::uint64_t g_dropped = 0;

std::string time_stamp() {
  const LocalTime t = local_time_now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  return text;
}

std::uint64_t lines_in(const std::string& batch) {
  std::uint64_t lines = 0;
  for (const char c : batch) lines += c == '\n' ? 1 : 0;
  return lines;
}

// Takes the lock of the open log, waiting a while for a writer of another process.
bool lock_log(DiskFile f) {
  for (std::int32_t waited = 0;; waited += k_lock_poll_ms) {
    const Status s = disk_lock_try(f);
    if (s.ok()) return true;
    if (s.code != StatusCode::in_use || waited >= k_lock_wait_ms) return false;
    sleep_ms(k_lock_poll_ms);
  }
}

// Appends bytes to the log at path, after renaming it to path.1 when they would take it past
// the rotation size. Under the lock of the file: a writer that got the lock of a file that
// another one has meanwhile renamed opens the path again. Only the file it holds, a plain
// file of one name that the path still names, is written or renamed. False on any error.
bool append(const Text& path, const std::string& bytes) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (int attempt = 0; attempt < 8; ++attempt) {
    DiskFile f = k_no_disk_file;
    if (!disk_lock_open(path, f).ok()) return false;
    if (!disk_is_plain_file(f) || !lock_log(f)) {
      disk_close(f);
      return false;
    }
    if (!disk_same_file(f, path)) {
      disk_close(f);  // rotated while this writer waited: the path names a new file
      continue;
    }
    // A file that has gained a second name since the log was set may be any other file: it
    // is neither written nor renamed away.
    DiskFileId id;
    if (!disk_open_file_id(f, id) || id.links != 1) {
      disk_close(f);
      return false;
    }
    const std::int64_t length = disk_length(f);
    if (length > 0 && length + size > k_event_log_rotate_bytes) {
      const bool renamed = disk_rename(path, text_join({path, k_event_log_old_suffix})).ok();
      disk_close(f);
      if (!renamed) return false;
      continue;  // the next round makes the new file
    }
    const bool ok = length >= 0 && disk_write_at(f, length, bytes.data(), size).ok();
    disk_close(f);
    return ok;
  }
  return false;
}

// The writer thread: drains the queue until it finds it empty.
void write_queue() {
  for (;;) {
    std::string batch;
    Text path;
    std::uint64_t told = 0;  // the dropped lines this batch tells of
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_queue.empty()) {
        g_writing = false;
        g_drained.notify_all();
        return;
      }
      batch.swap(g_queue);
      path = g_queued_path;
      told = g_dropped;
      g_dropped = 0;
    }
    const std::string note =
        told > 0
            ? time_stamp() + " " +
                  printable_gbk_message(Msg::log_lines_dropped, {{"count", std::to_string(told)}}) + "\r\n"
            : std::string();
    if (!append(path, note + batch)) {
      // The note is no line of anybody's: the next one counts the lines it told of again.
      std::lock_guard<std::mutex> lock(g_mutex);
      g_dropped += told + lines_in(batch);
    }
  }
}

// ---- where a log may go ----

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The parts of a path as Windows compares names: "." and ".." resolved, the dots and spaces
// at the end of each name dropped, A-Z as a-z. A leading separator, a drive or the two
// separators of a network path make up the first part. Unit-aware: the second byte of a
// double-byte character is never a separator, and never a letter.
std::vector<Text> path_parts(const Text& path) {
  std::vector<Text> parts;
  std::size_t at = 0;
  Text root;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    root = "\\\\";
    at = 2;
  } else if (path.size() >= 2 && path[1] == ':' && static_cast<unsigned char>(path[0]) < 0x80) {
    root = {static_cast<char>(path[0] >= 'A' && path[0] <= 'Z' ? path[0] + 32 : path[0]), ':'};
    at = 2;
  } else if (!path.empty() && is_separator(path[0])) {
    root = "\\";
  }
  parts.push_back(root);
  const std::size_t rooted = 1;
  Text name;
  const auto end_name = [&] {
    if (name == "..") {
      if (parts.size() > rooted) parts.pop_back();
    } else {
      // Neither a dot nor a space can be the second byte of a character. What is left of
      // "." (or of dots and spaces only) is no name.
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      if (!name.empty()) parts.push_back(name);
    }
    name.clear();
  };
  for (; at < path.size(); ++at) {
    const auto c = static_cast<unsigned char>(path[at]);
    if (c >= 0x80 && at + 1 < path.size()) {
      name += path[at];
      name += path[++at];
    } else if (is_separator(path[at])) {
      end_name();
    } else {
      name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
  }
  end_name();
  return parts;
}

// a inside b, or b itself.
bool within(const std::vector<Text>& a, const std::vector<Text>& b) {
  if (a.size() < b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The names Windows keeps for its devices, in every folder and with any extension.
bool is_device_name(const Text& last_part) {
  Text stem = last_part.substr(0, last_part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"}) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// The last name of a path as written.
Text last_name(const Text& path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (static_cast<unsigned char>(path[i]) >= 0x80) {
      ++i;
    } else if (is_separator(path[i])) {
      start = i + 1;
    }
  }
  return path.substr(start);
}

// The drive ("C:") or network share ("\\\\server\\share") that a path begins with; empty for
// none (a POSIX path).
Text root_of(const Text& path) {
  if (path.size() >= 2 && path[1] == ':' && static_cast<unsigned char>(path[0]) < 0x80)
    return path.substr(0, 2);
  if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1])) return {};
  int separators = 0;
  for (std::size_t i = 2; i < path.size(); ++i) {
    if (static_cast<unsigned char>(path[i]) >= 0x80) {
      ++i;
    } else if (is_separator(path[i]) && ++separators == 2) {
      return path.substr(0, i);
    }
  }
  return path;
}

bool same_drive(const Text& a, const Text& b) {
  return a.size() == 2 && b.size() == 2 && (a[0] | 0x20) == (b[0] | 0x20) && a[1] == ':' && b[1] == ':';
}

}  // namespace

Text event_log_path(const Text& run_dir, const Text& setting) {
  if (setting.empty()) return {};
  const Text drive = root_of(setting);
  if (drive.size() == 2) {
    if (setting.size() > 2 && is_separator(setting[2])) return setting;
    // Drive-relative ("Z:x"): against the run directory when it is on that drive; on another
    // drive the system's own rule (its current folder there) applies.
    return same_drive(drive, root_of(run_dir)) ? text_join({run_dir, "\\", setting.substr(2)}) : setting;
  }
  if (is_separator(setting[0])) {
    if (setting.size() > 1 && is_separator(setting[1])) return setting;  // a network path or a device
    // Rooted ("\\x"): on the run directory's drive or share, not the current folder's.
    return text_join({root_of(run_dir), setting});
  }
  return text_join({run_dir, "\\", setting});
}

namespace {

bool names_device(const Text& path) {
  // \\.\ and \\?\ name devices and pipes as well as files: no log goes there.
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
         (path[2] == '.' || path[2] == '?') && is_separator(path[3]);
}

// Whether the log's file is, by its identity, one the log may never be: the library's own
// files (under any name: a hard link, a short name, a path through a linked run directory),
// a file with another name besides (which may be any file of the run directory), or a file
// in a folder the plug-in writes for the host. What the map of the run directory names.
LogRefusal refused_by_identity(const Text& run_dir, const Text& path, Text& what) {
  DiskFileId log;
  if (disk_file_id(path, log)) {
    for (const RunFileName& n : k_run_file_names) {
      if (!run_file_is_own(n.kind)) continue;
      DiskFileId own;
      if (disk_file_id(text_join({run_dir, n.relative}), own) && disk_same_id(own, log)) {
        what = n.relative + 1;
        return LogRefusal::own_file;
      }
    }
    if (log.links > 1) return LogRefusal::hard_link;
  }
  const std::vector<DiskFileId> folders = disk_folder_ids(path);
  for (const RunFileName& n : k_run_file_names) {
    if (!run_file_is_data_folder(n.kind)) continue;
    DiskFileId folder;
    if (!disk_file_id(text_join({run_dir, n.relative}), folder)) continue;
    for (const DiskFileId& f : folders) {
      if (disk_same_id(f, folder)) {
        what = n.relative + 1;
        return LogRefusal::data_folder;
      }
    }
  }
  return LogRefusal::none;
}

}  // namespace

EventLogTarget event_log_target(const Text& run_dir, const Text& setting) {
  EventLogTarget target;
  const Text asked = event_log_path(run_dir, setting);
  if (asked.empty()) return target;
  const auto refuse = [&](LogRefusal why, const Text& what) {
    target.refusal = why;
    target.what = what;
    return target;
  };
  if (names_device(asked)) return refuse(LogRefusal::device, asked);
  const std::vector<Text> asked_parts = path_parts(asked);
  if (asked_parts.size() > 1 && is_device_name(asked_parts.back()))
    return refuse(LogRefusal::device, last_name(asked));
  // The path the system opens, as it makes it whole.
  const Text path = disk_full_path(asked);
  if (names_device(path)) return refuse(LogRefusal::device, asked);
  const std::vector<Text> parts = path_parts(path);
  // By name first, so that a file that is not there yet is refused too: the library's own
  // files, and the folders it writes for the host, by the run directory's map.
  for (const RunFileName& n : k_run_file_names) {
    if (run_file_is_own(n.kind) && path_parts(text_join({run_dir, n.relative})) == parts)
      return refuse(LogRefusal::own_file, n.relative + 1);
  }
  for (const RunFileName& n : k_run_file_names) {
    if (run_file_is_host_data(n.kind) && within(parts, path_parts(text_join({run_dir, n.relative}))))
      return refuse(LogRefusal::data_folder, n.relative + 1);
  }
  switch (disk_kind(path)) {
    case DiskKind::directory:
      return refuse(LogRefusal::directory, {});
    case DiskKind::link:
      return refuse(LogRefusal::link, {});
    case DiskKind::other:
      return refuse(LogRefusal::not_a_file, {});
    case DiskKind::missing:
    case DiskKind::file:
      break;
  }
  // Then by identity: what another name of the same file, or another spelling, hides.
  Text what;
  const LogRefusal by_identity = refused_by_identity(run_dir, path, what);
  if (by_identity != LogRefusal::none) return refuse(by_identity, what);
  target.path = path;
  return target;
}

std::string event_log_refusal_text(const EventLogTarget& target) {
  const Language language = message_language();
  switch (target.refusal) {
    case LogRefusal::none:
      break;
    case LogRefusal::device:
      return message(Msg::log_refused_device, language, {{"device", printable_text_utf8(target.what)}});
    case LogRefusal::own_file:
      return message(Msg::log_refused_own_file, language, {{"file", gbk_to_utf8(target.what)}});
    case LogRefusal::data_folder:
      return message(Msg::log_refused_data_folder, language, {{"folder", gbk_to_utf8(target.what)}});
    case LogRefusal::directory:
      return text(Msg::log_refused_directory, language);
    case LogRefusal::link:
      return text(Msg::log_refused_link, language);
    case LogRefusal::hard_link:
      return text(Msg::log_refused_hard_link, language);
    case LogRefusal::not_a_file:
      return text(Msg::log_refused_not_a_file, language);
  }
  return {};
}

void event_log_open(const Text& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_path = path;
}

bool event_log_enabled() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_path.empty();
}

void event_log_line(const std::string& text) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (g_path.empty()) return;
  if (!g_queue.empty() && g_queued_path != g_path) {
    ++g_dropped;  // lines for another file wait for the writer; rare (a new setting)
    return;
  }
  // Whatever control byte a caller left in stays out of the file's lines.
  const std::string line = time_stamp() + " " + printable_line(text) + "\r\n";
  if (g_queue.size() + line.size() > k_queue_bytes) {
    ++g_dropped;
    return;
  }
  g_queued_path = g_path;
  g_queue += line;
  if (g_writing) return;
  g_writing = true;
  lock.unlock();
  if (!thread_start(write_queue)) {
    // No thread now: the line stays queued for the next one to take.
    std::lock_guard<std::mutex> again(g_mutex);
    g_writing = false;
  }
}

bool event_log_flush(std::int32_t wait_ms) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (!g_writing && !g_queue.empty()) {
    // Queued while no writer could be started: write them here.
    g_writing = true;
    lock.unlock();
    write_queue();
    lock.lock();
  }
  return g_drained.wait_for(lock, std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms),
                            [] { return !g_writing && g_queue.empty(); });
}

Status event_log_read_tail(const Text& path, EventLogTail& out, std::int64_t max_bytes) {
  out = EventLogTail{};
  DiskFile f = k_no_disk_file;
  const Status opened = disk_open_read(path, f);
  if (!opened.ok()) return opened;
  out.size = disk_length(f);
  if (out.size < 0) {
    disk_close(f);
    return status_of(StatusCode::other);
  }
  // One byte more than shown, before them: whether the first of them begins a line.
  const std::int64_t from = out.size > max_bytes ? out.size - max_bytes - 1 : 0;
  std::string bytes(static_cast<std::size_t>(out.size - from), '\0');
  const std::int64_t got = disk_read_at(f, from, bytes.data(), out.size - from);
  disk_close(f);
  if (got < 0) return status_of(StatusCode::other);
  bytes.resize(static_cast<std::size_t>(got));
  if (from > 0) {
    out.cut = true;
    const std::size_t first = bytes.find('\n');
    bytes.erase(0, first == std::string::npos ? bytes.size() : first + 1);
  }
  out.lines = std::move(bytes);
  return status_ok();
}

std::string event_log_cycle_start(Language language) {
  return printable_gbk_of_utf8(text(Msg::log_cycle_start, language));
}

std::string event_log_last_cycle(const std::string& log) {
  // Each line: the 23 characters of the time, a space, the event. The cycle's first line is
  // known in every language, so that a log written before a change of language and after it
  // is read alike.
  constexpr std::size_t k_event_at = 24;
  const std::string starts[] = {event_log_cycle_start(Language::en), event_log_cycle_start(Language::zh)};
  std::size_t last = std::string::npos;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::size_t next = end == std::string::npos ? log.size() : end + 1;
    std::size_t event_end = end == std::string::npos ? log.size() : end;
    if (event_end > at && log[event_end - 1] == '\r') --event_end;
    if (at + k_event_at <= event_end && log[at + k_event_at - 1] == ' ') {
      const std::string_view event(log.data() + at + k_event_at, event_end - at - k_event_at);
      for (const std::string& start : starts) {
        if (event == start) last = at;
      }
    }
    at = next;
  }
  return last == std::string::npos ? std::string() : log.substr(last);
}
