// The status line of a response, made and read back, and read from raw headers as the
// clients hand them over.
#include "http/status_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusLine, EveryCodeMadeIntoALineReadsBack) {
  for (const char* version : {"HTTP/1.0", "HTTP/1.1"}) {
    for (int code = 100; code <= 599; ++code) {
      const Text line = http_status_line(code, "Some Reason", version);
      ASSERT_TRUE(http_has_status_line(line)) << line;
      ASSERT_EQ(http_status_of(line), code) << line;
      ASSERT_EQ(http_status_of(line + "Content-Length: 0\r\n\r\n"), code) << line;
    }
  }
  EXPECT_EQ(http_status_line(404, "Not Found"), "HTTP/1.1 404 Not Found\r\n");
  EXPECT_EQ(http_status_of(http_status_line(204, "")), 204);  // no reason
}

TEST(StatusLine, ReadsTheCodeOfRawHeadersOrNone) {
  const struct {
    const char* headers;
    bool status_line;
    int code;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nX-Test: yes\r\n\r\n", true, 200},
      {"HTTP/1.0 500 Internal Server Error\r\n", true, 500},
      {"HTTP/2 404\r\n", true, 404},
      {"HTTP/1.1 302", true, 302},  // the code at the very end
      {"HTTP/1.1 099 Low\r\n", true, 0},
      {"HTTP/1.1 20 OK\r\n", true, 0},
      {"HTTP/1.1 2000 OK\r\n", true, 0},
      {"HTTP/1.1 2x0 OK\r\n", true, 0},
      {"HTTP/1.1\r\n", true, 0},
      {"HTTP/", true, 0},
      {"http/1.1 200 OK\r\n", false, 0},
      {" HTTP/1.1 200 OK\r\n", false, 0},
      {"\r\n", false, 0},  // what some clients give when no response came
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(http_has_status_line(c.headers), c.status_line);
    EXPECT_EQ(http_status_of(c.headers), c.code);
  }
  // The worker's stand-in for headers that did not fit.
  EXPECT_FALSE(http_has_status_line(std::string(1024, ' ')));
  EXPECT_EQ(http_status_of(std::string(1024, ' ')), 0);
}

}  // namespace
