// zuraded vet: the installer's questions answered in lines a script reads. The host check of
// the run directory and each value of its zuraded.ini that the plug-in reads, by the same
// routines that the plug-in and zuraded check use, so that the installer never restates a
// rule. Plain ASCII words, one line each:
//   host ok | host refused sentinel NAME | host refused browser-missing NAME
//        | host refused browser-size FOUND WANTED
//   KEY ok | KEY refused PROBLEM [CHARACTER]
#include <string>

#include "app/host_check.hpp"
#include "app/settings.hpp"
#include "cli.hpp"
#include "command.hpp"

namespace {

std::string host_line(const Text& run_dir) {
  const HostCheckReport report = host_check_report(run_dir);
  if (report.passed) return "host ok";
  if (!report.sentinel.empty()) return "host refused sentinel " + report.sentinel.substr(1);
  const std::string module = std::string(k_browser_module).substr(1);
  if (report.browser_size < 0) return "host refused browser-missing " + module;
  return "host refused browser-size " + group_digits(report.browser_size) + " " +
         group_digits(k_browser_module_size);
}

std::string address_line(const char* key, const Text& value) {
  const AddressVerdict verdict = server_address_verdict(value);
  std::string line = std::string(key) + (verdict.problem == AddressProblem::none ? " ok" : " refused ");
  if (verdict.problem == AddressProblem::none) return line;
  line += address_problem_name(verdict.problem);
  if (verdict.character > ' ' && verdict.character < 0x7f) line += std::string(" ") + verdict.character;
  return line;
}

}  // namespace

int cmd_vet(Context& context) {
  std::string lines = host_line(context.run_dir.core) + "\n";
  // The values as the plug-in reads them: those in force from the file, those it refused.
  const Settings s = settings_load(context.run_dir.core);
  const struct {
    const char* key;
    SettingSource source;
  } keys[] = {{"feed_server_address", s.feed_server_source},
              {"catalogue_server_address", s.catalogue_server_source},
              {"entry_pause_ms", s.entry_pause_source},
              {"proxy", s.feed_proxy_source}};
  for (const auto& k : keys) {
    if (k.source == SettingSource::ini_file) lines += std::string(k.key) + " ok\n";
    for (const RefusedSetting& r : s.refused) {
      if (r.key != k.key) continue;
      lines += r.key == "entry_pause_ms" ? "entry_pause_ms refused range" : address_line(k.key, r.value);
      lines += "\n";
    }
  }
  context.output.say(lines);
  return lines.find(" refused ") == std::string::npos ? 0 : 1;
}
