/*
 * Checks how a request's own header text is completed with default lines before sending. Each case
 * passes a header text, a post flag and a body to complete_request_headers and compares the whole
 * result, so order and line ends count as much as content. The expected texts are joined from the
 * shared constants below.
 */
#include <gtest/gtest.h>

#include "http/worker.hpp"

namespace {

const std::string k_accept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const std::string k_url = "http://h/p";
// The default referer is the requested URL itself, so this line must change together with k_url.
const std::string k_referer = "Referer: http://h/p\r\n";
const std::string k_language = "Accept-Language: zh-cn\r\n";
const std::string k_form_type = "Content-Type: application/x-www-form-urlencoded\r\n";

struct CompletionCase {
  const char* name;
  std::string headers;
  // The body counts only when this is true: without it, "a=1" adds neither a type nor a length.
  bool post_with_body;
  std::string body;
  // The given headers come first and unchanged, then the missing defaults: accept, referer,
  // language, and for a post the form type and the length in bytes, 7 for "a=1&b=2".
  std::string expected;
};

TEST(HttpHeaderCompletion, AppendsTheMissingDefaultLinesInOrder) {
  const CompletionCase cases[] = {
      {"nothing given", "", false, "", k_accept + k_referer + k_language},
      {"own accept line in lower case", "accept: text/plain\r\nX-A: 1\r\n", false, "",
       "accept: text/plain\r\nX-A: 1\r\n" + k_referer + k_language},
      {"accept-language is not an accept line", "Accept-Language: en\r\n", false, "",
       "Accept-Language: en\r\n" + k_accept + k_referer},
      {"own referer", "REFERER: http://x/\r\n", false, "", "REFERER: http://x/\r\n" + k_accept + k_language},
      {"post with a body", "", true, "a=1&b=2",
       k_accept + k_referer + k_language + k_form_type + "Content-Length: 7\r\n"},
      {"post with own content type", "content-type: text/plain\r\n", true, "xyz",
       "content-type: text/plain\r\n" + k_accept + k_referer + k_language + "Content-Length: 3\r\n"},
      {"own content length is not looked for", "Content-Length: 99\r\n", true, "xyz",
       "Content-Length: 99\r\n" + k_accept + k_referer + k_language + k_form_type + "Content-Length: 3\r\n"},
      {"a body without post adds nothing", "", false, "a=1", k_accept + k_referer + k_language},
      {"a header text without its last CR LF is joined as it is", "X-B: 2", false, "",
       "X-B: 2" + k_accept + k_referer + k_language},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(complete_request_headers(c.headers, k_url, c.post_with_body, c.body), c.expected);
  }
}

}  // namespace
