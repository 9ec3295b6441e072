// The library's own settings, from zuraded.ini in the run directory:
//   [servers] feed_server_address, catalogue_server_address   host, optionally :port
//   [feed]    entry_pause_ms                                  pause after each list entry
// Missing values take the built-in defaults; the command-line tool's flags override both.
#pragma once

#include <cstdint>

#include "base/text.hpp"

enum class SettingSource { builtin, ini_file, flag };

struct Settings {
  Text feed_server_address;
  Text catalogue_server_address;
  std::int32_t entry_pause_ms = 30;
  SettingSource feed_server_source = SettingSource::builtin;
  SettingSource catalogue_server_source = SettingSource::builtin;
  SettingSource entry_pause_source = SettingSource::builtin;
};

inline constexpr char k_own_settings_file[] = "\\zuraded.ini";

Settings settings_builtin();
// Reads run_dir + "\zuraded.ini" over the built-in defaults.
Settings settings_load(const Text& run_dir);
const char* setting_source_name(SettingSource s);

// The settings in force for this process; thread-safe copies.
Settings settings_current();
void settings_set_current(const Settings& s);
