// The forms of the tool's output: the formats of the decoders (a table, CSV, JSON) and the
// encodings of what goes to a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class OutputFormat { table, csv, json };
// The formats' names, in the enum's order.
inline constexpr const char* k_output_format_names[] = {"table", "csv", "json"};

// The bytes of standard output: UTF-8, UTF-8 after a byte order mark (what a spreadsheet
// needs to read a CSV file as UTF-8), or GBK (the code page of a Chinese Windows).
enum class OutputEncoding { utf8, utf8_bom, gbk };
inline constexpr char k_encoding_names[] = "utf-8|utf-8-bom|gbk";
// The encodings' names, in the enum's order.
inline constexpr const char* k_output_encoding_names[] = {"utf-8", "utf-8-bom", "gbk"};

// The encoding of standard output: the one given by --encoding, else a UTF-8 byte order mark
// before CSV where the platform's spreadsheets want one (csv_bom_by_default), else UTF-8.
OutputEncoding output_encoding(std::optional<OutputEncoding> given, OutputFormat format);
