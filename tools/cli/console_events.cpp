// The console in place of the tray window: the tooltip as a line, the store's progress as a
// bar, and the tool's own lines, all through the run's output sink. The fetch cycle reports
// from whatever thread runs it; the sink takes its lock, and so does the progress's state.
#include <mutex>

#include "base/messages.hpp"
#include "cli.hpp"

namespace {

std::mutex g_mutex;
int g_plain_step_printed = -1;  // plain output: the last tenth reported

const char* list_name(ListKind list_kind) {
  return text(list_kind == ListKind::block ? Msg::list_block : Msg::list_stock);
}

}  // namespace

void console_tooltip(Output& output, const Text& tooltip) {
  // The tray keeps 62 bytes of a tooltip; here whole characters only, escaped as server text.
  output.line(text(Msg::console_tooltip) + printable_gbk(gbk_prefix(tooltip, 62)));
}

// A bar redrawn in place on a terminal; elsewhere a line at every tenth of the list, so that
// a log shows progress without one line per entry.
void console_progress(Output& output, ListKind list_kind, int done, int total) {
  if (total <= 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (output.out_is_terminal()) {
    constexpr int k_width = 40;
    int filled = static_cast<int>(static_cast<long long>(done) * k_width / total);
    filled = filled < 0 ? 0 : filled > k_width ? k_width : filled;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(k_width - filled), '-');
    output.redraw(message(Msg::storing_list, {{"list", list_name(list_kind)}}) + " [" + bar + "] " +
                  std::to_string(done) + "/" + std::to_string(total));
    if (done >= total) output.end_redraw();
  } else {
    const int step = static_cast<int>(static_cast<long long>(done) * 10 / total);
    if (done == 1) g_plain_step_printed = -1;
    if (step != g_plain_step_printed) {
      output.line(message(Msg::storing_progress,
                          {{"storing", message(Msg::storing_list, {{"list", list_name(list_kind)}})},
                           {"done", std::to_string(done)},
                           {"total", std::to_string(total)}}));
      g_plain_step_printed = step;
    }
  }
}

void console_waiting(Output& output, ListKind list_kind, const Text& lock_path, std::int32_t wait_ms) {
  console_waiting(output, std::string(list_name(list_kind)), lock_path, wait_ms);
}

void console_waiting(Output& output, const std::string& who, const Text& lock_path, std::int32_t wait_ms) {
  const std::size_t cut = lock_path.find_last_of('\\');
  const std::string name = cut == std::string::npos ? lock_path : lock_path.substr(cut + 1);
  output.line(message(Msg::lock_waiting, {{"who", who},
                                          {"file", gbk_to_utf8(name)},
                                          {"seconds", std::to_string(static_cast<int>(wait_ms / 1000))}}));
}
