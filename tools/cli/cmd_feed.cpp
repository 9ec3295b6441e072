// zuraded feed
#include "cli.hpp"

int cmd_feed(const Args&) { return usage_error("'feed' is not built yet"); }
