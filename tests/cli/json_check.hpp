// A strict check of JSON syntax (RFC 8259), enough to tell that a document parses.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

// Walks the text once with a recursive descent parser and answers only yes or no, building no
// values. The bytes are first checked as UTF-8, so the parser can treat those from 0x80 up as
// plain string content. The parsing methods share the position i_: each moves it past what it
// accepted, and the first failure ends the whole check, so i_ is not restored.
class JsonCheck {
 public:
  // True when text is exactly one JSON value, with only white space around it.
  static bool valid(const std::string& text) {
    if (!utf8(text)) return false;
    JsonCheck c(text);
    c.space();
    if (!c.value(0)) return false;
    c.space();
    return c.i_ == c.t_.size();
  }

 private:
  // Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates.
  static bool utf8(const std::string& t) {
    for (std::size_t i = 0; i < t.size();) {
      const auto c = static_cast<unsigned char>(t[i]);
      std::size_t n = 0;
      unsigned long code = 0;
      if (c < 0x80) {
        ++i;
        continue;
      } else if (c >= 0xC2 && c <= 0xDF) {
        // 0xC0 and 0xC1 are refused as lead bytes because they could only start overlong forms of
        // ASCII.
        n = 2, code = c & 0x1F;
      } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, code = c & 0x0F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, code = c & 0x07;
      } else {
        return false;
      }
      if (i + n > t.size()) return false;
      for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(t[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        code = code << 6 | (d & 0x3F);
      }
      // The lead byte alone does not rule these out: E0 80 80 decodes to 0, ED A0 80 to the
      // surrogate 0xD800, and F4 90 80 80 to 0x110000.
      if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
          (code >= 0xD800 && code <= 0xDFFF))
        return false;
      i += n;
    }
    return true;
  }
  explicit JsonCheck(const std::string& t) : t_(t) {}
  bool at(char ch) const { return i_ < t_.size() && t_[i_] == ch; }
  void space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  bool word(const char* w) {
    const std::string s(w);
    // compare throws if i_ is past the end, so every step must keep i_ <= t_.size().
    if (t_.compare(i_, s.size(), s) != 0) return false;
    i_ += s.size();
    return true;
  }
  bool digits() {
    const std::size_t from = i_;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
    return i_ > from;
  }
  bool number() {
    if (at('-')) ++i_;
    // A leading zero stands alone: for "01" this stops before the 1, which the caller then refuses
    // as leftover text.
    if (at('0')) {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (at('.')) {
      ++i_;
      if (!digits()) return false;
    }
    if (at('e') || at('E')) {
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (!digits()) return false;
    }
    return true;
  }
  bool string() {
    if (!at('"')) return false;
    ++i_;
    while (i_ < t_.size()) {
      const auto c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++i_;
        if (i_ >= t_.size()) return false;
        const char e = t_[i_];
        if (e == 'u') {
          for (int k = 1; k <= 4; ++k) {
            if (i_ + k >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[i_ + k]))) return false;
          }
          // Lands on the last hex digit; the ++i_ below steps past it.
          i_ += 4;
        } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
          return false;
        }
      }
      ++i_;
    }
    return false;
  }
  bool value(int depth) {
    // Bounds the recursion: the outermost value has depth 0, so 65 nested empty arrays pass and 66
    // fail.
    if (depth > 64) return false;
    if (at('{')) {
      ++i_;
      space();
      if (at('}')) return ++i_, true;
      for (;;) {
        space();
        if (!string()) return false;
        space();
        if (!at(':')) return false;
        ++i_;
        space();
        if (!value(depth + 1)) return false;
        space();
        if (at('}')) return ++i_, true;
        if (!at(',')) return false;
        ++i_;
      }
    }
    if (at('[')) {
      ++i_;
      space();
      if (at(']')) return ++i_, true;
      for (;;) {
        space();
        // A value must follow each comma, so "[1,]" fails here.
        if (!value(depth + 1)) return false;
        space();
        if (at(']')) return ++i_, true;
        if (!at(',')) return false;
        ++i_;
      }
    }
    if (at('"')) return string();
    if (word("true") || word("false") || word("null")) return true;
    return number();
  }

  const std::string& t_;
  std::size_t i_ = 0;
};
