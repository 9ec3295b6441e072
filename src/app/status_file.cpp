// The plug-in's status file: kept in memory, replaced whole on disk at each change.
#include "app/status_file.hpp"

#include <cstdio>
#include <mutex>

#include "base/disk.hpp"
#include "base/encoding.hpp"
#include "base/messages.hpp"
#include "base/numbers.hpp"
#include "base/printable.hpp"
#include "base/system.hpp"

namespace {

constexpr char k_heading[] = "zuraded status";

std::mutex g_mutex;
PluginStatus g_status;

// Days from 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
long long days_from_civil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, long long& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// What a user reads is in the language in force (printable_gbk_message); the file's keys and
// its words of state stay as they are: zuraded check reads them.

// What a download that brought nothing gave, with the proxy it went through.
std::string failed_download(ExchangeFailure failure, const ListDownload& d, const Text& proxy) {
  const std::string shown_proxy = printable_text(proxy);
  const std::string problem = download_problem_text(failure, d.http_status, shown_proxy, d.cut);
  const std::string reason = problem.empty() ? exchange_failure_reason(failure, shown_proxy, d.cut) : problem;
  return printable_gbk_message(Msg::status_failed, {{"reason", printable_gbk_of_utf8(reason)}});
}

std::string stored(const StoreReport& s) {
  if (!s.lock.ok())
    return printable_gbk_message(Msg::status_no_lock,
                                 {{"error", printable_gbk_of_utf8(status_text(s.lock))}});
  std::string out = printable_gbk_message(Msg::status_stored, {{"entries", std::to_string(s.entries)},
                                                               {"written", std::to_string(s.written)},
                                                               {"failed", std::to_string(s.failed)}});
  if (s.interrupted) out += printable_gbk_message(Msg::log_store_stopped);
  return out;
}

std::string block_list_text(const CycleReport& r) {
  if (!r.block_download.asked) return printable_gbk_message(Msg::status_not_asked);
  if (!r.block_ranking_downloaded) return failed_download(r.block_ranking_failure, r.block_download, r.proxy);
  const std::string time = r.update_time.empty() ? printable_gbk_message(Msg::log_update_time_none)
                                                 : printable_text(r.update_time);
  if (!r.usable_update_time) return printable_gbk_message(Msg::status_update_unusable, {{"time", time}});
  if (!r.new_data) return printable_gbk_message(Msg::status_update_not_newer, {{"time", time}});
  return printable_gbk_message(Msg::status_update_new, {{"time", time}, {"stored", stored(r.block_store)}});
}

std::string stock_list_text(const CycleReport& r) {
  if (r.stock_list_stored) return stored(r.stock_store);
  if (r.stock_list_downloaded) return printable_gbk_message(Msg::status_no_nowdate);
  if (r.stock_download.asked) return failed_download(r.stock_list_failure, r.stock_download, r.proxy);
  return printable_gbk_message(r.new_data ? Msg::status_not_asked_stopped
                                          : Msg::status_not_asked_nothing_new);
}

// Replaces the file with the status; under g_mutex. Whatever fails is left be.
void write_locked(const Text& run_dir) {
  const std::string text = status_file_text(g_status);
  disk_replace_whole(text_join({run_dir, k_status_file}), {ByteSpan(text)});
}

// "key: value" of a line, false for any other line.
bool key_value(const std::string& line, std::string& key, std::string& value) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos) return false;
  key = line.substr(0, colon);
  value = line.substr(colon + 2);
  return true;
}

}  // namespace

std::string status_time_now(std::int64_t after_ms) {
  const LocalTime t = local_time_now();
  long long seconds = days_from_civil(t.year, t.month, t.day) * 86400LL + t.hour * 3600LL + t.minute * 60LL +
                      t.second + after_ms / 1000;
  const long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  seconds -= days * 86400;
  long long y = 0;
  int m = 0, d = 0;
  civil_from_days(days, y, m, d);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(y), m, d,
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

std::string status_file_text(const PluginStatus& s) {
  std::string out = std::string(k_heading) + "\r\n";
  const auto line = [&](const char* key, const std::string& value) {
    // No line break of a value may end its line early.
    out += std::string(key) + ": " + printable_line(value) + "\r\n";
  };
  line("version", s.version);
  line("started", s.started);
  line("host check", s.host_check_passed ? "passed" : "failed");
  line("host check reason", s.host_check_reason);
  for (const std::string& setting : s.settings) line("setting", printable_gbk_of_utf8(setting));
  line("state", s.state);
  if (!s.cycle.empty()) {
    line("cycle", s.cycle);
    line("block list", s.block_list);
    line("stock list", s.stock_list);
    line("files written", std::to_string(s.files_written));
    line("files failed", std::to_string(s.files_failed));
    line("next fetch", s.next_fetch);
  }
  if (!s.ended.empty()) line("ended", s.ended);
  return out;
}

bool status_file_parse(const std::string& text, PluginStatus& s) {
  s = PluginStatus{};
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != k_heading) return false;
      first = false;
      continue;
    }
    std::string key, value;
    if (!key_value(line, key, value)) continue;
    if (key == "version") s.version = value;
    if (key == "started") s.started = value;
    if (key == "host check") s.host_check_passed = value == "passed";
    if (key == "host check reason") s.host_check_reason = value;
    if (key == "setting") s.settings.push_back(gbk_to_utf8(value));
    if (key == "state") s.state = value;
    if (key == "cycle") s.cycle = value;
    if (key == "block list") s.block_list = value;
    if (key == "stock list") s.stock_list = value;
    if (key == "files written") s.files_written = std::atoll(value.c_str());
    if (key == "files failed") s.files_failed = std::atoll(value.c_str());
    if (key == "next fetch") s.next_fetch = value;
    if (key == "ended") s.ended = value;
  }
  return !first;
}

void status_file_start(const char* version, const Text& run_dir, const Settings& settings,
                       const HostCheckReport& host) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_status = PluginStatus{};
  g_status.version = version;
  g_status.started = status_time_now();
  g_status.host_check_passed = host.passed;
  // What a user reads is in the language in force; the file is GBK.
  const Language language = message_language();
  g_status.host_check_reason = printable_gbk_of_utf8(host_check_reason(host, language));
  const std::string encoding = ini_encoding_text(settings.ini_encoding, language);
  if (!encoding.empty()) g_status.settings.push_back(encoding);
  for (const UnknownSetting& u : settings.unknown)
    g_status.settings.push_back(unknown_setting_text(u, language));
  for (const RefusedSetting& r : settings.refused) {
    g_status.settings.push_back(refused_setting_text(r, settings.ini_encoding, language));
  }
  g_status.state = host.passed ? "running" : "stopped at start";
  write_locked(run_dir);
}

void status_file_cycle(const Text& run_dir, const CycleReport& r) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_status.cycle = status_time_now();
  g_status.block_list = block_list_text(r);
  g_status.stock_list = stock_list_text(r);
  g_status.files_written = r.block_store.written + r.stock_store.written;
  g_status.files_failed = r.block_store.failed + r.stock_store.failed;
  g_status.next_fetch = status_time_now(r.next_period_ms);
  write_locked(run_dir);
}

void status_file_end(const Text& run_dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_status.state = "ended";
  g_status.ended = status_time_now();
  write_locked(run_dir);
}
