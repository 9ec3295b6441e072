// What the tests of `zuraded check --data` and `zuraded repair` share: daily statistics files
// and a run directory laid out in order, the command run on it, the names of temporaries, and
// the torn file of the cases.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "formats/blocklist_entry.hpp"
#include "support/block_entry.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace data_tests {

inline const char* const k_folders[] = {"\\data\\SH\\DAYSTAT", "\\data\\SZ\\DAYSTAT", "\\data\\B$\\DAYSTAT",
                                 "\\userdata\\SelfData"};
inline constexpr unsigned k_today = 15709;  // 2013-01-04

// A record of the given day: the day number, 18 bytes of values, 8 zero bytes.
inline std::string record(unsigned day, char fill = '\x01') {
  std::string r(20, fill);
  r[0] = static_cast<char>(day & 0xFF);
  r[1] = static_cast<char>(day >> 8);
  return r + std::string(8, '\0');
}

// A daily statistics file: the magic, the last day, a record per day.
inline std::string dat(const std::vector<unsigned>& days) {
  std::string b = "\xAA\x01\x89\xFF";
  b += static_cast<char>(days.back() & 0xFF);
  b += static_cast<char>(days.back() >> 8);
  for (const unsigned d : days) b += record(d);
  return b;
}

// A block list entry: the code, 4 zero bytes, the name padded to 244 bytes.
// Everything in order: each market's files hold today, the five block lists of 256-byte
// entries.
inline void lay_out_clean(const TempDir& run) {
  for (const char* folder : k_folders) run.make_dirs(folder);
  run.write("\\data\\SH\\DAYSTAT\\000001.DAT", dat({k_today - 1, k_today}));
  run.write("\\data\\SH\\DAYSTAT\\600000.DAT", dat({k_today}));
  run.write("\\data\\SZ\\DAYSTAT\\399001.DAT", dat({k_today - 2, k_today - 1, k_today}));
  run.write("\\data\\B$\\DAYSTAT\\880301.DAT", dat({k_today}));
  run.write("\\data\\B$\\DAYSTAT\\B$1234.DAT", dat({k_today}));  // block code 1234
  const std::string list = block_entry("SH600000", "\xd2\xf8\xd0\xd0") + block_entry("SZ000001", "\xd2\xf8\xd0\xd0");
  for (const char* name : {k_list_industry, k_list_concept, k_list_region, k_list_rating, k_list_theme}) {
    run.write(name, list);
  }
}

inline CliRun run_in(const TempDir& run, const std::vector<std::string>& command) {
  std::vector<std::string> args = command;
  args.insert(args.begin() + 1, {"--run-dir", run.path()});
  return run_cli(args);
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The name of a temporary of a block list's replacement (list: its path relative to the run
// directory) by a process.
inline std::string temp_of(const char* list, unsigned long process, int counter) {
  return std::string(list) + "." + std::to_string(process) + "-" + std::to_string(counter) + ".tmp";
}

// A process that has ended, one for the whole test program.
inline unsigned long ended_pid() {
  static const unsigned long pid = ended_process_id();
  return pid;
}

// The torn file of the cases below: one whole record, then 14 bytes of the next.
inline const std::string k_torn = dat({k_today}) + record(k_today + 1).substr(0, 14);

}  // namespace data_tests
