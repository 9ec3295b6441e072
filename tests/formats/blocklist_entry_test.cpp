// Block list entries, checked against bytes spelled out from the entry layout: code bytes,
// four zero bytes, a 244-byte name field.
#include "formats/blocklist_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace {

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string zeros(std::size_t n) { return std::string(n, '\0'); }
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

const std::string k_yinhang = "\xd2\xf8\xd0\xd0";  // 银行 in GBK
const std::string k_zhong = "\xd6\xd0";            // 中

TEST(BlockNameField, PadsOrCutsToTheFieldWidth) {
  const struct {
    const char* what;
    std::string name;
    std::string field;
  } cases[] = {
      {"GBK name", k_yinhang, k_yinhang + zeros(240)},
      {"empty name", "", zeros(244)},
      {"exactly 244 bytes, no zero after it", std::string(244, 'a'), std::string(244, 'a')},
      {"245 single bytes: the last one goes", std::string(245, 'a'), std::string(244, 'a')},
      {"a double-byte unit across the limit goes whole", std::string(243, 'a') + k_zhong,
       std::string(243, 'a') + zeros(1)},
      {"a double-byte unit ending at the limit stays", std::string(242, 'a') + k_zhong + "b",
       std::string(242, 'a') + k_zhong},
      {"odd start shifts the units", "a" + repeat(k_zhong, 122), "a" + repeat(k_zhong, 121) + zeros(1)},
      {"122 units fill the field exactly", repeat(k_zhong, 130), repeat(k_zhong, 122)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes field = block_name_field(c.name);
    ASSERT_EQ(field.size(), 244u);
    EXPECT_EQ(str(field), c.field);
  }
}

// Whatever the bytes of a double-byte unit, the field holds them as they came, trail bytes
// that look like ASCII ("\\", "|", "@") and the extreme lead bytes included.
TEST(BlockNameField, KeepsEveryByteOfADoubleByteName) {
  const std::string name = "\xB0\x5C\xB0\x7C\x81\x40\xFE\xFE\x80\x80" + k_yinhang;
  EXPECT_EQ(str(block_name_field(name)), name + zeros(244 - name.size()));
  Bytes buffer;
  ASSERT_TRUE(block_list_append(buffer, "SZ000001", block_name_field(name)));
  EXPECT_EQ(str(buffer), "SZ000001" + zeros(4) + name + zeros(244 - name.size()));
}

TEST(BlockListAppend, TwoBankEntriesMakeTheDocumented512Bytes) {
  Bytes buffer;
  const Bytes field = block_name_field(k_yinhang);
  EXPECT_TRUE(block_list_append(buffer, "SH600000", field));
  EXPECT_TRUE(block_list_append(buffer, "SZ000001", field));
  const std::string expected = std::string("SH600000") + zeros(4) + k_yinhang + zeros(240) +
                               std::string("SZ000001") + zeros(4) + k_yinhang + zeros(240);
  ASSERT_EQ(buffer.size(), 512u);
  EXPECT_EQ(str(buffer), expected);
}

TEST(BlockListAppend, FullWidthNameLeavesNoZeroAfterIt) {
  Bytes buffer;
  block_list_append(buffer, "SH600000", block_name_field(std::string(244, 'n')));
  ASSERT_EQ(buffer.size(), 8u + 248u);
  EXPECT_EQ(str(buffer), "SH600000" + zeros(4) + std::string(244, 'n'));
}

TEST(BlockListAppend, EmptyCodeAddsNothing) {
  Bytes buffer = bytes("SH600000" + zeros(4) + zeros(244));
  const Bytes before = buffer;
  EXPECT_FALSE(block_list_append(buffer, "", block_name_field(k_yinhang)));
  EXPECT_EQ(buffer, before);
}

// The entries of codes of one length, as the writer appends them.
std::string written(const std::vector<std::string>& codes, const std::string& name) {
  Bytes buffer;
  for (const std::string& code : codes) block_list_append(buffer, code, block_name_field(name));
  return str(buffer);
}

// The code lengths of bytes fed in pieces of `piece` bytes (0: all at once).
std::vector<long long> lengths_fed(const std::string& bytes, std::size_t piece) {
  if (piece == 0) return block_list_code_lengths(bytes);
  BlockCodeLengths lengths(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    lengths.feed(std::string_view(bytes).substr(at, piece));
  return lengths.lengths();
}

// Written with codes of one length, a file reads back with that length and no other, however
// its bytes come; a zero in a code, a separator byte that is not zero or a cut length fits
// none.
TEST(BlockCodeLengths, WrittenEntriesReadBackWithTheirCodeLength) {
  const std::string bank = written({"SH600000", "SZ000001"}, "\xd2\xf8\xd0\xd0");
  std::string zero_in_code = bank;
  zero_in_code[256 + 7] = '\0';  // the last code byte of the second entry
  std::string zero_first = bank;
  zero_first[256] = '\0';  // the first code byte of the second entry
  std::string separator_set = bank;
  separator_set[256 + 11] = 'x';  // the last separator byte of the second entry
  std::string first_separator_set = bank;
  first_separator_set[8] = 'x';
  const struct {
    const char* what;
    std::string bytes;
    std::vector<long long> lengths;
  } cases[] = {
      {"two bank entries", bank, {8}},
      {"codes of one byte", written({"1", "2", "3"}, "x"), {1}},
      {"codes of six", written({"600000", "000001", "300750"}, ""), {6}},
      {"codes of 32", written({std::string(32, 'c')}, std::string(244, 'n')), {32}},
      {"codes of 33: longer than tried", written({std::string(33, 'c')}, "n"), {}},
      {"a zero as the last byte of a code", zero_in_code, {}},
      {"a zero as the first byte of a code", zero_first, {}},
      {"the last separator byte set", separator_set, {}},
      {"the first separator byte set", first_separator_set, {}},
      {"one byte short", bank.substr(0, bank.size() - 1), {}},
      {"one byte more", bank + "x", {}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {0u, 1u, 7u, 255u, 256u, 4096u}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(lengths_fed(c.bytes, piece), c.lengths);
    }
    const long long usual = block_list_usual_code_length(c.lengths);
    EXPECT_EQ(usual, c.lengths.empty() ? -1 : c.lengths.front()) << c.what;
    if (usual > 0) {
      EXPECT_EQ(c.bytes.size() % block_entry_size(static_cast<std::size_t>(usual)), 0u);
    }
  }
}

TEST(BlockCodeLengths, EmptyFileFitsEveryLengthAndAPartOfAFileNone) {
  std::vector<long long> every;
  for (long long n = 1; n <= 32; ++n) every.push_back(n);
  EXPECT_EQ(block_list_code_lengths(""), every);
  EXPECT_EQ(block_list_usual_code_length(every), 8);

  const std::string bank = written({"SH600000", "SZ000001"}, "x");
  BlockCodeLengths lengths(bank.size());
  lengths.feed(std::string_view(bank).substr(0, 300));
  EXPECT_TRUE(lengths.lengths().empty());  // not all of it yet
  lengths.feed(std::string_view(bank).substr(300));
  EXPECT_EQ(lengths.lengths(), std::vector<long long>{8});
}

}  // namespace
