// Request URLs, made and split. Only the lower-case "http://" is taken for the scheme; a URL
// without it is read as beginning with the host.
#include "http/url.hpp"

#include "base/numbers.hpp"

namespace {
constexpr std::string_view k_scheme = "http://";
}

Text http_url(std::string_view server, std::string_view path) { return text_join({k_scheme, server, path}); }

Text url_host(std::string_view url, bool keep_port) {
  const int p = text_find(url, k_scheme, 1, false);
  const int start = p == -1 ? 1 : p + text_length(k_scheme);
  const int s = text_find(url, "/", start, false);
  const int n = s == -1 ? text_length(url) : s - start;
  Text host = text_mid(url, start, n);
  if (!keep_port) {
    const int c = text_find(host, ":", 1, false);
    if (c != -1) host = text_left(host, c - 1);
  }
  return text_lower(host);
}

Text url_path(std::string_view url) {
  const Text host = url_host(url, false);
  const int a = text_find(url, host, 1, true);
  const int b = text_find(url, "/", a, true);
  if (b == -1) return "/";
  return text_right(url, text_length(url) - b + 1);
}

std::int32_t url_port(std::string_view url) {
  const Text host_port = url_host(url, true);
  const int c = text_find(host_port, ":", 1, false);
  if (c == -1) return 80;
  return number_to_int(text_to_number(text_right(host_port, text_length(host_port) - c)));
}
