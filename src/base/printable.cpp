// Escaping text from outside, unit by unit as GBK reads it.
#include "base/printable.hpp"

#include <cstdio>

#include "base/encoding.hpp"

namespace {

void escape_byte(Text& out, unsigned char c) {
  char esc[5];
  std::snprintf(esc, sizeof esc, "\\x%02X", c);
  out += esc;
}

// Length of the GBK character at s[i] (1 or 2), or 0 when no character starts there. In
// text known to be valid GBK the first byte says it.
std::size_t gbk_unit(std::string_view s, std::size_t i, bool valid) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  if (valid) return c == 0x80 ? 1 : 2;
  std::string utf8;
  if (i + 1 < s.size() && gbk_to_utf8(s.substr(i, 2), utf8)) return 2;
  if (gbk_to_utf8(s.substr(i, 1), utf8)) return 1;  // 0x80, the euro sign
  return 0;
}

Text escaped(std::string_view gbk, bool double_backslash) {
  std::string utf8;
  const bool valid = gbk_to_utf8(gbk, utf8);
  Text out;
  out.reserve(gbk.size());
  for (std::size_t i = 0; i < gbk.size();) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    const std::size_t n = gbk_unit(gbk, i, valid);
    if (n == 0 || c < 0x20 || c == 0x7F) {
      escape_byte(out, c);
      ++i;
    } else if (c == '\\' && double_backslash) {
      out += "\\\\";
      ++i;
    } else {
      out.append(gbk.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

Text printable_text(std::string_view gbk) { return escaped(gbk, true); }

Text printable_line(std::string_view gbk) { return escaped(gbk, false); }

std::string printable_text_utf8(std::string_view gbk) {
  const auto plain = [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c != 0x7F && c != '\\';
  };
  const auto ascii = [](char ch) { return static_cast<unsigned char>(ch) < 0x80; };
  bool all_plain_ascii = true;
  for (const char ch : gbk) all_plain_ascii = all_plain_ascii && ascii(ch) && plain(ch);
  if (all_plain_ascii) return std::string(gbk);  // its own UTF-8, nothing to escape
  std::string utf8;
  if (!gbk_to_utf8(gbk, utf8)) return gbk_to_utf8(printable_text(gbk));
  // Valid GBK: its one-byte units are what comes out as the ASCII bytes of the UTF-8 (the
  // other characters are not ASCII), so those are escaped here as printable_text escapes
  // them in the GBK.
  bool any = false;
  for (const char ch : utf8) any = any || (ascii(ch) && !plain(ch));
  if (!any) return utf8;
  std::string out;
  out.reserve(utf8.size() + 8);
  for (const char ch : utf8) {
    if (!ascii(ch) || plain(ch)) {
      out += ch;
    } else if (ch == '\\') {
      out += "\\\\";
    } else {
      escape_byte(out, static_cast<unsigned char>(ch));
    }
  }
  return out;
}

Text printable_gbk_of_utf8(std::string_view utf8) {
  std::string gbk;
  if (utf8_to_gbk(utf8, gbk)) return printable_line(gbk);
  static const char k_hex[] = "0123456789ABCDEF";
  std::string ascii;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      ascii += c;
    } else {
      ascii += "\\x";
      ascii += k_hex[b >> 4];
      ascii += k_hex[b & 15];
    }
  }
  return printable_line(ascii);
}

Text printable_gbk_message(Msg id, MessageValues gbk_values) {
  return filled(printable_gbk_of_utf8(text(id)).c_str(), gbk_values);
}
