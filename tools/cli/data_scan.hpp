// A scan of the files the plug-in writes: the daily statistics files of the three markets
// and the block lists. `zuraded check --data` shows it; `zuraded repair` acts on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/blocklist_entry.hpp"
#include "formats/daystat_record.hpp"

enum class DataProblem {
  skipped,        // a daily statistics file the store leaves alone (its length, or no file)
  wrong_magic,    // a daily statistics file without the magic bytes
  unsafe_name,    // a name in a DAYSTAT folder that the store never writes
  duplicate_day,  // a daily statistics file holding one day in two records
  mixed_width,    // a block list whose entries are not all one width
  leftover,       // a temporary file left by an interrupted block list update
};
inline constexpr int k_data_problem_kinds = 6;

struct DataFinding {
  DataProblem kind = DataProblem::skipped;
  std::string shown;     // relative to the run directory, printable: data\SH\DAYSTAT\600000.DAT
  std::string relative;  // the same in the core's form ("\data\SH\DAYSTAT\600000.DAT"); names
                         // that the store writes and leftovers only
  std::string target;    // of a leftover: the block list it was to replace, in the core's form
  std::string detail;    // what is wrong, printable
  std::filesystem::path path;
  std::int64_t length = 0;
  DaystatLength length_kind = DaystatLength::whole;  // of a skipped file: torn, no_record...
  bool magic_ok = false;                             // it begins with the magic bytes
  // Why its records are no daily statistics records (bytes 20 to 27 not zero, or a day that
  // is not after the one before); empty when they are. zuraded repair cuts no such file.
  std::string not_records;
  DaystatShape shape;                                // of a daily statistics file read
};

struct MarketFiles {
  std::string folder;  // data\SH\DAYSTAT
  bool present = false;
  int files = 0;        // files under names the store writes
  int with_newest = 0;  // of those, the ones holding a record of the newest day found
};

struct BlockListFile {
  std::string shown;  // userdata\SelfData\行业.str, printable
  bool present = false;
  std::string summary;  // "45 entries of 256 bytes", "not present", ...
};

struct DataScan {
  std::vector<MarketFiles> markets;
  bool any_record = false;
  unsigned newest_day = 0;  // the latest day of any record of any market
  std::vector<BlockListFile> block_lists;
  std::vector<DataFinding> findings;  // in the order found
  std::vector<std::string> backups;   // copies that zuraded repair kept (<name>.DAT.bak), shown
  // Temporaries of a block list update whose writer is running now (or that are open): its
  // own, neither a problem nor to be removed.
  std::vector<DataFinding> updates_running;
};

// Reads every file of the three DAYSTAT folders and the block lists of the run directory (a
// path of this system; the core's run directory is the same one). Reads only, through a
// window of the files (memory does not grow with their size); follows no link.
DataScan scan_data(const std::string& run_dir);

// A size as the scan and check show it, in the language in force: "1 byte", "1,234 bytes".
std::string size_text(long long n);

// A name relative to the run directory ("\data\SH\DAYSTAT") as a path of this system.
std::filesystem::path system_path(const std::string& run_dir, const std::string& relative);

struct Status;
// Why the run directory's writer lock could not be had, as the tool says it: the system's
// reason, and what stands in the lock file's place when that is the cause.
std::string run_lock_failure_text(const std::string& run_dir, const Status& why);
