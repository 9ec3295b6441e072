// Text made safe to print, and the quoting of CSV and JSON.
#include "escaping.hpp"

#include <cstdio>

#include "base/encoding.hpp"
#include "base/printable.hpp"
#include "os_path.hpp"

std::size_t utf8_sequence(const std::string& s, std::size_t i, std::uint32_t& code) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  if (c < 0x80) {
    code = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return n;
}

bool is_valid_utf8(const std::string& s) {
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i, code);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

std::string escaped(const std::string& utf8, bool double_backslash) {
  std::string out;
  out.reserve(utf8.size());
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = utf8_sequence(utf8, i, code);
    if (n == 0 || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      // Escapes the byte itself; for a control character in a longer form, all its bytes.
      const std::size_t len = n == 0 ? 1 : n;
      for (std::size_t k = 0; k < len; ++k) {
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(utf8[i + k]));
        out += esc;
      }
      i += len;
    } else if (double_backslash && code == '\\') {
      out += "\\\\";
      ++i;
    } else {
      out.append(utf8, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string printable(const std::string& utf8) { return escaped(utf8, false); }

// The core's escaping, which the log's lines get too, with the characters in UTF-8.
std::string printable_gbk(const std::string& gbk) { return printable_text_utf8(gbk); }

std::string gbk_prefix(const std::string& gbk, std::size_t n) {
  std::size_t end = 0;
  while (end < gbk.size()) {
    const std::size_t unit = static_cast<unsigned char>(gbk[end]) >= 0x80 ? 2 : 1;
    if (end + unit > n || end + unit > gbk.size()) break;
    end += unit;
  }
  return gbk.substr(0, end);
}

std::string printable_path(const std::string& path) {
  // As the system spells it (Windows: the ANSI code page); where that is not known, UTF-8 as
  // it is, else GBK.
  if (const std::optional<std::string> utf8 = os_text_utf8(path)) return printable(*utf8);
  return printable(is_valid_utf8(path) ? path : gbk_to_utf8(path));
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (u < 0x20 || u == 0x7F) {
      char esc[7];
      std::snprintf(esc, sizeof esc, "\\u%04X", u);
      out += esc;
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

std::string json_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i > 0 ? ", " : "") + json_string(texts[i]);
  return out + "]";
}
