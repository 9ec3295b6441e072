// The block list writer: the whole file replaced, or left as it was.
#include "blocks/blocklist_writer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/disk.hpp"
#include "support/temp_dir.hpp"

namespace {

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

const std::string k_yinhang = "\xd2\xf8\xd0\xd0";  // 银行 in GBK
const Bytes k_yinhang_field = bytes(k_yinhang + zeros(240));
// Three of the lists, GBK names.
const char k_industries[] = "\\userdata\\SelfData\\\xd0\xd0\xd2\xb5.str";  // 行业.str
const char k_concepts[] = "\\userdata\\SelfData\\\xb8\xc5\xc4\xee.str";    // 概念.str
const char k_regions[] = "\\userdata\\SelfData\\\xb5\xd8\xd3\xf2.str";     // 地域.str

using Entries = std::vector<std::pair<std::string, Bytes>>;

// Writes the entries as the catalogue update does; true when the file was replaced.
bool write_list(const TempDir& dir, const char* relative_path, const Entries& entries,
                Status* why = nullptr) {
  BlockListWriter writer;
  if (!writer.begin(dir.path(), relative_path, why)) return false;
  for (const auto& [code, field] : entries) writer.append(code, field);
  return writer.finish(why);
}

class BlockListWrite : public ::testing::Test {
 protected:
  void TearDown() override { set_disk_hooks({}); }
  // The files in userdata\SelfData: the list and nothing beside it.
  std::size_t files_in_folder() const {
    const auto folder = std::filesystem::path(dir_.join("\\userdata\\SelfData"));
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
  TempDir dir_;
};

TEST_F(BlockListWrite, ReplacesTheWholeFile) {
  dir_.make_dirs("\\userdata\\SelfData");
  dir_.write(k_industries, std::string(3000, 'x'));
  EXPECT_TRUE(write_list(dir_, k_industries, {{"SH600000", k_yinhang_field}, {"SZ000001", k_yinhang_field}}));
  // Two entries of 256 bytes: code, four zero bytes, 银行 and 240 zero bytes.
  EXPECT_EQ(dir_.read(k_industries),
            "SH600000" + zeros(4) + k_yinhang + zeros(240) + "SZ000001" + zeros(4) + k_yinhang + zeros(240));
}

TEST_F(BlockListWrite, EmptyListLeavesAnEmptyFile) {
  dir_.make_dirs("\\userdata\\SelfData");
  dir_.write(k_regions, std::string(512, 'x'));
  EXPECT_TRUE(write_list(dir_, k_regions, {}));
  ASSERT_TRUE(dir_.exists(k_regions));
  EXPECT_EQ(dir_.read(k_regions), "");
}

TEST_F(BlockListWrite, EmptyCodeGivesNoEntry) {
  dir_.make_dirs("\\userdata\\SelfData");
  BlockListWriter writer;
  ASSERT_TRUE(writer.begin(dir_.path(), k_industries));
  EXPECT_FALSE(writer.append("", k_yinhang_field));
  EXPECT_TRUE(writer.append("SH600000", k_yinhang_field));
  EXPECT_TRUE(writer.finish());
  EXPECT_EQ(dir_.read(k_industries), "SH600000" + zeros(4) + k_yinhang + zeros(240));
}

// Far more than the writer holds at once: written out piece by piece, every byte in order.
TEST_F(BlockListWrite, LongListIsWrittenWholeAndInOrder) {
  dir_.make_dirs("\\userdata\\SelfData");
  Entries entries;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string code = "SH" + std::to_string(600000 + i);
    const std::string name = "N" + std::to_string(i);
    entries.emplace_back(code, bytes(name + zeros(244 - name.size())));
    expected += code + zeros(4) + name + zeros(244 - name.size());
  }
  EXPECT_TRUE(write_list(dir_, k_concepts, entries));
  EXPECT_EQ(dir_.read(k_concepts), expected);
  EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(BlockListWrite, MissingFolderFailsAndCreatesNothing) {
  dir_.make_dirs("\\userdata");
  Status why;
  EXPECT_FALSE(write_list(dir_, k_industries, {{"SH600000", k_yinhang_field}}, &why));
  EXPECT_EQ(why.code, StatusCode::not_found);
  EXPECT_FALSE(dir_.exists("\\userdata\\SelfData"));
}

// The disk filling up while the list is written: after the first 100,000 bytes of the new
// file nothing more fits.
std::atomic<std::int64_t> g_room{0};
Status disk_of_little_room(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  if (offset + n <= g_room) return disk_write_at(f, offset, data, n);
  if (offset < g_room) disk_write_at(f, offset, data, g_room - offset);
  return status_of(StatusCode::no_space, 28);
}

TEST_F(BlockListWrite, ListThatIsNotWrittenWholeLeavesTheOldFileAndNoTemporary) {
  dir_.make_dirs("\\userdata\\SelfData");
  const std::string old(5000, 'o');
  Entries entries(2000, {"SH600000", k_yinhang_field});  // 512,000 bytes
  const struct {
    const char* what;
    bool disk_fills;  // else the writer is dropped before it finishes
  } cases[] = {{"the disk fills up", true}, {"the list is given up", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write(k_industries, old);
    Status why;
    bool written = false;
    {
      BlockListWriter writer;
      ASSERT_TRUE(writer.begin(dir_.path(), k_industries));
      g_room = 100000;
      if (c.disk_fills) set_disk_hooks({disk_of_little_room, nullptr});
      for (const auto& [code, field] : entries) writer.append(code, field);
      if (c.disk_fills) written = writer.finish(&why);
      set_disk_hooks({});
    }
    if (c.disk_fills) {
      EXPECT_FALSE(written);
      EXPECT_EQ(why.code, StatusCode::no_space);
    }
    EXPECT_EQ(dir_.read(k_industries), old);
    EXPECT_EQ(files_in_folder(), 1u);
  }
}

TEST_F(BlockListWrite, ReaderHoldingTheFileNeverSeesItHalfWritten) {
  dir_.make_dirs("\\userdata\\SelfData");
  const std::string old(5000, 'o');
  dir_.write(k_concepts, old);
  std::ifstream reader(dir_.join(k_concepts), std::ios::binary);
  ASSERT_TRUE(reader.is_open());

  Status why;
  const bool written = write_list(dir_, k_concepts, {{"SH600000", k_yinhang_field}}, &why);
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
  EXPECT_EQ(dir_.read(k_concepts), "SH600000" + zeros(4) + k_yinhang + zeros(240));
#endif
  // No temporary file stays beside the list.
  EXPECT_EQ(files_in_folder(), 1u);
}

}  // namespace
