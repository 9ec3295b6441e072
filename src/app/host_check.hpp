// The host check: whether this installation is the one the library was made for.
#pragma once

#include <cstdint>
#include <string>

#include "base/messages.hpp"
#include "base/text.hpp"

// Relative to the run directory. The sentinels are tested in this order; the first one
// present fails the check.
inline constexpr const char* k_host_sentinels[] = {"\\KVTEDB.dll", "\\KVTExcel.dll", "\\KVTRTD.dll",
                                                   "\\voruruve.dll", "\\zlib.dll"};
inline constexpr char k_browser_module[] = "\\KVT_StockBrowser.dll";
inline constexpr std::int64_t k_browser_module_size = 10380800;

// Why the check passed or failed, for the command-line doctor.
struct HostCheckReport {
  bool passed = false;
  Text sentinel;                       // the sentinel found (relative name), empty when none
  std::int64_t browser_size = -1;      // size of the browser module, -1 when missing
  bool sentinel_is_directory = false;  // the sentinel found is a directory of that name
  bool browser_is_directory = false;   // the browser module's name is a directory's
};

// Looks at the file system afresh on every call; caches nothing.
bool host_check();
HostCheckReport host_check_report(const Text& run_dir);
// Why, in words the user can act on (UTF-8, in the language given): "this terminal's version
// is not the one zuraded is made for: KVTEDB.dll in its folder marks another version", "...
// its KVT_StockBrowser.dll is 10,380,799 bytes, where the version zuraded is made for has one
// of 10,380,800 bytes". The plug-in's log and status file and zuraded check all say it so.
std::string host_check_reason(const HostCheckReport& report, Language language);
std::string host_check_reason(const HostCheckReport& report);
