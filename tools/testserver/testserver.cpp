// zuraded_testserver: the loopback server as a program of its own, for the demo and for
// tests where the plug-in runs in another process. Serves the files of a directory on
// 127.0.0.1, with faults on chosen paths.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "support/loopback_server.hpp"

namespace {

// Turns command-line options into a table of prepared responses keyed by path, hands it to a
// LoopbackServer, and then waits for a signal or a time limit. Options for the same path build up
// one response. The port is announced only after the root, the responses and the log callback are
// set, so a client that waits for it meets the full configuration. Bad arguments exit with 2, an
// exception during serving setup returns 1, and a normal stop returns 0.
constexpr char k_usage[] =
    "usage: zuraded_testserver [--root DIR] [--port N] [--port-file FILE] [--log FILE]\n"
    "                          [--lifetime SECONDS] [--fault PATH=MODE]... [--header PATH=LINE]...\n"
    "\n"
    "Serves GET PATH with the file DIR/PATH (the query is ignored; 404 when there is none) on\n"
    "127.0.0.1, port N or a free one. Prints the port on stdout; --port-file also writes it to\n"
    "FILE (complete when it appears). Runs until SIGINT or SIGTERM, or for SECONDS.\n"
    "\n"
    "--fault PATH=MODE   answers PATH's requests so (several for one path combine):\n"
    "    status:CODE        that status, with the file as the page\n"
    "    delay:MS           the answer after MS milliseconds\n"
    "    never_answer[:MS]  reads the request, answers nothing, closes after MS (15000)\n"
    "    close_mid_body     announces the whole file, sends half of it, closes\n"
    "    close_at_once      closes without an answer\n"
    "    chunked            chunked transfer coding\n"
    "    long_headers       one more header line of 1100 bytes\n"
    "--header PATH=LINE  adds the header line (such as \"Set-Cookie: a=b\") to PATH's answers\n"
    "--log FILE          appends each request: its request line and header lines, then a blank line\n";

// Being noreturn, it lets the checks below call it without a fallback value. std::exit doesn't
// unwind the stack, so main's local objects are not destroyed on this path.
[[noreturn]] void usage_error(const std::string& message) {
  std::cerr << "zuraded_testserver: " << message << "\n\n" << k_usage;
  std::exit(2);
}

// Accepts 0 to 1000000000, which fits an int. strtol leaves end at the first character it can't
// use, so "12x" is refused; an empty string needs its own test, since there end already points at
// the terminator. A number too large for long comes back as LONG_MAX and fails the upper limit.
int to_int(const std::string& s, const std::string& what) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != 0 || v < 0 || v > 1000000000) usage_error("bad " + what + ": " + s);
  return static_cast<int>(v);
}

// Splits at the first '=', so the value may hold more of them: "/a=Set-Cookie: a=b" gives "/a" and
// "Set-Cookie: a=b". An empty value passes here and is left to the caller.
std::pair<std::string, std::string> split_assignment(const std::string& arg) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0 || arg[0] != '/') usage_error("expected PATH=VALUE: " + arg);
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// Changes only the fields its fault needs. status, chunked and long_headers leave r.mode alone, so
// they add to whichever mode is set. A value on a fault that takes none, such as "chunked:1", ends
// in the unknown-mode error.
void apply_fault(LoopbackResponse& r, const std::string& mode) {
  const std::size_t colon = mode.find(':');
  const std::string name = mode.substr(0, colon);
  const std::string value = colon == std::string::npos ? std::string{} : mode.substr(colon + 1);
  using Mode = LoopbackResponse::Mode;
  if (name == "status") {
    r.status = to_int(value, "status");
    static const std::map<int, const char*> reasons = {
        {200, "OK"},           {301, "Moved Permanently"},  {302, "Found"},
        {304, "Not Modified"}, {400, "Bad Request"},        {401, "Unauthorized"},
        {403, "Forbidden"},    {404, "Not Found"},          {500, "Internal Server Error"},
        {502, "Bad Gateway"},  {503, "Service Unavailable"}};
    const auto it = reasons.find(r.status);
    // A code outside the table still gets a reason: status:418 is sent with "Status".
    r.reason = it == reasons.end() ? "Status" : it->second;
  } else if (name == "delay") {
    r.mode = Mode::delay;
    r.delay_ms = to_int(value, "delay");
  } else if (name == "never_answer") {
    r.mode = Mode::never_answer;
    // Without a value, hold_ms keeps the default it already has.
    if (!value.empty()) r.hold_ms = to_int(value, "hold time");
  } else if (name == "close_mid_body" && value.empty()) {
    r.mode = Mode::close_mid_body;
  } else if (name == "close_at_once" && value.empty()) {
    r.mode = Mode::close_at_once;
  } else if (name == "chunked" && value.empty()) {
    r.chunked = true;
  } else if (name == "long_headers" && value.empty()) {
    r.headers.push_back("X-Padding: " + std::string(1100, 'p'));
  } else {
    usage_error("unknown fault mode: " + mode);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, port_file, log_file;
  int port = 0, lifetime_s = 0;
  std::map<std::string, LoopbackResponse> configured;
  // Finds or creates the path's response, so --fault and --header for one path edit the same
  // object. body_from_root is set only on creation.
  auto entry = [&configured](const std::string& path) -> LoopbackResponse& {
    auto [it, added] = configured.try_emplace(path);
    if (added) it->second.body_from_root = true;
    return it->second;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << k_usage;
      return 0;
    }
    // Every option past --help takes a value, so this test also comes before the check for unknown
    // names.
    if (i + 1 >= argc) usage_error("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--root") {
      root = value;
    } else if (arg == "--port") {
      port = to_int(value, "port");
      // to_int allows far more than a port can hold, and the later cast to 16 bits would turn
      // 70000 into 4464.
      if (port > 65535) usage_error("bad port: " + value);
    } else if (arg == "--port-file") {
      port_file = value;
    } else if (arg == "--log") {
      log_file = value;
    } else if (arg == "--lifetime") {
      lifetime_s = to_int(value, "lifetime");
    } else if (arg == "--fault") {
      auto [path, mode] = split_assignment(value);
      apply_fault(entry(path), mode);
    } else if (arg == "--header") {
      auto [path, line] = split_assignment(value);
      entry(path).headers.push_back(line);
    } else {
      usage_error("unknown option: " + arg);
    }
  }

  // The signals that end the server are taken by sigwait below, on this thread only.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Must come before the server is built: new threads inherit this mask. A signal that arrives
  // during setup stays pending until the wait below takes it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    std::mutex log_mutex;  // outlives the server, whose threads write the log
    std::ofstream log;
    LoopbackServer server(static_cast<std::uint16_t>(port));
    if (!root.empty()) server.set_root(root);
    for (const auto& [path, response] : configured) server.set(path, response);
    if (!log_file.empty()) {
      log.open(log_file, std::ios::app | std::ios::binary);
      if (!log) usage_error("cannot open the log " + log_file);
      server.on_request([&log, &log_mutex](const RecordedRequest& r) {
        // Keeps one request's lines together when several threads report at once.
        std::lock_guard<std::mutex> lock(log_mutex);
        log << r.request_line << "\n";
        for (const std::string& h : r.header_lines) log << h << "\n";
        log << "\n";
        // Lets another process read the finished record while the server still runs.
        log.flush();
      });
    }
    // endl flushes, which matters when stdout is a pipe: the program goes on to wait, and the
    // reader would not see the port.
    std::cout << server.port() << std::endl;
    if (!port_file.empty()) {
      // Written under a temporary name beside the target and then renamed, so a process polling
      // for port_file never finds it half written. The inner block closes the stream, and so
      // flushes it, before the rename.
      const std::string partial = port_file + ".part";
      {
        std::ofstream out(partial, std::ios::trunc);
        out << server.port() << "\n";
        if (!out) usage_error("cannot write " + partial);
      }
      if (std::rename(partial.c_str(), port_file.c_str()) != 0) usage_error("cannot write " + port_file);
    }
    if (lifetime_s > 0) {
      const timespec limit{lifetime_s, 0};
      // A signal and the timeout both lead to the normal exit, so the result isn't examined.
      sigtimedwait(&stop_signals, nullptr, &limit);
    } else {
      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
    }
  } catch (const std::exception& e) {
    std::cerr << "zuraded_testserver: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
