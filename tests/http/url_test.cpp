#include "http/url.hpp"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
  const char* url;
  const char* host;       // without the port
  // The text after the colon is kept as written, even when it is no number, as in "host:abc".
  const char* host_port;  // with the port
  const char* path;
  // 80 when no colon follows the host; otherwise the leading digits count, so "8080.9" gives 8080
  // and "abc" gives 0.
  std::int32_t port;
};

const UrlCase k_cases[] = {
    {"http://HostA:8080/q.php?x=1", "hosta", "hosta:8080", "/q.php?x=1", 8080},
    {"http://example.com", "example.com", "example.com", "/", 80},
    {"http://example.com/", "example.com", "example.com", "/", 80},
    {"http://example.com:81", "example.com", "example.com:81", "/", 81},
    {"example.com/a/b", "example.com", "example.com", "/a/b", 80},
    {"Example.COM:9000/x", "example.com", "example.com:9000", "/x", 9000},
    // The scheme counts only in lower case: the upper-case one is read as the host.
    {"HTTP://Example.com/x", "http", "http:", "//Example.com/x", 0},
    {"http://a.b/c?u=http://x.y/z", "a.b", "a.b", "/c?u=http://x.y/z", 80},
    {"http://host:abc/", "host", "host:abc", "/", 0},
    {"http://host:8080.9/", "host", "host:8080.9", "/", 8080},
    {"http://127.0.0.1:18080/ygetblockallddxpm.php?zf=0&ddx=0", "127.0.0.1", "127.0.0.1:18080",
     "/ygetblockallddxpm.php?zf=0&ddx=0", 18080},
    {"", "", "", "/", 80},
};

TEST(HttpUrl, HostPathAndPortFollowTheSplittingRules) {
  for (const UrlCase& c : k_cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_host(c.url, false), c.host);
    EXPECT_EQ(url_host(c.url, true), c.host_port);
    EXPECT_EQ(url_path(c.url), c.path);
    EXPECT_EQ(url_port(c.url), c.port);
  }
}

// A URL made of a server and a path splits back into them.
TEST(HttpUrl, MadeOfServerAndPathSplitsBack) {
  const struct {
    const char* server;
    const char* path;
    const char* url;
  } cases[] = {{"feed.zuraded.net", "/ygetblockallddxpm.php?zf=0&ddx=0",
                "http://feed.zuraded.net/ygetblockallddxpm.php?zf=0&ddx=0"},
               {"127.0.0.1:18080", "/platform/download/ABK/full.ABK",
                "http://127.0.0.1:18080/platform/download/ABK/full.ABK"}};
  for (const auto& c : cases) {
    const Text url = http_url(c.server, c.path);
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(url_host(url, true), c.server);
    EXPECT_EQ(url_path(url), c.path);
  }
}

}  // namespace
