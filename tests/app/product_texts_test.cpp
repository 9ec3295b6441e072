// The GBK constants spelled as bytes must be the texts they stand for: read as GBK by the
// system's converter (code page 936), each is the UTF-8 text beside it. Plain literals are
// UTF-8 with every compiler; GBK is always spelled as bytes.
#include "app/product_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "formats/blocklist_entry.hpp"
#include "formats/catalogue_markers.hpp"

namespace {

struct GbkCase {
  const char* name;
  std::string constant;
  std::string utf8;
};

TEST(GbkTexts, MatchTheirPlainSpelling) {
  const std::vector<GbkCase> cases = {
      {"tooltip idle", k_tooltip_idle, "FZQ处理器"},
      {"tooltip prefix", k_tooltip_prefix, "FZQ处理器-更新时间【"},
      {"tooltip suffix", k_tooltip_suffix, "】"},
      {"menu name", k_menu_name, "托盘菜单"},
      {"feed item", k_item_feed, "取FZQ数据"},
      {"update item", k_item_update, "更新自定义"},
      {"exit item", k_item_exit, "退出"},
      {"balloon updating", k_balloon_updating, "正在更新Marvane自定义数据，请等待！"},
      {"balloon done", k_balloon_done, "更新Marvane自定义数据完成！"},
      {"settings file", k_settings_file, "\\点播配置.ini"},
      {"settings section", k_settings_section, "基本设置"},
      {"settings key", k_settings_key, "取FZQ数据"},
      {"industry marker", k_marker_industry, "[行业]"},
      {"concept marker", k_marker_concept, "[概念]"},
      {"region marker", k_marker_region, "[地域]"},
      {"csrc marker", k_marker_csrc, "[证监会行业]"},
      {"industry list", k_list_industry, "\\userdata\\SelfData\\行业.str"},
      {"concept list", k_list_concept, "\\userdata\\SelfData\\概念.str"},
      {"region list", k_list_region, "\\userdata\\SelfData\\地域.str"},
      {"rating list", k_list_rating, "\\userdata\\SelfData\\评级.str"},
      {"theme list", k_list_theme, "\\userdata\\SelfData\\主题.str"},
  };
  for (const GbkCase& c : cases) {
    std::string utf8;
    EXPECT_TRUE(gbk_to_utf8(c.constant, utf8)) << c.name;
    EXPECT_EQ(utf8, c.utf8) << c.name;
  }
}

std::vector<unsigned> bytes_of(const std::string& s) {
  std::vector<unsigned> out;
  for (const char ch : s) out.push_back(static_cast<unsigned char>(ch));
  return out;
}

TEST(GbkTexts, HoldTheGbkBytes) {
  const std::string industry = k_list_industry;
  const std::string file_name = industry.substr(industry.size() - 8);
  EXPECT_EQ(bytes_of(file_name), (std::vector<unsigned>{0xd0, 0xd0, 0xd2, 0xb5, 0x2e, 0x73, 0x74, 0x72}));
  EXPECT_EQ(bytes_of(k_item_exit), (std::vector<unsigned>{0xcd, 0xcb, 0xb3, 0xf6}));
  EXPECT_EQ(bytes_of(k_tooltip_suffix), (std::vector<unsigned>{0xa1, 0xbf}));
  EXPECT_EQ(bytes_of(k_settings_key),
            (std::vector<unsigned>{0xc8, 0xa1, 0x46, 0x5a, 0x51, 0xca, 0xfd, 0xbe, 0xdd}));
  // No compiler turns a plain literal into GBK: 行业 stays UTF-8.
  EXPECT_EQ(bytes_of("行业"), (std::vector<unsigned>{0xe8, 0xa1, 0x8c, 0xe4, 0xb8, 0x9a}));
}

}  // namespace
