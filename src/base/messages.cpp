// The message catalogue, the language in force and the filling of placeholders.
#include "base/messages.hpp"

#include <atomic>
#include <cstring>

namespace {

const MessageEntry k_entries[] = {
#define ZR_MESSAGE(id, en, zh) {#id, en, zh},
#include "base/message_catalogue.inc"
#undef ZR_MESSAGE
};

// -1: not chosen yet; else the Language's value.
std::atomic<int> g_language{-1};

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The length of the placeholder's name at text[at] == '{' (up to the '}'), 0 when none is there.
std::size_t placeholder_at(const char* text, std::size_t at) {
  std::size_t n = 0;
  while (name_char(text[at + 1 + n])) ++n;
  return n > 0 && text[at + 1 + n] == '}' ? n : 0;
}

}  // namespace

const std::vector<MessageEntry>& message_catalogue() {
  static const std::vector<MessageEntry> entries(std::begin(k_entries), std::end(k_entries));
  return entries;
}

Language message_language() {
  int v = g_language.load();
  if (v < 0) {
    int expected = -1;
    g_language.compare_exchange_strong(expected, static_cast<int>(system_language()));
    v = g_language.load();
  }
  return static_cast<Language>(v);
}

void set_message_language(Language language) { g_language.store(static_cast<int>(language)); }

std::optional<Language> language_named(const std::string& name) {
  if (name == "zh") return Language::zh;
  if (name == "en") return Language::en;
  return std::nullopt;
}

Language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* v : {lc_all, lc_messages, lang}) {
    if (v == nullptr || *v == '\0') continue;
    return std::strncmp(v, "zh", 2) == 0 && (v[2] == '\0' || v[2] == '_' || v[2] == '.' || v[2] == '@')
               ? Language::zh
               : Language::en;
  }
  return Language::en;
}

const char* text(Msg id, Language language) {
  const MessageEntry& e = k_entries[static_cast<unsigned>(id)];
  return language == Language::zh ? e.zh : e.en;
}

const char* text(Msg id) { return text(id, message_language()); }

std::string filled(const char* text, MessageValues values) {
  std::string out;
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    const std::size_t n = text[i] == '{' ? placeholder_at(text, i) : 0;
    if (n == 0) {
      out += text[i];
      continue;
    }
    const char* found = nullptr;
    const std::string* value = nullptr;
    for (const auto& v : values) {
      if (std::strlen(v.first) == n && std::strncmp(v.first, text + i + 1, n) == 0) {
        found = v.first;
        value = &v.second;
        break;
      }
    }
    if (found == nullptr) {
      out.append(text + i, n + 2);
    } else {
      out += *value;
    }
    i += n + 1;
  }
  return out;
}

std::string message(Msg id, Language language, MessageValues values) { return filled(text(id, language), values); }

std::string message(Msg id, MessageValues values) { return filled(text(id), values); }

std::vector<std::string> message_placeholders(const char* text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] != '{') continue;
    const std::size_t n = placeholder_at(text, i);
    if (n == 0) continue;
    names.emplace_back(text + i + 1, n);
    i += n + 1;
  }
  return names;
}

std::string message_duration(int ms) {
  const int all = ms / 1000;
  const int minutes = all / 60, seconds = all % 60;
  const auto count = [](int n, Msg one, Msg many) {
    return n == 1 ? std::string(text(one)) : message(many, {{"n", std::to_string(n)}});
  };
  const std::string s = count(seconds, Msg::duration_second, Msg::duration_seconds);
  if (minutes == 0) return s;
  const std::string m = count(minutes, Msg::duration_minute, Msg::duration_minutes);
  return seconds == 0 ? m : message(Msg::duration_minutes_seconds, {{"minutes", m}, {"seconds", s}});
}
