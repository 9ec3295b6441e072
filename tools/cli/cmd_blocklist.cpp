// zuraded blocklist
#include "cli.hpp"

int cmd_blocklist(const Args&) { return usage_error("'blocklist' is not built yet"); }
