// The system's language on Windows: the user's interface language; any Chinese one gives
// Chinese.
#include <windows.h>

#include "base/messages.hpp"

Language system_language() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::zh : Language::en;
}
