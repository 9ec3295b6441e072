// Text from outside (a server's answer, a file name, a setting as written) made safe to put
// into a line of our own: every byte that could end the line or act on a terminal, and every
// byte that is no GBK character, becomes the four characters \xNN, and a backslash is doubled
// so that an escape never reads like the text's own: a line feed shows as \x0A, the four
// characters \x0A as \\x0A. The result is GBK text that holds no control byte.
#pragma once

#include <string_view>

#include "base/messages.hpp"
#include "base/text.hpp"

Text printable_text(std::string_view gbk);
// printable_text(gbk) in UTF-8 (as gbk_to_utf8 gives it), the text converted once.
std::string printable_text_utf8(std::string_view gbk);
// The same for a path, whose backslashes are its own, and for text that carries escapes of
// its own already (a line of the log): control bytes and bytes of no GBK character are
// escaped, backslashes are left as they are.
Text printable_line(std::string_view gbk);
// A message made in UTF-8 (one that quotes text from outside) as a GBK line: converted whole,
// or, where a character has no GBK form, with every byte beyond ASCII as \xNN.
Text printable_gbk_of_utf8(std::string_view utf8);
// A message of the catalogue in the language in force as a GBK line of the log or the status
// file: its text converted as above, then its placeholders filled with values that are GBK
// (and printable) already.
Text printable_gbk_message(Msg id, MessageValues gbk_values = {});
