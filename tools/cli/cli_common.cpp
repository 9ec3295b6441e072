// Helpers shared by the subcommands.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/settings.hpp"
#include "base/printable.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "os_path.hpp"

namespace {
// A backslash is a separator on Windows only; elsewhere it is part of a name.
bool is_separator(char c) {
  return c == '/' || (c == '\\' && std::filesystem::path::preferred_separator == '\\');
}
}  // namespace

std::string normalise_run_dir(const std::string& dir) {
  std::string d = dir.empty() ? std::string(".") : dir;
  while (d.size() > 1 && is_separator(d.back())) d.pop_back();
  return d;
}

std::optional<std::string> enter_run_dir(const std::string& dir) {
  std::error_code ec;
  // The separators are cut after the path is made absolute: "C:\" is the drive's root, "C:"
  // the current folder of that drive. The absolute path takes the system's own separator,
  // as the plug-in gets its run directory from the system.
  const std::filesystem::path path = os_path(dir.empty() ? std::string(".") : dir);
  if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  const std::string system_dir = normalise_run_dir(os_path_string(absolute.make_preferred()));
  set_run_directory_from_system(system_dir);
  return system_dir;
}

void warn_refused_settings(const Settings& settings) {
  for (const RefusedSetting& r : settings.refused) {
    std::fprintf(stderr,
                 "zuraded: warning: zuraded.ini: %s = \"%s\" is refused; the built-in default applies\n",
                 r.key.c_str(), printable_gbk(r.value).c_str());
  }
}

std::string bad_server_flag(const std::string& command, const std::string& flag, const std::string& value) {
  return command + ": " + flag +
         " wants HOST or HOST:PORT (a host of letters, digits, dots and hyphens, a port from 1 to 65535), "
         "not '" +
         printable(value) + "'";
}

bool parse_whole_number(const std::string& text, long long min, long long max, long long& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || ptr != last || value < min || value > max) return false;
  out = value;
  return true;
}

bool parse_output_format(const std::string& text, OutputFormat& out) {
  if (text == "table") {
    out = OutputFormat::table;
  } else if (text == "csv") {
    out = OutputFormat::csv;
  } else if (text == "json") {
    out = OutputFormat::json;
  } else {
    return false;
  }
  return true;
}

namespace {

// Length of the valid UTF-8 sequence at s[i] (1-4), or 0 when none starts there.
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

bool is_wide(std::uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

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

// The core's escaping, which the log's lines get too, then the characters in UTF-8.
std::string printable_gbk(const std::string& gbk) { return gbk_to_utf8(printable_text(gbk)); }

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


int display_width(const std::string& utf8) {
  int width = 0;
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = utf8_sequence(utf8, i, code);
    if (n == 0) {
      ++width;
      ++i;
      continue;
    }
    width += is_wide(code) ? 2 : 1;
    i += n;
  }
  return width;
}

void TextTable::widen(const std::vector<std::string>& cells) {
  if (widths_.empty()) {
    for (const std::string& h : headings) widths_.push_back(display_width(h));
  }
  for (std::size_t c = 0; c < cells.size() && c < widths_.size(); ++c) {
    const int w = display_width(cells[c]);
    if (w > widths_[c]) widths_[c] = w;
  }
}

std::string TextTable::line(const std::vector<std::string>& cells, const std::string& indent) const {
  std::string text = indent;
  for (std::size_t c = 0; c < cells.size() && c < widths_.size(); ++c) {
    const int pad = widths_[c] - display_width(cells[c]);
    const bool right = c < right_aligned.size() && right_aligned[c];
    const bool last = c + 1 == cells.size() || c + 1 == widths_.size();
    if (c > 0) text += "  ";
    if (right) text.append(static_cast<std::size_t>(pad), ' ');
    text += cells[c];
    if (!right && !last) text.append(static_cast<std::size_t>(pad), ' ');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "\n";
}

std::string TextTable::render(const std::string& indent) const {
  TextTable sized;
  sized.headings = headings;
  sized.right_aligned = right_aligned;
  sized.widen(headings);
  for (const auto& row : rows) sized.widen(row);
  std::string out = sized.line(headings, indent);
  for (const auto& row : rows) out += sized.line(row, indent);
  return out;
}

std::string exchange_failure_text(ExchangeFailure failure) {
  if (failure == ExchangeFailure::too_large) {
    return "a body over the limit of " + group_digits(http_body_limit()) + " bytes";
  }
  return exchange_failure_reason(failure);
}
