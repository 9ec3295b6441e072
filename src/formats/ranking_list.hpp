// The feed server's ranking lists: where they are, how an entry is found, and the rules the
// fetch cycle reads them by.
//
// A list is JSON-like text; the block list carries "updatetime":"YYYY-MM-DD HH:MM:SS", the
// stock list "nowdate". Cut at every "[", the pieces after the first two are the entries;
// an entry's fields are separated by commas once its quotes are removed, field 1 being the
// code.
#pragma once

#include <cstdint>

#include "base/text.hpp"

inline constexpr char k_block_list_path[] = "/ygetblockallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0";
inline constexpr char k_stock_list_path[] = "/ygetnewallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0";

// Which list; the numbers are the ones the lists were specified with.
enum class ListKind : std::int32_t { block = 1, stock = 2 };

// "updatetime":" - cannot overlap itself, so the occurrence found is the last one.
inline constexpr char k_update_time_marker[] = "updatetime\":\"";
// An entry with no more fields than this is skipped.
inline constexpr int k_entry_fields_min = 31;

// The update time of a block list: the text after the last marker up to the next quote.
Text ranking_list_update_time(const Text& list);
// An update time that the cycle can use: not empty, with a "-" in it.
bool ranking_update_time_usable(const Text& update_time);
// Whether a stock list is stored: "nowdate" stands after its first byte.
bool ranking_list_has_nowdate(const Text& list);
// The entries of a list: the pieces after the first two of the cut at "[" (none when the
// list has fewer than three pieces).
TextArray ranking_list_entries(const Text& list);
// The fields of an entry, numbered from 1.
TextArray ranking_entry_fields(const Text& piece);
