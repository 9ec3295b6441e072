// Splitting of request URLs into host, path and port.
#pragma once

#include <cstdint>

#include "base/text.hpp"

Text url_host(std::string_view url, bool keep_port);  // lower case
Text url_path(std::string_view url);                  // "/" when none
std::int32_t url_port(std::string_view url);          // 80 when none
