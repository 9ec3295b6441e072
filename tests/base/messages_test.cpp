// The message catalogue: every message has its Chinese, both languages name the same
// placeholders, placeholders are filled, and the language is chosen as the locale says.
#include "base/messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// What the catalogue's entries must all be; the fault of each entry is named.
std::vector<std::string> catalogue_faults(const std::vector<MessageEntry>& entries) {
  std::vector<std::string> faults;
  std::set<std::string> ids;
  for (const MessageEntry& e : entries) {
    // The id goes in front of each fault, so a failing run shows which entry to mend.
    const std::string id = e.id;
    // The second part of what insert returns is false when the id is already in the set. The
    // repeated entry still goes through the checks below, so one entry can add several faults.
    if (!ids.insert(id).second) faults.push_back(id + ": twice");
    if (e.en == nullptr || *e.en == '\0') faults.push_back(id + ": no English");
    // An entry without Chinese is left here. Its placeholders would differ too, and the same gap
    // would be reported twice: "no_chinese" in the test below must give exactly one fault.
    if (e.zh == nullptr || *e.zh == '\0') {
      faults.push_back(id + ": no Chinese");
      continue;
    }
    // A Chinese text holds some character beyond ASCII (a copy of the English is no translation).
    if (std::none_of(e.zh, e.zh + std::char_traits<char>::length(e.zh),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      faults.push_back(id + ": Chinese is plain ASCII");
    std::vector<std::string> en = message_placeholders(e.en);
    std::vector<std::string> zh = message_placeholders(e.zh);
    // Sorting makes the comparison one of names, not of places. "{a} and {b}" and "{b} 与 {a}" both
    // become a, b and pass, while {file} against {path} stays different.
    std::sort(en.begin(), en.end());
    std::sort(zh.begin(), zh.end());
    if (en != zh) faults.push_back(id + ": placeholders differ");
  }
  return faults;
}

TEST(MessageCatalogue, EveryMessageHasItsChineseWithTheSamePlaceholders) {
  // An empty catalogue has no faults either, so without this line the test would pass with nothing
  // checked.
  EXPECT_FALSE(message_catalogue().empty());
  const std::vector<std::string> faults = catalogue_faults(message_catalogue());
  // The lambda runs only when the expectation fails, and then puts the faults one to a line.
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

TEST(MessageCatalogue, TheCheckFindsEachFault) {
  struct Case {
    MessageEntry entry;
    const char* fault;
  } const cases[] = {
      {{"no_chinese", "cannot read {file}", ""}, "no_chinese: no Chinese"},
      {{"null_chinese", "cannot read {file}", nullptr}, "null_chinese: no Chinese"},
      {{"copied", "cannot read {file}", "cannot read {file}"}, "copied: Chinese is plain ASCII"},
      {{"renamed", "cannot read {file}", "无法读取 {path}"}, "renamed: placeholders differ"},
      {{"dropped", "{flag} wants {rule}", "{flag} 的值不对"}, "dropped: placeholders differ"},
      {{"extra", "which file?", "哪个 {file}？"}, "extra: placeholders differ"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = catalogue_faults({c.entry});
    // This must be an ASSERT, as the next line reads faults[0]. The count of one also shows that a
    // single defect sets off no second report.
    ASSERT_EQ(faults.size(), 1u) << c.entry.id;
    EXPECT_EQ(faults[0], c.fault);
  }
  // The same placeholders in another order are a translation's right.
  EXPECT_TRUE(catalogue_faults({{"moved", "{a} and {b}", "{b} 与 {a}"}}).empty());
}

// Values are found by name, not by their order in the list, and one may be used twice. A name with
// no value stays as written, and so do {}, {A}, {x-y} and a brace that is never closed.
TEST(MessageCatalogue, PlaceholdersAreFilledByName) {
  struct Case {
    const char* text;
    const char* want;
  } const cases[] = {
      {"cannot read {file}: {error}", "cannot read D:\\a.DAT: gone"},
      {"{error} ({file})", "gone (D:\\a.DAT)"},
      {"{file}{file}", "D:\\a.DAT" "D:\\a.DAT"},
      {"kept {unknown} as written", "kept {unknown} as written"},
      {"not one: {} {A} {x-y} {", "not one: {} {A} {x-y} {"},
      {"无法读取 {file}。", "无法读取 D:\\a.DAT。"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filled(c.text, {{"file", "D:\\a.DAT"}, {"error", "gone"}}), c.want) << c.text;
  // A value holding braces is not filled again.
  EXPECT_EQ(filled("{a} {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} x");
  // Names come back without their braces. Quotes around {value} do not matter, and {} and {X}
  // count as no placeholders.
  EXPECT_EQ(message_placeholders("{flag} wants {rule}, not '{value}' {} {X}"),
            (std::vector<std::string>{"flag", "rule", "value"}));
}

// The first of LC_ALL, LC_MESSAGES and LANG that is neither null nor empty decides alone: "C" in
// LC_ALL gives English although LANG is zh_CN.UTF-8. Starting with "zh" is not enough, since "zhx"
// gives English.
TEST(MessageLanguage, TheLocaleDecides) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language want;
  } const cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", Language::zh},
      {nullptr, nullptr, "zh_CN.GBK", Language::zh},
      {nullptr, nullptr, "zh_TW", Language::zh},
      {nullptr, nullptr, "zh", Language::zh},
      {nullptr, nullptr, "C", Language::en},
      {nullptr, nullptr, "en_US.UTF-8", Language::en},
      {nullptr, nullptr, "zhx", Language::en},
      {nullptr, nullptr, nullptr, Language::en},
      {"", "", "zh_CN.UTF-8", Language::zh},          // empty ones are not set
      {"C", nullptr, "zh_CN.UTF-8", Language::en},    // LC_ALL first
      {nullptr, "zh_CN.UTF-8", "C", Language::zh},    // then LC_MESSAGES
      {"zh_CN.UTF-8", "C", "C", Language::zh},
  };
  // A null C string must not be streamed, so an unset variable is shown as "-".
  for (const Case& c : cases)
    EXPECT_EQ(language_of_locale(c.lc_all, c.lc_messages, c.lang), c.want)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-");
}

TEST(MessageLanguage, NamedAndSetLanguagesChooseTheText) {
  EXPECT_EQ(language_named("zh"), Language::zh);
  EXPECT_EQ(language_named("en"), Language::en);
  // Names match exactly. A capitalised name or a whole locale name gives no language rather than a
  // guess.
  EXPECT_EQ(language_named("ZH"), std::nullopt);
  EXPECT_EQ(language_named("zh_CN"), std::nullopt);
  // The language in force outlives this test, so it is kept here and put back at the end. The
  // checks between are EXPECTs, which let the test run on to that last line when one fails.
  const Language before = message_language();
  set_message_language(Language::zh);
  EXPECT_EQ(message(Msg::usage_value_needed, {{"flag", "--wait"}}), "--wait 后面要给一个值");
  set_message_language(Language::en);
  EXPECT_EQ(message(Msg::usage_value_needed, {{"flag", "--wait"}}), "--wait needs a value");
  // English is in force here, so the Chinese result shows that a language passed in goes before
  // the one set.
  EXPECT_EQ(message(Msg::usage_value_needed, Language::zh, {{"flag", "--wait"}}), "--wait 后面要给一个值");
  set_message_language(before);
}

}  // namespace

namespace {

// A wait in the catalogue's words, in both languages.
TEST(MessageDuration, SaysMinutesAndSecondsInTheLanguageInForce) {
  // Part seconds are dropped (45500 gives 45 seconds), and a zero part is left out (120000 gives
  // "2 minutes"). 150000 is 2 times 60000 plus 30000, so both parts appear. One takes the singular
  // in English.
  const struct {
    int ms;
    const char* en;
    const char* zh;
  } cases[] = {
      {1000, "1 second", "1 秒"},           {45500, "45 seconds", "45 秒"},
      {60000, "1 minute", "1 分钟"},        {120000, "2 minutes", "2 分钟"},
      {150000, "2 minutes 30 seconds", "2 分钟零 30 秒"}, {61000, "1 minute 1 second", "1 分钟零 1 秒"},
  };
  for (const auto& c : cases) {
    set_message_language(Language::zh);
    // The Chinese text is kept before the language changes, because message_duration takes no
    // language and follows the one in force at the call.
    const std::string zh = message_duration(c.ms);
    set_message_language(Language::en);
    EXPECT_EQ(message_duration(c.ms), c.en) << c.ms;
    EXPECT_EQ(zh, c.zh) << c.ms;
  }
}

}  // namespace
