// URL splitting and the text operations under it. The first byte holds options, then comes
// a search text up to a zero byte, then the text (up to the next zero byte).
//
// url_host, url_path and url_port take the text as a URL and must keep their forms; the
// word-at-a-time searches must agree with a plain unit-by-unit walk; a split joined again
// gives the text back; replacing a text by itself changes nothing.
#include <cstdint>
#include <string_view>

#include "base/text.hpp"
#include "fuzz_support.hpp"
#include "http/url.hpp"

namespace {

using u8 = unsigned char;

bool lead(u8 c) { return c >= 0x80; }
u8 fold(u8 c) { return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + 32) : c; }

bool equal_at(std::string_view t, std::size_t at, std::string_view s, bool ignore_case) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const u8 a = static_cast<u8>(t[at + i]), b = static_cast<u8>(s[i]);
    if (ignore_case ? fold(a) != fold(b) : a != b) return false;
  }
  return true;
}

// A match starts only where a unit starts; the walk begins at from and ends at a lead byte
// with nothing after it.
int reference_find(std::string_view t, std::string_view s, std::size_t from, bool ignore_case) {
  if (from >= t.size()) return -1;
  if (s.empty()) return 1;
  for (std::size_t b = from; b + s.size() <= t.size();) {
    const bool lone_lead = lead(static_cast<u8>(t[b])) && b + 1 == t.size();
    if (lone_lead) return -1;
    if (equal_at(t, b, s, ignore_case)) return static_cast<int>(b) + 1;
    b += lead(static_cast<u8>(t[b])) ? 2 : 1;
  }
  return -1;
}

int reference_find_last(std::string_view t, std::string_view s, bool ignore_case) {
  if (t.empty()) return -1;
  if (s.empty()) return 1;
  int found = -1;
  for (std::size_t b = 0; b + s.size() <= t.size();) {
    if (lead(static_cast<u8>(t[b])) && b + 1 == t.size()) break;
    if (equal_at(t, b, s, ignore_case)) found = static_cast<int>(b) + 1;
    b += lead(static_cast<u8>(t[b])) ? 2 : 1;
  }
  return found;
}

// True when no byte that starts a unit of t is in [lo, hi].
bool no_unit_in(std::string_view t, char lo, char hi) {
  for (std::size_t i = 0; i < t.size(); i += lead(static_cast<u8>(t[i])) ? 2 : 1) {
    if (t[i] >= lo && t[i] <= hi) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const u8 options = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t zero = rest.find('\0');
  const std::string_view s = rest.substr(0, zero);
  std::string_view t = zero == std::string_view::npos ? std::string_view{} : rest.substr(zero + 1);
  t = t.substr(0, t.find('\0'));
  const bool ignore_case = options & 1;
  const int start = options >> 1;  // 0 to 127, 0 counting as 1

  // URL splitting, on both texts.
  for (const std::string_view url : {t, s}) {
    const Text path = url_path(url);
    FUZZ_CHECK(!path.empty() && path[0] == '/', "path %s", path.c_str());
    const Text host = url_host(url, false);
    const Text host_port = url_host(url, true);
    FUZZ_CHECK(no_unit_in(host_port, 'A', 'Z'), "host not in lower case: %s", host_port.c_str());
    FUZZ_CHECK(host_port.compare(0, host.size(), host) == 0, "host %s, with port %s", host.c_str(),
               host_port.c_str());
    FUZZ_CHECK(no_unit_in(host, ':', ':'), "host with a colon: %s", host.c_str());
    url_port(url);
  }

  // Searches.
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  const int found = text_find(t, s, start, ignore_case);
  const int expected = reference_find(t, s, from, ignore_case);
  FUZZ_CHECK(found == expected, "text_find gave %d, a plain walk %d", found, expected);
  const int last = text_find_last(t, s, ignore_case);
  const int expected_last = reference_find_last(t, s, ignore_case);
  FUZZ_CHECK(last == expected_last, "text_find_last gave %d, a plain walk %d", last, expected_last);

  // Split and join.
  if (!s.empty() && !t.empty()) {
    const TextArray pieces = text_split(t, s);
    Text joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) joined.append(s);
      joined.append(pieces[i]);
    }
    FUZZ_CHECK(joined == t || joined + Text(s) == t, "split at '%.*s' and joined does not give the text back",
               static_cast<int>(s.size()), s.data());
    // A lead byte that stands last and that the walk reaches is a broken unit and is dropped.
    const Text same = text_replace(t, s, s);
    const bool dropped_end = same.size() + 1 == t.size() && static_cast<u8>(t.back()) >= 0x80;
    const std::string_view whole = dropped_end ? t.substr(0, t.size() - 1) : t;
    FUZZ_CHECK(same == whole, "replacing a text by itself changed the text");
    const Text removed = text_replace(t, s, "");
    FUZZ_CHECK(removed.size() + (pieces.size() - (joined == t ? 1 : 0)) * s.size() == whole.size(),
               "removing every '%.*s' took away the wrong number of bytes", static_cast<int>(s.size()),
               s.data());
  }
  const Text lower = text_lower(t), upper = text_upper(t);
  FUZZ_CHECK(lower.size() == t.size() && upper.size() == t.size(), "case change changed the length");
  FUZZ_CHECK(no_unit_in(text_remove_spaces(t), ' ', ' '), "a space left after removing spaces");
  return 0;
}
