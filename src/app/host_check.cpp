// The host check: none of the sentinel files in the run directory, and the host's browser
// module of exactly the expected size.
#include "app/host_check.hpp"

#include "base/numbers.hpp"
#include "base/system.hpp"

HostCheckReport host_check_report(const Text& run_dir) {
  HostCheckReport report;
  for (const char* name : k_host_sentinels) {
    if (file_exists(text_join({run_dir, name}))) {
      report.sentinel = name;
      return report;
    }
  }
  report.browser_size = file_size(text_join({run_dir, k_browser_module}));
  report.passed = report.browser_size == k_browser_module_size;
  return report;
}

bool host_check() { return host_check_report(run_directory()).passed; }

std::string host_check_reason(const HostCheckReport& report) {
  const std::string module = std::string(k_browser_module).substr(1);
  const std::string size = module + " is " + group_digits(report.browser_size) + " bytes";
  if (report.passed) return "no sentinel file is present and " + size;
  // What the user can act on: this is another version of the terminal (or another folder);
  // the files that tell so are the terminal's own and stay where they are.
  const std::string other = "this terminal's version is not the one zuraded is made for: ";
  if (!report.sentinel.empty())
    return other + report.sentinel.substr(1) + " in its folder marks another version";
  if (report.browser_size < 0) {
    return module + " is not in this folder, so this is not the folder of the terminal zuraded is made for";
  }
  return other + "its " + size + ", where the version zuraded is made for has one of " +
         group_digits(k_browser_module_size) + " bytes";
}
