// The library's own settings, from zuraded.ini in the run directory:
//   [servers] feed_server_address, catalogue_server_address   host, optionally :port
//   [feed]    entry_pause_ms                                  pause after each list entry
//             proxy                                           the feed's HTTP proxy, host:port;
//                                                             empty: direct
//   [log]     file                                            the opt-in log (app/event_log.hpp)
// Missing or empty values take the built-in defaults, and so do values that break the rules
// below (they are kept in Settings::refused for whoever reports them); the command-line
// tool's flags override both and follow the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ini.hpp"
#include "base/messages.hpp"
#include "base/text.hpp"

enum class SettingSource { builtin, ini_file, flag };

// A value of zuraded.ini that was refused: the built-in default applies in its place.
struct RefusedSetting {
  Text key;
  Text value;
};

// A section or key of zuraded.ini that the library does not read (a misspelt name, most
// likely), with the known name nearest to it when one is near enough.
struct UnknownSetting {
  Text section;  // as written
  Text key;      // as written; empty: the section itself is unknown
  Text nearest;  // a key, "[section]" for a section; empty when none is near
  Text belongs;  // a known key in the wrong section: the section it belongs in
};

struct Settings {
  Text feed_server_address;
  Text catalogue_server_address;
  std::int32_t entry_pause_ms = 30;
  Text feed_proxy;  // host, optionally :port; empty: the feed's requests go direct
  SettingSource feed_server_source = SettingSource::builtin;
  SettingSource catalogue_server_source = SettingSource::builtin;
  SettingSource entry_pause_source = SettingSource::builtin;
  SettingSource feed_proxy_source = SettingSource::builtin;
  Text log_file;                        // as written in zuraded.ini; empty: no log
  std::vector<RefusedSetting> refused;  // in the order of the keys above
  std::vector<UnknownSetting> unknown;  // in the order of the file
  IniEncoding ini_encoding = IniEncoding::missing;
};

inline constexpr std::int32_t k_max_entry_pause_ms = 10000;

// HOST or HOST:PORT: a host of ASCII letters, digits, dots and hyphens; a port of decimal
// digits from 1 to 65535. Nothing else reaches a request line.
bool server_address_valid(const Text& address);

// Why an address breaks that rule, for the messages and the installer's page: the first
// fault found, and the character it is about where one is (bad_character only). The usual
// slips of a Chinese input method (a full-width colon or digit, in GBK or UTF-8) and a URL
// typed in place of a host are told apart.
enum class AddressProblem {
  none,
  empty_host,       // nothing before the colon
  url,              // "http://host" or any "scheme://"
  fullwidth_colon,  // U+FF1A in place of ':'
  fullwidth_digit,  // U+FF10 to U+FF19 in place of a digit
  space,
  not_ascii,      // another character outside ASCII
  bad_character,  // an ASCII character no host holds ('/', '_', ...)
  no_port,        // "host:" with nothing after the colon
  bad_port,       // a port that is not decimal digits
  port_range,     // a port of 0 or above 65535
};
struct AddressVerdict {
  AddressProblem problem = AddressProblem::none;
  char character = 0;  // bad_character: the character
};
AddressVerdict server_address_verdict(const Text& address);
// The problem's name as the installer reads it: "fullwidth-colon", "no-port", "ok".
const char* address_problem_name(AddressProblem problem);
// The problem in a few words for a user: "has a full-width colon (typed with a Chinese input
// method) in place of ':'".
std::string address_problem_text(const AddressVerdict& verdict);
std::string address_problem_text(const AddressVerdict& verdict, Language language);
// A pause of 0 to 10,000 ms written as decimal digits; false (ms untouched) otherwise.
bool entry_pause_parse(const Text& text, std::int32_t& ms);

inline constexpr char k_own_settings_file[] = "\\zuraded.ini";

Settings settings_builtin();
// The rule a value of the key must follow ("HOST or HOST:PORT"), for the tool's table.
const char* setting_rule(const Text& key);
// What applies in place of a refused value of the key: "the built-in server
// feed.zuraded.net is used", "the feed goes direct, without a proxy".
std::string setting_fallback_text(const Text& key, Language language = Language::en);

// The messages about zuraded.ini, in UTF-8, as whole sentences that say what is wrong and
// what to do; the tool shows them and the log writes them (in GBK).
// A refused value: the character or the part that is wrong, shown as typed, and what
// applies instead. The encoding tells how the value's bytes were read.
std::string refused_setting_text(const RefusedSetting& refused, IniEncoding encoding,
                                 Language language = Language::en);
// An unknown section or key: "did you mean feed_server_address?".
std::string unknown_setting_text(const UnknownSetting& unknown, Language language = Language::en);
// A file saved so that its characters are read wrongly (UTF-8 without its mark), and how to
// save it; empty for every other encoding.
std::string ini_encoding_text(IniEncoding encoding, Language language = Language::en);
// Reads run_dir + "\zuraded.ini" over the built-in defaults.
Settings settings_load(const Text& run_dir);
// Where a setting came from, in the language in force: "zuraded.ini", "flag", "built-in default".
const char* setting_source_name(SettingSource s);

// The settings in force for this process; thread-safe copies.
Settings settings_current();
void settings_set_current(const Settings& s);
