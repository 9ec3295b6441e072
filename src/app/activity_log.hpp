// What the plug-in and the command-line tool write into the opt-in log (app/event_log.hpp):
// the lines of a fetch cycle, of the block list update and of the feed switch. Each call
// queues its lines and returns; with the log off it does nothing.
#pragma once

#include "app/settings.hpp"
#include "blocks/catalogue.hpp"
#include "feed/cycle.hpp"

// Opens the log that the settings name (run_dir + the file), or switches it off.
void activity_log_open(const Text& run_dir, const Settings& settings);

void log_cycle_start();
// The downloads, the update time and its verdict, the stores, the next period.
void log_cycle_report(const CycleReport& report);
// Each of the five lists: written with how many entries, or why not.
void log_catalogue_report(const CatalogueReport& report);
// The feed switched on or off; `why` says what did it when it was not the menu item.
void log_feed_switched(bool on, const char* why = nullptr);
