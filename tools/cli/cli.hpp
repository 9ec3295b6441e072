// The zuraded command: the commands of the table (command.hpp), each a function of its
// context returning the exit status (0 success, 1 failure, 2 bad usage), and the helpers
// they share. The pieces: console.hpp (the platform's console), output.hpp (the sink),
// escaping.hpp, table.hpp and output_format.hpp (what the output looks like).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.hpp"  // gbk_to_utf8 for the console
#include "base/numbers.hpp"   // group_digits for the tables
#include "base/text.hpp"
#include "console.hpp"
#include "escaping.hpp"
#include "formats/ranking_list.hpp"
#include "http/exchange.hpp"
#include "output.hpp"
#include "output_format.hpp"
#include "table.hpp"

class Context;
enum class SettingSource;  // app/settings.hpp

int cmd_check(Context& context);
int cmd_feed(Context& context);
int cmd_blocks(Context& context);
int cmd_daystat(Context& context);
int cmd_blocklist(Context& context);
int cmd_repair(Context& context);
int cmd_vet(Context& context);

// How long a command waits, before it ends, for its log lines to reach the file.
inline constexpr std::int32_t k_log_flush_ms = 2000;

// ---- the run directory as the user names it (run_dir.cpp) ----
// Makes a --run-dir argument the run directory of the core (run_directory(), in GBK) and
// gives it back absolute, as the system spells it, for messages and std::filesystem;
// nullopt, with the reason in *refusal ("is not a directory", a slip in the typing, a form
// of path the core cannot use, a path too long), when it cannot be the run directory.
// Context::enter_run_dir takes every command's run directory through here.
std::optional<std::string> enter_run_dir(const std::string& dir, std::string* refusal = nullptr);
// ---- the console in place of the tray window (console_events.cpp) ----
// The fetch cycle's tooltip as a line on stdout (62 bytes of it at most, as the tray shows).
void console_tooltip(Output& output, const Text& tooltip);
// The store's progress: a bar redrawn in place on a terminal, a line per tenth elsewhere.
void console_progress(Output& output, ListKind list_kind, int done, int total);
// The store waits for another writer of the run directory: said once per wait.
void console_waiting(Output& output, ListKind list_kind, const Text& lock_path, std::int32_t wait_ms);
// The same for another writer of ours: "<who>: waiting for another writer ...".
void console_waiting(Output& output, const std::string& who, const Text& lock_path, std::int32_t wait_ms);
