// Texts and text arrays.
#include "base/text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace {

using u8 = unsigned char;
constexpr std::size_t npos = std::string_view::npos;

const u8* bytes_of(std::string_view t) { return reinterpret_cast<const u8*>(t.data()); }

bool is_lead(u8 c) { return c >= 0x80; }
std::size_t unit_length(u8 c) { return is_lead(c) ? 2 : 1; }

u8 fold(u8 c) { return (c >= 'A' && c <= 'Z') ? static_cast<u8>(c + ('a' - 'A')) : c; }
bool is_letter(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
constexpr std::uint64_t k_high_bits = 0x8080808080808080ULL;

// From the unit start b, the first unit start at or after q. Runs of ASCII are stepped over
// eight bytes at a time.
std::size_t advance_units(const u8* p, std::size_t b, std::size_t q) {
  while (b < q) {
    if (q - b >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p + b, 8);
      if ((w & k_high_bits) == 0) {
        b += 8;
        continue;
      }
    }
    b += unit_length(p[b]);
  }
  return b;
}

// Finds s (not empty) in t at unit starts only: the walk goes unit by unit, and a lead byte
// that ends t stops it.
class UnitFinder {
 public:
  UnitFinder(std::string_view t, std::string_view s, bool ignore_case)
      : p_(bytes_of(t)), n_(t.size()), s_(s), ignore_case_(ignore_case), first_(static_cast<u8>(s[0])) {
    want_a_ = want_b_ = first_;
    if (ignore_case && is_letter(first_)) {
      want_a_ = fold(first_);
      want_b_ = static_cast<u8>(want_a_ - ('a' - 'A'));
    }
    pattern_a_ = k_ones * want_a_;
    pattern_b_ = k_ones * want_b_;
    last_ = s.size() <= n_ ? n_ - s.size() : 0;
    plain_single_ = s.size() == 1 && !ignore_case;
  }

  // The first match at or after the unit start b, or npos. On return b is a unit start: the
  // match, or where the walk stopped.
  std::size_t next(std::size_t& b) const {
    if (s_.size() > n_) return npos;
    while (b <= last_) {
      // Every byte before k is a single-byte unit, so k is a unit start.
      const std::size_t k = next_stop(b);
      b = k;
      if (k > last_) return npos;
      if (is_lead(p_[k])) {
        if (k + 1 == n_) return npos;
        if (p_[k] == first_ && equal_at(k)) return k;
        b = k + 2;
        continue;
      }
      if (plain_single_ || equal_at(k)) return k;
      b = k + 1;
    }
    return npos;
  }

 private:
  // The first position k >= i whose byte is a lead byte or may begin s, or n. Eight bytes
  // are tested at a time where the byte order allows.
  std::size_t next_stop(std::size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      while (n_ - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p_ + i, 8);
        const std::uint64_t xa = w ^ pattern_a_;
        const std::uint64_t xb = w ^ pattern_b_;
        // A byte of xa or xb is zero where w holds a wanted byte; the lowest flag is exact.
        const std::uint64_t hits = (w | ((xa - k_ones) & ~xa) | ((xb - k_ones) & ~xb)) & k_high_bits;
        if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits) / 8);
        i += 8;
      }
    }
    for (; i < n_; ++i) {
      const u8 c = p_[i];
      if (is_lead(c) || c == want_a_ || c == want_b_) return i;
    }
    return n_;
  }

  bool equal_at(std::size_t k) const {
    const u8* a = p_ + k;
    const u8* b = bytes_of(s_);
    const std::size_t m = s_.size();
    if (!ignore_case_) return std::memcmp(a, b, m) == 0;
    for (std::size_t i = 0; i < m; ++i) {
      if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
  }

  const u8* p_;
  std::size_t n_;
  std::string_view s_;
  bool ignore_case_;
  u8 first_;
  u8 want_a_;
  u8 want_b_;
  std::uint64_t pattern_a_;
  std::uint64_t pattern_b_;
  std::size_t last_;
  bool plain_single_;
};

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
  const std::size_t q = UnitFinder(t, s, ignore_case).next(b);
  return q == npos ? -1 : static_cast<int>(q) + 1;
}

int text_find_last(std::string_view t, std::string_view s, bool ignore_case) {
  if (t.empty()) return -1;
  if (s.empty()) return 1;
  const u8* p = bytes_of(t);
  const UnitFinder finder(t, s, ignore_case);
  std::size_t found = npos;
  std::size_t b = 0;
  for (;;) {
    const std::size_t q = finder.next(b);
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

namespace {

// Writes into memory sized beforehand (the result is never longer than t).
struct FixedOut {
  char* dst;
  std::size_t written = 0;
  void append(const char* p, std::size_t k) {
    if (k != 0) std::memcpy(dst + written, p, k);
    written += k;
  }
};

struct GrowingOut {
  Text& out;
  void append(const char* p, std::size_t k) { out.append(p, k); }
};

// The walk of text_replace from byte `from` on; the bytes before it are in out already.
template <typename Out>
void replace_walk(std::string_view t, std::string_view s, std::string_view r, std::size_t from, int count,
                  bool ignore_case, Out& out) {
  const std::size_t n = t.size();
  const u8* p = bytes_of(t);
  std::size_t copied = from;  // t[copied..] is not in out yet
  std::size_t b = from;
  const UnitFinder finder(t, s, ignore_case);
  int done = 0;
  for (;;) {
    if (count > 0 && done == count) {
      // Replacing has ended: the rest is copied as it stands.
      out.append(t.data() + copied, n - copied);
      return;
    }
    const std::size_t q = finder.next(b);
    if (q == npos) break;
    out.append(t.data() + copied, q - copied);
    out.append(r.data(), r.size());
    copied = b = q + s.size();
    ++done;
  }
  // The walk went on to the end: a lead byte standing last is a broken unit and is dropped.
  std::size_t end = n;
  if (copied < n && is_lead(p[n - 1]) && advance_units(p, b, n - 1) == n - 1) end = n - 1;
  out.append(t.data() + copied, end - copied);
}

// text_replace of a single-byte s by at most one byte, with no count and no case folding.
// The result is never longer than t, so dst (n bytes) always has room; each byte is copied
// and kept or overwritten without a branch, since matches may be as dense as every other byte.
std::size_t replace_byte(std::string_view t, std::size_t from, u8 c, std::string_view r, char* dst) {
  const u8* p = bytes_of(t);
  const std::size_t n = t.size();
  const char replacement = r.empty() ? '\0' : r[0];
  const std::size_t replacement_length = r.size();
  std::memcpy(dst, t.data(), from);
  std::size_t w = from;  // bytes written; never more than i
  std::size_t i = from;
  while (i < n) {
    const u8 x = p[i];
    if (is_lead(x)) {
      if (i + 1 == n) break;  // a broken unit at the end is dropped
      dst[w] = static_cast<char>(x);
      dst[w + 1] = static_cast<char>(p[i + 1]);
      w += 2;
      i += 2;
      continue;
    }
    const bool hit = x == c;
    dst[w] = hit ? replacement : static_cast<char>(x);
    w += hit ? replacement_length : 1;
    i += 1;
  }
  return w;
}

}  // namespace

Text text_replace(std::string_view t, std::string_view s, std::string_view r, int start, int count,
                  bool case_sensitive) {
  const std::size_t n = t.size();
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (n == 0 || s.empty() || from >= n || count == 0) return copy_of(t);
  Text out;
  const u8 first = static_cast<u8>(s[0]);
  if (s.size() == 1 && r.size() <= 1 && count < 0 && !is_lead(first) &&
      (case_sensitive || !is_letter(first))) {
    out.resize(n);
    out.resize(replace_byte(t, from, first, r, out.data()));
  } else if (r.size() <= s.size()) {
    out.resize(n);
    FixedOut fixed{out.data()};
    fixed.append(t.data(), from);
    replace_walk(t, s, r, from, count, !case_sensitive, fixed);
    out.resize(fixed.written);
  } else {
    out.reserve(n + n / 8);
    out.append(t.data(), from);
    GrowingOut growing{out};
    replace_walk(t, s, r, from, count, !case_sensitive, growing);
  }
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
  const UnitFinder finder(t, delimiter, false);
  // Member ends are gathered in batches so that the array grows a batch at a time: a short
  // text needs one allocation, however many members it has.
  constexpr std::size_t k_batch = 64;
  std::size_t ends[k_batch];
  std::size_t pending = 0;
  std::size_t begin = 0;  // start of the first member not in out yet
  auto flush = [&](std::size_t extra) {
    const std::size_t needed = out.size() + pending + extra;
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    for (std::size_t i = 0; i < pending; ++i) {
      out.emplace_back(t.data() + begin, ends[i] - begin);
      begin = ends[i] + delimiter.size();
    }
    pending = 0;
  };
  std::size_t found = 0;
  std::size_t b = 0;
  while (found < limit) {
    const std::size_t q = finder.next(b);
    if (q == npos) break;
    if (pending == k_batch) flush(0);
    ends[pending++] = q;
    ++found;
    b = q + delimiter.size();
  }
  const std::size_t rest = found == 0 ? 0 : ends[pending - 1] + delimiter.size();
  const bool with_rest = rest < t.size() && found < limit;
  flush(with_rest ? 1 : 0);
  if (with_rest) out.emplace_back(t.data() + rest, t.size() - rest);
  return out;
}

bool TextPieces::next(std::string_view& piece) {
  if (done_) return false;
  if (delimiter_.empty()) {
    done_ = true;
    piece = t_;
    return true;
  }
  std::size_t b = begin_;
  const std::size_t q = UnitFinder(t_, delimiter_, false).next(b);
  if (q != npos) {
    piece = t_.substr(begin_, q - begin_);
    begin_ = q + delimiter_.size();
    return true;
  }
  // The rest after the last delimiter, unless the text ends with one.
  done_ = true;
  if (begin_ >= t_.size()) return false;
  piece = t_.substr(begin_);
  return true;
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

Text text_between(std::string_view text, std::string_view start, std::string_view end) {
  const int a = text_find(text, start, 1, true);
  if (a <= 0) return {};
  const int p = a + text_length(start);
  const int b = text_find(text, end, p, true);
  return text_mid(text, p, b - p);
}

Text text_between_last(std::string_view text, std::string_view start, std::string_view end) {
  const int a = text_find_last(text, start, true);
  const Text tail = text_right(text, text_length(text) - a + text_length(start));
  const int b = text_find(tail, start, 1, true);
  if (b <= 0) return {};
  const int p = b + text_length(start);
  const int c = text_find(tail, end, p, true);
  return text_mid(tail, p, c - p);
}
