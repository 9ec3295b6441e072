// Block list files userdata\SelfData\<list>.str: entries with no header and no count.
//
// Entry: code     the code's bytes, no padding, no terminator
//        4        zero bytes
//        244      the name's bytes, then zero bytes up to 244
#pragma once

#include "base/status.hpp"
#include "base/text.hpp"

inline constexpr int k_block_name_width = 244;

// The 244-byte name field; a longer name is cut at a character boundary.
Bytes block_name_field(const Text& name);
// Appends one entry; an empty code is not written. True when appended.
bool block_list_append(Bytes& buffer, const Text& code, const Bytes& name_field);
// Replaces the file at run directory + relative_path with the buffer, then dispatches the
// calling thread's messages. True when written; why not, when asked.
bool block_list_write(const Text& relative_path, const Bytes& buffer, Status* why = nullptr);
