// zuraded blocks
#include "cli.hpp"

int cmd_blocks(const Args&) { return usage_error("'blocks' is not built yet"); }
