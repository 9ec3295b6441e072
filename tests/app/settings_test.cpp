// The library's own settings file, zuraded.ini: every key present, absent, empty, malformed
// or out of range, and where each value in force came from.
#include "app/settings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/utf16.hpp"

namespace {

// Writes a zuraded.ini into a temporary folder, loads it with settings_load and compares each
// value, its source and the refused keys with what the case expects. A missing or blank value
// falls back to the default silently, while a malformed or out-of-range one falls back too but is
// also listed as refused. The server addresses and the pause share one checking lambda, fed by a
// table and two lists of bad values. The proxy has a table of its own, and the last test puts the
// built-in defaults through the validators.
constexpr const char* k_builtin = nullptr;  // expected: the built-in default

// zuraded.ini saved as "Unicode" (UTF-16 LE with its mark) means what it means to the
// plug-in, which reads it through the Windows profile functions.
TEST(SettingsLoad, AUtf16FileIsReadLikeAnyOther) {
  TempDir run;
  // The expected values below are plain narrow strings, so the loader has to convert the text as
  // well as recognise the mark.
  run.write("\\zuraded.ini",
            utf16le(u"[servers]\r\nfeed_server_address=feed.example:8081\r\n[log]\r\nfile=z.log\r\n"));
  const Settings s = settings_load(run.path());
  EXPECT_EQ(s.feed_server_address, "feed.example:8081");
  EXPECT_EQ(s.feed_server_source, SettingSource::ini_file);
  EXPECT_EQ(s.log_file, "z.log");
  EXPECT_TRUE(s.refused.empty());
}

TEST(SettingsLoad, EachKeyFromTheFileOrTheBuiltInDefault) {
  // Expected defaults are taken from here rather than written out, so changing a default does not
  // break the table.
  const Settings builtin = settings_builtin();
  const struct {
    const char* name;
    const char* ini;  // nullptr: no file
    const char* feed;
    const char* catalogue;
    const char* pause;
    // Stays empty for absent and blank values, which count as not set rather than as wrong.
    std::vector<std::string> refused;  // keys, in order
  } cases[] = {
      {"no file", nullptr, k_builtin, k_builtin, k_builtin, {}},
      {"empty file", "", k_builtin, k_builtin, k_builtin, {}},
      {"every key",
       "[servers]\r\nfeed_server_address=feed.example:8080\r\ncatalogue_server_address=cat-1.example\r\n"
       "[feed]\r\nentry_pause_ms=0\r\n",
       "feed.example:8080",
       "cat-1.example",
       "0",
       {}},
      {"keys in other sections",
       "[feed]\r\nfeed_server_address=a.example\r\n[servers]\r\nentry_pause_ms=5\r\n",
       k_builtin,
       k_builtin,
       k_builtin,
       {}},
      {"empty values",
       "[servers]\r\nfeed_server_address=\r\ncatalogue_server_address=  \r\n[feed]\r\nentry_pause_ms=\r\n",
       k_builtin,
       k_builtin,
       k_builtin,
       {}},
      {"white space and quotes around the values",
       "[servers]\r\nfeed_server_address = \"10.0.0.1:80\" \r\n[feed]\r\nentry_pause_ms= 10000 \r\n",
       "10.0.0.1:80",
       k_builtin,
       "10000",
       {}},
      {"port at its ends",
       "[servers]\r\nfeed_server_address=h:1\r\ncatalogue_server_address=h:65535\r\n",
       "h:1",
       "h:65535",
       k_builtin,
       {}},
      {"pause out of range",
       "[feed]\r\nentry_pause_ms=10001\r\n",
       k_builtin,
       k_builtin,
       k_builtin,
       {"entry_pause_ms"}},
      {"pause that wraps a 32-bit number",
       "[feed]\r\nentry_pause_ms=99999999999\r\n",
       k_builtin,
       k_builtin,
       k_builtin,
       {"entry_pause_ms"}},
  };
  // Apart from -1, which is below the range, these are texts that a lenient number parser would
  // take in whole or in part: strtol reads "30ms" as 30, "1e3" as 1 and "+5" as 5. The whole value
  // has to be plain digits.
  const char* const bad_pauses[] = {"-1", "+5", "30ms", "3 0", "0x10", "1e3"};
  // Ports just outside 1 to 65535, an empty host or port, and characters that a host name may not
  // hold here, such as an underscore, a slash, a tab or bytes beyond ASCII. A bracketed IPv6
  // address is refused as well.
  const char* const bad_addresses[] = {
      "host name", "host:0", "host:65536", "host:",    ":80",       "host:8a",    "host:-80", "h_st",
      "host/path", "h?x",    "user@host",  "[::1]:80", "host:80:1", "ho\xD6\xD0", "host\\x",  "h\tx"};
  TempDir dir;
  // Loads one file and checks all three settings, including those the case leaves alone, so a bad
  // value in one key cannot disturb another unnoticed.
  const auto check = [&](const char* name, const char* ini, const char* feed, const char* catalogue,
                         const char* pause, const std::vector<std::string>& refused_keys) {
    SCOPED_TRACE(name);
    // All cases share one folder, so the previous file has to go or a case with no file would read
    // it. The result is ignored because the file may not exist yet.
    std::remove(dir.join("\\zuraded.ini").c_str());
    if (ini != nullptr) dir.write("\\zuraded.ini", ini);
    const Settings s = settings_load(dir.path());
    const auto source = [](const char* expected) {
      // Compares pointers, not text: a null expectation means the default, and anything else must
      // have come from the file. A refused value therefore has to report the built-in source.
      return expected == k_builtin ? SettingSource::builtin : SettingSource::ini_file;
    };
    // Only the chosen branch is evaluated, so no Text is built from the null pointer. The same
    // holds for std::stoi further down.
    EXPECT_EQ(s.feed_server_address, feed == k_builtin ? builtin.feed_server_address : Text(feed));
    EXPECT_EQ(s.feed_server_source, source(feed));
    EXPECT_EQ(s.catalogue_server_address,
              catalogue == k_builtin ? builtin.catalogue_server_address : Text(catalogue));
    EXPECT_EQ(s.catalogue_server_source, source(catalogue));
    EXPECT_EQ(s.entry_pause_ms, pause == k_builtin ? builtin.entry_pause_ms : std::stoi(pause));
    EXPECT_EQ(s.entry_pause_source, source(pause));
    std::vector<std::string> keys;
    for (const RefusedSetting& r : s.refused) keys.push_back(r.key);
    // Compares the order too: the feed address comes before the catalogue address.
    EXPECT_EQ(keys, refused_keys);
  };
  for (const auto& c : cases) check(c.name, c.ini, c.feed, c.catalogue, c.pause, c.refused);
  for (const char* p : bad_pauses) {
    // The temporary string behind c_str() lives until the end of the full expression, so the
    // pointer stays valid throughout the call.
    check(p, ("[feed]\r\nentry_pause_ms=" + std::string(p) + "\r\n").c_str(), k_builtin, k_builtin, k_builtin,
          {"entry_pause_ms"});
  }
  for (const char* a : bad_addresses) {
    // The same bad text goes into both address keys, so both must be refused, each with its own
    // entry.
    check(
        a,
        ("[servers]\r\nfeed_server_address=" + std::string(a) + "\r\ncatalogue_server_address=" + a + "\r\n")
            .c_str(),
        k_builtin, k_builtin, k_builtin, {"feed_server_address", "catalogue_server_address"});
  }
  // The refused value is kept as the file has it, for the report.
  dir.write("\\zuraded.ini", "[servers]\r\nfeed_server_address=a b\r\n[feed]\r\nentry_pause_ms=-7\r\n");
  const Settings s = settings_load(dir.path());
  // Stops the test here on a wrong count, since the lines below index the list.
  ASSERT_EQ(s.refused.size(), 2u);
  EXPECT_EQ(s.refused[0].value, "a b");
  EXPECT_EQ(s.refused[1].value, "-7");
}

// [feed] proxy: a server address, or nothing for a direct connection; any other value is
// refused, and the feed goes direct.
TEST(SettingsLoad, FeedProxyIsAHostAndPortOrNothing) {
  const struct {
    const char* name;
    const char* ini;  // nullptr: no file
    const char* proxy;
    // True only for an accepted value. With both flags false the key counts as not set, as with a
    // blank value or one in the wrong section.
    bool from_file;
    bool refused;
  } cases[] = {
      {"no file", nullptr, "", false, false},
      {"no key", "[feed]\r\nentry_pause_ms=0\r\n", "", false, false},
      {"empty", "[feed]\r\nproxy=\r\n", "", false, false},
      {"in another section", "[servers]\r\nproxy=proxy.example:3128\r\n", "", false, false},
      {"host and port", "[feed]\r\nproxy=127.0.0.1:3128\r\n", "127.0.0.1:3128", true, false},
      {"host alone, quoted", "[feed]\r\nproxy = \"proxy-1.example\" \r\n", "proxy-1.example", true, false},
      {"with a scheme", "[feed]\r\nproxy=http://proxy.example:3128\r\n", "", false, true},
      {"port out of range", "[feed]\r\nproxy=proxy.example:65536\r\n", "", false, true},
      {"a list", "[feed]\r\nproxy=a.example:1 b.example:2\r\n", "", false, true},
      {"a note after it", "[feed]\r\nproxy=127.0.0.1:3128 ; the office\r\n", "", false, true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.join("\\zuraded.ini").c_str());
    if (c.ini != nullptr) dir.write("\\zuraded.ini", c.ini);
    const Settings s = settings_load(dir.path());
    EXPECT_EQ(s.feed_proxy, c.proxy);
    // A refused proxy reports the built-in source, just like an absent one, so only the refused
    // list tells the two apart.
    EXPECT_EQ(s.feed_proxy_source, c.from_file ? SettingSource::ini_file : SettingSource::builtin);
    ASSERT_EQ(s.refused.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(s.refused[0].key, "proxy");
    }
  }
  EXPECT_EQ(settings_builtin().feed_proxy, "");
}

TEST(SettingsLoad, TheBuiltInDefaultsKeepTheRules) {
  const Settings s = settings_builtin();
  EXPECT_TRUE(server_address_valid(s.feed_server_address)) << s.feed_server_address;
  EXPECT_TRUE(server_address_valid(s.catalogue_server_address)) << s.catalogue_server_address;
  // A pause of -1 is not acceptable, so if the parser reported success without storing a result,
  // the comparison below would fail.
  std::int32_t ms = -1;
  // Sends the default through text and back, which shows that the same number written in the file
  // would be accepted.
  EXPECT_TRUE(entry_pause_parse(std::to_string(s.entry_pause_ms), ms));
  EXPECT_EQ(ms, s.entry_pause_ms);
}

// Why an address is refused, as the installer's page and the messages tell it: the usual
// slips first (a Chinese input method's full-width colon or digits, in the file's GBK or as
// UTF-8, a web address), then the rest of the rule; and every address the rule lets through
// has no problem.
TEST(ServerAddressVerdict, NamesTheFirstFaultOfTheAddress) {
  const struct {
    const char* address;
    AddressProblem problem;
    char character;
  } cases[] = {
      {"feed.example", AddressProblem::none, 0},
      {"127.0.0.1:8080", AddressProblem::none, 0},
      {"a-b.example:1", AddressProblem::none, 0},
      {"h:65535", AddressProblem::none, 0},
      {"127.0.0.1\xa3\xba"
       "8080",
       AddressProblem::fullwidth_colon, 0},  // GBK
      {"127.0.0.1\xef\xbc\x9a"
       "8080",
       AddressProblem::fullwidth_colon, 0},                                // UTF-8
      {"127.0.0.1:\xa3\xb8\xa3\xb0", AddressProblem::fullwidth_digit, 0},  // :８０
      {"\xa3\xb1"
       "27.0.0.1",
       AddressProblem::fullwidth_digit, 0},                             // １27...
      {"127.0.0.1:8\xef\xbc\x90", AddressProblem::fullwidth_digit, 0},  // :8０
      {"http://feed.example", AddressProblem::url, 0},
      {"https://feed.example:8080/", AddressProblem::url, 0},
      {"feed.example:", AddressProblem::no_port, 0},
      {"feed.example:http", AddressProblem::bad_port, 0},
      {"feed.example:80:81", AddressProblem::bad_port, 0},
      {"feed.example:0", AddressProblem::port_range, 0},
      {"feed.example:65536", AddressProblem::port_range, 0},
      {"feed.example:99999999999999999999", AddressProblem::port_range, 0},
      {"", AddressProblem::empty_host, 0},
      {":8080", AddressProblem::empty_host, 0},
      {"feed example", AddressProblem::space, 0},
      {"feed.example :80", AddressProblem::space, 0},
      {"feed_1.example", AddressProblem::bad_character, '_'},
      {"feed.example/list", AddressProblem::bad_character, '/'},
      {"\xb7\xfe\xce\xf1\xc6\xf7", AddressProblem::not_ascii, 0},  // 服务器
      {"\xa3\xe6"
       "eed.example",
       AddressProblem::not_ascii, 0},  // a full-width letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const AddressVerdict v = server_address_verdict(c.address);
    EXPECT_EQ(address_problem_name(v.problem), std::string(address_problem_name(c.problem)));
    EXPECT_EQ(v.character, c.character);
    EXPECT_EQ(server_address_valid(c.address), c.problem == AddressProblem::none);
    EXPECT_FALSE(address_problem_text(v).empty());
    EXPECT_NE(address_problem_text(v, Language::zh), address_problem_text(v, Language::en));
  }
}

}  // namespace

namespace {

// Sections and keys the library does not read: each told with the known name nearest to it.
TEST(SettingsLoad, UnknownNamesAreToldWithTheNearestKnownOne) {
  const struct {
    const char* name;
    const char* ini;
    std::vector<std::string> told;
  } cases[] = {
      {"all known",
       "[servers]\r\nfeed_server_address=a\r\n[FEED]\r\nProxy=p:1\r\n[log]\r\nfile=z.log\r\n",
       {}},
      {"a letter left out",
       "[servers]\r\nfeed_server_adress=a\r\n",
       {"zuraded.ini: [servers] feed_server_adress is not a setting zuraded knows, so it is not used; did "
        "you "
        "mean feed_server_address?"}},
      {"two letters swapped",
       "[feed]\r\nentry_puase_ms=5\r\n",
       {"zuraded.ini: [feed] entry_puase_ms is not a setting zuraded knows, so it is not used; did you mean "
        "entry_pause_ms?"}},
      {"a section misspelt, told once",
       "[server]\r\nfeed_server_address=a\r\ncatalogue_server_address=b\r\n",
       {"zuraded.ini: the section [server] is not one zuraded knows, so nothing in it is used; did you mean "
        "[servers]?"}},
      {"a key in the wrong section",
       "[servers]\r\nproxy=p:1\r\n",
       {"zuraded.ini: proxy stands in [servers], but it belongs in [feed], so it is not used; move it under "
        "[feed]."}},
      {"a key before any section",
       "feed_server_address=a\r\n",
       {"zuraded.ini: feed_server_address stands before any section, but it belongs in [servers], so it is "
        "not "
        "used; move it under [servers]."}},
      {"nothing near",
       "[log]\r\nlevel=debug\r\n",
       {"zuraded.ini: [log] level is not a setting zuraded knows, so it is not used; the settings are "
        "feed_server_address, catalogue_server_address in [servers]; entry_pause_ms, proxy in [feed]; file "
        "in "
        "[log]."}},
      {"an unknown section far from any",
       "[colours]\r\nx=1\r\n",
       {"zuraded.ini: the section [colours] is not one zuraded knows, so nothing in it is used; its sections "
        "are [servers], [feed] and [log]."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    run.write("\\zuraded.ini", c.ini);
    const Settings s = settings_load(run.path());
    std::vector<std::string> told;
    for (const UnknownSetting& u : s.unknown) told.push_back(unknown_setting_text(u));
    EXPECT_EQ(told, c.told);
  }
}

// A refused value names what is wrong with it as typed, and what applies in its place.
TEST(SettingsLoad, ARefusedValueNamesWhatIsWrongAndWhatApplies) {
  const Settings builtin = settings_builtin();
  const std::string feed =
      "Until it is corrected, the built-in feed server " + builtin.feed_server_address + " is used.";
  const struct {
    const char* name;
    std::string ini;
    std::string told;
  } cases[] = {
      {"a full-width colon, UTF-8 with its mark",
       "\xEF\xBB\xBF[servers]\r\nfeed_server_address=127.0.0.1\xEF\xBC\x9A"
       "8080\r\n",
       "zuraded.ini: feed_server_address = \"127.0.0.1\xEF\xBC\x9A"
       "8080\" is refused: \"\xEF\xBC\x9A\" is a "
       "full-width colon, typed with a Chinese input method; type the plain colon \":\" instead. " +
           feed},
      {"a full-width colon, GBK",
       "[servers]\r\nfeed_server_address=127.0.0.1\xA3\xBA"
       "8080\r\n",
       "zuraded.ini: feed_server_address = \"127.0.0.1\xEF\xBC\x9A"
       "8080\" is refused: \"\xEF\xBC\x9A\" is a "
       "full-width colon, typed with a Chinese input method; type the plain colon \":\" instead. " +
           feed},
      {"a full-width colon, UTF-8 without a mark: shown as typed",
       "[servers]\r\nfeed_server_address=127.0.0.1\xEF\xBC\x9A"
       "8080\r\n",
       "zuraded.ini: feed_server_address = \"127.0.0.1\xEF\xBC\x9A"
       "8080\" is refused: \"\xEF\xBC\x9A\" is a "
       "full-width colon, typed with a Chinese input method; type the plain colon \":\" instead. " +
           feed},
      {"full-width digits in the port",
       "\xEF\xBB\xBF[servers]\r\nfeed_server_address=h:\xEF\xBC\x98\xEF\xBC\x90\r\n",
       "zuraded.ini: feed_server_address = \"h:\xEF\xBC\x98\xEF\xBC\x90\" is refused: \"\xEF\xBC\x98\" is a "
       "full-width digit, typed with a Chinese input method; type the plain digit \"8\" instead. " +
           feed},
      {"a scheme", "[servers]\r\nfeed_server_address=http://h:8080\r\n",
       "zuraded.ini: feed_server_address = \"http://h:8080\" is refused: it begins with \"http://\"; write "
       "only "
       "the host and its port, such as 127.0.0.1:8080. " +
           feed},
      {"no port after the colon", "[servers]\r\nfeed_server_address=h:\r\n",
       "zuraded.ini: feed_server_address = \"h:\" is refused: no port follows the colon; write the port "
       "after it "
       "(such as :8080) or leave the colon out. " +
           feed},
      {"a port out of range", "[servers]\r\nfeed_server_address=h:0\r\n",
       "zuraded.ini: feed_server_address = \"h:0\" is refused: the port 0 is out of range: a port is a "
       "number "
       "from 1 to 65535. " +
           feed},
      {"a proxy refused: the feed goes direct", "[feed]\r\nproxy=p:65536\r\n",
       "zuraded.ini: proxy = \"p:65536\" is refused: the port 65536 is out of range: a port is a number from "
       "1 to "
       "65535. Until it is corrected, the feed goes direct, without a proxy."},
      {"a path", "[servers]\r\ncatalogue_server_address=h/x\r\n",
       "zuraded.ini: catalogue_server_address = \"h/x\" is refused: it holds a path from \"/x\" on; write "
       "only "
       "the host and its port. Until it is corrected, the built-in catalogue server " +
           builtin.catalogue_server_address + " is used."},
      {"a pause in full-width digits", "[feed]\r\nentry_pause_ms=\xA3\xB3\xA3\xB0\r\n",
       "zuraded.ini: entry_pause_ms = \"\xEF\xBC\x93\xEF\xBC\x90\" is refused: \"\xEF\xBC\x93\" is a "
       "full-width "
       "digit, typed with a Chinese input method; type the plain digit \"3\" instead. Until it is corrected, "
       "the "
       "built-in pause of 30 ms applies."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    run.write("\\zuraded.ini", c.ini);
    const Settings s = settings_load(run.path());
    ASSERT_EQ(s.refused.size(), 1u);
    EXPECT_EQ(refused_setting_text(s.refused[0], s.ini_encoding), c.told);
  }
}

}  // namespace
