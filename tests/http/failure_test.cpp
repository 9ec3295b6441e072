// The words of a failed download: one text per failure, every one different, and the error
// status beside them.
#include "http/failure.hpp"

#include <gtest/gtest.h>

#include <set>

#include "http/http_settings.hpp"

namespace {

TEST(DownloadFailureText, EachFailureHasItsOwnText) {
  http_set_body_limit(2000);
  const struct {
    ExchangeFailure failure;
    const char* text;
  } cases[] = {
      {ExchangeFailure::none, "an answer"},
      {ExchangeFailure::connect, "no connection or no response"},
      {ExchangeFailure::name_not_resolved, "the server's name does not resolve"},
      {ExchangeFailure::cannot_connect, "connection refused or the server unreachable"},
      {ExchangeFailure::proxy_name_not_resolved, "the proxy's name does not resolve"},
      {ExchangeFailure::proxy_cannot_connect, "the proxy refuses the connection or cannot be reached"},
      {ExchangeFailure::time_out, "no whole answer within the time-out"},
      {ExchangeFailure::too_large, "a body over the limit of 2,000 bytes"},
      {ExchangeFailure::empty, "an empty body"},
      {ExchangeFailure::head_too_large, "header lines over the limit of 307,200 bytes"},
  };
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(exchange_failure_reason(c.failure), c.text);
    EXPECT_TRUE(seen.insert(exchange_failure_reason(c.failure)).second);
  }
  http_set_body_limit(k_default_body_limit);
}

// Through a proxy the words name it, and a request that brought no answer is one through it.
// A cut body says how much of it came, and of how much when a length was announced.
TEST(DownloadFailureText, CutBodySaysHowMuchCame) {
  EXPECT_EQ(exchange_failure_reason(ExchangeFailure::cut, {}, {4158, 8316}),
            "the body was cut short: received 4,158 of 8,316 bytes");
  EXPECT_EQ(exchange_failure_reason(ExchangeFailure::cut, {}, {1500, -1}),
            "the chunked body was cut short: received 1,500 bytes, without its last chunk");
  EXPECT_EQ(download_problem_text(ExchangeFailure::cut, 200, {}, {0, 10}),
            "the body was cut short: received 0 of 10 bytes");
}

TEST(DownloadFailureText, ThroughAProxyTheWordsNameIt) {
  const std::string p = "10.0.0.1:8080";
  const struct {
    ExchangeFailure failure;
    const char* text;
  } cases[] = {
      {ExchangeFailure::proxy_name_not_resolved, "the name of the proxy 10.0.0.1:8080 does not resolve"},
      {ExchangeFailure::proxy_cannot_connect,
       "the proxy 10.0.0.1:8080 refuses the connection or cannot be reached"},
      {ExchangeFailure::time_out, "no whole answer through the proxy 10.0.0.1:8080 within the time-out"},
      {ExchangeFailure::connect, "no connection or no response through the proxy 10.0.0.1:8080"},
      {ExchangeFailure::empty, "an empty body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(exchange_failure_reason(c.failure, p), c.text);
  }
  // The client's failures become the proxy's only when there is one.
  EXPECT_EQ(exchange_failure_through_proxy(ExchangeFailure::name_not_resolved, p),
            ExchangeFailure::proxy_name_not_resolved);
  EXPECT_EQ(exchange_failure_through_proxy(ExchangeFailure::cannot_connect, p),
            ExchangeFailure::proxy_cannot_connect);
  EXPECT_EQ(exchange_failure_through_proxy(ExchangeFailure::name_not_resolved, "  "),
            ExchangeFailure::name_not_resolved);
  EXPECT_EQ(exchange_failure_through_proxy(ExchangeFailure::time_out, p), ExchangeFailure::time_out);
}

// In Chinese too every failure has its own words, with the same figures and proxy in them, and
// the language given wins over the one in force (the status file keeps English).
TEST(DownloadFailureText, EachFailureHasItsOwnChineseText) {
  const ExchangeFailure all[] = {
      ExchangeFailure::none,
      ExchangeFailure::connect,
      ExchangeFailure::name_not_resolved,
      ExchangeFailure::cannot_connect,
      ExchangeFailure::proxy_name_not_resolved,
      ExchangeFailure::proxy_cannot_connect,
      ExchangeFailure::time_out,
      ExchangeFailure::too_large,
      ExchangeFailure::empty,
      ExchangeFailure::cut,
      ExchangeFailure::head_too_large,
  };
  std::set<std::string> seen;
  for (const ExchangeFailure f : all) {
    const std::string zh = exchange_failure_reason(f, {}, {}, Language::zh);
    SCOPED_TRACE(zh);
    EXPECT_TRUE(seen.insert(zh).second);
    EXPECT_NE(zh, exchange_failure_reason(f, {}, {}, Language::en));
  }
  EXPECT_EQ(exchange_failure_reason(ExchangeFailure::cut, {}, {4158, 8316}, Language::zh),
            "数据没有收全：应有 8,316 字节，只收到 4,158 字节");
  EXPECT_EQ(exchange_failure_reason(ExchangeFailure::proxy_cannot_connect, "10.0.0.1:8080", {}, Language::zh),
            "代理服务器 10.0.0.1:8080 拒绝连接，或者无法访问它");
  EXPECT_EQ(download_problem_text(ExchangeFailure::empty, 503, {}, {}, Language::zh),
            "应答里没有数据（HTTP 503）");
  set_message_language(Language::zh);
  EXPECT_EQ(exchange_failure_reason(ExchangeFailure::time_out), "在限定的时间内没有收到完整的应答");
  EXPECT_EQ(download_problem_text(ExchangeFailure::empty, 404, {}, {}, Language::en),
            "an empty body (HTTP 404)");
  set_message_language(Language::en);
}

TEST(DownloadFailureText, ProblemNamesTheErrorStatusBesideTheFailure) {
  const struct {
    ExchangeFailure failure;
    int status;
    // Expected from the status alone, whatever the failure: 0 and 200 to 299 are no error, with
    // 199 and 300 just outside.
    bool error_status;
    const char* text;
  } cases[] = {
      {ExchangeFailure::none, 200, false, ""},
      {ExchangeFailure::none, 299, false, ""},
      {ExchangeFailure::none, 0, false, ""},  // a body without a status line: nothing to say
      {ExchangeFailure::none, 404, true, "HTTP 404"},
      {ExchangeFailure::none, 302, true, "HTTP 302"},
      {ExchangeFailure::none, 199, true, "HTTP 199"},
      {ExchangeFailure::none, 300, true, "HTTP 300"},
      {ExchangeFailure::empty, 200, false, "an empty body"},
      {ExchangeFailure::empty, 503, true, "an empty body (HTTP 503)"},
      {ExchangeFailure::cannot_connect, 0, false, "connection refused or the server unreachable"},
      {ExchangeFailure::time_out, 200, false, "no whole answer within the time-out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // An error status follows a failure's text in brackets, as in 503 with an empty body, and
    // stands alone when there is no failure.
    EXPECT_EQ(download_problem_text(c.failure, c.status), c.text);
    EXPECT_EQ(http_status_is_error(c.status), c.error_status);
  }
}

}  // namespace
