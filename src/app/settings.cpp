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

Settings settings_load(const Text& run_dir) {
  Settings s = settings_builtin();
  const Text file = text_join({run_dir, k_own_settings_file});
  const Text feed = ini_read(file, "servers", "feed_server_address");
  if (!feed.empty()) {
    s.feed_server_address = feed;
    s.feed_server_source = SettingSource::ini_file;
  }
  const Text catalogue = ini_read(file, "servers", "catalogue_server_address");
  if (!catalogue.empty()) {
    s.catalogue_server_address = catalogue;
    s.catalogue_server_source = SettingSource::ini_file;
  }
  const Text pause = ini_read(file, "feed", "entry_pause_ms");
  if (!pause.empty()) {
    const std::int32_t ms = text_to_int(pause);
    if (ms >= 0) {
      s.entry_pause_ms = ms;
      s.entry_pause_source = SettingSource::ini_file;
    }
  }
  return s;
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
