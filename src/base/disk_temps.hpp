// The temporaries of disk_replace_whole: how they are named, and the removal of those that a
// replacement left behind when its process ended before the rename (killed, or the machine
// went down in the middle of a write).
#pragma once

#include <string>
#include <string_view>

#include "base/status.hpp"
#include "base/text.hpp"

// <target>.<process id>-<counter>.tmp beside the target, both numbers in decimal.
std::string disk_temp_name(const std::string& target, unsigned long process, unsigned counter);

// The process id in `name` when it is the name of one of the temporaries of the file named
// `target_name` (file names alone, no folder), exactly as disk_temp_name makes them; -1 for
// any other name.
long long disk_temp_process(std::string_view name, std::string_view target_name);

// Removes the temporaries of the file at path (the core's form) that belong to a process
// that is no longer running: plain files only, never one of this process's own, never one
// that its writer still has open, never anything named otherwise.
void disk_remove_stale_temporaries(const Text& path);

// What the file temp is to the replacements of the file target (both the core's form, temp
// in target's folder), by the rule above.
enum class DiskTemp {
  not_one,  // not exactly the name of one of target's temporaries, not a plain file, or ours
  running,  // its writer is still running, or it is open
  stale,    // left by a process that has ended: removed by the rule
};
DiskTemp disk_temp_state(const Text& target, const Text& temp);
// Removes temp when it is stale by that rule. Otherwise it stays: in_use for one whose
// writer runs or that is open, other for one that is not a temporary of target.
Status disk_remove_stale_temporary(const Text& target, const Text& temp);
