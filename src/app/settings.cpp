// The library's own settings (zuraded.ini), over built-in defaults.
#include "app/settings.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "base/encoding.hpp"
#include "base/ini.hpp"
#include "base/numbers.hpp"

namespace {
// Builds the settings by laying zuraded.ini over the compiled-in defaults, and holds the one copy
// in force for the process. A value that is read replaces its default only after passing its
// check; a refused one is recorded with its key while the default stays. Loading does not publish:
// settings_current returns the new values only after the caller hands them to
// settings_set_current. The mutex guards that shared copy.
std::mutex g_mutex;
Settings g_current = settings_builtin();
}  // namespace

Settings settings_builtin() {
  Settings s;
  s.feed_server_address = ZURADED_FEED_SERVER;
  s.catalogue_server_address = ZURADED_CATALOGUE_SERVER;
  s.entry_pause_ms = ZURADED_ENTRY_PAUSE_MS;
  return s;
}

namespace {

bool is_digits(const Text& t) {
  if (t.empty()) return false;
  for (const char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A whole number of decimal digits up to max; false for anything else.
bool digits_value(const Text& t, std::int64_t max, std::int64_t& value) {
  if (!is_digits(t)) return false;
  std::int64_t v = 0;
  for (const char c : t) {
    v = v * 10 + (c - '0');
    // Testing the limit after each digit keeps v at or below max * 10 + 9, so a long run of digits
    // cannot overflow. With max 65535, "65536" passes as 6553 and is refused at the last digit;
    // leading zeros are accepted.
    if (v > max) return false;
  }
  value = v;
  return true;
}

// The keys the library reads, by section.
struct KnownSetting {
  const char* section;
  const char* key;
};
constexpr KnownSetting k_known_settings[] = {{"servers", "feed_server_address"},
                                             {"servers", "catalogue_server_address"},
                                             {"feed", "entry_pause_ms"},
                                             {"feed", "proxy"},
                                             {"log", "file"}};
constexpr const char* k_known_sections[] = {"servers", "feed", "log"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b, ignoring the case of A-Z.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> before(b.size() + 1), row(b.size() + 1), now(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    now[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      now[j] = std::min({row[j] + 1, now[j - 1] + 1, row[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
        now[j] = std::min(now[j], before[j - 2] + 1);
      }
    }
    before.swap(row);
    row.swap(now);
  }
  return row[b.size()];
}

// The candidate nearest to name, when it is near enough to be a slip of the keyboard: at
// most a third of the name's letters (and at least 2) away.
const char* nearest_name(std::string_view name, const std::vector<const char*>& candidates) {
  const char* best = nullptr;
  std::size_t best_distance = std::max<std::size_t>(2, name.size() / 3) + 1;
  for (const char* c : candidates) {
    const std::size_t d = edit_distance(name, c);
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

std::vector<UnknownSetting> unknown_settings(const std::vector<IniName>& names) {
  std::vector<UnknownSetting> unknown;
  std::vector<const char*> sections(std::begin(k_known_sections), std::end(k_known_sections));
  std::vector<const char*> all_keys;
  for (const KnownSetting& k : k_known_settings) all_keys.push_back(k.key);
  bool section_known = false;
  for (const IniName& n : names) {
    if (n.key.empty()) {
      section_known = std::any_of(sections.begin(), sections.end(),
                                  [&](const char* s) { return same_name(n.section, s); });
      if (!section_known) {
        const char* near = nearest_name(n.section, sections);
        unknown.push_back({n.section, {}, near ? "[" + std::string(near) + "]" : std::string(), {}});
      }
      continue;
    }
    if (!section_known && !n.section.empty()) continue;  // told once, with its section
    const KnownSetting* here = nullptr;
    const KnownSetting* elsewhere = nullptr;
    for (const KnownSetting& k : k_known_settings) {
      if (!same_name(n.key, k.key)) continue;
      (same_name(n.section, k.section) ? here : elsewhere) = &k;
    }
    if (here) continue;
    if (elsewhere) {
      unknown.push_back({n.section, n.key, {}, elsewhere->section});
      continue;
    }
    // The keys of its own section first: a slip there is the likelier one.
    std::vector<const char*> own;
    for (const KnownSetting& k : k_known_settings) {
      if (same_name(n.section, k.section)) own.push_back(k.key);
    }
    const char* near = nearest_name(n.key, own);
    if (!near) near = nearest_name(n.key, all_keys);
    unknown.push_back({n.section, n.key, near ? near : "", {}});
  }
  return unknown;
}

std::string known_settings_list(Language language) {
  std::string out;
  for (const char* section : k_known_sections) {
    std::string keys;
    for (const KnownSetting& k : k_known_settings) {
      if (std::string_view(k.section) == section) keys += (keys.empty() ? "" : ", ") + std::string(k.key);
    }
    out += (out.empty() ? "" : text(Msg::settings_list_next, language)) +
           message(Msg::settings_in_section, language, {{"keys", keys}, {"section", section}});
  }
  return out;
}

// A name of the file as printable ASCII (ini_names gives "?" for anything else).
std::string printable_ascii(const Text& name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

// A value in UTF-8 as the messages quote it: control bytes and bytes that are no UTF-8 as
// \xNN, so that nothing of the file can break a line of the log or the console.
std::string shown_value(const std::string& utf8) {
  std::string out;
  static const char k_hex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > 1 && i + n <= utf8.size() && utf8_well_formed(std::string_view(utf8).substr(i, n))) {
      out.append(utf8, i, n);
      i += n;
    } else if (n == 1 && c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else {
      out += "\\x";
      out += k_hex[c >> 4];
      out += k_hex[c & 15];
      ++i;
    }
  }
  return out;
}

// The UTF-8 character at i, its code point and length; a byte that starts none counts alone.
std::uint32_t code_point_at(const std::string& s, std::size_t i, std::size_t& length) {
  const auto c = static_cast<unsigned char>(s[i]);
  length = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (length == 1 || i + length > s.size()) {
    length = 1;
    return c;
  }
  std::uint32_t code = c & (0x3Fu >> (length - 1));
  for (std::size_t k = 1; k < length; ++k)
    code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  return code;
}

// What a character that may not stand in the value is, and what to type instead.
std::string character_problem(const std::string& ch, std::uint32_t code, Msg place, Language language) {
  if (code == 0xFF1A) return message(Msg::setting_fullwidth_colon, language, {{"char", ch}});
  if (code >= 0xFF10 && code <= 0xFF19) {
    return message(Msg::setting_fullwidth_digit, language,
                   {{"char", ch}, {"plain", std::string(1, static_cast<char>('0' + (code - 0xFF10)))}});
  }
  if (code == 0x3002 || code == 0xFF0E) return message(Msg::setting_fullwidth_dot, language, {{"char", ch}});
  if (code > 0xFF00 && code < 0xFF5F) {
    return message(Msg::setting_fullwidth_other, language,
                   {{"char", ch}, {"plain", std::string(1, static_cast<char>(code - 0xFF00 + 0x20))}});
  }
  if (code == 0x20 || code == 0x3000 || code == 0x09) return text(Msg::setting_holds_space, language);
  return message(Msg::setting_cannot_stand_in, language, {{"char", ch}, {"place", text(place, language)}});
}

// The first character of v (UTF-8) from `from` on that `bad` picks, with its code point.
template <typename Pick>
std::string first_character(const std::string& v, std::size_t from, Pick bad, std::uint32_t& code) {
  for (std::size_t i = from; i < v.size();) {
    std::size_t n = 1;
    code = code_point_at(v, i, n);
    if (bad(code)) return v.substr(i, n);
    i += n;
  }
  code = 0;
  return {};
}

// What is wrong with an address (UTF-8, as typed), by the one verdict that refuses it, with the
// character it is about shown.
std::string address_problem(const std::string& v, Language language) {
  const Msg place = Msg::setting_place_address;
  const AddressVerdict verdict = server_address_verdict(v);
  const std::size_t colon = v.find(':');
  std::uint32_t code = 0;
  std::string ch;
  switch (verdict.problem) {
    case AddressProblem::url:
      return message(Msg::setting_address_url, language, {{"begin", v.substr(0, v.find("://") + 3)}});
    case AddressProblem::fullwidth_colon:
      ch = first_character(
          v, 0, [](std::uint32_t c) { return c == 0xFF1A; }, code);
      break;
    case AddressProblem::fullwidth_digit:
      ch = first_character(
          v, 0, [](std::uint32_t c) { return c >= 0xFF10 && c <= 0xFF19; }, code);
      break;
    case AddressProblem::space:
      return text(Msg::setting_holds_space, language);
    case AddressProblem::not_ascii:
      ch = first_character(
          v, 0, [](std::uint32_t c) { return c >= 0x80; }, code);
      break;
    case AddressProblem::bad_character:
      if (verdict.character == '/')
        return message(Msg::setting_address_path, language, {{"path", v.substr(v.find('/'))}});
      ch = std::string(1, verdict.character);
      code = static_cast<unsigned char>(verdict.character);
      break;
    case AddressProblem::empty_host:
      return text(Msg::setting_address_no_host, language);
    case AddressProblem::no_port:
      return text(Msg::setting_address_no_port, language);
    case AddressProblem::bad_port:
      ch = first_character(
          v, colon + 1, [](std::uint32_t c) { return c < '0' || c > '9'; }, code);
      return character_problem(ch, code, Msg::setting_place_port, language);
    case AddressProblem::port_range:
      return message(Msg::setting_port_range, language, {{"port", v.substr(colon + 1)}});
    case AddressProblem::none:
      break;
  }
  return ch.empty() ? address_problem_text(verdict, language) : character_problem(ch, code, place, language);
}

std::string pause_problem(const std::string& v, Language language) {
  for (std::size_t i = 0; i < v.size();) {
    std::size_t n = 1;
    const std::uint32_t code = code_point_at(v, i, n);
    if (code < '0' || code > '9')
      return character_problem(v.substr(i, n), code, Msg::setting_place_pause, language);
    i += n;
  }
  return message(Msg::setting_pause_too_long, language, {{"ms", v}});
}
}  // namespace

bool server_address_valid(const Text& address) {
  return server_address_verdict(address).problem == AddressProblem::none;
}

namespace {

// The width of a full-width colon or digit at the front of t, as GBK (A3 BA, A3 B0..B9) or as
// UTF-8 (EF BC 9A, EF BC 90..99) spells it; 0 for anything else.
std::size_t fullwidth_at(const Text& t, std::size_t i, AddressProblem& which) {
  const auto byte = [&](std::size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0u; };
  unsigned last = 0;
  std::size_t width = 0;
  if (byte(i) == 0xA3) {
    last = byte(i + 1), width = 2;
  } else if (byte(i) == 0xEF && byte(i + 1) == 0xBC) {
    last = byte(i + 2) - 0x90 + 0xB0, width = 3;
  }
  if (width == 0) return 0;
  if (last == 0xBA) {
    which = AddressProblem::fullwidth_colon;
  } else if (last >= 0xB0 && last <= 0xB9) {
    which = AddressProblem::fullwidth_digit;
  } else {
    return 0;
  }
  return width;
}

bool host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

AddressVerdict server_address_verdict(const Text& address) {
  AddressVerdict v;
  const auto found = [&](AddressProblem p, char c = 0) {
    v.problem = p;
    v.character = c;
    return v;
  };
  if (address.find("://") != Text::npos) return found(AddressProblem::url);
  const std::size_t colon = address.find(':');
  const Text host = address.substr(0, colon);
  // The host's characters first, so that a full-width colon is named as such and not as a
  // host without a port.
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (colon != Text::npos && i == colon) break;
    AddressProblem fullwidth = AddressProblem::none;
    if (fullwidth_at(address, i, fullwidth) > 0) return found(fullwidth);
    const char c = address[i];
    if (c == ' ' || c == '\t') return found(AddressProblem::space);
    if (static_cast<unsigned char>(c) >= 0x80) return found(AddressProblem::not_ascii);
    if (!host_character(c)) return found(AddressProblem::bad_character, c);
  }
  if (host.empty()) return found(AddressProblem::empty_host);
  if (colon == Text::npos) return v;
  const Text port = address.substr(colon + 1);
  if (port.empty()) return found(AddressProblem::no_port);
  for (std::size_t i = 0; i < port.size(); ++i) {
    AddressProblem fullwidth = AddressProblem::none;
    if (fullwidth_at(port, i, fullwidth) > 0) return found(fullwidth);
  }
  std::int64_t number = 0;
  if (!is_digits(port)) return found(AddressProblem::bad_port);
  if (!digits_value(port, 65535, number) || number < 1) return found(AddressProblem::port_range);
  return v;
}

const char* address_problem_name(AddressProblem problem) {
  switch (problem) {
    case AddressProblem::none:
      return "ok";
    case AddressProblem::empty_host:
      return "empty-host";
    case AddressProblem::url:
      return "url";
    case AddressProblem::fullwidth_colon:
      return "fullwidth-colon";
    case AddressProblem::fullwidth_digit:
      return "fullwidth-digit";
    case AddressProblem::space:
      return "space";
    case AddressProblem::not_ascii:
      return "not-ascii";
    case AddressProblem::bad_character:
      return "bad-character";
    case AddressProblem::no_port:
      return "no-port";
    case AddressProblem::bad_port:
      return "bad-port";
    case AddressProblem::port_range:
      return "port-range";
  }
  return "ok";
}

std::string address_problem_text(const AddressVerdict& verdict, Language language) {
  switch (verdict.problem) {
    case AddressProblem::none:
      return text(Msg::address_fine, language);
    case AddressProblem::empty_host:
      return text(Msg::address_no_host, language);
    case AddressProblem::url:
      return text(Msg::address_url, language);
    case AddressProblem::fullwidth_colon:
      return text(Msg::address_fullwidth_colon, language);
    case AddressProblem::fullwidth_digit:
      return text(Msg::address_fullwidth_digits, language);
    case AddressProblem::space:
      return text(Msg::address_space, language);
    case AddressProblem::not_ascii:
      return text(Msg::address_not_ascii, language);
    case AddressProblem::bad_character:
      return message(Msg::address_bad_character, language, {{"char", std::string(1, verdict.character)}});
    case AddressProblem::no_port:
      return text(Msg::address_no_port, language);
    case AddressProblem::bad_port:
      return text(Msg::address_bad_port, language);
    case AddressProblem::port_range:
      return text(Msg::address_port_range, language);
  }
  return {};
}

std::string address_problem_text(const AddressVerdict& verdict) {
  return address_problem_text(verdict, message_language());
}

bool entry_pause_parse(const Text& text, std::int32_t& ms) {
  std::int64_t v = 0;
  if (!digits_value(text, k_max_entry_pause_ms, v)) return false;
  ms = static_cast<std::int32_t>(v);
  return true;
}

Settings settings_load(const Text& run_dir) {
  Settings s = settings_builtin();
  const Text file = text_join({run_dir, k_own_settings_file});
  const auto address = [&](const char* key, Text& value, SettingSource& source) {
    const Text read = ini_read(file, "servers", key);
    if (read.empty()) return;
    if (server_address_valid(read)) {
      value = read;
      source = SettingSource::ini_file;
    } else {
      s.refused.push_back({key, read});
    }
  };
  address("feed_server_address", s.feed_server_address, s.feed_server_source);
  address("catalogue_server_address", s.catalogue_server_address, s.catalogue_server_source);
  const Text pause = ini_read(file, "feed", "entry_pause_ms");
  if (!pause.empty()) {
    if (entry_pause_parse(pause, s.entry_pause_ms)) {
      s.entry_pause_source = SettingSource::ini_file;
    } else {
      s.refused.push_back({"entry_pause_ms", pause});
    }
  }
  const Text proxy = ini_read(file, "feed", "proxy");
  if (!proxy.empty()) {
    if (server_address_valid(proxy)) {
      s.feed_proxy = proxy;
      s.feed_proxy_source = SettingSource::ini_file;
    } else {
      s.refused.push_back({"proxy", proxy});
    }
  }
  s.log_file = ini_read(file, "log", "file");
  s.ini_encoding = ini_file_encoding(file);
  const std::vector<IniName> names = ini_names(file);
  s.unknown = unknown_settings(names);
  if (s.ini_encoding == IniEncoding::utf8_unmarked) {
    // Windows reads such a file as GBK and loses bytes of it: the refused values are shown as
    // the file holds them, in the UTF-8 they were typed in.
    for (RefusedSetting& r : s.refused) {
      for (const IniName& n : names) {
        if (same_name(n.key, r.key) &&
            same_name(n.section, r.key == "feed_server_address" || r.key == "catalogue_server_address"
                                     ? "servers"
                                     : "feed")) {
          r.value = n.raw_value;
          break;
        }
      }
    }
  }
  return s;
}

const char* setting_rule(const Text& key) {
  return key == "entry_pause_ms" ? "0 to 10000 ms" : "HOST or HOST:PORT";
}

std::string setting_fallback_text(const Text& key, Language language) {
  const Settings builtin = settings_builtin();
  if (key == "proxy") return text(Msg::setting_fallback_proxy, language);
  if (key == "entry_pause_ms") {
    return message(Msg::setting_fallback_pause, language, {{"ms", std::to_string(builtin.entry_pause_ms)}});
  }
  if (key == "catalogue_server_address") {
    return message(Msg::setting_fallback_catalogue, language, {{"server", builtin.catalogue_server_address}});
  }
  return message(Msg::setting_fallback_feed, language, {{"server", builtin.feed_server_address}});
}

std::string refused_setting_text(const RefusedSetting& r, IniEncoding encoding, Language language) {
  // Shown as typed: a file saved as UTF-8 without its mark holds the UTF-8 bytes themselves.
  const std::string typed =
      shown_value(encoding == IniEncoding::utf8_unmarked ? r.value : gbk_to_utf8(r.value));
  const std::string why = r.key == "entry_pause_ms" ? pause_problem(typed, language) : address_problem(typed, language);
  return message(Msg::setting_refused, language,
                 {{"key", r.key}, {"value", typed}, {"why", why}, {"fallback", setting_fallback_text(r.key, language)}});
}

std::string unknown_setting_text(const UnknownSetting& u, Language language) {
  const std::string section = u.section.empty() ? std::string() : "[" + printable_ascii(u.section) + "] ";
  const std::string nearest = message(Msg::setting_did_you_mean, language, {{"nearest", u.nearest}});
  if (u.key.empty()) {
    return message(Msg::setting_unknown_section, language, {{"section", printable_ascii(u.section)}}) +
           (u.nearest.empty() ? text(Msg::setting_sections_are, language) : nearest);
  }
  const std::string key = printable_ascii(u.key);
  if (!u.belongs.empty()) {
    return u.section.empty()
               ? message(Msg::setting_misplaced_first, language, {{"key", key}, {"belongs", u.belongs}})
               : message(Msg::setting_misplaced, language,
                         {{"key", key}, {"section", printable_ascii(u.section)}, {"belongs", u.belongs}});
  }
  const std::string unknown = message(Msg::setting_unknown_key, language, {{"section", section}, {"key", key}});
  if (!u.nearest.empty()) return unknown + nearest;
  return unknown + message(Msg::setting_settings_are, language, {{"list", known_settings_list(language)}});
}

std::string ini_encoding_text(IniEncoding encoding, Language language) {
  if (encoding != IniEncoding::utf8_unmarked) return {};
  return text(Msg::ini_utf8_unmarked, language);
}

const char* setting_source_name(SettingSource s) {
  switch (s) {
    case SettingSource::ini_file:
      return "zuraded.ini";  // a file name, the same in every language
    case SettingSource::flag:
      return text(Msg::check_source_flag);
    case SettingSource::builtin:
      break;
  }
  return text(Msg::check_source_builtin);
}

Settings settings_current() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The copy is made before the lock is released, so a caller never sees half of a concurrent
  // replacement.
  return g_current;
}

void settings_set_current(const Settings& s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current = s;
}
