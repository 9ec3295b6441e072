// The block list writer: the whole file replaced, or left as it was.
#include "blocks/blocklist_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/bytes.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

const std::string k_yinhang = "\xd2\xf8\xd0\xd0";  // 银行 in GBK
// Three of the lists, GBK names.
const std::string k_industries = "\\userdata\\SelfData\\\xd0\xd0\xd2\xb5.str";  // 行业.str
const std::string k_concepts = "\\userdata\\SelfData\\\xb8\xc5\xc4\xee.str";    // 概念.str
const std::string k_regions = "\\userdata\\SelfData\\\xb5\xd8\xd3\xf2.str";     // 地域.str

class BlockListWrite : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(BlockListWrite, ReplacesTheWholeFile) {
  dir_.make_dirs("\\userdata\\SelfData");
  dir_.write(k_industries, std::string(3000, 'x'));
  const Bytes buffer = bytes("SH600000" + zeros(4) + k_yinhang + zeros(240));
  EXPECT_TRUE(block_list_write(dir_.path(), k_industries, buffer));
  EXPECT_EQ(dir_.read(k_industries), str(buffer));
}

TEST_F(BlockListWrite, EmptyBufferLeavesAnEmptyFile) {
  dir_.make_dirs("\\userdata\\SelfData");
  dir_.write(k_regions, std::string(512, 'x'));
  EXPECT_TRUE(block_list_write(dir_.path(), k_regions, {}));
  ASSERT_TRUE(dir_.exists(k_regions));
  EXPECT_EQ(dir_.read(k_regions), "");
}

TEST_F(BlockListWrite, MissingFolderFailsAndCreatesNothing) {
  dir_.make_dirs("\\userdata");
  Status why;
  EXPECT_FALSE(block_list_write(dir_.path(), k_industries, bytes("SH600000" + zeros(248)), &why));
  EXPECT_EQ(why.code, StatusCode::not_found);
  EXPECT_FALSE(dir_.exists("\\userdata\\SelfData"));
}

TEST_F(BlockListWrite, ReaderHoldingTheFileNeverSeesItHalfWritten) {
  dir_.make_dirs("\\userdata\\SelfData");
  const std::string old(5000, 'o');
  dir_.write(k_concepts, old);
  const Bytes buffer = bytes("SH600000" + zeros(4) + k_yinhang + zeros(240));
  std::ifstream reader(dir_.join(k_concepts), std::ios::binary);
  ASSERT_TRUE(reader.is_open());

  Status why;
  const bool written = block_list_write(dir_.path(), k_concepts, buffer, &why);
#ifdef _WIN32
  // The host's way: a file open elsewhere cannot be replaced, and the old one stays whole;
  // Windows calls it a denied access.
  EXPECT_FALSE(written);
  EXPECT_TRUE(why.code == StatusCode::denied || why.code == StatusCode::in_use) << status_text(why);
  reader.close();
  EXPECT_EQ(dir_.read(k_concepts), old);
#else
  // Replaced beside the reader, which goes on reading the whole old file.
  EXPECT_TRUE(written);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), old);
  EXPECT_EQ(dir_.read(k_concepts), str(buffer));
#endif
  // No temporary file stays beside the list.
  const auto folder = std::filesystem::path(dir_.join("\\userdata\\SelfData"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            1);
}

}  // namespace
