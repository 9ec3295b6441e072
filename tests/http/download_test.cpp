// The one-call download against the loopback server.
#include "http/download.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "base/bytes.hpp"
#include "base/system.hpp"
#include "http/exchange.hpp"
#include "http/worker.hpp"
#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"
#include "support/wine_limits.hpp"
#include "wire.hpp"

namespace {

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

class HttpDownload : public ::testing::Test {
 protected:
  void TearDown() override {
    http_set_body_limit(k_default_body_limit);
    http_set_download_deadline_ms(0);
  }
  LoopbackServer server;
};

TEST_F(HttpDownload, GetsTheBodyWithHttp10AndAcceptsAnyType) {
  std::string body;
  for (int i = 0; i < 250000; ++i) body += static_cast<char>('0' + i % 10);
  LoopbackResponse r;
  r.body = body;
  server.set("/platform/download/ABK/full.ABK", r);
  EXPECT_EQ(text_of(http_download(server.url("/platform/download/ABK/full.ABK?v=2#part"))), body);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line, "GET /platform/download/ABK/full.ABK?v=2 HTTP/1.0");
  EXPECT_EQ(header_value(requests[0], "User-Agent"), k_agent);
  EXPECT_NE(header_value(requests[0], "Accept").find("*/*"), std::string::npos);
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(HttpDownload, ErrorPageIsTheBody) {
  LoopbackResponse r;
  r.status = 404;
  r.reason = "Not Found";
  r.body = "no such list";
  server.set("/missing.xml", r);
  EXPECT_EQ(text_of(http_download(server.url("/missing.xml"))), "no such list");
}

// A body short of its announced length, or chunked without its last chunk, is a failed
// download that says how much came; one that ends with the connection, announcing no length,
// is the body.
TEST_F(HttpDownload, BodyCutShortIsAFailureThatSaysHowMuchCame) {
  LoopbackResponse cut;
  cut.mode = LoopbackResponse::Mode::close_mid_body;
  cut.body = std::string(600, 'a') + std::string(600, 'b');
  server.set("/cut.xml", cut);
  cut.chunked = true;
  server.set("/cut-chunked.xml", cut);
  const struct {
    std::string path;
    BodyCut cut;
  } cases[] = {
      {"/cut.xml", {600, 1200}},
      {"/cut-chunked.xml", {600, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.cut.announced < 0 && k_chunked_cut_unseen) continue;
    ExchangeFailure failure = ExchangeFailure::none;
    int status = 0;
    BodyCut got;
    EXPECT_TRUE(http_download(server.url(c.path), {&failure, &status, &got}).empty());
    EXPECT_EQ(failure, ExchangeFailure::cut);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(got.received, c.cut.received);
    EXPECT_EQ(got.announced, c.cut.announced);
  }
}

// A body that ends with the connection, announcing no length, is the body.
TEST_F(HttpDownload, BodyEndingWithTheConnectionIsTheBody) {
  LoopbackResponse r = loopback_answer("no length given");
  r.no_length = true;
  server.set("/no-length.xml", r);
  ExchangeFailure failure = ExchangeFailure::cut;
  EXPECT_EQ(text_of(http_download(server.url("/no-length.xml"), {&failure})), "no length given");
  EXPECT_EQ(failure, ExchangeFailure::none);
}

// A head over k_head_limit, or a header line longer than the client takes, is refused as
// such, not taken for an answer without a body. (Wine's client takes a header line of any
// length, and a head without end without a bound: those cases are native only.)
TEST_F(HttpDownload, HeadOverTheLimitIsRefusedAsSuch) {
  serve_oversized_heads(server);
  for (const auto& c : k_oversized_heads) {
    SCOPED_TRACE(c.path);
    if (c.native_only && k_head_unbounded) continue;
    ExchangeFailure failure = ExchangeFailure::none;
    int status = -1;
    EXPECT_TRUE(http_download(server.url(c.path), {&failure, &status}).empty());
    EXPECT_EQ(failure, ExchangeFailure::head_too_large);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(download_problem_text(failure, status), "header lines over the limit of 307,200 bytes");
  }
}

TEST_F(HttpDownload, UrlThatDoesNotSplitSendsNothing) {
  for (const std::string& url : {std::string(), std::string("not a url"), std::string("/only/a/path"),
                                 "ftp://" + server.address() + "/x"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(http_download(url).empty());
  }
  EXPECT_TRUE(server.requests().empty());
}

// Why a download brought nothing, told apart as the messages tell it, and the status that
// came with the answer.
TEST_F(HttpDownload, SaysWhyTheBodyIsEmptyAndWhichStatusCame) {
  http_set_body_limit(1000);
  server.set("/body", loopback_answer("the body"));
  server.set("/empty", loopback_answer(""));
  server.set("/large", loopback_answer(std::string(1001, 'x')));
  LoopbackResponse missing = loopback_answer("no such list");
  missing.status = 404;
  missing.reason = "Not Found";
  server.set("/missing", missing);
  missing.body = "";
  server.set("/missing-empty", missing);
  LoopbackResponse closed;
  closed.mode = LoopbackResponse::Mode::close_at_once;
  server.set("/closed", closed);
  std::string refused;
  {
    LoopbackServer gone;
    refused = gone.url("/nobody");  // nothing listens there any more
  }
  const struct {
    std::string url;
    std::string body;
    ExchangeFailure failure;
    int status;
  } cases[] = {
      {server.url("/body"), "the body", ExchangeFailure::none, 200},
      {server.url("/missing"), "no such list", ExchangeFailure::none, 404},
      {server.url("/empty"), "", ExchangeFailure::empty, 200},
      {server.url("/missing-empty"), "", ExchangeFailure::empty, 404},
      {server.url("/large"), "", ExchangeFailure::too_large, 200},
      {server.url("/closed"), "", ExchangeFailure::connect, 0},
      {refused, "", ExchangeFailure::cannot_connect, 0},
      {"http://zuraded-test.invalid/full.ABK", "", ExchangeFailure::name_not_resolved, 0},
      {"not a url", "", ExchangeFailure::connect, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ExchangeFailure failure = ExchangeFailure::time_out;
    int status = -1;
    EXPECT_EQ(text_of(http_download(c.url, {&failure, &status})), c.body);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(status, c.status);
  }
}

// A server that sends the body slowly but steadily (too fast for any per-read time-out) is
// given up on at the deadline, and the download's client stops reading soon after.
TEST_F(HttpDownload, TricklingServerIsGivenUpOnAtTheDeadline) {
  http_set_download_deadline_ms(1500);
  LoopbackResponse trickle;
  trickle.mode = LoopbackResponse::Mode::trickle;
  trickle.body = std::string(600 * 1000, 'x');  // at 10 KB a second: a minute
  trickle.trickle_bytes = 1000;
  trickle.delay_ms = 100;
  trickle.hold_ms = 120000;
  server.set("/platform/download/ABK/full.ABK", trickle);
  for (int download = 1; download <= 2; ++download) {
    SCOPED_TRACE(download);
    ExchangeFailure failure = ExchangeFailure::none;
    const std::int32_t start = uptime_ms();
    EXPECT_TRUE(http_download(server.url("/platform/download/ABK/full.ABK"), {&failure}).empty());
    const std::int32_t took = uptime_ms() - start;
    EXPECT_EQ(failure, ExchangeFailure::time_out);
    // Far below the minute the whole body takes: the deadline, not the server, ended it.
    EXPECT_LT(took, 20000);
    ASSERT_TRUE(server.wait_trickles_closed_by_client(download, 30000))
        << "the download still reads the trickling body";
  }
}

// Memory running out while the body is taken in reaches the caller, as for a download on
// the caller's own thread (the update then ends as "out of memory"); the next download is
// not affected.
TEST_F(HttpDownload, FailureWhileTakingInTheBodyGoesToTheCaller) {
  server.set("/list.xml", loopback_answer("the list"));
  fault_arm(FaultPoint::body_piece);
  EXPECT_THROW(http_download(server.url("/list.xml")), std::bad_alloc);
  EXPECT_EQ(fault_thrown(), 1);
  fault_disarm_all();
  EXPECT_EQ(text_of(http_download(server.url("/list.xml"))), "the list");
}

TEST(HttpDownloadDeadline, IsNinetySecondsUnlessATestShortensIt) {
  EXPECT_EQ(http_download_deadline_ms(), 90000);
  http_set_download_deadline_ms(1200);
  EXPECT_EQ(http_download_deadline_ms(), 1200);
  http_set_download_deadline_ms(0);
  EXPECT_EQ(http_download_deadline_ms(), 90000);
}

TEST_F(HttpDownload, BodyOverTheLimitIsAFailure) {
  http_set_body_limit(2000);
  LoopbackResponse r;
  r.body = std::string(2000, 'k');
  server.set("/fits", r);
  r.body = std::string(2001, 'x');
  server.set("/too-big", r);
  r.chunked = true;  // no length announced: the limit is found while reading
  server.set("/too-big-chunked", r);
  EXPECT_EQ(http_download(server.url("/fits")).size(), 2000u);
  EXPECT_TRUE(http_download(server.url("/too-big")).empty());
  EXPECT_TRUE(http_download(server.url("/too-big-chunked")).empty());
}

// The system's proxy settings, here from the environment, apply to the download but not to
// the exchange, which goes direct unless given a proxy. (Wine's WinINet leaves the proxy
// option of a handle unimplemented, so there the download always goes direct.)
#ifndef _WIN32
TEST_F(HttpDownload, UsesTheSystemsProxySettings) {
  LoopbackServer proxy;
  LoopbackResponse r;
  r.body = "through the proxy";
  proxy.set("http://zuraded.invalid/list.xml", r);
  r.body = "direct";
  server.set("/direct", r);
  setenv("http_proxy", ("http://" + proxy.address() + "/").c_str(), 1);
  const Bytes via_proxy = http_download("http://zuraded.invalid/list.xml");
  ExchangeOptions o;
  o.timeout_s = 20;
  const Bytes direct = timed_http_exchange(server.url("/direct"), o);
  unsetenv("http_proxy");
  EXPECT_EQ(text_of(via_proxy), "through the proxy");
  EXPECT_EQ(text_of(direct), "direct");
  EXPECT_EQ(proxy.requests().size(), 1u);
}
#endif

}  // namespace
