// Text made safe to print: data of the host terminal's files and of the servers, and paths
// from the command line, shown so that no byte of theirs can act on the terminal or pass for
// the tool's own words; and the quoting of CSV fields and JSON strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Length of the valid UTF-8 sequence at s[i] (1-4), or 0 when none starts there; code is its
// code point.
std::size_t utf8_sequence(const std::string& s, std::size_t i, std::uint32_t& code);
bool is_valid_utf8(const std::string& s);

// Text safe to print: valid UTF-8 without control characters; other bytes become \xNN.
std::string printable(const std::string& utf8);
// Data in GBK (names in the host terminal's files, text from a server) as printable UTF-8,
// with a backslash doubled too, so that an escape never reads like the data's own text:
// a line feed shows as \x0A, the four characters \x0A as \\x0A.
std::string printable_gbk(const std::string& gbk);
// A path from the command line or the system as printable UTF-8: read in the system's
// ANSI code page on Windows; elsewhere UTF-8 as it is, else read as GBK.
std::string printable_path(const std::string& path);
// The first bytes of GBK text, at most n, never ending inside a double-byte unit.
std::string gbk_prefix(const std::string& gbk, std::size_t n);

// A field of a CSV line (quoted when it holds a comma, a quote or a line break).
std::string csv_field(const std::string& text);
// A JSON string literal, quotes included.
std::string json_string(const std::string& text);
// A JSON array of string literals on one line: ["a", "b"].
std::string json_list(const std::vector<std::string>& texts);
