// The tool's one way to the console, the platform's part: where the bytes of standard output
// and standard error go, what kind of thing each one is, and the command line as the tool
// takes it. Everything the tool prints passes through console_write (see output.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

using Args = std::vector<std::string>;

enum class ConsoleStream { out, err };

// Writes text (UTF-8) to the stream as it is; nothing else writes to stdout or stderr.
void console_write(ConsoleStream stream, std::string_view utf8);
// Hands what was written so far on to the system.
void console_flush(ConsoleStream stream);
// True when the stream is an interactive terminal or console (not a file or a pipe).
bool console_is_terminal(ConsoleStream stream);
// True when the stream is a console that is given characters rather than bytes (Windows):
// text shows right there whatever the encoding asked for the bytes of a file.
bool console_shows_text(ConsoleStream stream);
// True when standard output shows UTF-8: a UTF-8 locale (POSIX), the console (Windows).
bool output_is_utf8();
// True when CSV that goes to a file should start with a UTF-8 byte order mark by default,
// for the spreadsheets of the platform (Windows).
bool csv_bom_by_default();

// The program's name in help texts and hints: "zuraded", "zuraded.exe" on Windows.
const char* program_name();
// The platform's path separator in help texts: '/', '\' on Windows.
char path_separator();

// True when the tool's console is a window of its own that closes as the tool ends: started
// from Explorer by a double-click, its console holds no other process (Windows). False
// elsewhere, and in a command prompt.
bool console_is_own_window();
// Waits until the user presses Enter (or the input ends).
void console_wait_for_enter();

// The arguments after the program's name, in the tool's one internal encoding.
Args command_line_arguments(int argc, char** argv);
