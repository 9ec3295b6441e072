// zuraded check: the doctor of an installation. Runs the host check and tells why it passes
// or fails, looks for the folders the plug-in writes into, shows the settings in force and
// where each came from, reads the tray window's settings file and, when asked, downloads
// each list once from each server.
#include <zuraded_version.h>  // written by the build (cmake/version.cmake)

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/event_log.hpp"
#include "app/host_check.hpp"
#include "app/product_texts.hpp"
#include "app/run_files.hpp"
#include "app/settings.hpp"
#include "app/status_file.hpp"
#include "base/disk.hpp"
#include "base/ini.hpp"
#include "base/messages.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "command.hpp"
#include "console.hpp"
#include "data_scan.hpp"
#include "daystat_file.hpp"
#include "formats/blocklist_entry.hpp"
#include "formats/catalogue_markers.hpp"
#include "formats/daystat_record.hpp"
#include "formats/ranking_list.hpp"
#include "http/download.hpp"
#include "http/exchange.hpp"
#include "http/http_settings.hpp"
#include "http/url.hpp"

namespace {

// What is wrong (sets the exit status) and what is worth knowing (does not).
// The output of the run goes along with them.
struct Findings {
  explicit Findings(Output& output) : output(output) {}
  void say(const std::string& text) { output.say(text); }
  Output& output;
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};

// The error_code form does not throw: a path that is missing or cannot be examined simply gives
// false.
bool is_directory(const RunDir& run_dir, const std::string& relative) {
  std::error_code ec;
  return std::filesystem::is_directory(system_path(run_dir.system, relative), ec);
}

// The folder holds neither the browser module nor any folder the plug-in writes into: not a
// terminal's folder at all, most likely.
bool looks_like_no_terminal(const RunDir& run_dir) {
  if (file_exists(text_join({run_dir.core, k_browser_module}))) return false;
  for (const RunFileName& n : k_run_file_names) {
    if (run_file_is_data_folder(n.kind) && file_exists(text_join({run_dir.core, n.relative}))) return false;
  }
  return true;
}

void check_host(const RunDir& run_dir, bool no_terminal, Findings& findings) {
  const HostCheckReport report = host_check_report(run_dir.core);
  const std::string module = std::string(k_browser_module).substr(1);
  std::string line;
  if (no_terminal) {
    const std::string why = message(Msg::check_no_terminal_why, {{"module", module}});
    line = message(Msg::check_host_fails, {{"reason", why}}) +
           platform_text(message(
               Msg::check_no_terminal_hint,
               {{"module", module},
                {"example", run_dir_argument(path_separator() == '\\' ? "D:\\..." : "/path/to/the/terminal")}}));
    findings.problems.push_back(text(Msg::check_no_terminal_problem));
  } else if (report.passed) {
    line = message(Msg::check_host_passes, {{"reason", host_check_reason(report)}});
  } else {
    const std::string reason = host_check_reason(report);
    line = message(Msg::check_host_fails, {{"reason", reason}}) + text(Msg::check_host_idle);
    findings.problems.push_back(message(Msg::check_host_fails_problem, {{"reason", reason}}));
  }
  findings.say(text(Msg::check_host_heading) + line + "\n\n");
}

// "14:32" of a status time, with its day when that is not today.
std::string status_clock(const std::string& stamp) {
  if (stamp.size() < 16) return printable_gbk(stamp);
  const bool today = stamp.compare(0, 10, status_time_now().substr(0, 10)) == 0;
  return today ? stamp.substr(11, 5) : stamp.substr(0, 16);
}

// What the plug-in last did, from its status file: told first, since it answers "does it
// work?" before the rest tells why.
void show_status(const RunDir& run_dir, Findings& findings) {
  std::string bytes;
  PluginStatus st;
  std::string out = text(Msg::check_status_heading);
  const std::string name = std::string(k_status_file).substr(1);
  if (!disk_read_whole(text_join({run_dir.core, k_status_file}), bytes)) {
    out += message(Msg::check_status_absent, {{"file", name}});
  } else if (!status_file_parse(bytes, st)) {
    out += message(Msg::check_status_unreadable, {{"file", name}});
  } else if (st.state == "stopped at start") {
    out += message(Msg::check_status_stopped, {{"reason", printable_gbk(st.host_check_reason)},
                                               {"time", status_clock(st.started)},
                                               {"version", printable_gbk(st.version)}});
  } else if (st.cycle.empty()) {
    const MessageValues started = {{"time", status_clock(st.started)},
                                   {"version", printable_gbk(st.version)},
                                   {"ended", status_clock(st.ended)}};
    out += st.state == "ended" ? message(Msg::check_status_started_ended, started)
                               : message(Msg::check_status_started, started);
  } else {
    std::string files = message(st.files_written == 1 ? Msg::check_status_wrote_one : Msg::check_status_wrote,
                                {{"count", group_digits(st.files_written)}});
    if (st.files_failed > 0) {
      files = message(Msg::check_status_failed, {{"files", files}, {"count", group_digits(st.files_failed)}});
    }
    const MessageValues ran = {{"time", status_clock(st.cycle)},
                               {"files", files},
                               {"ended", status_clock(st.ended)},
                               {"next", status_clock(st.next_fetch)}};
    out += st.state == "ended" ? message(Msg::check_status_last_ended, ran)
                               : message(Msg::check_status_last_next, ran);
    out += message(Msg::check_status_lists,
                   {{"block", printable_gbk(st.block_list)}, {"stock", printable_gbk(st.stock_list)}});
  }
  findings.say(out + "\n");
}

// The first folder on the way from the run directory to `relative` (itself included) that is
// a link, as the core names it ("\data"); empty when there is none.
Text link_on_the_way(const Text& run_dir, const char* relative) {
  const std::string_view path = relative;
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '\\') continue;
    const Text part(path.substr(0, at));
    if (disk_kind(text_join({run_dir, part})) == DiskKind::link) return part;
  }
  return {};
}

void check_folders(const RunDir& run_dir, Findings& findings) {
  TextTable table;
  table.headings = {text(Msg::check_folders_heading), ""};
  for (const RunFileName& n : k_run_file_names) {
    if (!run_file_is_data_folder(n.kind)) continue;
    const char* folder = n.relative;
    const std::string name = std::string(folder).substr(1);
    const bool present = file_exists(text_join({run_dir.core, folder}));
    const bool directory = is_directory(run_dir, folder);
    std::string state = text(Msg::check_folder_present);
    if (!present) {
      state = text(Msg::check_folder_missing);
      findings.problems.push_back(message(Msg::check_folder_missing_problem, {{"folder", name}}));
    } else if (!directory) {
      state = text(Msg::check_folder_not_directory);
      findings.problems.push_back(message(Msg::check_folder_not_directory_problem, {{"folder", name}}));
    }
    if (!present || !directory) {
      state = message(n.kind == RunFileKind::daystat_folder ? Msg::check_folder_records_lost
                                                            : Msg::check_folder_blocks_lost,
                      {{"state", state}});
    } else if (const Text link = link_on_the_way(run_dir.core, folder); !link.empty()) {
      // Moved elsewhere on purpose, maybe: said, but no problem.
      const MessageValues where = {{"folder", name}, {"link", printable(gbk_to_utf8(link.substr(1)))}};
      const bool itself = link.size() == std::string_view(folder).size();
      state = message(itself ? Msg::check_folder_link : Msg::check_folder_through_link, where);
      findings.warnings.push_back(
          message(itself ? Msg::check_folder_link_warning : Msg::check_folder_through_link_warning, where));
    }
    table.rows.push_back({"  " + name, state});
  }
  findings.say(table.render() + text(Msg::check_folders_never_created));
}

// The writers' lock: said only when it is held now or cannot be had; in the second case no
// writer (the plug-in, zuraded feed, zuraded repair) stores anything here.
void check_run_lock(const RunDir& run_dir, Findings& findings) {
  const Status probed = RunLock::probe(run_dir.core);
  if (probed.ok()) return;
  const std::string name = std::string(k_run_lock_file).substr(1);
  if (probed.code == StatusCode::in_use) {
    findings.say(name + platform_text(text(Msg::check_lock_held)));
    return;
  }
  const std::string why = run_lock_failure_text(run_dir.system, probed);
  findings.say(
      name + message(Msg::check_lock_unavailable, {{"why", why}}) + platform_text(text(Msg::check_lock_no_writer)));
  findings.problems.push_back(message(Msg::check_lock_problem, {{"file", name}, {"why", why}}));
}

// The feed's proxy when there is none.
const char* no_proxy() { return text(Msg::check_no_proxy); }

// A value of zuraded.ini that the settings refused, or nullptr.
const RefusedSetting* refused(const Settings& s, const char* key) {
  for (const RefusedSetting& r : s.refused) {
    // The pointer leads into s.refused, so it is good only while those settings live unchanged.
    if (r.key == key) return &r;
  }
  return nullptr;
}

void show_settings(const Text& run_dir, const Settings& s, Findings& findings) {
  const struct {
    const char* key;
    std::string value;
    SettingSource source;
  } rows[] = {
      {"feed_server_address", printable(s.feed_server_address), s.feed_server_source},
      {"catalogue_server_address", printable(s.catalogue_server_address), s.catalogue_server_source},
      {"entry_pause_ms", message(Msg::check_ms, {{"ms", std::to_string(s.entry_pause_ms)}}), s.entry_pause_source},
      {"proxy", s.feed_proxy.empty() ? std::string(no_proxy()) : printable(s.feed_proxy),
       s.feed_proxy_source},
  };
  // Told before the values: a file read wrongly explains the values refused after it.
  const std::string encoding = ini_encoding_text(s.ini_encoding, message_language());
  if (!encoding.empty()) findings.problems.push_back(encoding);
  TextTable table;
  table.headings = {text(Msg::check_settings_heading), "", ""};
  for (const auto& row : rows) {
    std::string source = setting_source_name(row.source);
    if (const RefusedSetting* r = refused(s, row.key)) {
      if (row.source == SettingSource::builtin) source = message(Msg::check_setting_refused, {{"source", source}});
      findings.problems.push_back(refused_setting_text(*r, s.ini_encoding, message_language()));
    }
    table.rows.push_back({"  " + std::string(row.key), row.value, source});
  }
  for (const UnknownSetting& u : s.unknown)
    findings.problems.push_back(unknown_setting_text(u, message_language()));
  const bool ini = file_exists(text_join({run_dir, k_own_settings_file}));
  findings.say(table.render() + text(ini ? Msg::check_ini_present : Msg::check_ini_absent));
}

// The opt-in log: where it goes and, when it exists, the lines of the last fetch cycle in its
// last 64 KiB. A log that may not go where the settings say is a problem: nothing is written.
void show_log(const Text& run_dir, const Settings& s, Findings& findings) {
  std::string out = text(Msg::check_log_heading);
  const EventLogTarget target = event_log_target(run_dir, s.log_file);
  const std::string name = printable(gbk_to_utf8(s.log_file));  // a path: its backslashes are its own
  EventLogTail tail;
  Status read = status_ok();
  if (s.log_file.empty()) {
    out += text(Msg::check_log_off);
  } else if (target.refusal != LogRefusal::none) {
    const std::string why = event_log_refusal_text(target);
    out += message(Msg::check_log_refused, {{"file", name}, {"why", why}});
    findings.problems.push_back(message(Msg::log_refused_problem, {{"file", name}, {"why", why}}));
  } else if (!(read = event_log_read_tail(target.path, tail)).ok()) {
    out += read.code == StatusCode::not_found
               ? message(Msg::check_log_not_written, {{"file", name}})
               : message(Msg::check_log_unreadable, {{"file", name}, {"error", status_text(read)}});
  } else {
    const std::string last = event_log_last_cycle(tail.lines);
    const MessageValues log = {
        {"file", name}, {"size", group_digits(tail.size)}, {"tail", group_digits(k_event_log_tail_bytes)}};
    out += message(!last.empty() ? Msg::check_log_last_cycle
                   : tail.cut    ? Msg::check_log_no_cycle_tail
                                 : Msg::check_log_no_cycle,
                   log);
    for (std::size_t at = 0; at < last.size();) {
      std::size_t end = last.find('\n', at);
      if (end == std::string::npos) end = last.size();
      std::string line = last.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The log's lines carry their escapes already: only what is still raw is escaped.
      out += "    " + printable(gbk_to_utf8(line)) + "\n";
      at = end + 1;
    }
  }
  findings.say(out + "\n");
}

void check_tray_settings(const Text& run_dir, Findings& findings) {
  const Text file = text_join({run_dir, k_settings_file});
  const std::string shown = gbk_to_utf8(std::string(k_settings_file).substr(1));
  const std::string key = "[" + gbk_to_utf8(k_settings_section) + "] " + gbk_to_utf8(k_settings_key);
  std::string line;
  if (!file_exists(file)) {
    line = text(Msg::check_tray_absent);
  } else {
    // Two different defaults tell a missing key from one that is set.
    const Text with_1 = ini_read(file, k_settings_section, k_settings_key, "1");
    const Text with_0 = ini_read(file, k_settings_section, k_settings_key, "0");
    if (with_1 != with_0) {
      line = message(Msg::check_tray_unset, {{"key", key}});
    } else if (with_1 == "1") {
      line = message(Msg::check_tray_on, {{"key", key}});
    } else {
      line = message(Msg::check_tray_off, {{"key", key}, {"value", printable_gbk(with_1)}});
      findings.warnings.push_back(message(Msg::check_tray_off_warning, {{"file", shown}}));
    }
  }
  findings.say(shown + "\n  " + line + "\n\n");
}

// The first of each kind of problem shown; the rest counted.
constexpr std::size_t k_shown_per_kind = 20;

struct ProblemKind {
  DataProblem kind;
  Msg heading;  // "<heading>: <count>"
};
constexpr ProblemKind k_problem_kinds[k_data_problem_kinds] = {
    {DataProblem::skipped, Msg::check_data_skipped},
    {DataProblem::wrong_magic, Msg::check_data_wrong_magic},
    {DataProblem::unsafe_name, Msg::check_data_unsafe_name},
    {DataProblem::duplicate_day, Msg::check_data_duplicate_day},
    {DataProblem::mixed_width, Msg::check_data_mixed_width},
    {DataProblem::leftover, Msg::check_data_leftover},
};

void check_data(const std::string& run_dir, const std::string& folder, Findings& findings) {
  const DataScan scan = scan_data(run_dir);
  TextTable markets;
  const std::string newest = daystat_date_text(scan.newest_day);
  markets.headings = {text(Msg::check_data_heading), text(Msg::check_data_files),
                      scan.any_record ? message(Msg::check_data_with, {{"date", newest}})
                                      : std::string(text(Msg::check_data_with_newest))};
  markets.right_aligned = {false, true, true};
  for (const MarketFiles& m : scan.markets) {
    if (m.present) {
      markets.rows.push_back({"  " + m.folder, group_digits(m.files), group_digits(m.with_newest)});
    } else {
      markets.rows.push_back({"  " + m.folder, text(Msg::check_folder_missing), ""});
    }
  }
  std::string out = markets.render();
  out += scan.any_record
             ? message(Msg::check_data_newest, {{"date", newest}, {"day", std::to_string(scan.newest_day)}})
             : text(Msg::check_data_no_record);
  if (!scan.backups.empty()) {
    const std::size_t n = scan.backups.size();
    // The program's name as this system spells it, the file's name as it is.
    out += filled(platform_text(text(n == 1 ? Msg::check_data_backup : Msg::check_data_backups)).c_str(),
                  {{"count", group_digits(static_cast<long long>(n))}, {"file", scan.backups.front()}});
  }
  out += "\n";
  TextTable lists;
  lists.headings = {text(Msg::check_data_lists_heading), ""};
  for (const BlockListFile& b : scan.block_lists) lists.rows.push_back({"  " + b.shown, b.summary});
  out += lists.render();
  if (!scan.updates_running.empty()) {
    out += message(Msg::check_data_update_running, {{"file", scan.updates_running.front().shown}});
  }
  out += "\n";

  bool repairable = false;
  for (const ProblemKind& k : k_problem_kinds) {
    std::vector<const DataFinding*> of_kind;
    for (const DataFinding& f : scan.findings) {
      if (f.kind == k.kind) of_kind.push_back(&f);
    }
    if (of_kind.empty()) continue;
    const std::string count =
        message(Msg::check_data_kind_count,
                {{"kind", text(k.heading)}, {"count", group_digits(static_cast<long long>(of_kind.size()))}});
    findings.problems.push_back(count);
    TextTable shown;  // no headings: their empty line is dropped below
    shown.headings = {"", ""};
    for (std::size_t i = 0; i < of_kind.size() && i < k_shown_per_kind; ++i) {
      shown.rows.push_back({"  " + of_kind[i]->shown, of_kind[i]->detail});
    }
    out += count + "\n" + shown.render().substr(1);
    if (of_kind.size() > k_shown_per_kind) {
      out += message(Msg::check_data_more,
                     {{"count", group_digits(static_cast<long long>(of_kind.size() - k_shown_per_kind))}});
    }
    out += "\n";
    repairable = repairable || k.kind == DataProblem::leftover ||
                 std::any_of(of_kind.begin(), of_kind.end(), [](const DataFinding* f) {
                   return f->length_kind == DaystatLength::torn && f->not_records.empty();
                 });
  }
  if (repairable) {
    out += platform_text(message(Msg::check_repair_hint, {{"folder", run_dir_argument(folder)}}));
  }
  findings.say(out);
}

// Milliseconds since start, an earlier value of uptime_ms(). If start is 2147483646 and the
// counter now reads -2147483647, the unsigned difference is 0x80000001 - 0x7FFFFFFE = 3, where a
// signed subtraction would overflow. A span of 2^32 ms, some 49 days, would begin again at 0.
std::uint32_t elapsed_since(std::int32_t start) {
  // Unsigned difference: right across the counter's wrap.
  return static_cast<std::uint32_t>(uptime_ms()) - static_cast<std::uint32_t>(start);
}

// Why a download brought no body, with the error status of the response when it had one;
// the proxy it went through named.
std::string no_body_text(ExchangeFailure failure, int status, const std::string& proxy = {},
                         const BodyCut& cut = {}) {
  const std::string problem = download_problem_text(failure, status, proxy, cut);
  return problem.empty() ? exchange_failure_reason(failure, proxy, cut) : problem;
}

// "1,234 ms".
std::string time_text(std::uint32_t ms) { return message(Msg::check_ms, {{"ms", group_digits(ms)}}); }

// The problem of a download that brought no body: what the server answered, that the proxy
// failed (the server then was never asked), or that no answer came and, when the failure
// tells more, why.
std::string no_body_problem(const std::string& name, const std::string& server, ExchangeFailure failure,
                            int status, const std::string& proxy = {}, const BodyCut& cut = {}) {
  if (failure == ExchangeFailure::empty || failure == ExchangeFailure::too_large ||
      failure == ExchangeFailure::cut || failure == ExchangeFailure::head_too_large) {
    return message(Msg::check_online_answered_with, {{"name", name},
                                                     {"server", printable(server)},
                                                     {"reason", no_body_text(failure, status, proxy, cut)}});
  }
  if (exchange_failure_is_proxy(failure)) {
    return message(
        Msg::check_online_proxy_failed,
        {{"name", name}, {"reason", exchange_failure_reason(failure, proxy)}, {"server", printable(server)}});
  }
  const std::string no_answer =
      proxy.empty() ? message(Msg::check_online_no_answer, {{"name", name}, {"server", printable(server)}})
                    : message(Msg::check_online_no_answer_proxy,
                              {{"name", name}, {"server", printable(server)}, {"proxy", proxy}});
  return failure == ExchangeFailure::connect
             ? no_answer
             : message(Msg::check_online_why,
                       {{"text", no_answer}, {"reason", exchange_failure_reason(failure)}});
}

// Runs one request of --online on a thread of its own. It says first what it asks and how long
// it waits at most (asking: that line); on a terminal a line redrawn every second shows that it
// still waits. No signal handler stands in the way: Ctrl-C ends the tool at once, as it ends
// any other.
template <typename Request>
void asked(Findings& findings, const std::string& asking, std::int32_t longest_ms, Request request) {
  Output& output = findings.output;
  findings.say(asking);
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread worker([&] {
    request();
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  for (int seconds = 1; !ended.wait_for(lock, std::chrono::seconds(1), [&] { return done; }); ++seconds) {
    if (output.out_is_terminal()) {
      output.redraw(message(Msg::check_online_waiting, {{"seconds", std::to_string(seconds)},
                                                        {"longest", std::to_string(longest_ms / 1000)}}));
    }
  }
  lock.unlock();
  worker.join();
  if (output.out_is_terminal()) output.end_redraw();
}

// One ranking list from the feed server, as the fetch cycle asks for it (through its proxy,
// when it has one).
std::vector<std::string> try_ranking_list(const std::string& server, const Text& proxy,
                                          const std::string& name, const char* path, bool block_list,
                                          Findings& findings) {
  const Text url = http_url(server, path);
  int status = 0;
  ExchangeFailure failure = ExchangeFailure::none;
  ExchangeOptions options;
  options.proxy = proxy;
  options.http_status = &status;
  options.failure = &failure;
  BodyCut cut;
  options.cut = &cut;
  const std::int32_t start = uptime_ms();
  Bytes body;
  const std::int32_t longest_ms = http_default_timeout_s() * 1000;
  const MessageValues asking = {{"server", printable(server)},
                                {"proxy", printable(proxy)},
                                {"list", name},
                                {"seconds", std::to_string(longest_ms / 1000)}};
  asked(findings, message(proxy.empty() ? Msg::check_online_asking : Msg::check_online_asking_proxy, asking),
        longest_ms, [&] { body = timed_http_exchange(url, options); });
  const std::uint32_t ms = elapsed_since(start);
  if (body.empty()) {
    findings.problems.push_back(no_body_problem(name, server, failure, status, printable(proxy), cut));
    return {"    " + name, text(Msg::check_online_failed), time_text(ms), "",
            no_body_text(failure, status, printable(proxy), cut)};
  }
  const std::string state = status > 0 ? http_status_text(status) : text(Msg::check_online_answered);
  if (http_status_is_error(status)) {
    findings.problems.push_back(
        message(Msg::check_online_answered_status,
                {{"name", name}, {"server", printable(server)}, {"status", http_status_text(status)}}));
  }
  const Text text = bytes_to_text(body);
  // Counted as the store counts them, without a text per piece.
  const int entries = RankingEntries(text).count();
  std::string detail = message(entries == 1 ? Msg::check_online_entry : Msg::check_online_entries,
                               {{"count", std::to_string(entries)}});
  const Text update_time = ranking_list_update_time(text);
  if (block_list || !update_time.empty()) {
    detail = update_time.empty() ? message(Msg::check_online_no_update_time, {{"entries", detail}})
                                 : message(Msg::check_online_update_time,
                                           {{"time", printable_gbk(update_time)}, {"entries", detail}});
  }
  if (block_list) {
    if (!ranking_update_time_usable(update_time)) {
      findings.warnings.push_back(message(Msg::check_online_no_update_time_warning, {{"name", name}}));
    }
  } else if (!ranking_list_has_nowdate(text)) {
    findings.warnings.push_back(message(Msg::check_online_no_nowdate, {{"name", name}}));
  }
  return {"    " + name, state, time_text(ms), size_text(static_cast<long long>(body.size())), detail};
}

// The catalogue's sections as the update reads them (catalogue_markers).
std::string catalogue_sections(const Text& text, Findings& findings, const std::string& name) {
  const CatalogueMarkers markers = catalogue_markers(text);
  std::string shown_found, missing;
  for (int i = 0; i < 4; ++i) {
    const std::string shown = gbk_to_utf8(k_catalogue_markers[i]);
    const char* why = "";
    switch (markers.state[i]) {
      case CatalogueMarker::found:
        shown_found += (shown_found.empty() ? "" : " ") + shown;
        continue;
      case CatalogueMarker::absent:
        break;
      case CatalogueMarker::out_of_order:
        why = ::text(Msg::check_online_out_of_order);
        break;
      case CatalogueMarker::nothing_after:
        why = ::text(Msg::check_online_nothing_after);
        break;
      case CatalogueMarker::not_read:
        why = ::text(Msg::check_online_not_read);
        break;
    }
    missing += (missing.empty() ? "" : " ") + shown + why;
  }
  if (markers.markers_found == 0) {
    findings.warnings.push_back(
        message(Msg::check_online_no_industry, {{"name", name}, {"marker", gbk_to_utf8(k_marker_industry)}}));
  } else if (!missing.empty()) {
    findings.warnings.push_back(message(Msg::check_online_lacks, {{"name", name}, {"missing", missing}}));
  }
  std::string detail = shown_found.empty() ? std::string(::text(Msg::check_online_no_sections))
                                           : message(Msg::check_online_sections, {{"sections", shown_found}});
  if (!missing.empty()) detail += message(Msg::check_online_sections_missing, {{"missing", missing}});
  return detail;
}

// One file from the catalogue server, as the block catalogue update asks for it.
std::vector<std::string> try_catalogue_file(const std::string& server, const char* path, bool catalogue,
                                            Findings& findings) {
  const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
  const Text url = http_url(server, path);
  ExchangeFailure failure = ExchangeFailure::none;
  int status = 0;
  const std::int32_t start = uptime_ms();
  BodyCut cut;
  Bytes body;
  const std::int32_t longest_ms = http_download_deadline_ms();
  asked(findings,
        message(
            Msg::check_online_asking_file,
            {{"server", printable(server)}, {"file", name}, {"seconds", std::to_string(longest_ms / 1000)}}),
        longest_ms, [&] {
          body = http_download(url, {&failure, &status, &cut});
        });
  const std::uint32_t ms = elapsed_since(start);
  if (body.empty()) {
    findings.problems.push_back(no_body_problem(name, server, failure, status, {}, cut));
    return {"    " + name, text(Msg::check_online_failed), time_text(ms), "",
            no_body_text(failure, status, {}, cut)};
  }
  if (http_status_is_error(status)) {
    findings.problems.push_back(
        message(Msg::check_online_answered_status,
                {{"name", name}, {"server", printable(server)}, {"status", http_status_text(status)}}));
  }
  const Text text = bytes_to_text(body);
  std::string detail;
  if (catalogue) {
    detail = catalogue_sections(text, findings, name);
  } else {
    const int lines = xml_list_lines(text, std::numeric_limits<int>::max());
    detail = message(lines == 1 ? Msg::check_online_line : Msg::check_online_lines,
                     {{"count", std::to_string(lines)}});
    if (!xml_list_taken(text)) {
      findings.warnings.push_back(message(Msg::check_online_few_lines,
                                          {{"name", name}, {"min", std::to_string(k_xml_list_min_lines)}}));
    }
  }
  return {"    " + name, status > 0 ? http_status_text(status) : ::text(Msg::check_online_answered),
          time_text(ms), size_text(static_cast<long long>(body.size())), detail};
}

void check_online(const Settings& s, Findings& findings) {
  findings.say(text(Msg::check_online_heading) +
               message(s.feed_proxy.empty() ? Msg::check_online_feed : Msg::check_online_feed_proxy,
                       {{"server", printable(s.feed_server_address)}, {"proxy", printable(s.feed_proxy)}}));
  TextTable feed;
  feed.right_aligned = {false, false, true, true, false};
  const std::vector<std::string> columns = {text(Msg::check_online_answer), text(Msg::check_online_time),
                                            text(Msg::check_online_size), text(Msg::check_online_content)};
  feed.headings = {text(Msg::check_online_list)};
  feed.headings.insert(feed.headings.end(), columns.begin(), columns.end());
  feed.rows.push_back(try_ranking_list(s.feed_server_address, s.feed_proxy, text(Msg::list_block),
                                       k_block_ranking_path, true, findings));
  feed.rows.push_back(try_ranking_list(s.feed_server_address, s.feed_proxy, text(Msg::list_stock),
                                       k_stock_list_path, false, findings));
  findings.say(feed.render());

  findings.say(message(Msg::check_online_catalogue, {{"server", printable(s.catalogue_server_address)}}));
  TextTable catalogue;
  catalogue.right_aligned = feed.right_aligned;
  catalogue.headings = {text(Msg::check_online_file)};
  catalogue.headings.insert(catalogue.headings.end(), columns.begin(), columns.end());
  catalogue.rows.push_back(try_catalogue_file(s.catalogue_server_address, k_catalogue_path, true, findings));
  catalogue.rows.push_back(try_catalogue_file(s.catalogue_server_address, k_rating_path, false, findings));
  catalogue.rows.push_back(try_catalogue_file(s.catalogue_server_address, k_theme_path, false, findings));
  findings.say(catalogue.render() + "\n");
}

}  // namespace

int cmd_check(Context& context) {
  const RunDir& run_dir = context.run_dir;

  Findings findings(context.output);
  findings.say("zuraded " ZURADED_VERSION "\n" +
               message(Msg::check_run_directory, {{"folder", printable_path(run_dir.system)}}));
  show_status(run_dir, findings);
  const bool no_terminal = looks_like_no_terminal(run_dir);
  check_host(run_dir, no_terminal, findings);
  if (!no_terminal) check_folders(run_dir, findings);
  check_run_lock(run_dir, findings);
  const Settings& settings = context.settings;
  show_settings(run_dir.core, settings, findings);
  check_tray_settings(run_dir.core, findings);
  show_log(run_dir.core, settings, findings);
  if (context.options.data) check_data(run_dir.system, hint_folder(context), findings);
  if (context.options.online) check_online(settings, findings);

  std::string verdict;
  for (const std::string& w : findings.warnings) verdict += message(Msg::check_warning, {{"warning", w}});
  if (findings.problems.empty()) {
    verdict += text(Msg::check_result_well);
  } else {
    verdict += message(findings.problems.size() == 1 ? Msg::check_result_problem : Msg::check_result_problems,
                       {{"count", std::to_string(findings.problems.size())}});
    for (const std::string& p : findings.problems) verdict += "  - " + p + "\n";
  }
  findings.say(verdict);
  return findings.problems.empty() ? 0 : 1;
}
