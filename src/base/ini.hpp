// INI settings with the rules of the Windows profile functions: values trimmed, one pair of
// enclosing quotes removed, the default when the file, section or key is missing; writing
// creates the file (in an existing directory), the section and the key. Bytes are stored
// as given (GBK), lines end in CR LF.
#pragma once

#include <vector>

#include "base/text.hpp"

Text ini_read(const Text& file, const Text& section, const Text& key, const Text& default_value = {});
bool ini_write(const Text& file, const Text& section, const Text& key, const Text& value);

// How a settings file is saved, as far as its bytes tell.
enum class IniEncoding {
  missing,        // no file (or it cannot be read)
  ansi,           // GBK or plain ASCII: what the profile functions read byte for byte
  utf8_marked,    // UTF-8 after its byte order mark (EF BB BF): read as UTF-8
  utf8_unmarked,  // valid UTF-8 with characters beyond ASCII and no mark: read as GBK, wrongly
  utf16,          // UTF-16 LE after its mark (FF FE): read as UTF-16
};
IniEncoding ini_file_encoding(const Text& file);

// A section line or a key line of a settings file, in the order of the file, names as read
// (trimmed; a key's name is what stands before its "="). key empty: the section's own line.
struct IniName {
  Text section;
  Text key;
  std::string raw_value;  // a key's value, trimmed, its bytes as in the file (after a UTF-8 mark)
};
// Only ASCII counts in the names: any other character of a UTF-16 or UTF-8 file is "?".
std::vector<IniName> ini_names(const Text& file);
