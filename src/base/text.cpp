// Texts and text arrays.
#include "base/text.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

using u8 = unsigned char;
constexpr std::size_t npos = std::string_view::npos;

const u8* bytes_of(std::string_view t) { return reinterpret_cast<const u8*>(t.data()); }

bool is_lead(u8 c) { return c >= 0x80; }
std::size_t unit_length(u8 c) { return is_lead(c) ? 2 : 1; }

u8 fold(u8 c) { return (c >= 'A' && c <= 'Z') ? static_cast<u8>(c + ('a' - 'A')) : c; }
bool is_letter(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// From the unit start b, the first unit start at or after q. Runs of ASCII are stepped over
// eight bytes at a time.
std::size_t advance_units(const u8* p, std::size_t b, std::size_t q) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  while (b < q) {
    if (q - b >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p + b, 8);
      if ((w & high_bits) == 0) {
        b += 8;
        continue;
      }
    }
    b += unit_length(p[b]);
  }
  return b;
}

// The first position in [from, last] whose byte may begin s, or npos.
std::size_t next_candidate(const u8* p, std::size_t from, std::size_t last, u8 first, bool ignore_case) {
  if (ignore_case && is_letter(first)) {
    const u8 want = fold(first);
    for (std::size_t i = from; i <= last; ++i) {
      if (fold(p[i]) == want) return i;
    }
    return npos;
  }
  const void* hit = std::memchr(p + from, first, last - from + 1);
  return hit ? static_cast<std::size_t>(static_cast<const u8*>(hit) - p) : npos;
}

bool equal_at(const u8* p, std::string_view s, bool ignore_case) {
  const u8* q = bytes_of(s);
  if (!ignore_case) return std::memcmp(p, q, s.size()) == 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (fold(p[i]) != fold(q[i])) return false;
  }
  return true;
}

// Walks t unit by unit from the unit start b and gives the first unit start where s (not
// empty) matches, or npos. A lead byte that ends t stops the walk. On return b is a unit
// start: the match, or the point where the walk stopped looking.
std::size_t find_unit(std::string_view t, std::string_view s, std::size_t& b, bool ignore_case) {
  const std::size_t n = t.size();
  const std::size_t m = s.size();
  if (m > n) return npos;
  const std::size_t last = n - m;
  const u8* p = bytes_of(t);
  const u8 first = static_cast<u8>(s[0]);
  while (b <= last) {
    const std::size_t q = next_candidate(p, b, last, first, ignore_case);
    if (q == npos) return npos;
    b = advance_units(p, b, q);
    if (b != q) continue;  // q is the second byte of a unit
    if (is_lead(p[q]) && q + 1 == n) return npos;
    if (equal_at(p + q, s, ignore_case)) return q;
    b += unit_length(p[q]);
  }
  return npos;
}

Text copy_of(std::string_view t) { return Text(t.data(), t.size()); }

}  // namespace

// ---- texts ----

int text_length(std::string_view t) { return static_cast<int>(t.size()); }

Text text_join(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (const std::string_view part : parts) total += part.size();
  Text out;
  out.reserve(total);
  for (const std::string_view part : parts) out.append(part.data(), part.size());
  return out;
}

int text_compare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  const int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int text_find(std::string_view t, std::string_view s, int start, bool ignore_case) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= t.size()) return -1;
  if (s.empty()) return 1;
  std::size_t b = from;
  const std::size_t q = find_unit(t, s, b, ignore_case);
  return q == npos ? -1 : static_cast<int>(q) + 1;
}

int text_find_last(std::string_view t, std::string_view s, bool ignore_case) {
  if (t.empty()) return -1;
  if (s.empty()) return 1;
  const u8* p = bytes_of(t);
  std::size_t found = npos;
  std::size_t b = 0;
  for (;;) {
    const std::size_t q = find_unit(t, s, b, ignore_case);
    if (q == npos) break;
    found = q;
    b = q + unit_length(p[q]);
  }
  return found == npos ? -1 : static_cast<int>(found) + 1;
}

Text text_left(std::string_view t, int n) {
  if (n <= 0) return Text();
  return copy_of(t.substr(0, static_cast<std::size_t>(n)));
}

Text text_right(std::string_view t, int n) {
  if (n <= 0) return Text();
  const std::size_t k = std::min(t.size(), static_cast<std::size_t>(n));
  return copy_of(t.substr(t.size() - k));
}

Text text_mid(std::string_view t, int start, int n) {
  if (start < 1 || n <= 0 || static_cast<std::size_t>(start) > t.size()) return Text();
  return copy_of(t.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

Text text_replace(std::string_view t, std::string_view s, std::string_view r, int start, int count,
                  bool case_sensitive) {
  const std::size_t n = t.size();
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (n == 0 || s.empty() || from >= n || count == 0) return copy_of(t);
  const u8* p = bytes_of(t);
  Text out;
  out.reserve(r.size() <= s.size() ? n : n + (n / s.size()) * (r.size() - s.size()) / 4 + 16);
  out.append(t.data(), from);
  std::size_t copied = from;  // t[copied..] is not in out yet
  std::size_t b = from;
  int done = 0;
  for (;;) {
    if (count > 0 && done == count) {
      // Replacing has ended: the rest is copied as it stands.
      out.append(t.data() + copied, n - copied);
      return out;
    }
    const std::size_t q = find_unit(t, s, b, !case_sensitive);
    if (q == npos) break;
    out.append(t.data() + copied, q - copied);
    out.append(r.data(), r.size());
    copied = b = q + s.size();
    ++done;
  }
  // The walk went on to the end: a lead byte standing last is a broken unit and is dropped.
  std::size_t end = n;
  if (copied < n && is_lead(p[n - 1]) && advance_units(p, std::max(b, copied), n - 1) == n - 1) end = n - 1;
  out.append(t.data() + copied, end - copied);
  return out;
}

Text text_replace_at(std::string_view t, int start, int n, std::string_view insert) {
  const std::size_t len = t.size();
  std::size_t p = 0;
  if (start > 1) p = std::min(len, static_cast<std::size_t>(start) - 1);
  const std::size_t removed = n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), len - p);
  Text out;
  out.reserve(len - removed + insert.size());
  out.append(t.data(), p);
  out.append(insert.data(), insert.size());
  out.append(t.data() + p + removed, len - p - removed);
  return out;
}

TextArray text_split(std::string_view t, std::string_view delimiter, std::optional<int> max_count) {
  TextArray out;
  if (t.empty() || (max_count && *max_count <= 0)) return out;
  if (delimiter.empty()) {
    out.push_back(copy_of(t));
    return out;
  }
  const std::size_t limit = max_count ? static_cast<std::size_t>(*max_count) : npos;
  std::size_t begin = 0;  // start of the member being read
  std::size_t b = 0;
  while (out.size() < limit) {
    const std::size_t q = find_unit(t, delimiter, b, false);
    if (q == npos) break;
    out.emplace_back(t.data() + begin, q - begin);
    begin = b = q + delimiter.size();
  }
  if (begin < t.size() && out.size() < limit) out.emplace_back(t.data() + begin, t.size() - begin);
  return out;
}

Text text_remove_spaces(std::string_view t) {
  const u8* p = bytes_of(t);
  const std::size_t n = t.size();
  Text out;
  out.reserve(n);
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < n) {
    const u8 c = p[i];
    if (!is_lead(c)) {
      if (c == ' ') {
        out.append(t.data() + run, i - run);
        run = i + 1;
      }
      i += 1;
      continue;
    }
    if (i + 1 == n) {  // broken unit at the end
      out.append(t.data() + run, i - run);
      return out;
    }
    if (c == 0xA1 && p[i + 1] == 0xA1) {  // full-width space
      out.append(t.data() + run, i - run);
      run = i + 2;
    }
    i += 2;
  }
  out.append(t.data() + run, n - run);
  return out;
}

namespace {

// Changes the case of the single-byte letters in [lo, hi] by delta; double-byte units stay.
Text change_case(std::string_view t, char lo, char hi, int delta) {
  Text out = copy_of(t);
  const std::size_t n = out.size();
  std::size_t i = 0;
  while (i < n) {
    const u8 c = static_cast<u8>(out[i]);
    if (is_lead(c)) {
      i += 2;
      continue;
    }
    if (out[i] >= lo && out[i] <= hi) out[i] = static_cast<char>(out[i] + delta);
    i += 1;
  }
  return out;
}

}  // namespace

Text text_upper(std::string_view t) { return change_case(t, 'a', 'z', 'A' - 'a'); }

Text text_lower(std::string_view t) { return change_case(t, 'A', 'Z', 'a' - 'A'); }

Text char_from_code(int c) {
  const char byte = static_cast<char>(static_cast<u8>(c & 0xFF));
  if (byte == 0) return Text();
  return Text(1, byte);
}

Text blank_text(int n) {
  if (n < 1) return Text();
  return Text(static_cast<std::size_t>(n), ' ');
}

Text number_to_text(std::int32_t i) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  return Text(buf, res.ptr);
}

// ---- text arrays ----

int array_size(const TextArray& a) { return static_cast<int>(a.size()); }

void array_remove(TextArray& a, int first, int n) {
  if (first < 1 || n <= 0 || static_cast<std::size_t>(first) > a.size()) return;
  const std::size_t from = static_cast<std::size_t>(first) - 1;
  const std::size_t k = std::min(static_cast<std::size_t>(n), a.size() - from);
  const auto begin = a.begin() + static_cast<std::ptrdiff_t>(from);
  a.erase(begin, begin + static_cast<std::ptrdiff_t>(k));
}

void array_append(TextArray& a, std::string_view t) { a.emplace_back(t.data(), t.size()); }
