// INI settings on POSIX systems: a reader and writer with the rules that the Windows
// profile functions follow, so that a settings file means the same on both.
//
// Reading: lines end in CR LF, LF or CR; white space (tab to CR, space, 0x1A) around
// a line, a name or a value does not count; "[name]" starts a section (up to the last
// "]" of the line); other lines are keys, "name=value" or a bare name without a value.
// Names match ignoring the case of A-Z. Only the first section and the first key of a
// name count. A key without "=" gives the default. One pair of enclosing quotes (" or ')
// is removed from a value. Nothing else is special: ";" starts no comment.
//
// Writing keeps every other line as it is: an existing value is replaced on its line, a
// new key goes after the last line of its section, a new section at the end of the file.
//
// A file that begins with the UTF-16 LE byte order mark (FF FE, what Notepad saves as
// "Unicode") is a UTF-16 file, as Windows takes it: read, it is the same text in GBK, each
// unit that GBK lacks a "?"; written, it stays UTF-16. One it cannot write back whole (a
// character GBK lacks) is left alone and the write fails. A file that begins with the UTF-8
// mark (EF BB BF, Notepad's "UTF-8 with BOM") is taken the same way, in UTF-8.
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/disk.hpp"
#include "base/encoding.hpp"
#include "base/ini_profile.hpp"

namespace {

constexpr std::string_view k_utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view k_utf16le_bom = "\xFF\xFE";

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-8 text as GBK, each character that GBK lacks a "?"; lossless says whether none was.
std::string utf8_to_gbk_lossy(std::string_view utf8, bool& lossless) {
  std::string gbk;
  if (utf8_to_gbk(utf8, gbk)) return gbk;
  // One character at a time, to find those that GBK lacks.
  gbk.clear();
  std::string one;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (utf8_to_gbk(utf8.substr(i, n), one)) {
      gbk += one;
    } else {
      gbk += '?';
      lossless = false;
    }
    i += n;
  }
  return gbk;
}

// UTF-16 LE text (after its mark) as GBK. A unit that GBK has no character for, a surrogate
// included, becomes "?"; an odd byte at the end counts as a unit of its own. lossless says
// whether every unit had its character.
std::string utf16le_to_gbk(std::string_view bytes, bool& lossless) {
  lossless = true;
  std::string utf8;
  utf8.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const std::uint32_t low = static_cast<unsigned char>(bytes[i]);
    const std::uint32_t high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const std::uint32_t unit = low | (high << 8);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      utf8 += '?';
      lossless = false;
    } else {
      append_utf8(utf8, unit);
    }
  }
  return utf8_to_gbk_lossy(utf8, lossless);
}

// GBK text as UTF-16 LE after its mark; false when a byte is no GBK character.
bool gbk_to_utf16le(std::string_view gbk, std::string& out) {
  std::string utf8;
  if (!gbk_to_utf8(gbk, utf8)) return false;
  out.assign(k_utf16le_bom);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = c;
    std::size_t n = 1;
    if (c >= 0xF0) {
      return false;  // GBK has nothing outside the basic plane
    } else if (c >= 0xE0) {
      n = 3;
      code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
    } else if (c >= 0xC0) {
      n = 2;
      code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    }
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
    i += n;
  }
  return true;
}

// A settings file's text as the rules above read it.
struct FileText {
  std::string text;      // GBK (a UTF-8 mark kept when what follows is no UTF-8)
  bool utf16 = false;    // read from UTF-16 LE, to be written back so
  bool utf8 = false;     // read from UTF-8 after its mark, to be written back so
  bool lossless = true;  // every character of a UTF-16 file has its GBK form
};

bool read_text(const Text& file, FileText& out) {
  if (!disk_read_whole(file, out.text)) return false;
  if (std::string_view(out.text).substr(0, k_utf16le_bom.size()) == k_utf16le_bom) {
    out.utf16 = true;
    out.text = utf16le_to_gbk(std::string_view(out.text).substr(k_utf16le_bom.size()), out.lossless);
  } else if (std::string_view(out.text).substr(0, k_utf8_bom.size()) == k_utf8_bom) {
    // What is no UTF-8 after the mark is read byte for byte, the mark skipped.
    const std::string_view rest = std::string_view(out.text).substr(k_utf8_bom.size());
    if (utf8_well_formed(rest)) {
      out.utf8 = true;
      out.text = utf8_to_gbk_lossy(rest, out.lossless);
    }
  }
  return true;
}

bool is_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A; }

std::string_view trim_leading(std::string_view s) {
  while (!s.empty() && is_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

// No white-space byte can be the second byte of a double-byte character, so trailing ones
// are plain bytes.
std::string_view trim(std::string_view s) {
  s = trim_leading(s);
  while (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Equal ignoring the case of A-Z; the bytes of a double-byte character must be the same.
bool names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80) {
      if (x != y || (i + 1 < a.size() && a[i + 1] != b[i + 1])) return false;
      ++i;
    } else if (fold(x) != fold(y)) {
      return false;
    }
  }
  return true;
}

// The position of the last "]" that is a character of its own, or npos.
std::size_t last_bracket(std::string_view s) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) {
      ++i;
    } else if (s[i] == ']') {
      found = i;
    }
  }
  return found;
}

struct Line {
  std::size_t begin, end;  // the line's bytes, without its line break
  std::size_t next;        // where the next line begins
};

std::vector<Line> split_lines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t at = bytes.substr(0, k_utf8_bom.size()) == k_utf8_bom ? k_utf8_bom.size() : 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    std::size_t next = end;
    if (next < bytes.size() && bytes[next] == '\r') ++next;
    if (next < bytes.size() && bytes[next] == '\n' && (next == end || bytes[next - 1] == '\r')) ++next;
    lines.push_back({at, end, next});
    at = next;
  }
  return lines;
}

struct Entry {
  enum Kind { blank, section, key } kind = blank;
  std::string_view name;
  bool has_value = false;
  std::string_view value;
};

Entry parse(std::string_view line) {
  Entry e;
  const std::string_view t = trim(line);
  if (t.empty()) return e;
  if (t.front() == '[') {
    const std::size_t close = last_bracket(t);
    if (close != std::string_view::npos && close > 0) {
      e.kind = Entry::section;
      e.name = trim(t.substr(1, close - 1));
      return e;
    }
  }
  e.kind = Entry::key;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    e.name = t;
  } else {
    e.name = trim(t.substr(0, eq));
    e.has_value = true;
    e.value = trim(t.substr(eq + 1));
  }
  return e;
}

// Where a key of a section is found, and where its section ends.
struct Place {
  bool section_found = false;
  std::size_t last_line = 0;  // the section's last line that is not blank
  bool key_found = false;
  std::size_t key_line = 0;
  Entry key;
};

Place find(std::string_view bytes, const std::vector<Line>& lines, std::string_view section,
           std::string_view key) {
  Place p;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Entry e = parse(bytes.substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (e.kind == Entry::section) {
      if (p.section_found) break;  // only the first section of the name counts
      if (names_equal(e.name, section)) {
        p.section_found = true;
        p.last_line = i;
      }
    } else if (e.kind == Entry::key && p.section_found) {
      p.last_line = i;
      if (!p.key_found && names_equal(e.name, key)) {
        p.key_found = true;
        p.key_line = i;
        p.key = e;
      }
    }
  }
  return p;
}

Text at_most(std::string_view s) { return Text(s.substr(0, k_profile_value_max)); }

// "name=value", and the line break when asked for.
Text key_text(std::string_view name, std::string_view value, bool with_break) {
  Text line;
  line.append(name).append("=").append(value);
  if (with_break) line.append("\r\n");
  return line;
}

}  // namespace

Text profile_read(const Text& file, const Text& section, const Text& key, const Text& default_value) {
  std::string_view fallback = default_value;
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  FileText read;
  if (!read_text(file, read)) return at_most(fallback);
  const std::string& bytes = read.text;
  const Place p = find(bytes, split_lines(bytes), trim(section), trim(key));
  if (!p.key_found || !p.key.has_value) return at_most(fallback);
  std::string_view v = p.key.value;
  v = v.substr(0, v.find('\0'));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return at_most(v);
}

bool profile_write(const Text& file, const Text& section, const Text& key, const Text& value) {
  FileText read;
  if (!read_text(file, read)) {
    if (disk_exists(file)) return false;  // there, but not readable: leave it alone
    read = FileText{};
  }
  if (!read.lossless) return false;  // writing it back would lose characters
  std::string& bytes = read.text;
  const std::string_view v = trim_leading(value);
  const std::vector<Line> lines = split_lines(bytes);
  const Place p = find(bytes, lines, trim(section), trim(key));
  if (p.key_found) {
    if (p.key.has_value && p.key.value == v) return true;  // nothing to change
    const Line& line = lines[p.key_line];
    bytes.replace(line.begin, line.end - line.begin, key_text(p.key.name, v, false));
  } else if (p.section_found) {
    const Line& line = lines[p.last_line];
    Text insert = key_text(trim_leading(key), v, true);
    if (line.next == line.end) insert.insert(0, "\r\n");  // the section ends the file
    bytes.insert(line.next, insert);
  } else {
    const bool only_bom = bytes == k_utf8_bom;
    if (!bytes.empty() && !only_bom && bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
    bytes.append("[").append(trim_leading(section)).append("]\r\n");
    bytes.append(key_text(trim_leading(key), v, true));
  }
  if (read.utf8) {
    std::string utf8;
    if (!gbk_to_utf8(bytes, utf8)) return false;
    utf8.insert(0, k_utf8_bom);
    return disk_replace_whole(file, {ByteSpan(utf8)}).ok();
  }
  if (read.utf16) {
    std::string utf16;
    if (!gbk_to_utf16le(bytes, utf16)) return false;
    return disk_replace_whole(file, {ByteSpan(utf16)}).ok();
  }
  return disk_replace_whole(file, {ByteSpan(bytes)}).ok();
}
