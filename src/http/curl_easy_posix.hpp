// libcurl handles on the process-wide cookie store, for the POSIX adapters of this folder.
#pragma once

#include <curl/curl.h>

// A new easy handle that uses the shared cookie store with the cookie engine on; null on
// failure. The caller cleans it up.
CURL* client_new_easy();
