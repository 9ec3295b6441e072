// The host check: none of the sentinel files in the run directory, and the host's browser
// module of exactly the expected size.
#include "app/host_check.hpp"

#include "base/disk.hpp"
#include "base/numbers.hpp"
#include "base/system.hpp"

HostCheckReport host_check_report(const Text& run_dir) {
  HostCheckReport report;
  for (const char* name : k_host_sentinels) {
    const Text path = text_join({run_dir, name});
    if (file_exists(path)) {
      report.sentinel = name;
      report.sentinel_is_directory = disk_kind(path) == DiskKind::directory;
      return report;
    }
  }
  const Text module = text_join({run_dir, k_browser_module});
  report.browser_size = file_size(module);
  report.passed = report.browser_size == k_browser_module_size;
  if (!report.passed && report.browser_size >= 0)
    report.browser_is_directory = disk_kind(module) == DiskKind::directory;
  return report;
}

bool host_check() { return host_check_report(run_directory()).passed; }

std::string host_check_reason(const HostCheckReport& report, Language language) {
  const std::string module = std::string(k_browser_module).substr(1);
  const std::string wanted = group_digits(k_browser_module_size);
  if (report.passed) {
    return message(Msg::check_host_reason_passes, language,
                   {{"module", module}, {"size", group_digits(report.browser_size)}});
  }
  // What the user can act on: this is another version of the terminal (or another folder);
  // the files that tell so are the terminal's own and stay where they are.
  if (!report.sentinel.empty()) {
    const std::string name = report.sentinel.substr(1);
    if (report.sentinel_is_directory)
      return message(Msg::check_host_reason_sentinel_directory, language, {{"name", name}});
    return message(Msg::check_host_reason_sentinel, language, {{"file", name}});
  }
  if (report.browser_size < 0)
    return message(Msg::check_host_reason_no_module, language, {{"module", module}});
  if (report.browser_is_directory) {
    return message(Msg::check_host_reason_module_directory, language,
                   {{"module", module}, {"wanted", wanted}});
  }
  return message(Msg::check_host_reason_size, language,
                 {{"module", module}, {"size", group_digits(report.browser_size)}, {"wanted", wanted}});
}

std::string host_check_reason(const HostCheckReport& report) {
  return host_check_reason(report, message_language());
}
