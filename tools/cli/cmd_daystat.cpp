// zuraded daystat
#include "cli.hpp"

int cmd_daystat(const Args&) { return usage_error("'daystat' is not built yet"); }
