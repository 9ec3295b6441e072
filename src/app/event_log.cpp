// The opt-in log: a bounded queue in memory, drained into the file by a thread of its own.
#include "app/event_log.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "base/disk.hpp"
#include "base/files.hpp"
#include "base/system.hpp"
#include "base/threads.hpp"

namespace {

// More than a busy cycle writes (a few dozen lines); beyond it lines are dropped.
constexpr std::size_t k_queue_bytes = 256 * 1024;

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

// Appends bytes to the file at path, after renaming it to path.1 when it would pass the
// rotation size. False on any error.
bool append(const Text& path, const std::string& bytes) {
  FileHandle h = file_open(path);
  if (h != 0 && file_length(h) > 0 &&
      file_length(h) + static_cast<std::int64_t>(bytes.size()) > k_event_log_rotate_bytes) {
    file_close(h);
    h = 0;
    if (!disk_rename(path, text_join({path, k_event_log_old_suffix})).ok()) return false;
  }
  if (h == 0) return file_create_whole(path, {std::string_view(bytes)});
  const bool ok = file_write_at(h, file_length(h), std::string_view(bytes));
  file_close(h);
  return ok;
}

// The writer thread: drains the queue until it finds it empty.
void write_queue() {
  for (;;) {
    std::string batch;
    Text path;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_queue.empty()) {
        g_writing = false;
        g_drained.notify_all();
        return;
      }
      batch.swap(g_queue);
      path = g_queued_path;
      if (g_dropped > 0) {
        batch = time_stamp() + " " + std::to_string(g_dropped) + " earlier lines dropped\r\n" + batch;
        g_dropped = 0;
      }
    }
    if (!append(path, batch)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      std::uint64_t lines = 0;
      for (const char c : batch) lines += c == '\n' ? 1 : 0;
      g_dropped += lines;
    }
  }
}

}  // namespace

Text event_log_path(const Text& run_dir, const Text& setting) {
  if (setting.empty()) return {};
  const bool absolute = setting[0] == '\\' || setting[0] == '/' || (setting.size() > 1 && setting[1] == ':');
  return absolute ? setting : text_join({run_dir, "\\", setting});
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
  const std::string line = time_stamp() + " " + text + "\r\n";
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

std::string event_log_last_cycle(const std::string& log) {
  // Each line: the 23 characters of the time, a space, the event.
  constexpr std::size_t k_event_at = 24;
  const std::string_view start = k_event_cycle_start;
  std::size_t last = std::string::npos;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::size_t next = end == std::string::npos ? log.size() : end + 1;
    if (log.compare(at + k_event_at < next ? at + k_event_at : next, start.size(), start) == 0) last = at;
    at = next;
  }
  return last == std::string::npos ? std::string() : log.substr(last);
}
