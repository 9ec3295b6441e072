// The library's own settings (zuraded.ini), over built-in defaults.
#include "app/settings.hpp"

#include <mutex>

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

}  // namespace

bool server_address_valid(const Text& address) {
  const std::size_t colon = address.find(':');
  // Without a colon, find gives npos and substr takes the whole text as the host.
  const Text host = address.substr(0, colon);
  if (host.empty()) return false;
  for (const char c : host) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  if (colon == Text::npos) return true;
  std::int64_t port = 0;
  // Only the first colon splits, so "a:80:1" leaves "80:1", which is refused for its colon; "a:"
  // is refused for its empty port. digits_value has no lower limit, so 0 is ruled out here.
  return digits_value(address.substr(colon + 1), 65535, port) && port >= 1;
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
  // Value and source change together, so a missing, empty or refused entry keeps both the default
  // and its builtin mark.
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
  // Stored without a check, so a log name never appears in refused.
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
    // Leaves the switch for the final return, which also answers for a value outside the enum.
    case SettingSource::builtin:
      break;
  }
  return "built-in default";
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
