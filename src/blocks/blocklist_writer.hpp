// The block list writer: a built list replaces its file as a whole.
#pragma once

#include "base/bytes.hpp"
#include "base/status.hpp"
#include "base/text.hpp"

// Replaces the file at run directory + relative_path with the buffer, then dispatches the
// calling thread's messages. True when written; why not, when asked.
bool block_list_write(const Text& relative_path, const Bytes& buffer, Status* why = nullptr);
