// The timed exchange end to end against the loopback server: what goes out on the wire and
// what comes back, with whichever HTTP client this build has.
#include "http/exchange.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/bytes.hpp"
#include "base/system.hpp"
#include "http/worker.hpp"
#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"
#include "support/wine_limits.hpp"
#include "wire.hpp"

namespace {

// The worker adds this line when the request headers bring no Accept line of their own. The "own
// accept line in any case" row shows that "aCCept" already counts as one, so the name is matched
// without regard to case.
const std::string k_accept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
const std::string k_language = "Accept-Language: zh-cn";
// Expected only where a POST really carries a body: the row for a POST with an empty body lists
// neither this line nor a length.
const std::string k_form_type = "Content-Type: application/x-www-form-urlencoded";

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

class HttpExchange : public ::testing::Test {
 protected:
  // The body limit and the armed faults belong to the process, not to the fixture, so a test that
  // lowers the limit to 1000 or arms a fault would otherwise change the tests that run after it.
  void TearDown() override {
    http_set_body_limit(k_default_body_limit);
    fault_disarm_all();
  }
  // GoogleTest builds a new fixture for each test, so the paths and the recorded requests start
  // out empty. The cookie store does not: it lives as long as the process.
  LoopbackServer server;
};

struct WireCase {
  const char* name;
  std::string verb;
  std::string headers;
  std::string body;
  std::string request_line_verb;   // the verb as it shows in the request line
  std::vector<std::string> lines;  // the worker's header lines; "Referer" gets the URL
  std::string body_sent;
};

TEST_F(HttpExchange, RequestGoesOutWithTheCompletedHeaderLinesInOrder) {
  const WireCase cases[] = {
      {"url only", "", "", "", "GET", {k_accept, "Referer", k_language}, ""},
      {"get in lower case", "get", "", "", "get", {k_accept, "Referer", k_language}, ""},
      {"own accept line in any case",
       "GET",
       "aCCept: text/plain\r\nX-Tag: 7\r\n",
       "",
       "GET",
       {"aCCept: text/plain", "X-Tag: 7", "Referer", k_language},
       ""},
      {"get with a body sends no body", "GET", "", "a=1", "GET", {k_accept, "Referer", k_language}, ""},
      {"post with a body",
       "POST",
       "",
       "a=1&b=2",
       "POST",
       {k_accept, "Referer", k_language, k_form_type, "Content-Length: 7"},
       "a=1&b=2"},
      {"post in lower case",
       "post",
       "",
       "x=9",
       "post",
       {k_accept, "Referer", k_language, k_form_type, "Content-Length: 3"},
       "x=9"},
      {"post with an empty body", "POST", "", "", "POST", {k_accept, "Referer", k_language}, ""},
  };
  server.set("/wire", loopback_answer("ok"));
  const std::string url = server.url("/wire?q=1&r=%20");
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_requests();
    ExchangeOptions o;
    o.verb = c.verb;
    o.request_headers = c.headers;
    o.body = c.body;
    o.timeout_s = 20;
    EXPECT_EQ(text_of(timed_http_exchange(url, o)), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.request_line, c.request_line_verb + " /wire?q=1&r=%20 HTTP/1.1");
    std::vector<std::string> expected = c.lines;
    for (std::string& line : expected) {
      if (line == "Referer") line = "Referer: " + url;
    }
    std::vector<std::string> lines = worker_lines(r);
    // A client may announce an empty body of its own accord (WinINet does for any verb but
    // "GET").
    if (c.body_sent.empty()) std::erase(lines, "Content-Length: 0");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(header_value(r, "User-Agent"), k_agent);
    EXPECT_EQ(r.body, c.body_sent);
  }
}

TEST_F(HttpExchange, VerbOtherThanGetOrPostSendsNothing) {
  server.set("/refused", loopback_answer("should not be fetched"));
  for (const char* verb : {"PUT", "HEAD", "delete"}) {
    SCOPED_TRACE(verb);
    ExchangeOptions o;
    o.verb = verb;
    Text headers = "untouched";
    o.response_headers = &headers;
    o.timeout_s = 20;
    EXPECT_TRUE(timed_http_exchange(server.url("/refused"), o).empty());
    EXPECT_EQ(headers, "");
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpExchange, ReturnsBodyAndRawHeaders) {
  std::string body;
  for (int i = 0; i < 40000; ++i) body += static_cast<char>('a' + (i * 7) % 26);
  server.set("/data", loopback_answer(body, {"X-Test: yes"}));
  Text headers;
  int status = 0;
  ExchangeOptions o;
  o.response_headers = &headers;
  o.http_status = &status;
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/data"), o)), body);
  EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
  EXPECT_EQ(status, 200);
  EXPECT_NE(headers.find("\r\nX-Test: yes\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("\r\nContent-Length: 40000\r\n"), std::string::npos) << headers;
  // Every line ends in CR LF.
  for (std::size_t at = headers.find('\n'); at != std::string::npos; at = headers.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(headers[at - 1], '\r');
  }
  EXPECT_EQ(headers.substr(headers.size() - 2), "\r\n");
}

TEST_F(HttpExchange, ChunkedBodyArrivesWhole) {
  std::string body(3000, 'c');
  body[0] = 'A';
  body[2999] = 'Z';
  LoopbackResponse r = loopback_answer(body);
  r.chunked = true;
  server.set("/chunked", r);
  ExchangeOptions o;
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/chunked"), o)), body);
}

TEST_F(HttpExchange, ErrorStatusPageIsTheBody) {
  LoopbackResponse r = loopback_answer("<html>server error</html>");
  r.status = 500;
  r.reason = "Internal Server Error";
  server.set("/broken", r);
  Text headers;
  int status = 0;
  ExchangeOptions o;
  o.response_headers = &headers;
  o.http_status = &status;
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/broken"), o)), "<html>server error</html>");
  EXPECT_EQ(headers.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << headers;
  EXPECT_EQ(status, 500);
}

// The raw headers come back only when they fit into 1024 bytes with their terminating zero;
// otherwise they are 1024 spaces. The body comes back either way.
TEST_F(HttpExchange, RawHeadersThatDoNotFitAre1024Spaces) {
  auto fetch = [this](std::size_t padding, Text& headers) {
    server.set("/padded", loopback_answer("body", {"X-Pad: " + std::string(padding, 'p')}));
    ExchangeOptions o;
    o.response_headers = &headers;
    o.timeout_s = 20;
    return text_of(timed_http_exchange(server.url("/padded"), o));
  };
  Text headers;
  ASSERT_EQ(fetch(100, headers), "body");
  ASSERT_LT(headers.size(), 1000u);
  const std::size_t base = headers.size() - 100;
  EXPECT_EQ(fetch(1023 - base, headers), "body");
  EXPECT_EQ(headers.size(), 1023u);
  EXPECT_EQ(fetch(1024 - base, headers), "body");
  EXPECT_EQ(headers, std::string(1024, ' '));
  EXPECT_EQ(fetch(3000, headers), "body");
  EXPECT_EQ(headers, std::string(1024, ' '));
}

// A body short of its announced length, or chunked without its last chunk, is a failed
// exchange that says how much came, and nothing of it is given.
TEST_F(HttpExchange, BodyCutShortIsAFailureThatSaysHowMuchCame) {
  std::string body(2000, 'm');
  for (std::size_t i = 0; i < body.size(); i += 100) body[i] = 'X';
  LoopbackResponse r = loopback_answer(body);
  r.mode = LoopbackResponse::Mode::close_mid_body;
  server.set("/cut", r);
  r.chunked = true;
  server.set("/cut-chunked", r);
  const struct {
    std::string path;
    BodyCut cut;
  } cases[] = {
      {"/cut", {1000, 2000}},
      {"/cut-chunked", {1000, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.cut.announced < 0 && k_chunked_cut_unseen) continue;
    ExchangeFailure failure = ExchangeFailure::none;
    BodyCut got;
    int status = 0;
    ExchangeOptions o;
    o.timeout_s = 20;
    o.failure = &failure;
    o.cut = &got;
    o.http_status = &status;
    EXPECT_TRUE(timed_http_exchange(server.url(c.path), o).empty());
    EXPECT_EQ(failure, ExchangeFailure::cut);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(got.received, c.cut.received);
    EXPECT_EQ(got.announced, c.cut.announced);
  }
}

// A body that ends with the connection, announcing no length, is the body.
TEST_F(HttpExchange, BodyEndingWithTheConnectionIsTheBody) {
  LoopbackResponse r = loopback_answer("no length given");
  r.no_length = true;
  server.set("/no-length", r);
  ExchangeOptions o;
  o.timeout_s = 20;
  ExchangeFailure failure = ExchangeFailure::cut;
  o.failure = &failure;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/no-length"), o)), "no length given");
  EXPECT_EQ(failure, ExchangeFailure::none);
}

// A head over k_head_limit, or a header line longer than the client takes, is refused as
// such: no body, no status, and the failure names the head. (Wine's client takes a header
// line of any length, and a head without end without a bound: those cases are native only.)
TEST_F(HttpExchange, HeadOverTheLimitIsRefusedAsSuch) {
  serve_oversized_heads(server);
  LoopbackResponse near_limit = loopback_answer("body");
  near_limit.headers.assign(200, "X-Pad: " + std::string(1000, 'p'));  // 200 KB in lines of 1 KB
  server.set("/near-limit", near_limit);
  for (const auto& c : k_oversized_heads) {
    SCOPED_TRACE(c.path);
    if (c.native_only && k_head_unbounded) continue;
    ExchangeFailure failure = ExchangeFailure::time_out;
    int status = -1;
    ExchangeOptions o;
    o.timeout_s = 20;
    o.failure = &failure;
    o.http_status = &status;
    EXPECT_TRUE(timed_http_exchange(server.url(c.path), o).empty());
    EXPECT_EQ(failure, ExchangeFailure::head_too_large);
    EXPECT_EQ(status, 0);
  }
  // Within the limit the body comes (its headers, over 1023 bytes, do not).
  ExchangeOptions o;
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/near-limit"), o)), "body");
}

TEST_F(HttpExchange, NoAnswerGivesAnEmptyBody) {
  LoopbackResponse r;
  r.mode = LoopbackResponse::Mode::close_at_once;
  server.set("/gone", r);
  ExchangeOptions o;
  o.timeout_s = 20;
  EXPECT_TRUE(timed_http_exchange(server.url("/gone"), o).empty());
  // The request did go out, once: the body is empty because the answer is missing, and the
  // exchange did not ask a second time.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpExchange, UnreachableServerGivesEmptyBodyAndSpacesAsHeaders) {
  std::string url;
  {
    // This server lives only to supply an address. It is destroyed at the closing brace, before
    // the exchange starts, so nothing listens on the port any more.
    LoopbackServer closed;
    url = closed.url("/nobody");
  }
  Text headers;
  ExchangeOptions o;
  o.response_headers = &headers;
  o.timeout_s = 20;
  EXPECT_TRUE(timed_http_exchange(url, o).empty());
  // An exchange that ran but got no headers reports the same 1024 spaces as headers that are too
  // long. A refused verb, a time-out or a failure inside the worker leaves an empty text instead.
  EXPECT_EQ(headers, std::string(1024, ' '));
}

TEST_F(HttpExchange, BodyOverTheLimitIsAFailure) {
  http_set_body_limit(1000);
  server.set("/at-limit", loopback_answer(std::string(1000, 'a')));
  server.set("/over-limit", loopback_answer(std::string(1001, 'o')));
  LoopbackResponse chunked = loopback_answer(std::string(5000, 'k'));
  chunked.chunked = true;
  server.set("/over-limit-chunked", chunked);
  ExchangeOptions o;
  o.timeout_s = 20;
  EXPECT_EQ(timed_http_exchange(server.url("/at-limit"), o).size(), 1000u);
  EXPECT_TRUE(timed_http_exchange(server.url("/over-limit"), o).empty());
  EXPECT_TRUE(timed_http_exchange(server.url("/over-limit-chunked"), o).empty());
}

// Why the body is empty, for whoever reports it: the plug-in's behaviour is the same for all.
TEST_F(HttpExchange, FailureSaysWhyTheBodyIsEmpty) {
  http_set_body_limit(1000);
  server.set("/body", loopback_answer("the body"));
  server.set("/empty", loopback_answer(""));
  server.set("/large", loopback_answer(std::string(1001, 'x')));
  LoopbackResponse closed;
  closed.mode = LoopbackResponse::Mode::close_at_once;
  server.set("/closed", closed);
  std::string unreachable;
  {
    LoopbackServer gone;
    unreachable = gone.url("/nobody");
  }
  const std::string closed_port = unreachable.substr(7, unreachable.find('/', 7) - 7);
  const struct {
    std::string url;
    const char* verb;
    ExchangeFailure failure;
    std::string proxy;
  } cases[] = {
      {server.url("/body"), "", ExchangeFailure::none, ""},
      {server.url("/empty"), "", ExchangeFailure::empty, ""},
      {server.url("/large"), "", ExchangeFailure::too_large, ""},
      {server.url("/closed"), "", ExchangeFailure::connect, ""},
      {unreachable, "", ExchangeFailure::cannot_connect, ""},  // a closed port refuses
      {"http://zuraded-test.invalid/x", "", ExchangeFailure::name_not_resolved, ""},
      {server.url("/body"), "PUT", ExchangeFailure::connect, ""},  // no request made
      // Through a proxy, what fails to connect or to resolve is the proxy, not the server.
      {"http://zuraded-test.invalid/x", "", ExchangeFailure::proxy_name_not_resolved,
       "zuraded-proxy.invalid:3128"},
      {server.url("/body"), "", ExchangeFailure::proxy_name_not_resolved, "zuraded-proxy.invalid:3128"},
      {server.url("/body"), "", ExchangeFailure::proxy_cannot_connect, closed_port},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.verb + " proxy " + c.proxy);
    ExchangeFailure failure = ExchangeFailure::time_out;
    ExchangeOptions o;
    o.timeout_s = 20;
    o.proxy = c.proxy;
    o.verb = c.verb;
    o.failure = &failure;
    const Bytes body = timed_http_exchange(c.url, o);
    EXPECT_EQ(body.empty(), c.failure != ExchangeFailure::none);
    EXPECT_EQ(failure, c.failure);
  }
}

// The exchange's waits go through the wait hook, which records the milliseconds asked for and
// times the first `cut` of them out at once, so that a time-out needs no real waiting.
struct Waits {
  // Guards the fields below, since the hook and the test's own helpers both reach them. The
  // callback is the exception: tests set it without the lock, while no exchange is waiting.
  std::mutex mutex;
  std::vector<std::int32_t> asked;
  int cut = 0;
  std::function<void()> on_cut;  // runs as a wait is timed out
};
// The hook is installed as a plain function pointer and can carry no state of its own, so what it
// records has to be global, and each test has to reset it.
Waits g_waits;

// Returning the milliseconds unchanged lets the real wait go ahead; returning -1 makes it time out
// at once. The callback runs with the mutex held, so it must not call the fixture's helpers, which
// lock the same mutex and would block for ever.
std::int32_t hooked_wait(std::int32_t ms) {
  std::lock_guard<std::mutex> lock(g_waits.mutex);
  g_waits.asked.push_back(ms);
  if (g_waits.cut == 0) return ms;
  --g_waits.cut;
  if (g_waits.on_cut) g_waits.on_cut();
  return -1;
}

class HttpExchangeWaits : public HttpExchange {
 protected:
  // The global state outlives each test, so it is cleared before the hook goes in: no recorded
  // waits, no cuts left over, and no callback that refers to the locals of a finished test.
  void SetUp() override {
    forget_waits();
    time_out_next(0);
    g_waits.on_cut = nullptr;
    set_clock_hooks({nullptr, nullptr, &hooked_wait});
  }
  void TearDown() override {
    // Gives the real waits back before the next test. Otherwise tests of the plain fixture would
    // still run through the hook and could lose a wait to a leftover cut.
    set_clock_hooks({});
    HttpExchange::TearDown();
  }
  static void time_out_next(int waits) {
    std::lock_guard<std::mutex> lock(g_waits.mutex);
    g_waits.cut = waits;
  }
  static void forget_waits() {
    std::lock_guard<std::mutex> lock(g_waits.mutex);
    g_waits.asked.clear();
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
  static std::vector<std::int32_t> asked() {
    std::lock_guard<std::mutex> lock(g_waits.mutex);
    return g_waits.asked;
  }
};

TEST_F(HttpExchangeWaits, TimeOutIsNinetySecondsUnlessGiven) {
  server.set("/quick", loopback_answer("quick"));
  const struct {
    const char* what;
    std::optional<std::int32_t> timeout_s;
    std::int32_t wait_ms;
  } cases[] = {
      {"omitted", std::nullopt, 90000},
      {"0", 0, 90000},
      {"negative", -5, 90000},
      {"1 second", 1, 1000},
      {"5 seconds", 5, 5000},
      {"the longest", 2000000, 2000000000},
      {"beyond the longest", 3000000, 2000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forget_waits();
    ExchangeOptions o;
    if (c.timeout_s) o.timeout_s = *c.timeout_s;
    EXPECT_EQ(text_of(c.timeout_s ? timed_http_exchange(server.url("/quick"), o)
                                  : timed_http_exchange(server.url("/quick"))),
              "quick");
    EXPECT_EQ(asked(), std::vector<std::int32_t>{c.wait_ms});
  }
}

TEST_F(HttpExchangeWaits, TimeOutGivesAnEmptyBodyAndEmptyHeaders) {
  LoopbackResponse silent;
  silent.mode = LoopbackResponse::Mode::never_answer;
  silent.hold_ms = 10000;  // the server's destructor ends the hold
  server.set("/silent", silent);
  // The hook ends the wait straight away, so the second asked for below is recorded but never
  // spent.
  time_out_next(1);
  Text headers = "untouched";
  ExchangeFailure failure = ExchangeFailure::none;
  ExchangeOptions o;
  o.timeout_s = 1;
  o.response_headers = &headers;
  o.failure = &failure;
  EXPECT_TRUE(timed_http_exchange(server.url("/silent"), o).empty());
  EXPECT_EQ(failure, ExchangeFailure::time_out);
  EXPECT_EQ(headers, "");
  EXPECT_EQ(asked(), std::vector<std::int32_t>{1000});
}

// The exchange gives up; only then the answer goes out, to the abandoned worker, while the next
// exchange is waiting for its own, which comes only after the late one was sent. The late
// answer and its header show nowhere. (Its cookies are the client library's: curl and WinINet
// store a response's cookies themselves; the worker's part is in seam/worker_cookies_test.)
TEST_F(HttpExchangeWaits, LateAnswerOfAnAbandonedWorkerShowsNowhere) {
  server.set("/late", loopback_answer("late answer", {"X-Late: late header"}));
  server.set("/next", loopback_answer("next answer", {"X-Next: next header"}));
  std::mutex mutex;
  std::condition_variable cv;
  bool late_requested = false, gave_up = false, late_answered = false;
  server.on_request([&](const RecordedRequest& r) {
    std::unique_lock<std::mutex> lock(mutex);
    if (r.request_line.rfind("GET /late ", 0) == 0) {
      late_requested = true;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(30), [&] { return gave_up; });
    } else if (r.request_line.rfind("GET /next ", 0) == 0) {
      cv.wait_for(lock, std::chrono::seconds(30), [&] { return late_answered; });
    }
  });
  server.on_answered([&](const RecordedRequest& r) {
    if (r.request_line.rfind("GET /late ", 0) != 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    late_answered = true;
    cv.notify_all();
  });

  // The exchange gives up once its worker's request has reached the server (before that, the
  // worker would find its file closed and ask for nothing).
  g_waits.on_cut = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return late_requested; });
    gave_up = true;
    cv.notify_all();
  };
  time_out_next(1);
  Text late_headers = "untouched";
  ExchangeOptions o;
  o.timeout_s = 20;
  o.response_headers = &late_headers;
  EXPECT_TRUE(timed_http_exchange(server.url("/late"), o).empty());
  EXPECT_EQ(late_headers, "");

  Text headers;
  o.response_headers = &headers;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/next"), o)), "next answer");
  EXPECT_NE(headers.find("X-Next: next header"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("late"), std::string::npos) << headers;
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(late_answered);
  }
  server.on_request(nullptr);
  server.on_answered(nullptr);
  g_waits.on_cut = nullptr;
}

// A server that sends a little now and then would keep an abandoned worker reading, and its
// thread and connection alive, until the whole body had come: the worker stops at its next
// read once its exchange has given up.
TEST_F(HttpExchange, WorkerGivenUpOnStopsReadingATricklingBody) {
  LoopbackResponse trickle;
  trickle.mode = LoopbackResponse::Mode::trickle;
  // That is 4194304 bytes at 600 every 100 ms, about 699 seconds, so a connection closed within
  // the 60 seconds allowed below cannot be explained by the body having ended.
  trickle.body = std::string(4 << 20, 'x');  // at 6 KB a second: more than ten minutes
  trickle.trickle_bytes = 600;
  trickle.delay_ms = 100;
  trickle.hold_ms = 1000000;
  server.set("/trickle", trickle);
  ExchangeOptions o;
  // A real second of waiting, since this fixture installs no wait hook; the worker has to be
  // abandoned in the middle of its reading.
  o.timeout_s = 1;
  for (int exchange = 1; exchange <= 2; ++exchange) {
    SCOPED_TRACE(exchange);
    EXPECT_TRUE(timed_http_exchange(server.url("/trickle"), o).empty());
    // The count runs over the server's whole life, so the second round asks for two closed
    // connections and cannot be satisfied by the first one alone.
    ASSERT_TRUE(server.wait_trickles_closed_by_client(exchange, 60000))
        << "the abandoned worker still reads the trickling body";
  }
}

// Memory running out in the worker while it takes in the body ends its exchange as a
// failed download, with no result record; the next exchange is not affected.
TEST_F(HttpExchange, FailureInsideTheWorkerIsAFailedDownload) {
  server.set("/body", loopback_answer("the body"));
  ExchangeOptions o;
  o.timeout_s = 20;
  Text headers = "untouched";
  int status = -1;
  o.response_headers = &headers;
  o.http_status = &status;
  fault_arm(FaultPoint::body_piece);
  EXPECT_TRUE(timed_http_exchange(server.url("/body"), o).empty());
  EXPECT_EQ(fault_thrown(), 1);
  EXPECT_EQ(headers, "");
  EXPECT_EQ(status, 0);  // no result, no status line
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/body"), o)), "the body");
  EXPECT_EQ(headers.substr(0, 5), "HTTP/");
}

TEST_F(HttpExchange, AnswerWithinTheTimeOutArrives) {
  LoopbackResponse slow = loopback_answer("slow but in time");
  slow.mode = LoopbackResponse::Mode::delay;
  slow.delay_ms = 300;
  server.set("/slow", slow);
  ExchangeOptions o;
  o.timeout_s = 10;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/slow"), o)), "slow but in time");
}

// Cookies are kept per host in the process's store: each test uses names of its own.
TEST_F(HttpExchange, CookieOfAResponseGoesBackOnTheNextRequest) {
  server.set("/login", loopback_answer("in", {"Set-Cookie: zsid=abc123; path=/"}));
  server.set("/after", loopback_answer("after"));
  ExchangeOptions o;
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/login"), o)), "in");
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/after"), o)), "after");
  // A different host name for the same server gets none of them.
  EXPECT_EQ(text_of(timed_http_exchange("http://localhost:" + std::to_string(server.port()) + "/after", o)),
            "after");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(header_value(requests[0], "Cookie").find("zsid"), std::string::npos);
  EXPECT_NE(header_value(requests[1], "Cookie").find("zsid=abc123"), std::string::npos)
      << header_value(requests[1], "Cookie");
  EXPECT_EQ(header_value(requests[2], "Cookie").find("zsid"), std::string::npos);
}

TEST_F(HttpExchange, CookieLineWithoutEqualsSignIsStoredWhole) {
  server.set("/flag", loopback_answer("flag", {"Set-Cookie: zflagonly"}));
  server.set("/check", loopback_answer("check"));
  ExchangeOptions o;
  o.timeout_s = 20;
  timed_http_exchange(server.url("/flag"), o);
  timed_http_exchange(server.url("/check"), o);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(header_value(requests[1], "Cookie").find("zflagonly"), std::string::npos)
      << header_value(requests[1], "Cookie");
}

TEST_F(HttpExchange, ProxyGetsTheRequestWithTheAbsoluteUrl) {
  LoopbackServer proxy;
  // The default port may or may not be spelled out.
  proxy.set("http://zuraded.invalid/via", loopback_answer("through the proxy"));
  proxy.set("http://zuraded.invalid:80/via", loopback_answer("through the proxy"));
  ExchangeOptions o;
  o.proxy = proxy.address();
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange("http://zuraded.invalid/via?a=1", o)), "through the proxy");
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& line = requests[0].request_line;
  EXPECT_TRUE(line == "GET http://zuraded.invalid/via?a=1 HTTP/1.1" ||
              line == "GET http://zuraded.invalid:80/via?a=1 HTTP/1.1")
      << line;
  const std::vector<std::string> expected = {k_accept, "Referer: http://zuraded.invalid/via?a=1", k_language};
  EXPECT_EQ(worker_lines(requests[0]), expected);
}

TEST_F(HttpExchange, ProxyOfSpacesMeansDirect) {
  server.set("/direct", loopback_answer("direct"));
  ExchangeOptions o;
  o.proxy = "   ";
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/direct"), o)), "direct");
}

TEST_F(HttpExchange, CredentialsAnswerTheServersChallenge) {
  LoopbackResponse challenge = loopback_answer("who are you");
  challenge.status = 401;
  challenge.reason = "Unauthorized";
  challenge.headers = {"WWW-Authenticate: Basic realm=\"z\""};
  server.set_sequence("/private", {challenge, loopback_answer("welcome")});
  ExchangeOptions o;
  o.user_name = "zu";
  o.password = "zp";
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/private"), o)), "welcome");
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(header_value(requests.back(), "Authorization"), "Basic enU6enA=");
}

TEST_F(HttpExchange, UserNameOfSpacesIsNoUserName) {
  LoopbackResponse challenge = loopback_answer("who are you");
  challenge.status = 401;
  challenge.reason = "Unauthorized";
  challenge.headers = {"WWW-Authenticate: Basic realm=\"z\""};
  server.set("/private", challenge);
  ExchangeOptions o;
  o.user_name = "  ";
  o.password = "  ";
  o.timeout_s = 20;
  EXPECT_EQ(text_of(timed_http_exchange(server.url("/private"), o)), "who are you");
  for (const RecordedRequest& r : server.requests()) EXPECT_EQ(header_value(r, "Authorization"), "");
}

}  // namespace
