// The library's own settings (zuraded.ini), over built-in defaults.
#include "app/settings.hpp"

#include <mutex>

#include "base/ini.hpp"
#include "base/numbers.hpp"

namespace {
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
    if (v > max) return false;
  }
  value = v;
  return true;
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

std::string address_problem_text(const AddressVerdict& verdict) {
  switch (verdict.problem) {
    case AddressProblem::none:
      return "is a host name, optionally with :port";
    case AddressProblem::empty_host:
      return "has no host name before the colon";
    case AddressProblem::url:
      return "is a web address: give the host name alone, without http://";
    case AddressProblem::fullwidth_colon:
      return "has a full-width colon (typed with a Chinese input method) in place of ':'";
    case AddressProblem::fullwidth_digit:
      return "has full-width digits (typed with a Chinese input method) in place of 0 to 9";
    case AddressProblem::space:
      return "has a space in it";
    case AddressProblem::not_ascii:
      return "has a character that no host name holds (only letters, digits, dots and hyphens)";
    case AddressProblem::bad_character:
      return std::string("has the character '") + verdict.character +
             "', which no host name holds (only letters, digits, dots and hyphens)";
    case AddressProblem::no_port:
      return "ends in a colon without a port number after it";
    case AddressProblem::bad_port:
      return "has a port that is not a number";
    case AddressProblem::port_range:
      return "has a port outside 1 to 65535";
  }
  return {};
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
  return s;
}

const char* setting_rule(const Text& key) {
  return key == "entry_pause_ms" ? "0 to 10000 ms" : "HOST or HOST:PORT";
}

Text setting_default_text(const Text& key) {
  const Settings builtin = settings_builtin();
  if (key == "entry_pause_ms") return std::to_string(builtin.entry_pause_ms) + " ms";
  if (key == "catalogue_server_address") return builtin.catalogue_server_address;
  return builtin.feed_server_address;
}

const char* setting_source_name(SettingSource s) {
  switch (s) {
    case SettingSource::ini_file:
      return "zuraded.ini";
    case SettingSource::flag:
      return "flag";
    case SettingSource::builtin:
      break;
  }
  return "built-in default";
}

Settings settings_current() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_current;
}

void settings_set_current(const Settings& s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current = s;
}
