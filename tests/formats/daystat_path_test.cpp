// The file of a list entry and back: from a code and list kind to the DAYSTAT file of its
// market, and from such a path to whether the store writes it.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "formats/daystat_record.hpp"

namespace {

struct PathCase {
  const char* code;
  ListKind kind;
  const char* path;
};

TEST(DaystatPath, CodeAndListKindGiveTheMarketsFile) {
  const PathCase cases[] = {
      {"000001", ListKind::block, "\\data\\SH\\DAYSTAT\\000001.DAT"},
      {"399001", ListKind::block, "\\data\\SZ\\DAYSTAT\\399001.DAT"},
      {"880301", ListKind::block, "\\data\\B$\\DAYSTAT\\880301.DAT"},
      {"000001", ListKind::stock, "\\data\\SZ\\DAYSTAT\\000001.DAT"},
      {"300001", ListKind::stock, "\\data\\SZ\\DAYSTAT\\300001.DAT"},
      {"400001", ListKind::stock, "\\data\\SH\\DAYSTAT\\400001.DAT"},
      {"600000", ListKind::stock, "\\data\\SH\\DAYSTAT\\600000.DAT"},
      {"A00001", ListKind::stock, "\\data\\SZ\\DAYSTAT\\A00001.DAT"},  // no digit first: 0
      {"1234", ListKind::block, "\\data\\B$\\DAYSTAT\\B$1234.DAT"},    // short: part of the market
      {"12345", ListKind::block, "\\data\\B$\\DAYSTAT\\$12345.DAT"},
      {"1", ListKind::stock, "\\data\\SZ\\DAYSTAT\\SZ1.DAT"},
      {"60000", ListKind::stock, "\\data\\SH\\DAYSTAT\\H60000.DAT"},
      {"0000001", ListKind::block, "\\data\\B$\\DAYSTAT\\000001.DAT"},  // long: its last six bytes
      {"9123456789", ListKind::stock, "\\data\\SH\\DAYSTAT\\456789.DAT"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(daystat_relative_path(c.code, c.kind), c.path);
    // Back: the path is one the store writes, for a code that gives it again.
    const std::optional<DaystatSource> source = parse_daystat_path(c.path);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(daystat_relative_path(source->code, source->kind), c.path);
  }
}

TEST(DaystatPath, CodesThatNameNoFileGiveNone) {
  for (const char* code : {"", "60000.", "../x", "6000 1", "600000\\", "B$1234", "\xb9\xfa"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(daystat_relative_path(code, ListKind::block), "");
    EXPECT_EQ(daystat_relative_path(code, ListKind::stock), "");
  }
}

TEST(DaystatPath, PathsTheStoreNeverWritesGiveNone) {
  const char* const paths[] = {
      "\\data\\SH\\DAYSTAT\\SHab.DAT",  // a short code of no digit goes to SZ
      "\\data\\SH\\DAYSTAT\\SH3.DAT",   // and so does one of 0-3
      "\\data\\SZ\\DAYSTAT\\SZ5.DAT",   // one of 4-9 goes to SH
      "\\data\\SZ\\DAYSTAT\\Z5.DAT",
      "\\data\\B$\\DAYSTAT\\$1234.DAT",    // a code of four keeps the whole market
      "\\data\\B$\\DAYSTAT\\B$12345.DAT",  // seven bytes
      "\\data\\SH\\DAYSTAT\\60000.DAT",    // five bytes without the market's letter
      "\\data\\SH\\DAYSTAT\\.DAT",
      "\\data\\SH\\DAYSTAT\\600000.dat",
      "\\data\\SH\\DAYSTAT\\600000.DAT.bak",
      "\\data\\SH\\DAYSTAT\\60000!.DAT",
      "\\data\\SH\\DAYSTAT\\$60000.DAT",  // the B$ folder's letter in another folder
      "\\data\\SH\\DAYSTAT\\SH.DAT",      // no code at all
      "\\data\\SS\\DAYSTAT\\600000.DAT",
      "\\data\\SH\\daystat\\600000.DAT",
      "\\data\\SH\\DAYSTAT\\sub\\600000.DAT",
      "data\\SH\\DAYSTAT\\600000.DAT",
      "",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(parse_daystat_path(path).has_value());
  }
}

// Every text up to `longest` bytes over an alphabet, shortest first.
template <typename Visit>
void each_text(std::size_t longest, const std::string& alphabet, std::string& t, const Visit& visit) {
  if (!t.empty()) visit(t);
  if (t.size() == longest) return;
  for (const char ch : alphabet) {
    t.push_back(ch);
    each_text(longest, alphabet, t, visit);
    t.pop_back();
  }
}

// For each market, every name of up to six bytes over a few telling ones (a digit of SZ, one
// of SH, a letter, the market's own letters) against every code that could give such a name:
// a path parses exactly when some code gives it, and then to a code that gives it again.
TEST(DaystatPath, ParsesExactlyThePathsThatCodesGive) {
  for (const std::string market : {"SH", "SZ", "B$"}) {
    SCOPED_TRACE(market);
    std::string alphabet = "04S" + market.substr(market[0] == 'S' ? 1 : 0, 1);
    std::unordered_set<std::string> given;
    const auto give = [&](const std::string& code) {
      for (const ListKind kind : {ListKind::block, ListKind::stock}) {
        const Text path = daystat_relative_path(code, kind);
        if (path.compare(6, 2, market) == 0) given.insert(path);
      }
    };
    // A code longer than six gives its last six bytes, in the market that its first byte sets.
    std::string code;
    each_text(6, alphabet, code, [&](const std::string& c) {
      give(c);
      if (c.size() == 6) {
        for (const char* first : {"0", "4", "S"}) give(first + c);
      }
    });
    std::size_t parsed = 0;
    std::string name;
    each_text(6, alphabet + "$", name, [&](const std::string& n) {
      const std::string path = "\\data\\" + market + "\\DAYSTAT\\" + n + ".DAT";
      const std::optional<DaystatSource> source = parse_daystat_path(path);
      ASSERT_EQ(source.has_value(), given.count(path) == 1) << path;
      if (source) {
        ASSERT_EQ(daystat_relative_path(source->code, source->kind), path);
        ++parsed;
      }
    });
    EXPECT_EQ(parsed, given.size());
  }
}

}  // namespace
