// The block list writer: a built list replaces its file as a whole.
#pragma once

#include "base/bytes.hpp"
#include "base/status.hpp"
#include "base/text.hpp"

// Replaces the file at run_dir + relative_path with the buffer, then dispatches the calling
// thread's messages. True when written; why tells the reason of a failure when asked.
bool block_list_write(const Text& run_dir, const Text& relative_path, const Bytes& buffer,
                      Status* why = nullptr);
