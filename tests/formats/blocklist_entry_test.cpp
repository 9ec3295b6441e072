// Block list entries, checked against bytes spelled out from the entry layout: code bytes,
// four zero bytes, a 244-byte name field.
#include "formats/blocklist_entry.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
