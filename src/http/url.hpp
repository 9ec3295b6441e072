// Request URLs: made of a server and a path, and split into host, path and port.
#pragma once

#include <cstdint>

#include "base/text.hpp"

// The URL of a path on a server (HOST or HOST:PORT): "http://" HOST PATH.
Text http_url(std::string_view server, std::string_view path);

Text url_host(std::string_view url, bool keep_port);  // lower case
Text url_path(std::string_view url);                  // "/" when none
std::int32_t url_port(std::string_view url);          // 80 when none
