// INI settings with the rules of the Windows profile functions: values trimmed, one pair of
// enclosing quotes removed, the default when the file, section or key is missing; writing
// creates the file (in an existing directory), the section and the key. Bytes are stored
// as given (GBK), lines end in CR LF.
#pragma once

#include "base/text.hpp"

Text ini_read(const Text& file, const Text& section, const Text& key, const Text& default_value = {});
bool ini_write(const Text& file, const Text& section, const Text& key, const Text& value);
