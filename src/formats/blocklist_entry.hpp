// Block list files userdata\SelfData\<list>.str: entries with no header and no count.
//
// Entry: code     the code's bytes, no padding, no terminator
//        4        zero bytes
//        244      the name's bytes (GBK), then zero bytes up to 244
// The entries of a file can be told apart only by the common length of their codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/text.hpp"

inline constexpr int k_block_separator_size = 4;
inline constexpr int k_block_name_width = 244;
// An entry's bytes after its code.
inline constexpr int k_block_entry_fixed = k_block_separator_size + k_block_name_width;

// The folder of the block list files, and the five files, relative to the run directory
inline constexpr char k_block_list_folder[] = "\\userdata\\SelfData";
inline constexpr char k_list_industry[] =
    "\\userdata\\SelfData\\\xd0\xd0\xd2\xb5\x2e\x73\x74\x72";  // 行业.str
inline constexpr char k_list_concept[] =
    "\\userdata\\SelfData\\\xb8\xc5\xc4\xee\x2e\x73\x74\x72";  // 概念.str
inline constexpr char k_list_region[] = "\\userdata\\SelfData\\\xb5\xd8\xd3\xf2\x2e\x73\x74\x72";  // 地域.str
inline constexpr char k_list_rating[] = "\\userdata\\SelfData\\\xc6\xc0\xbc\xb6\x2e\x73\x74\x72";  // 评级.str
inline constexpr char k_list_theme[] = "\\userdata\\SelfData\\\xd6\xf7\xcc\xe2\x2e\x73\x74\x72";  // 主题.str
// The five in the order the update writes them.
inline constexpr const char* k_block_list_files[] = {k_list_industry, k_list_concept, k_list_region,
                                                     k_list_rating, k_list_theme};

// The 244-byte name field; a longer name is cut at a character boundary.
Bytes block_name_field(const Text& name);
// Appends one entry; an empty code is not written. True when appended.
bool block_list_append(Bytes& buffer, const Text& code, const Bytes& name_field);

// One entry read back: the code's bytes and the name field's bytes before its first zero.
struct BlockListEntry {
  std::string code;
  std::string name;
};
// The entry at offset with a code of code_length bytes; the caller made sure that the whole
// entry lies within the bytes.
BlockListEntry block_list_entry_at(std::string_view bytes, std::size_t offset, std::size_t code_length);
// Whether the 4 separator bytes after a code ending at offset are zero (they lie within the
// bytes).
bool block_list_separator_at(std::string_view bytes, std::size_t offset);
// Whether the entry at the front of bytes (which hold all of it) reads as one of code_length:
// a code without zero bytes, then the 4 zero bytes.
bool block_list_entry_fits(std::string_view bytes, std::size_t code_length);
// Whether the whole of bytes divides into entries of code_length that each fit.
bool block_list_fits(std::string_view bytes, std::size_t code_length);

// The code lengths of a file: the writer appends entries of code_length + 248 bytes; read
// back, a file fits a code length when it divides into such entries, each a code without
// zero bytes and then the 4 zero bytes. Lengths from 1 to k_block_code_length_max are tried.
// A file that is not empty fits one length at most: byte n is a separator byte (zero) for
// length n and a code byte (not zero) for every longer one.
inline constexpr std::size_t k_block_code_length_max = 32;
constexpr std::size_t block_entry_size(std::size_t code_length) { return code_length + k_block_entry_fixed; }
// The code lengths that a file of file_size bytes fits, found in one pass over its bytes, fed
// in order in pieces of any size.
class BlockCodeLengths {
 public:
  explicit BlockCodeLengths(std::uint64_t file_size);
  void feed(std::string_view bytes);
  // Shortest first (every length for an empty file); none before all the bytes were fed.
  std::vector<long long> lengths() const;

 private:
  std::uint64_t size_;
  std::uint64_t fed_ = 0;
  std::vector<std::size_t> fitting_;  // the lengths that every byte fed so far fits
};
// The code lengths of a file's bytes, all at once.
std::vector<long long> block_list_code_lengths(std::string_view bytes);
// The code length that a reader takes of those a file fits: 8 (two market letters and six
// digits) when it fits, else the shortest; -1 when none fits.
long long block_list_usual_code_length(const std::vector<long long>& lengths);
