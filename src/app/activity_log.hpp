// What the plug-in and the command-line tool write into the opt-in log (app/event_log.hpp):
// the plug-in's start, the host check, the lines of a fetch cycle, of the block list update
// and of the feed switch. Each call queues its lines and returns; with the log off it does
// nothing. Text from outside (the update time, file names, settings as written) is escaped.
// The lines are in the language in force (the user's; the tool's --lang), GBK like the host's
// own files; their time stamps and the cycle's first line are what zuraded check reads back,
// in either language (event_log_last_cycle).
#pragma once

#include "app/host_check.hpp"
#include "app/settings.hpp"
#include "blocks/catalogue.hpp"
#include "feed/cycle.hpp"

// Opens the log that the settings name (run_dir + the file), or switches it off, also when
// the file is refused (event_log_target).
void activity_log_open(const Text& run_dir, const Settings& settings);

// The plug-in's start: its version, the run directory and whether zuraded.ini was found;
// then each value of zuraded.ini that was refused, with the default used in its place.
void log_start(const char* version, const Text& run_dir, const Settings& settings, bool settings_file_found);
// The host check's verdict and why.
void log_host_check(const HostCheckReport& report);
// The plug-in's start as the log tells it: the log opened as the settings say, before the
// host check, so that a check that fails says why there; then the start and the host check's
// verdict. The host check's report.
HostCheckReport start_logged(const char* version, const Text& run_dir, const Settings& settings);
void log_cycle_start();
// The downloads (each with the server asked), the update time and its verdict, the stores,
// when the next fetch comes.
void log_cycle_report(const CycleReport& report, const Text& server);
// The server asked, then each of the five lists: written with how many entries, or why not.
void log_catalogue_report(const CatalogueReport& report, const Text& server);
// The feed switched on or off by the menu item; off by the host check at a slow pace.
void log_feed_switched(bool on);
void log_feed_stopped_by_host_check(const HostCheckReport& host);
