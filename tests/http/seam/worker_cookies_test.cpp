// The worker's cookies, against the recording client of the HTTP seam: what it takes from
// the raw headers, what it hands to the client's cookie store, and when. No client library
// stands in between, so only the worker's own handling is seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.hpp"
#include "http/worker.hpp"
#include "support/client_recording.hpp"

namespace {

constexpr char k_url[] = "http://Cookie.Example:8080/list.php?page=1";
constexpr char k_cookie_url[] = "http://cookie.example";  // the host in lower case, no port, no path

// A request record for a GET of url, as the exchange writes it.
FileHandle request_record(const Text& url) {
  const FileHandle f = memory_file_open();
  const Text empty;
  file_write_fields(f, {Text(k_request_marker), url, Text("GET"), empty, empty, empty, empty, empty});
  return f;
}

// Raw headers as a client gives them: the status line, the lines, an empty line, CR LF each.
std::string raw_headers(const std::vector<std::string>& lines) {
  std::string out = "HTTP/1.1 200 OK\r\n";
  for (const std::string& line : lines) out += line + "\r\n";
  return out + "\r\n";
}

std::vector<CookieCall> cookies_after_a_request(const std::string& headers) {
  recording_client_reset({headers, "body", {}});
  const FileHandle f = request_record(k_url);
  EXPECT_TRUE(http_request_worker(f));
  file_close(f);
  return recording_client_cookies();
}

struct CookieCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> cookies;  // name, data
};

TEST(WorkerCookies, EachSetCookieLineIsSplitAtItsFirstEqualsSign) {
  const CookieCase cases[] = {
      {"one cookie", {"Set-Cookie: sid=abc123"}, {{"sid", "abc123"}}},
      {"the prefix in lower case", {"set-cookie: a=1"}, {{"a", "1"}}},
      {"the prefix in upper case", {"SET-COOKIE: b=2"}, {{"b", "2"}}},
      {"attributes stay with the data",
       {"Set-Cookie: sid=abc; path=/; expires=Wed, 09 Jun 2027 10:18:14 GMT; HttpOnly"},
       {{"sid", "abc; path=/; expires=Wed, 09 Jun 2027 10:18:14 GMT; HttpOnly"}}},
      {"several cookies in the order of their lines",
       {"Set-Cookie: z1=1", "Content-Type: text/html", "Set-Cookie: z2=2; path=/", "Set-Cookie: z1=3"},
       {{"z1", "1"}, {"z2", "2; path=/"}, {"z1", "3"}}},
      {"no equals sign: no name, the whole rest as data", {"Set-Cookie: flagonly"}, {{"", "flagonly"}}},
      {"only the first equals sign splits", {"Set-Cookie: k==v=w"}, {{"k", "=v=w"}}},
      {"an equals sign first: no name", {"Set-Cookie: =v"}, {{"", "v"}}},
      {"an empty value", {"Set-Cookie: e="}, {{"e", ""}}},
      {"a line that merely contains the prefix loses its first 12 bytes all the same",
       {"X-Note: Set-Cookie: evil=1"},
       {{"Cookie: evil", "1"}}},
      {"no space after the colon: no cookie line", {"Set-Cookie:a=1"}, {}},
      {"no cookie line at all", {"Content-Type: text/plain", "X-Cookie: c=1"}, {}},
  };
  for (const CookieCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CookieCall> stored = cookies_after_a_request(raw_headers(c.lines));
    ASSERT_EQ(stored.size(), c.cookies.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].url, k_cookie_url);
      EXPECT_EQ(stored[i].name, c.cookies[i].first);
      EXPECT_EQ(stored[i].data, c.cookies[i].second);
    }
  }
}

TEST(WorkerCookies, AreStoredOnceTheResultRecordIsWrittenAndTheHandlesClosed) {
  recording_client_reset({raw_headers({"Set-Cookie: a=1", "Set-Cookie: b=2"}), "body", {}});
  const FileHandle f = request_record(k_url);
  ASSERT_TRUE(http_request_worker(f));
  file_close(f);
  std::vector<std::string> calls = recording_client_calls();
  ASSERT_GE(calls.size(), 5u);
  calls.erase(calls.begin(), calls.end() - 5);
  EXPECT_EQ(calls, (std::vector<std::string>{"close request", "close connection", "close internet", "cookie",
                                             "cookie"}));
}

TEST(WorkerCookies, HeadersTooLongForTheBufferGiveNone) {
  // With its zero byte the raw text needs more than 1024 bytes: the worker sees 1024 spaces.
  const std::string headers = raw_headers({"Set-Cookie: sid=abc", "X-Pad: " + std::string(1000, 'p')});
  ASSERT_GT(headers.size(), 1023u);
  EXPECT_TRUE(cookies_after_a_request(headers).empty());
}

FileHandle g_abandoned = 0;
std::string g_give_up_at;

// The exchange closes its file when it gives up: here while the worker reads the body, or
// once it has the body and asks for the headers.
TEST(WorkerCookies, WorkerWhoseExchangeGaveUpStoresNone) {
  for (const char* step : {"read", "headers"}) {
    SCOPED_TRACE(step);
    g_give_up_at = step;
    recording_client_reset({raw_headers({"Set-Cookie: late=1"}), "late body", [](const std::string& call) {
                              if (call == g_give_up_at) file_close(g_abandoned);
                            }});
    g_abandoned = request_record(k_url);
    http_request_worker(g_abandoned);  // nobody waits for its answer
    EXPECT_TRUE(recording_client_cookies().empty());
    EXPECT_EQ(recording_client_calls().back(), "close internet");
  }
}

}  // namespace
