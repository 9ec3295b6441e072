// The test programs speak English whatever the system's language (the Wine harness runs a
// Chinese one): the tests that pin a message's text pin its English, and those that test the
// Chinese ask for it.
#include "base/messages.hpp"

namespace {
const bool g_english = (set_message_language(Language::en), true);
}  // namespace
