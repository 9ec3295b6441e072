// The operating system's side of the system services; system.cpp adds the portable rules
// (clock hooks, the run directory, empty paths).
#pragma once

#include <cstdint>

#include "base/system.hpp"
#include "base/text.hpp"

std::int32_t os_uptime_ms();
void os_sleep_ms(std::int32_t n);             // n >= 0
bool os_wait_dispatching_ms(std::int32_t n);  // n >= 0
Text os_main_executable_path();
LocalTime os_local_time();
