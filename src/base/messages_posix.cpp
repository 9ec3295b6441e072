// The system's language off Windows: the locale's environment variables.
#include <cstdlib>

#include "base/messages.hpp"

Language system_language() {
  return language_of_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}
