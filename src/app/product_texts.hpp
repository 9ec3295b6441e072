// The product's own texts (the tray window's captions, tooltips and balloons, the tray
// window's settings file), in GBK, spelled as bytes so that every compiler emits the same
// bytes whatever its execution character set. The UTF-8 form stands beside each.
#pragma once

#include "base/text.hpp"

// Tray window
inline constexpr char k_tooltip_idle[] = "\x46\x5a\x51\xb4\xa6\xc0\xed\xc6\xf7";  // FZQ处理器
inline constexpr char k_tooltip_prefix[] =  // FZQ处理器-更新时间【
    "\x46\x5a\x51\xb4\xa6\xc0\xed\xc6\xf7\x2d\xb8\xfc\xd0\xc2\xca\xb1\xbc\xe4\xa1\xbe";
inline constexpr char k_tooltip_suffix[] = "\xa1\xbf";                               // 】
inline constexpr char k_menu_name[] = "\xcd\xd0\xc5\xcc\xb2\xcb\xb5\xa5";            // 托盘菜单
inline constexpr char k_item_feed[] = "\xc8\xa1\x46\x5a\x51\xca\xfd\xbe\xdd";        // 取FZQ数据
inline constexpr char k_item_update[] = "\xb8\xfc\xd0\xc2\xd7\xd4\xb6\xa8\xd2\xe5";  // 更新自定义
inline constexpr char k_item_exit[] = "\xcd\xcb\xb3\xf6";                            // 退出
inline constexpr char k_balloon_updating[] =  // 正在更新Marvane自定义数据，请等待！
    "\xd5\xfd\xd4\xda\xb8\xfc\xd0\xc2\x4d\x61\x72\x76\x61\x6e\x65\xd7\xd4\xb6\xa8\xd2\xe5"
    "\xca\xfd\xbe\xdd\xa3\xac\xc7\xeb\xb5\xc8\xb4\xfd\xa3\xa1";
inline constexpr char k_balloon_done[] =  // 更新Marvane自定义数据完成！
    "\xb8\xfc\xd0\xc2\x4d\x61\x72\x76\x61\x6e\x65\xd7\xd4\xb6\xa8\xd2\xe5\xca\xfd\xbe\xdd"
    "\xcd\xea\xb3\xc9\xa3\xa1";

// The tooltip of the fetch cycle: prefix, the block list's update time, suffix.
inline Text feed_tooltip(const Text& update_time) {
  return text_join({k_tooltip_prefix, update_time, k_tooltip_suffix});
}

// Settings file of the tray window
inline constexpr char k_settings_file[] =
    "\\\xb5\xe3\xb2\xa5\xc5\xe4\xd6\xc3\x2e\x69\x6e\x69";                         // \点播配置.ini
inline constexpr char k_settings_section[] = "\xbb\xf9\xb1\xbe\xc9\xe8\xd6\xc3";  // 基本设置
inline constexpr char k_settings_key[] = "\xc8\xa1\x46\x5a\x51\xca\xfd\xbe\xdd";  // 取FZQ数据
