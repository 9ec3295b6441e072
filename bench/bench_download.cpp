// Downloads of 1 MiB and 10 MiB from a loopback server (body_server.hpp): the timed exchange and the one-call
// download against the curl command fetching the same URL from the same server. Each
// iteration runs all three in turn, so that the machine's drift hits them alike; the
// counters give each one's mean time and the ratios to curl. curl's time includes starting
// its process, measured apart on an empty body (curl_start_ms).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "bench_support.hpp"
#include "body_server.hpp"
#include "http/download.hpp"
#include "http/exchange.hpp"

extern char** environ;

namespace {

bench::BodyServer& server() {
  static bench::BodyServer* s = [] {
    std::map<std::string, std::string> bodies;
    for (const auto& [path, size] :
         {std::pair<const char*, std::size_t>{"/1m", 1u << 20}, {"/10m", 10u << 20}}) {
      std::string body(size, '\0');
      for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 23);
      bodies[path] = std::move(body);
    }
    bodies["/empty"] = "";
    return new bench::BodyServer(std::move(bodies));
  }();
  return *s;
}

// Runs curl -s -o /dev/null URL; true when it exited with 0.
bool curl(const std::string& url) {
  const char* argv[] = {"curl", "-s", "-o", "/dev/null", url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DownloadAgainstCurl(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string url = server().url(state.range(0) == 1 ? "/1m" : "/10m");
  const std::string empty = server().url("/empty");
  double exchange_s = 0, download_s = 0, curl_s = 0, start_s = 0;
  bool exchange_first = true;
  for (auto _ : state) {
    // The two in-process clients take turns at going first: whichever comes first meets
    // the memory that the last iteration gave back.
    double exchange_took = 0, download_took = 0;
    std::size_t a = 0, b = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const double t0 = bench::now_s();
      if ((turn == 0) == exchange_first) {
        a = timed_http_exchange(url).size();
        exchange_took = bench::now_s() - t0;
      } else {
        b = http_download(url).size();
        download_took = bench::now_s() - t0;
      }
    }
    exchange_first = !exchange_first;
    const double t2 = bench::now_s();
    const bool c = curl(url);
    const double t3 = bench::now_s();
    const bool d = curl(empty);
    const double t4 = bench::now_s();
    if (a != size || b != size || !c || !d) state.SkipWithError("a download failed");
    exchange_s += exchange_took;
    download_s += download_took;
    curl_s += t3 - t2;
    start_s += t4 - t3;
    state.SetIterationTime(exchange_took);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["exchange_ms"] = exchange_s / n * 1e3;
  state.counters["download_ms"] = download_s / n * 1e3;
  state.counters["curl_ms"] = curl_s / n * 1e3;
  state.counters["curl_start_ms"] = start_s / n * 1e3;
  state.counters["exchange_ratio"] = exchange_s / curl_s;
  state.counters["download_ratio"] = download_s / curl_s;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(DownloadAgainstCurl)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
