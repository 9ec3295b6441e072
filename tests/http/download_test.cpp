// The one-call download against the loopback server.
#include "http/download.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/bytes.hpp"
#include "http/exchange.hpp"
#include "http/worker.hpp"
#include "support/loopback_server.hpp"
#include "wire.hpp"

namespace {

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

class HttpDownload : public ::testing::Test {
 protected:
  void TearDown() override { http_set_body_limit(k_default_body_limit); }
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

TEST_F(HttpDownload, ServerThatClosesMidBodyGivesThePartialBody) {
  LoopbackResponse r;
  r.mode = LoopbackResponse::Mode::close_mid_body;
  r.body = std::string(600, 'a') + std::string(600, 'b');
  server.set("/cut.xml", r);
  EXPECT_EQ(text_of(http_download(server.url("/cut.xml"))), std::string(600, 'a'));
}

TEST_F(HttpDownload, UrlThatDoesNotSplitSendsNothing) {
  for (const std::string& url : {std::string(), std::string("not a url"), std::string("/only/a/path"),
                                 "ftp://" + server.address() + "/x"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(http_download(url).empty());
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpDownload, UnreachableServerGivesNothing) {
  std::string url;
  {
    LoopbackServer closed;
    url = closed.url("/x");
  }
  EXPECT_TRUE(http_download(url).empty());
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
