// The temporaries of disk_replace_whole: how they are named, and the removal of those that a
// replacement left behind when its process ended before the rename (killed, or the machine
// went down in the middle of a write).
#pragma once

#include <string>
#include <string_view>

#include "base/status.hpp"
#include "base/text.hpp"

// <target>.<process id>-<counter>.tmp beside the target, both numbers in decimal. The
// numbers only keep the names apart: whether a temporary's writer still runs is told by the
// lock of its first byte, which its writer holds from the create to the rename (taken as
// disk_lock_try takes it), since a process id of one build means nothing to the other (the
// native tool and the Win32 programs under Wine write the same folders).
std::string disk_temp_name(const std::string& target, unsigned long process, unsigned counter);

// The process id in `name` when it is the name of one of the temporaries of the file named
// `target_name` (file names alone, no folder), exactly as disk_temp_name makes them; -1 for
// any other name.
long long disk_temp_process(std::string_view name, std::string_view target_name);

// Removes the temporaries of the file at path (the core's form) that no writer holds: plain
// files only, never anything named otherwise. Each is removed under its lock, so that two
// sweeps never both take it.
void disk_remove_stale_temporaries(const Text& path);

// What the file temp is to the replacements of the file target (both the core's form, temp
// in target's folder), by the rule above.
enum class DiskTemp {
  not_one,  // not exactly the name of one of target's temporaries, or not a plain file
  running,  // its writer holds it (or it cannot be opened to ask)
  stale,    // no writer holds it: left by one that ended; removed by the rule
};
DiskTemp disk_temp_state(const Text& target, const Text& temp);
// Removes temp when it is stale by that rule. Otherwise it stays: in_use for one whose
// writer holds it, other for one that is not a temporary of target.
Status disk_remove_stale_temporary(const Text& target, const Text& temp);
