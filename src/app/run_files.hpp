// The run directory's files: every file and folder that the product owns or touches, named
// in one table, and the one classifier that answers "what is this path?". Each name keeps its
// home beside its rule (formats: the daily statistics files and the block list files; base:
// the run lock and the replacement's temporaries; app: the settings files and the host
// check); this map gathers them, and every part that walks the run directory or refuses a
// path of it (the log's target, zuraded check --data, zuraded repair) asks it.
//
//   \data\SH\DAYSTAT, \data\SZ\DAYSTAT, \data\B$\DAYSTAT    folders of the daily statistics
//       <code>.DAT            a daily statistics file the store writes (parse_daystat_path)
//       <code>.DAT.bak        the copy zuraded repair keeps of a file it cut back
//       anything else         a name the store never writes
//   \userdata\SelfData                                       folder of the block list files
//       行业.str 概念.str 地域.str 评级.str 主题.str   the block list files the update writes
//       <list>.<pid>-<n>.tmp  a temporary of a block list file's replacement (disk_temps)
//   \zuraded.lock             the run lock (base/run_lock.hpp)
//   \zuraded.ini              the library's settings (app/settings.hpp)
//   \点播配置.ini             the tray window's settings file (app/product_texts.hpp)
//   \zuraded.status          the plug-in's status file (app/status_file.hpp)
//   \KVT_StockBrowser.dll     the host's module the host check weighs (app/host_check.hpp)
//   \KVTEDB.dll ...           the sentinels whose presence fails the host check
//   the log                   wherever [log] file= names it (event_log_path), and NAME.1
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "app/host_check.hpp"
#include "app/product_texts.hpp"
#include "app/settings.hpp"
#include "app/status_file.hpp"
#include "base/run_lock.hpp"
#include "base/text.hpp"
#include "formats/blocklist_entry.hpp"
#include "formats/daystat_record.hpp"

enum class RunFileKind {
  none,                  // not one of ours
  daystat_folder,        // one of the three DAYSTAT folders
  daystat_file,          // a daily statistics file under a name the store writes
  daystat_backup,        // the copy zuraded repair keeps: <name>.DAT.bak
  daystat_other,         // any other name in a DAYSTAT folder: the store never writes it
  block_list_folder,     // userdata\SelfData
  block_list_file,       // one of the five block list files
  block_list_temporary,  // a temporary of a block list file's replacement
  run_lock,
  own_settings,   // zuraded.ini
  tray_settings,  // 点播配置.ini
  status_file,    // zuraded.status, what the plug-in last did
  host_module,    // KVT_StockBrowser.dll
  host_sentinel,  // one of the files that fail the host check
};

// The files and folders of one fixed name each, relative to the run directory.
struct RunFileName {
  RunFileKind kind;
  const char* relative;
};
inline constexpr RunFileName k_run_file_names[] = {
    {RunFileKind::daystat_folder, k_daystat_folders[0]},
    {RunFileKind::daystat_folder, k_daystat_folders[1]},
    {RunFileKind::daystat_folder, k_daystat_folders[2]},
    {RunFileKind::block_list_folder, k_block_list_folder},
    {RunFileKind::block_list_file, k_block_list_files[0]},
    {RunFileKind::block_list_file, k_block_list_files[1]},
    {RunFileKind::block_list_file, k_block_list_files[2]},
    {RunFileKind::block_list_file, k_block_list_files[3]},
    {RunFileKind::block_list_file, k_block_list_files[4]},
    {RunFileKind::run_lock, k_run_lock_file},
    {RunFileKind::own_settings, k_own_settings_file},
    {RunFileKind::tray_settings, k_settings_file},
    {RunFileKind::status_file, k_status_file},
    {RunFileKind::host_module, k_browser_module},
    {RunFileKind::host_sentinel, k_host_sentinels[0]},
    {RunFileKind::host_sentinel, k_host_sentinels[1]},
    {RunFileKind::host_sentinel, k_host_sentinels[2]},
    {RunFileKind::host_sentinel, k_host_sentinels[3]},
    {RunFileKind::host_sentinel, k_host_sentinels[4]},
};
static_assert(std::size(k_host_sentinels) == 5, "every sentinel has its line in the table");

// The copy of a daily statistics file that zuraded repair keeps beside it: <name>.DAT.bak.
inline constexpr char k_daystat_backup_suffix[] = ".bak";

// What a path relative to the run directory is, in the core's form ("\data\SH\DAYSTAT\600000.DAT").
// Names are compared byte for byte, as they come from the folder.
struct RunFile {
  RunFileKind kind = RunFileKind::none;
  std::size_t index = 0;  // of a DAYSTAT folder's file: the market (k_daystat_folders); of a
                          // block list file or temporary: the list (k_block_list_files)
  Text target;            // of a backup: the file it copies; of a temporary: the file it replaces
};
RunFile run_file_kind(std::string_view relative);

// Whether a kind is one of the folders that the plug-in writes into for the host (it never
// creates them).
inline bool run_file_is_data_folder(RunFileKind kind) {
  return kind == RunFileKind::daystat_folder || kind == RunFileKind::block_list_folder;
}
// Whether a kind is one of the library's own files in the run directory: its settings, the
// tray window's settings, the run lock and the status file.
inline bool run_file_is_own(RunFileKind kind) {
  return kind == RunFileKind::own_settings || kind == RunFileKind::tray_settings || kind == RunFileKind::run_lock ||
         kind == RunFileKind::status_file;
}
// Whether a kind is one of the folders, or in one of them, that the plug-in writes for the host.
bool run_file_is_host_data(RunFileKind kind);
