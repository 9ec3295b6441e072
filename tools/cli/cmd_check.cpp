// zuraded check
#include "cli.hpp"

int cmd_check(const Args&) { return usage_error("'check' is not built yet"); }
