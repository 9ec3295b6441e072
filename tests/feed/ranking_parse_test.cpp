// The store's parsing of a ranking list (entries found as views, fields found in one walk)
// against the plain reading of tests/support/ranking_reference.hpp: the same entries, the
// same files and the same records for every list, well-formed or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "feed/daystat_store.hpp"
#include "feed_fixtures.hpp"
#include "support/ranking_reference.hpp"

namespace {

using namespace feed_test;

const Bytes k_day = {0x5A, 0x3D};

std::string hex_of(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < 64; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return s.size() > 64 ? out + "... (" + std::to_string(s.size()) + " bytes)" : out;
}

// Every entry of the list as the store reads it, against the reference. Gives the number of
// entries that made a record.
int expect_same_reading(const std::string& list) {
  int records = 0;
  const TextArray expected = ranking_reference::entries(list);
  RankingEntries entries(list);
  EXPECT_EQ(entries.count(), array_size(expected)) << hex_of(list);
  std::string_view piece;
  for (const Text& want : expected) {
    if (!entries.next(piece)) {
      ADD_FAILURE() << "an entry too few: " << hex_of(list);
      return records;
    }
    EXPECT_EQ(piece, want) << hex_of(list);
    for (const ListKind kind : {ListKind::block, ListKind::stock}) {
      Text path, want_path;
      Bytes record, want_record;
      const bool used = daystat_entry_record(piece, kind, k_day, path, record);
      const bool want_used = ranking_reference::entry_record(want, kind, k_day, want_path, want_record);
      EXPECT_EQ(used, want_used) << "kind " << static_cast<int>(kind) << ", entry " << hex_of(want);
      if (!used || !want_used) continue;
      ++records;
      EXPECT_EQ(path, want_path) << hex_of(want);
      EXPECT_EQ(record, want_record) << hex_of(want);
    }
  }
  EXPECT_FALSE(entries.next(piece));
  return records;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// count fields, unquoted, field 1 the code and field n given or n.35: a field cut in the
// wrong place moves every value after it.
std::string plain_entry(const std::string& code, int count, const std::map<int, std::string>& fields = {}) {
  std::string out = code;
  for (int n = 2; n <= count; ++n) {
    const auto it = fields.find(n);
    out += "," + (it != fields.end() ? it->second : std::to_string(n) + ".35");
  }
  return out;
}

struct ListCase {
  const char* name;
  std::string list;
};

TEST(RankingParse, HostileListsReadAsThePlainCut) {
  const std::string mb(1 << 20, '7');
  const ListCase cases[] = {
      {"commas only", "[[" + std::string(100000, ',')},
      {"commas only, no brackets", std::string(1000, ',')},
      {"quotes only", "[[" + std::string(100000, '"')},
      {"brackets only", std::string(100000, '[')},
      {"brackets, then one piece", std::string(1000, '[') + entry("600000")},
      {"brackets and commas", repeat("[,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,", 2000)},
      {"brackets and quotes", repeat("[\"\"", 3000)},
      {"a bracket at the end", "x[y[" + entry("600000") + "["},
      {"two brackets at the end", "x[y[" + entry("600000") + "[["},
      {"empty pieces between", "[[[[" + entry("600000") + "[[[" + entry("000002")},
      {"30, 31 and 32 fields",
       ranking_list({entry("600000", {}, 30), entry("600001", {}, 31), entry("600002", {}, 32)})},
      {"30 fields and a trailing comma",
       "[[" + entry("600000", {}, 30) + "," + "[" + entry("600001", {}, 30) + ",,"},
      {"31 fields and a trailing comma", "[[" + entry("600000", {}, 31) + ","},
      {"31 commas, nothing between", "[[" + std::string(31, ',')},
      {"30 commas and a quote", "[[600000" + std::string(30, ',') + "\""},
      {"unquoted fields", "[[" + plain_entry("600000", 31, {{16, "-77"}, {22, "0.35"}, {27, "-1.25"}})},
      {"quotes inside fields",
       "[[" + plain_entry("\"60\"00\"00\"", 31, {{16, "1\"2\"3"}, {23, "\"1.\"05"}, {26, "\"\"12.3\"\""}})},
      {"a quoted comma", "[[" + entry("600000", {{2, "a,b"}}, 30)},
      {"a long piece", "[[" + entry("600000", {{16, mb}, {22, "0." + mb}, {31, mb}})},
      {"a long code", "[[" + entry(mb + "600123")},
      {"a long code with quotes inside", "[[\"" + mb + "\"\"1234\"" + std::string(30, ',')},
      {"a long quoted number", "[[" + entry("600000", {{17, "\"" + mb + "\""}, {24, "1\"" + mb}})},
      {"many fields", "[[" + entry("600000", {}, 100000)},
      {"a double-byte unit swallows a bracket", "[[" + entry("600000") + "\x81[" + entry("600001")},
      {"a double-byte unit swallows a comma", "[[" + plain_entry("600000", 31, {{2, "\xB9,"}})},
      {"a double-byte unit swallows a quote",
       "[[" + plain_entry("600000", 31, {{2, "\x81\""}, {22, "\xA3\xB1\""}})},
      {"a double-byte unit swallows a quote before a comma",
       "[[" + plain_entry("600000", 31, {{2, "\x81\",x"}})},
      {"full-width digits", "[[" + entry("600000", {{16, "\xA3\xB1\xA3\xB2"}, {25, "\xA3\xAD\xA3\xB1.5"}})},
      {"a lead byte ends the list", "[[" + std::string("600000") + std::string(30, ',') + "\x81"},
      {"a lead byte ends the list after text", "[[" + std::string("600000") + std::string(30, ',') + "9\x81"},
      {"a lead byte ends a quoted list", "[[\"600000\"" + std::string(30, ',') + "\"\x81"},
      {"a lead byte before the first bracket", "\x81[[" + entry("600000") + "[" + entry("600001")},
      {"an empty list", ""},
  };
  int records = 0;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    records += expect_same_reading(c.list);
  }
  EXPECT_GT(records, 20);
}

// Texts built mostly from the bytes that the reading treats apart: brackets, commas,
// quotes, lead bytes, digits and the signs and points of numbers.
class Scramble {
 public:
  explicit Scramble(std::uint32_t seed) : random_(seed) {}
  // Any text: brackets, commas and quotes are frequent.
  std::string text(std::size_t max_length) {
    return from(
        "[[,,,,,\"\"\"\x81\xA3\xB1\xFF"
        "0123456789.-+eE A",
        max_length);
  }
  // A field's value: digits and signs mostly, now and then a quote, a comma or a lead byte.
  std::string value(std::size_t max_length) {
    return from("01234567890123456789..--+eE \"\",\x81\xA3\xB1", max_length);
  }
  // An entry of 28 to 33 fields whose values are scrambled texts, some quoted.
  std::string entry() {
    std::string out;
    const std::size_t count = 28 + pick(6);
    for (std::size_t n = 1; n <= count; ++n) {
      if (n > 1) out += ',';
      const std::string v = n == 1 ? std::to_string(100000 + pick(900000)) : value(6);
      out += pick(2) ? "\"" + v + "\"" : v;
    }
    return out;
  }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

 private:
  std::string from(std::string_view alphabet, std::size_t max_length) {
    std::string out(pick(max_length + 1), ' ');
    for (char& c : out) c = alphabet[pick(alphabet.size())];
    return out;
  }
  std::mt19937 random_;
};

TEST(RankingParse, ScrambledListsReadAsThePlainCut) {
  Scramble s(20261222);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    expect_same_reading(s.text(300));
  }
  int records = 0;
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    std::string list = "{\"data\":[";
    for (std::size_t e = 0, n = 1 + s.pick(6); e < n; ++e) list += (e ? "],[" : "[") + s.entry();
    records += expect_same_reading(list + "]]}");
  }
  // Enough of the entries have 31 fields and a usable code for the records to be compared.
  EXPECT_GT(records, 1000);
}

class RankingStore : public RunDirTest {};

// The files the store writes from a list in one call on one day: for every file the header
// and the record of the last entry that names it, as the reference reads them.
TEST_F(RankingStore, WritesTheFilesThatThePlainReadingGives) {
  config_.entry_pause_ms = 0;
  Scramble scramble(15706);
  std::string list = "{\"data\":[";
  for (int e = 0; e < 400; ++e) {
    // Few codes, so that entries meet the files that earlier ones made.
    std::string one = scramble.entry();
    one.replace(0, one.find(','), std::to_string(600000 + scramble.pick(40)));
    list += (e ? "],[" : "[") + one;
  }
  list += "]]}";
  std::map<std::string, Bytes> expected;
  int used = 0;
  for (const Text& piece : ranking_reference::entries(list)) {
    Text path;
    Bytes record;
    if (!ranking_reference::entry_record(piece, ListKind::stock, k_day, path, record)) continue;
    expected[path] = record;
    ++used;
  }
  ASSERT_GT(used, 100);
  const StoreReport r = store_daily_statistics(list, ListKind::stock, k_day, config_, events_);
  EXPECT_EQ(r.entries, 400);
  EXPECT_EQ(r.written, used);
  EXPECT_EQ(r.skipped, 400 - used);
  std::set<std::string> files;
  // The daily statistics files (the run directory holds the writers' lock file too).
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(dir_.path()) / "data")) {
    if (e.is_regular_file()) files.insert(e.path().string());
  }
  EXPECT_EQ(files.size(), expected.size());
  for (const auto& [path, record] : expected) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dir_.read(path),
              std::string("\xAA\x01\x89\xFF\x5A\x3D", 6) + std::string(record.begin(), record.end()));
  }
}

}  // namespace
