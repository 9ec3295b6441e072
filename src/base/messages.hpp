// The messages a user reads, in English and Simplified Chinese, from one catalogue
// (message_catalogue.inc: each message once, both languages side by side, named placeholders
// such as {file}). The language is chosen once: the system's (the user's interface language
// on Windows, LC_ALL / LC_MESSAGES / LANG elsewhere) unless set_message_language() says
// otherwise (the tool's --lang). Texts are UTF-8.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class Language { en, zh };

enum class Msg : unsigned {
#define ZR_MESSAGE(id, en, zh) id,
#include "base/message_catalogue.inc"
#undef ZR_MESSAGE
};

// One entry of the catalogue.
struct MessageEntry {
  const char* id;
  const char* en;
  const char* zh;
};

// The catalogue in its order (for its own checks and tests).
const std::vector<MessageEntry>& message_catalogue();

// The language in force: the one set, else the system's, asked once.
Language message_language();
void set_message_language(Language language);
// "zh" or "en" (the values of --lang); nullopt for anything else.
std::optional<Language> language_named(const std::string& name);
// The language of a POSIX locale: the first of LC_ALL, LC_MESSAGES, LANG that is set and not
// empty decides; zh, zh_CN.UTF-8 ... give Chinese, anything else (or none) English.
Language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang);
// The system's language (the platform's adapter: messages_win32.cpp, messages_posix.cpp).
Language system_language();

// The text of a message in the language in force (or the one given), placeholders as written.
const char* text(Msg id);
const char* text(Msg id, Language language);

// A message with its placeholders filled: each {name} by the value given for it; a
// placeholder without a value stays as written.
using MessageValues = std::initializer_list<std::pair<const char*, std::string>>;
std::string message(Msg id, MessageValues values = {});
std::string message(Msg id, Language language, MessageValues values);
std::string filled(const char* text, MessageValues values);

// The names of a text's placeholders ({file} gives "file"), in order of appearance.
std::vector<std::string> message_placeholders(const char* text);

// A wait in the user's words, from the catalogue: "2 minutes", "45 seconds", "2 minutes 30
// seconds" (whole seconds).
std::string message_duration(int ms);
